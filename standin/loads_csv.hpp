// loads.csv: every call's time, the six loads it returned and its status, for spreadsheets
// and scripts. Written through a large buffer: one row costs well under a microsecond.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace keldranor::standin {

inline constexpr const char* LOADS_CSV_HEADER =
    "time [s],repeat,FX [N],FY [N],FZ [N],MX [N m],MY [N m],MZ [N m],IERR\n";

class LoadsCsv {
public:
  LoadsCsv() = default;
  ~LoadsCsv() { close(); }
  LoadsCsv(const LoadsCsv&) = delete;
  LoadsCsv& operator=(const LoadsCsv&) = delete;

  // Creates the file and writes the header; false when it cannot be created.
  bool open(const std::filesystem::path& path);
  // One row: TSIM as the library received it, IREPEAT, FEXT(1..6) and IERR. Values print in
  // their shortest exact form; a value that is not a number prints as nan or inf.
  void row(float tsim, std::int32_t repeat, const float* fext, std::int32_t ierr);
  // False when a write failed.
  bool close();

private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

} // namespace keldranor::standin
