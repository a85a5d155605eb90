/*
 * Writes a text table with one row per time step, joining each step with its rotor trace row
 * purely by order of arrival. Whichever side comes first waits in a queue: steps in waiting_,
 * trace rows in early_, and never both at once. Rows gather in buffer_ and go to a temporary file,
 * which finish() renames to the final name. The title states the number of steps, so finish()
 * rewrites it when the run wrote another number than planned. open() comes first; finish()
 * completes the table and abandon() discards it.
 */
#include "loads_out.hpp"

#include "file_guard.hpp"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace keldranor::standin {
namespace {

constexpr std::size_t FLUSH_SIZE = 1 << 20; // bytes gathered before each write

// A value in its shortest exact form.
template <typename Real>
void put(std::string& s, Real v) {
  // Returns before the decimal point is added, which only finite values may get: 100 becomes
  // "100.0", while "1e+20" stays as it is.
  if (!std::isfinite(v)) {
    s += std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
    return;
  }
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view text(buf, ec == std::errc() ? std::size_t(end - buf) : 0);
  s += text;
  // A whole number keeps a decimal point, so that readers take every column as reals.
  if (text.find_first_of(".e") == std::string_view::npos) s += ".0";
}

// A title line keeps to one line: control characters (a tab or line end in a file name)
// become blanks.
std::string one_line(std::string text) {
  for (char& c : text) {
    // The cast matters where char is signed: without it the bytes of UTF-8 letters would be
    // negative and turn into blanks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

std::string title(const std::string& version, const std::string& case_name, double dt,
                  std::int64_t steps, bool rates) {
  // Six lines stand before the column names, blank ones included. Readers that skip a fixed number
  // of lines depend on that count, which is why the names pass through one_line().
  std::string s;
  s += "\nLoads and rotor trace of every time step, written by keldranor-run " + one_line(version) +
       "\n";
  s += " Case file " + one_line(case_name) + ": " + std::to_string(steps) + " steps of ";
  put(s, dt);
  s += " s, one row per step (repeated calls left out)\n\n";
  s += "Description: FX..MZ are the loads FEXT(1..6), body frame; U, U_ax, U_c, Ct, Cp, P and "
       "F_T the rotor trace (fort.98); Surge..Yaw the body motion\n\n";
  s += LOADS_OUT_NAMES;
  if (rates) s += LOADS_OUT_RATE_NAMES;
  s += '\n';
  s += LOADS_OUT_UNITS;
  if (rates) s += LOADS_OUT_RATE_UNITS;
  s += '\n';
  return s;
}

std::string system_reason() { return std::error_code(errno, std::generic_category()).message(); }

} // namespace

void LoadsOut::fail(const std::string& reason) {
  if (!failed_) error_ = reason;
  failed_ = true;
}

bool LoadsOut::open(const std::filesystem::path& path, const std::string& version,
                    const std::string& case_name, double dt, std::int64_t planned, bool rates) {
  abandon();
  rates_ = rates;
  path_ = path;
  part_ = path;
  part_ += ".part";
  version_ = version;
  case_name_ = case_name;
  dt_ = dt;
  planned_ = planned;
  // Opened and renamed as the stand-in's other outputs are: never through a FIFO or into
  // another file, and by its wide name on Windows (a folder name need not be ANSI).
  std::string reason;
  file_ = create_fresh(part_, reason);
  if (file_ == nullptr) {
    fail(part_.string() + ": " + reason);
    return false;
  }
  buffer_ = title(version, case_name, dt, planned, rates_);
  // retitle() finds the first row by this length.
  title_bytes_ = buffer_.size();
  // The extra room holds the row that takes the buffer past FLUSH_SIZE, so the string need not
  // grow.
  buffer_.reserve(FLUSH_SIZE + 4096);
  return true;
}

void LoadsOut::flush_buffer(bool all) {
  if (buffer_.empty() || (!all && buffer_.size() < FLUSH_SIZE)) return;
  if (!failed_ && file_ != nullptr &&
      std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    fail(part_.string() + ": " + system_reason());
  }
  // Cleared after a failed write too, so that a long run does not pile up rows that can no longer
  // be written.
  buffer_.clear();
}

void LoadsOut::emit(const StepRecord& step, const TraceRow& t) {
  std::string& s = buffer_;
  put(s, step.time);
  // The library's single-precision values, read back from their five decimals.
  for (double v : {t.wind, t.uax, t.uc, t.ct, t.cp, t.power, t.thrust}) {
    s += '\t';
    // As a float, 123456.78125 prints as 123456.78, without digits that single precision does not
    // need.
    put(s, static_cast<float>(v));
  }
  for (float v : step.motion) {
    s += '\t';
    put(s, v);
  }
  for (float v : step.loads) {
    s += '\t';
    put(s, v);
  }
  for (int i = 0; rates_ && i < 6; ++i) {
    s += '\t';
    put(s, step.rate[i]);
  }
  s += '\n';
  ++written_;
  flush_buffer(false);
}

void LoadsOut::step(const StepRecord& step) {
  if (file_ == nullptr) return;
  // A row that came early belongs to this step, since early_ fills only while no step is waiting.
  if (!early_.empty()) {
    emit(step, early_.front());
    early_.pop_front();
    return;
  }
  waiting_.push_back(step);
  if (waiting_.size() > LOADS_OUT_TRACE_LAG) {
    // The trace is far behind (or never comes): the oldest step goes without its line.
    const double nan = std::nan("");
    emit(waiting_.front(), TraceRow{nan, nan, nan, nan, nan, nan, nan});
    waiting_.pop_front();
    // The row of this step may still come. trace_rows() must then drop it, or each later row would
    // be joined to the step after its own.
    ++skip_rows_;
  }
}

void LoadsOut::trace_rows(const std::vector<TraceRow>& rows) {
  if (file_ == nullptr) return;
  for (const TraceRow& row : rows) {
    if (skip_rows_ > 0) {
      --skip_rows_;
      continue;
    }
    if (waiting_.empty()) {
      early_.push_back(row);
      continue;
    }
    emit(waiting_.front(), row);
    waiting_.pop_front();
  }
}

// The title for the steps written, before the rows of the temporary, in a second temporary.
bool LoadsOut::retitle() {
  // A second file is needed because the title may change its length: 950 steps take one digit less
  // than a planned 1000, which would shift all the rows.
  std::filesystem::path second = path_;
  second += ".part2";
  std::string reason;
  std::FILE* in = open_regular_for_reading(part_);
  std::FILE* out = in ? create_fresh(second, reason) : nullptr;
  if (out == nullptr) {
    fail((in ? second : part_).string() + ": " + (in ? reason : system_reason()));
    if (in) std::fclose(in);
    return false;
  }
  const std::string head = title(version_, case_name_, dt_, written_, rates_);
  // Skips the old title in the source, so that only the rows are copied behind the new one.
  bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
            std::fseek(in, long(title_bytes_), SEEK_SET) == 0;
  std::vector<char> block(FLUSH_SIZE);
  while (ok) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got == 0) break;
    ok = std::fwrite(block.data(), 1, got, out) == got;
  }
  ok = ok && !std::ferror(in);
  if (!ok) fail(second.string() + ": " + system_reason());
  std::fclose(in);
  if (std::fclose(out) != 0 && ok) fail(second.string() + ": " + system_reason());
  std::error_code ec;
  // The first temporary goes in either case: its rows are in the second one now, or the table has
  // failed.
  std::filesystem::remove(part_, ec);
  if (failed_) {
    std::filesystem::remove(second, ec);
    return false;
  }
  // finish() renames or removes whatever part_ names, so it has to follow the switch.
  part_ = second;
  return true;
}

