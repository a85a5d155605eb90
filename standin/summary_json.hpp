// summary.json: the run summed up for scripts and sweeps, one file per run in its output
// folder, written also when the run fails (with its exit status).
#pragma once

#include "report.hpp"

#include <filesystem>
#include <string>

namespace keldranor::standin {

// A JSON number in its shortest exact form; null for NaN and infinities, which JSON lacks.
std::string json_number(double value);

// A JSON string with quotes, backslashes and control characters escaped.
std::string json_string(const std::string& text);

std::string summary_json(const RunRecord& run, const std::string& version, int exit_status);

// Writes summary_json to `path` through a temporary beside it, so that a reader never sees
// half a file. False when it cannot be written whole, with the system's reason in `error`;
// the temporary is then removed.
bool write_summary_json(const std::filesystem::path& path, const RunRecord& run,
                        const std::string& version, int exit_status, std::string& error);

} // namespace keldranor::standin
