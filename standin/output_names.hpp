// The files a run writes, checked against the files it reads and against each other before
// anything is written: a result file named like the case file would replace it.
#pragma once

#include "case_file.hpp"

#include <filesystem>
#include <string>

namespace keldranor::standin {

// The files the stand-in itself writes into the output folder, and their temporaries.
inline constexpr const char* LOADS_CSV = "loads.csv";
inline constexpr const char* SUMMARY_JSON = "summary.json";
inline constexpr const char* LOADS_OUT = "loads.out";
inline constexpr const char* CYCLES_BIN = "cycles.bin";
inline constexpr const char* PART_SUFFIX = ".part";
inline constexpr const char* RANGES_SUFFIX = ".ranges"; // cycles.bin's scratch file of ranges

// Empty when no output of the run in `run_dir` is one of its inputs (the case file, the wind,
// turbine and motion files, the library when named by a path) or another of its outputs;
// else one line that says which, for the error output.
std::string output_collision(const CaseSettings& settings, const std::string& library,
                             const std::filesystem::path& run_dir);

} // namespace keldranor::standin
