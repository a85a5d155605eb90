/*
 * Builds the tail of a channel's JSON object as text. It begins with a comma and closes only the
 * inner del_1hz object, so the caller writes a member before it and closes the channel's object
 * after it.
 */
#include "channel_fatigue.hpp"
#include "summary_json.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace keldranor::standin {
namespace {

std::string json_float(float value) {
  // The shortest digits that read back as the same float: 0.1f gives 0.1, not its longer double
  // expansion.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("null");
}

} // namespace

std::string channel_fatigue_json(const ChannelFatigue& fatigue,
                                 const std::vector<std::int32_t>& woehler) {
  const std::string time_of_max = fatigue.counted ? json_float(fatigue.time_of_max) : "null";
  const std::string time_of_min = fatigue.counted ? json_float(fatigue.time_of_min) : "null";
  std::string s = ", \"time_of_max\": " + time_of_max + ", \"time_of_min\": " + time_of_min +
                  ", \"del_1hz\": {";
  for (std::size_t i = 0; i < woehler.size(); ++i) {
    // Exponents pair with loads by index; one beyond the end of dels gets NaN.
    const double del =
        i < fatigue.dels.size() ? fatigue.dels[i] : std::numeric_limits<double>::quiet_NaN();
    s += (i ? ", \"m" : "\"m") + std::to_string(woehler[i]) + "\": " + json_number(del);
  }
  return s + "}";
}

} // namespace keldranor::standin
