// The stand-in's console report: what is run, and the summary at the end.
#pragma once

#include "case_file.hpp"
#include "statistics.hpp"
#include "trace_file.hpp"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace keldranor::standin {

struct RunRecord {
  const CaseSettings* settings = nullptr;
  std::string library;
  std::filesystem::path run_dir;
  std::int64_t steps_done = 0;
  double t_last = 0.0;
  Stats loads[6];                // FEXT(1..6) of each step's first call
  float first_call[6] = {};      // loads of the current step's first call
  std::int64_t nonzero_tail = 0; // FEXT(7..9) not 0.0
  std::int64_t repeats = 0;
  std::int64_t repeats_differing = 0;
  bool have_trace = false;   // fort.98 was found
  RotorTrace trace;          // fort.98 as read during the run
  std::int64_t lines99 = -1; // lines of fort.99; -1 when it cannot be opened
};

// value in fixed notation with `decimals` decimals, right-aligned in `width` columns.
std::string format_fixed(double value, int width, int decimals);

// value in its shortest exact decimal form (0.1, 30, 2.5).
std::string format_short(double value);

void print_run_header(std::ostream& out, const RunRecord& run);

// Prints the summary from the record and the wind files.
void print_summary(std::ostream& out, const RunRecord& run);

} // namespace keldranor::standin
