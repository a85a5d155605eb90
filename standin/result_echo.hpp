// What a run's result file says of its inputs: the library's echo of the turbine input and
// the wind specification, read back when a host's run folder holds no prepared case.
#pragma once

#include "wind_targets.hpp"

#include <filesystem>
#include <vector>

namespace keldranor::standin {

struct ResultEcho {
  bool readable = false;
  WindTargets wind;               // a generated series' spectrum; not known for a series
  std::vector<double> table_wind; // the thrust table, empty when the echo has none
  std::vector<double> table_ct;
};

// Reads the echo as the library wrote it: values to their printed decimals (two for the
// spectrum's values and the thrust table), the seed not echoed.
ResultEcho read_result_echo(const std::filesystem::path& result_file);

} // namespace keldranor::standin
