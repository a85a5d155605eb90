// What summary.json adds to the mean, std, min and max of a load channel: the times of its
// extremes and its 1-Hz damage-equivalent loads from the rainflow count of the steps' loads.
#pragma once

#include "fatigue_count.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace keldranor::standin {

// `, "time_of_max": t, "time_of_min": t, "del_1hz": {"m3": DEL, ...}` for a channel's
// `fatigue`, one entry per exponent of `woehler`. The times are TSIM of the first step that
// reaches the extreme, in the shortest form of the single-precision value (as loads.csv prints
// it); null for a channel without a step, and a DEL that is not known is null.
std::string channel_fatigue_json(const ChannelFatigue& fatigue,
                                 const std::vector<std::int32_t>& woehler);

} // namespace keldranor::standin