bool LoadsOut::finish() {
  if (file_ == nullptr) return !failed_;
  const double nan = std::nan("");
  // Steps whose trace row never came are written with NaN in the trace columns. Trace rows left
  // without a step are dropped.
  for (const StepRecord& step : waiting_) emit(step, TraceRow{nan, nan, nan, nan, nan, nan, nan});
  waiting_.clear();
  early_.clear();
  flush_buffer(true);
  if (std::fclose(file_) != 0) fail(part_.string() + ": " + system_reason());
  file_ = nullptr;
  // Needs the stream closed, as retitle() opens the temporary anew and must find all rows in it.
  if (!failed_ && written_ != planned_) retitle();
  std::string reason;
  if (!failed_ && !replace_with(part_, path_, reason)) fail(path_.string() + ": " + reason);
  if (failed_) {
    std::error_code ec;
    std::filesystem::remove(part_, ec);
  }
  // An empty path_ tells abandon() that there is no temporary left to remove.
  path_.clear();
  return !failed_;
}

// Drops the queues and the buffer unwritten and removes the temporary; a file already under the
// final name is not touched. open() calls this first, to clear away a table left unfinished.
void LoadsOut::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  waiting_.clear();
  early_.clear();
  buffer_.clear();
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(part_, ec);
  path_.clear();
}

// Builds the table from a finished run. Handing over each step and then its row keeps the queues
// short; steps beyond the end of the trace get NaN, and trace rows beyond the last step are
// ignored. The planned count is the number of steps, so no second title is needed.
bool write_loads_out(const std::filesystem::path& path, const std::vector<StepRecord>& steps,
                     const RotorTrace& trace, const std::string& version,
                     const std::string& case_name, double dt, std::string* error) {
  LoadsOut table;
  bool ok = table.open(path, version, case_name, dt, std::int64_t(steps.size()));
  if (ok) {
    for (std::size_t k = 0; k < steps.size(); ++k) {
      table.step(steps[k]);
      if (k < trace.rows.size()) table.trace_rows({trace.rows[k]});
    }
    ok = table.finish();
  }
  if (!ok && error != nullptr) *error = table.error();
  return ok;
}

} // namespace keldranor::standin
