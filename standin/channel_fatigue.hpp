// What summary.json adds to the mean, std, min and max of a load channel: the times of its
// extremes and its 1-Hz damage-equivalent loads from a rainflow count of the steps' loads.
#pragma once

#include "step_record.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace keldranor::standin {

// `, "time_of_max": t, "time_of_min": t, "del_1hz": {"m3": DEL, ...}` for load `channel`
// (0..5, FEXT(1..6)) of `history`, one entry per exponent of `woehler`, over a record of
// history.size() steps of `dt` seconds. The times are TSIM of the first step that reaches the
// extreme, in the shortest form of the single-precision value (as loads.csv prints it); null
// throughout for an empty history.
std::string channel_fatigue_json(const std::vector<StepRecord>& history, int channel,
                                 const std::vector<std::int32_t>& woehler, double dt);

} // namespace keldranor::standin
