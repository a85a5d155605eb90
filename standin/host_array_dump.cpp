/*
 * Writes a header line and then one fixed-size binary record per call, picked from the host's
 * arrays. open() comes first, write() follows for each call and close() ends the file. The first
 * failure sticks in failed_ and error_: later records are dropped silently, and the caller learns
 * of it from failed() or close().
 */
#include "host_array_dump.hpp"
#include "file_guard.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace keldranor::standin {
namespace {

// Shifting puts the lowest byte first whatever the byte order of the machine: 1 becomes 01 00 00
// 00.
void put_word(unsigned char* p, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(w >> (8 * i));
}

std::uint32_t bits_of(float v) {
  std::uint32_t w;
  std::memcpy(&w, &v, sizeof w);
  return w;
}

} // namespace

bool HostArrayDump::open(const std::filesystem::path& path, int ibody) {
  path_ = path;
  file_ = create_fresh(path, error_);
  if (file_ == nullptr) {
    failed_ = true;
    return false;
  }
  const std::string header = "KELDRANOR host arrays 1 IBODY " + std::to_string(ibody) + "\n";
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) fail();
  return !failed_;
}

void HostArrayDump::write(const HostArrays& h, int ibody) {
  if (file_ == nullptr || failed_) return;
  using namespace keldranor::host_args;
  const std::size_t b = std::size_t(ibody - 1);
  // The puts below must fill this exactly: 2 + 1 + 3 + 9 + 3 + 6 = 24 words.
  unsigned char record[4 * HOST_ARRAY_DUMP_WORDS];
  unsigned char* p = record;
  put_word(p, std::uint32_t(h.icall[ICALL_IFIRST - 1]));
  put_word(p + 4, std::uint32_t(h.icall[ICALL_IREPEAT - 1]));
  p += 8;
  auto put = [&p](float v) {
    put_word(p, bits_of(v));
    p += 4;
  };
  put(h.rcall[RCALL_TSIM - 1]);
  for (int i = 6; i < 9; ++i) put(h.bodymot[12 * b + std::size_t(i)]);
  for (int i = 0; i < 9; ++i) put(h.transf[9 * b + std::size_t(i)]);
  for (int i = 3; i < 6; ++i) put(h.velloc[6 * b + std::size_t(i)]);
  // IWORK holds a 1-based entry, hence the -1, and each body takes six reals: with 101 there, body
  // 2 starts at index 100 + 6 = 106.
  const std::size_t accel = std::size_t(h.iwork[IWORK_ACCEL_INDEX - 1] - 1) + 6 * b;
  for (int i = 0; i < 6; ++i) put(h.rwork[accel + std::size_t(i)]);
  if (std::fwrite(record, 1, sizeof record, file_) != sizeof record) fail();
}

bool HostArrayDump::close() {
  if (file_ == nullptr) return !failed_;
  if (std::fclose(file_) != 0 && !failed_) {
    error_ = std::error_code(errno, std::generic_category()).message();
    failed_ = true;
  }
  file_ = nullptr;
  return !failed_;
}

void HostArrayDump::fail() {
  if (!failed_) error_ = std::error_code(errno, std::generic_category()).message();
  failed_ = true;
}

} // namespace keldranor::standin
