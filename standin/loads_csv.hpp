// loads.csv: every call's time, the six loads it returned and its status, for spreadsheets
// and scripts. Written through a large buffer: one row costs well under a microsecond.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace keldranor::standin {

inline constexpr const char* LOADS_CSV_HEADER =
    "time [s],repeat,FX [N],FY [N],FZ [N],MX [N m],MY [N m],MZ [N m],IERR\n";
// A coupled run's rows add the six motions of the body at the call.
inline constexpr const char* LOADS_CSV_MOTION_HEADER =
    "time [s],repeat,FX [N],FY [N],FZ [N],MX [N m],MY [N m],MZ [N m],IERR,"
    "surge [m],sway [m],heave [m],roll [deg],pitch [deg],yaw [deg]\n";

class LoadsCsv {
public:
  LoadsCsv() = default;
  ~LoadsCsv() { close(); }
  LoadsCsv(const LoadsCsv&) = delete;
  LoadsCsv& operator=(const LoadsCsv&) = delete;

  // Creates the file's temporary `path`.part and writes the header (with the motion columns
  // when `motions`); false when it cannot be created (error() says why).
  bool open(const std::filesystem::path& path, bool motions = false);
  // One row: TSIM as the library received it, IREPEAT, FEXT(1..6) and IERR. Values print in
  // their shortest exact form; a value that is not a number prints as nan or inf. `motion`,
  // when not nullptr, holds the six motions (m, deg) that follow.
  void row(float tsim, std::int32_t repeat, const float* fext, std::int32_t ierr,
           const float* motion = nullptr);
  // Finishes the file and renames the temporary to its name. False when a write failed or
  // the renaming did: the temporary is then removed and error() says why.
  bool close();
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

private:
  void fail();

  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_; // the system's reason for the first failure
  std::filesystem::path path_, part_;
};

} // namespace keldranor::standin
