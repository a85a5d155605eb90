// The disk space a run's outputs can take, set against the free space of the output folder
// before the run starts: a run that could not finish its files is refused at once.
#pragma once

#include "case_file.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace keldranor::standin {

struct OutputEstimate {
  std::uintmax_t total = 0; // bytes
  std::string detail;       // the largest files and their shares, for the message
};

// The most the outputs of the case's steps take: fort.98 and fort.99 at their fixed line
// lengths, loads.csv and loads.out at the widest rows, and cycles.bin with its scratch file at
// a cycle per step and channel; the result file and summary.json at a fixed allowance.
OutputEstimate estimate_outputs(const CaseSettings& settings);

// Empty when the outputs fit the free space where `run_dir` is (or would be created); else
// the refusal, with the estimate and the free space.
std::string disk_space_refusal(const CaseSettings& settings, const std::filesystem::path& run_dir);

// A size in bytes as "1.3 GB", "640 kB", "12 bytes".
std::string format_bytes(std::uintmax_t bytes);

} // namespace keldranor::standin
