// The platform of a coupled run in summary.json: its natural modes, each motion's statistics
// and why the run stopped early, if it did.
#pragma once

#include "report.hpp"

#include <string>

namespace keldranor::standin {

// The "platform" member, starting with ",\n  "; empty for a run with prescribed motion.
std::string platform_summary_json(const RunRecord& run);

} // namespace keldranor::standin
