/*
 * Builds the piece of JSON that continues a channel's entry, which is why it opens with a comma.
 * The channel's loads are copied into one series, which is searched for its extremes and then
 * rainflow-counted once; that one set of cycles serves each exponent.
 */
#include "channel_fatigue.hpp"
#include "damage_equivalent_load.hpp"
#include "rainflow.hpp"
#include "summary_json.hpp"

#include <charconv>
#include <system_error>

namespace keldranor::standin {
namespace {

// The shortest text that reads back as the same float.
std::string json_float(float value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("null");
}

} // namespace

std::string channel_fatigue_json(const std::vector<StepRecord>& history, int channel,
                                 const std::vector<std::int32_t>& woehler, double dt) {
  std::string time_of_max = "null", time_of_min = "null";
  std::vector<double> series;
  series.reserve(history.size());
  for (const StepRecord& step : history) series.push_back(step.loads[channel]);
  if (!series.empty()) {
    std::size_t kmax = 0, kmin = 0;
    for (std::size_t k = 1; k < series.size(); ++k) {
      // Strict comparisons keep the first of equal extremes: loads 2, 5, 5 give kmax = 1.
      if (series[k] > series[kmax]) kmax = k;
      if (series[k] < series[kmin]) kmin = k;
    }
    time_of_max = json_float(history[kmax].time);
    time_of_min = json_float(history[kmin].time);
  }
  std::string s = ", \"time_of_max\": " + time_of_max + ", \"time_of_min\": " + time_of_min +
                  ", \"del_1hz\": {";
  const std::vector<RainflowCycle> cycles = rainflow_count(series);
  // Each step counts for a full dt, so 100 steps of 0.1 s make 10 s.
  const double duration = double(history.size()) * dt;
  for (std::size_t i = 0; i < woehler.size(); ++i) {
    s += (i ? ", \"m" : "\"m") + std::to_string(woehler[i]) +
         "\": " + json_number(damage_equivalent_load(cycles, woehler[i], duration));
  }
  return s + "}";
}

} // namespace keldranor::standin
