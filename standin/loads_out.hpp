// loads.out: the loads and the main rotor-trace fields of every time step as a tab-separated
// text table in the layout of OpenFAST's text outputs, which pyDatView, openfast_toolbox and
// pCrunch read: six title lines, a row of channel names starting with Time, a row of units in
// parentheses, then one row per step.
#pragma once

#include "step_record.hpp"
#include "trace_file.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace keldranor::standin {

inline constexpr int LOADS_OUT_TITLE_LINES = 6;
inline constexpr const char* LOADS_OUT_NAMES =
    "Time\tU\tU_ax\tU_c\tCt\tCp\tP\tF_"
    "T\tSurge\tSway\tHeave\tRoll\tPitch\tYaw\tFX\tFY\tFZ\tMX\tMY\tMZ";
inline constexpr const char* LOADS_OUT_UNITS =
    "(s)\t(m/s)\t(m/s)\t(m/"
    "s)\t(-)\t(-)\t(W)\t(N)\t(m)\t(m)\t(m)\t(deg)\t(deg)\t(deg)\t(N)\t(N)\t(N)"
    "\t(N-m)\t(N-m)\t(N-m)";

// Writes the table of `steps`, in order, each beside trace.rows of the same index (NaN where
// the trace has no line for it or a field no number); `version`, `case_name` and `dt` go into
// the title lines. Values print in their shortest exact form, a whole number with ".0". Written
// through a temporary `path`.part renamed at the end, so that a reader never sees half a table;
// false when it cannot be written.
bool write_loads_out(const std::filesystem::path& path, const std::vector<StepRecord>& steps,
                     const RotorTrace& trace, const std::string& version,
                     const std::string& case_name, double dt);

} // namespace keldranor::standin
