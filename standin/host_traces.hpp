// The traces a host left in its run folder, read back for --post: the rotor-load trace
// fort.98 and the entry trace fort.99 (time, FEXT(1..6), IREPEAT), each plain or compressed.
#pragma once

#include "gunzip.hpp"
#include "step_record.hpp"
#include "trace_file.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace keldranor::standin {

struct HostTraces {
  std::filesystem::path file98, file99; // the files read; empty when the folder has none
  RotorTrace rotor;                     // fort.98
  std::vector<StepRecord> steps;        // fort.99, one per line with IREPEAT = 0; no motion
  std::int64_t lines99 = 0;             // lines of fort.99
  std::int64_t malformed99 = 0;         // lines without 7 numbers and IREPEAT: left out
  std::int64_t repeats99 = 0;           // lines with IREPEAT other than 0: left out
};

// The trace `name` in `folder`: the file itself, else `name`.gz; empty when neither is a
// regular file.
std::filesystem::path trace_in(const std::filesystem::path& folder, const std::string& name);

// Hands the text of `file` to `sink` in pieces, decompressing a name ending in .gz; false
// with the reason in `error` when it cannot be read whole.
bool read_text(const std::filesystem::path& file, const TextSink& sink, std::string& error);

// One line of fort.99 into `step`: each number the single-precision value nearest to its
// text (the library's own, for loads of magnitude 128 and more and for every time a
// time step of up to five decimals gives). 1 for a step, 0 for a repeated call, -1 for a
// line that does not hold seven numbers and an integer.
int entry_trace_line(const char* line, std::size_t size, StepRecord& step);

// Reads fort.99 of `folder`; false with the reason in `error` when it is missing or cannot be
// read whole.
bool read_entry_traces(const std::filesystem::path& folder, HostTraces& traces, std::string& error);

// Reads fort.98 of `folder` when there: the wind series sampled every `dt` seconds, U_c set
// against the range of the thrust table's speeds `table_wind` (none when empty). False with
// the reason in `error` when it cannot be read whole.
bool read_rotor_traces(const std::filesystem::path& folder, double dt,
                       const std::vector<double>& table_wind, HostTraces& traces,
                       std::string& error);

} // namespace keldranor::standin
