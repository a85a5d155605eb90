// keldranor-run --post on every platform: the gzip reader on compressed traces of each block
// kind, the entry-trace line reader, and the traces of a stand-in run read back into that
// run's own extremes, DELs and cycle file. (The Python tests add the C host, the sweep's
// round trip and the counters' agreement on the native build.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gunzip.hpp"
#include "host_traces.hpp"
#include "support/files.hpp"
#include "support/process.hpp"

namespace fs = std::filesystem;
using keldranor::standin::entry_trace_line;
using keldranor::standin::gunzip_bytes;
using keldranor::standin::StepRecord;
using keldranor::test_support::ProgramRun;
using keldranor::test_support::read_file;
using keldranor::test_support::run_program;
using keldranor::test_support::write_file;

namespace {

// The build passes these paths in as macros, and only PostRun uses them. The Gunzip and
// EntryTraceLine tests call their functions in this process on data held in memory. PostRun starts
// the runner as a separate program, hands it the library by path, and compares the files that two
// runs leave behind.
const fs::path LIBRARY = KELDRANOR_LIBRARY_PATH;
const fs::path RUNNER = KELDRANOR_RUNNER_PATH;
const fs::path EXAMPLES = fs::path(KELDRANOR_SOURCE_DIR) / "examples";

// gzip members as Python's gzip module writes them (level 0, and level 9 with and without a
// file name in the header) of trace_like_text(3), (2) and (60).
const std::vector<unsigned char> STORED_3 = {
    0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x01, 0x7b, 0x00, 0x84, 0xff,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x30, 0x2e,
    0x30, 0x30, 0x30, 0x30, 0x30, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x30, 0x2e, 0x30, 0x30, 0x30, 0x30, 0x30, 0x0a, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x30, 0x2e, 0x31, 0x30, 0x30, 0x30,
    0x30, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x37, 0x30, 0x30, 0x30,
    0x2e, 0x30, 0x30, 0x30, 0x30, 0x30, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x30, 0x2e, 0x32, 0x30, 0x30, 0x30, 0x30, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x31, 0x30, 0x30, 0x30, 0x2e, 0x30, 0x30, 0x30,
    0x30, 0x30, 0x0a, 0x51, 0x96, 0xc1, 0xd5, 0x7b, 0x00, 0x00, 0x00};
// This is also the first half of the joined case below, so its text has to stay
// trace_like_text(2).
const std::vector<unsigned char> FIXED_2_NAMED = {
    0x1f, 0x8b, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff, 0x66, 0x6f, 0x72,
    0x74, 0x2e, 0x39, 0x39, 0x00, 0x53, 0x50, 0x40, 0x02, 0x06, 0x7a, 0x06, 0x20,
    0xa0, 0x80, 0x45, 0x8c, 0x0b, 0x4d, 0xd0, 0x10, 0x55, 0xa1, 0x39, 0x90, 0x07,
    0x55, 0x08, 0x00, 0x9a, 0xfa, 0x8f, 0xb4, 0x52, 0x00, 0x00, 0x00};
// The damaged copies in the second Gunzip test are made from this member.
const std::vector<unsigned char> DYNAMIC_60 = {
    0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff, 0x8d, 0x96, 0xb9, 0x0d, 0xc4, 0x30,
    0x0c, 0x04, 0xf3, 0xab, 0x42, 0x15, 0x1c, 0xcc, 0x4f, 0x4f, 0xff, 0x8d, 0xdd, 0x13, 0x99, 0x0b,
    0x2f, 0xb0, 0xca, 0x6c, 0x0c, 0x18, 0x68, 0x86, 0x86, 0xc7, 0xb8, 0x9d, 0xeb, 0x7d, 0xfd, 0xce,
    0x78, 0x78, 0xf7, 0x82, 0x97, 0xd6, 0xc1, 0xf5, 0x7d, 0x7a, 0x06, 0xbd, 0x83, 0x46, 0xc1, 0xe8,
    0xe0, 0xa6, 0x60, 0x76, 0xd0, 0x29, 0x58, 0x1d, 0x3c, 0x14, 0x9c, 0x1d, 0x0c, 0x0a, 0xae, 0x06,
    0xfe, 0xef, 0xe0, 0x19, 0xdc, 0x7d, 0x62, 0x52, 0xf0, 0xf4, 0x89, 0xec, 0x7a, 0x0c, 0xcd, 0x14,
    0x05, 0xbb, 0x19, 0x73, 0x0a, 0x82, 0x99, 0x49, 0xc1, 0xd0, 0xa2, 0x30, 0x34, 0xb3, 0xe8, 0xc4,
    0xd2, 0xa2, 0x30, 0x34, 0xb3, 0x29, 0xb8, 0xb4, 0x28, 0x0c, 0xcd, 0x1c, 0x0a, 0x1e, 0x2d, 0x0a,
    0x07, 0x33, 0x34, 0x0a, 0xc7, 0x9d, 0x49, 0x0a, 0xba, 0x16, 0x85, 0xa3, 0x99, 0xa2, 0x60, 0x6a,
    0x51, 0x38, 0x9a, 0x99, 0x14, 0x9c, 0x5a, 0x14, 0x8e, 0x66, 0x16, 0x9d, 0xb8, 0xb5, 0x28, 0x1c,
    0xcd, 0xb0, 0x28, 0x02, 0x77, 0xc6, 0x29, 0x68, 0x5a, 0x14, 0x81, 0x3b, 0x13, 0x14, 0x0c, 0x2d,
    0x8a, 0xc0, 0x9d, 0x49, 0x0a, 0x96, 0x16, 0x45, 0xa0, 0x99, 0xa2, 0xe0, 0xd2, 0xa2, 0x08, 0x34,
    0x33, 0x29, 0x78, 0xb4, 0x28, 0x12, 0xcd, 0xb0, 0x28, 0x12, 0xcd, 0x18, 0x05, 0x5d, 0x8b, 0x22,
    0x71, 0x67, 0x9c, 0x82, 0xa9, 0x45, 0x91, 0xb8, 0x33, 0x41, 0xc1, 0xa9, 0x45, 0x91, 0xb8, 0x33,
    0x49, 0xc1, 0xad, 0x45, 0x91, 0x68, 0x86, 0x45, 0x51, 0xf8, 0x35, 0x73, 0x0a, 0x9a, 0x16, 0x45,
    0xa1, 0x19, 0x16, 0x45, 0xa1, 0x99, 0x45, 0x27, 0xa6, 0x16, 0x45, 0xa1, 0x99, 0x4d, 0xc1, 0xa9,
    0x45, 0x51, 0x68, 0xe6, 0x50, 0x70, 0x6b, 0x51, 0x14, 0xfe, 0x01, 0xdc, 0xa2, 0xf8, 0x00, 0x9d,
    0x3e, 0x87, 0x15, 0x9c, 0x09, 0x00, 0x00};

// Lines of two F18.5 fields: a time and a load that repeats every 13 lines.
std::string trace_like_text(int lines) {
  std::string s;
  char buf[64];
  for (int k = 0; k < lines; ++k) {
    // A line is 2 + 18 + 2 + 18 characters and a newline, 41 in all, which fits buf with its
    // terminating zero. The loads start 0, 7000, 1000, since 14 % 13 = 1. The arrays above hold
    // this exact text compressed, so a change to the format or the formula means making them
    // again.
    std::snprintf(buf, sizeof buf, "  %18.5f  %18.5f\n", k * 0.1, 1000.0 * ((k * 7) % 13));
    s += buf;
  }
  return s;
}

// The callback appends, so the text comes out whole even if the reader hands it over in pieces.
// The name "trace.gz" is what the refusal test looks for at the start of each message. Only text
// is cleared here; callers pass a fresh error string.
bool decoded(const std::vector<unsigned char>& gz, std::string& text, std::string& error) {
  text.clear();
  return gunzip_bytes(
      gz.data(), gz.size(), "trace.gz", [&](const char* p, std::size_t n) { text.append(p, n); },
      error);
}

} // namespace

TEST(Gunzip, EveryBlockKindAndJoinedMembersGiveTheText) {
  struct Case {
    const char* what;
    std::vector<unsigned char> gz;
    std::string text;
  };
  // The file format lets members follow one another, and their texts then join: 82 + 2460 = 2542
  // characters here.
  std::vector<unsigned char> joined = FIXED_2_NAMED;
  joined.insert(joined.end(), DYNAMIC_60.begin(), DYNAMIC_60.end());
  joined.insert(joined.end(), 4, 0); // zero padding after the last member
  const std::vector<Case> cases = {
      {"stored block", STORED_3, trace_like_text(3)},
      {"fixed Huffman code, file name in the header", FIXED_2_NAMED, trace_like_text(2)},
      {"dynamic Huffman code", DYNAMIC_60, trace_like_text(60)},
      {"two members joined", joined, trace_like_text(2) + trace_like_text(60)},
  };
  for (const Case& c : cases) {
    std::string text, error;
    EXPECT_TRUE(decoded(c.gz, text, error)) << c.what << ": " << error;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(Gunzip, DataCutShortOrDamagedIsRefusedWithItsReason) {
  for (const auto* gz : {&STORED_3, &FIXED_2_NAMED, &DYNAMIC_60}) {
    // Every shorter prefix is refused, none read past its end (the sanitizer build says so).
    for (std::size_t n = 0; n < gz->size(); ++n) {
      // The prefix gets a vector of its own instead of the full array with a smaller length, so a
      // read past byte n leaves the vector's data and a sanitizer can notice it. The first round,
      // n = 0, is the empty input; the whole member is never reached, as it is valid.
      const std::vector<unsigned char> cut(gz->begin(), gz->begin() + std::ptrdiff_t(n));
      std::string text, error;
      EXPECT_FALSE(decoded(cut, text, error)) << n << " of " << gz->size() << " bytes";
      // rfind with position 0 can match only at the start, so this asks whether the message begins
      // with the file name.
      EXPECT_EQ(error.rfind("trace.gz: ", 0), 0u) << error;
    }
  }
  std::vector<unsigned char> crc = DYNAMIC_60, length = DYNAMIC_60, magic = DYNAMIC_60;
  // A gzip member ends in eight bytes, the CRC-32 and then the text length, both with the low byte
  // first. Flipping the lowest bit eight bytes from the end spoils the checksum alone. Four bytes
  // from the end it turns the length 2460 into 2461 while the checksum still fits, so the length
  // needs its own check.
  crc[crc.size() - 8] ^= 1;
  length[length.size() - 4] ^= 1;
  magic[1] = 0x8c;
  // Pair deduction turns the literals, which differ in length, into const char*, so the three
  // pairs share one type as the braced list requires. The vectors are held by pointer and not
  // copied.
  for (const auto& [gz, reason] : {std::pair{&crc, "CRC-32"}, std::pair{&length, "length"},
                                   std::pair{&magic, "not a gzip file"}}) {
    std::string text, error;
    EXPECT_FALSE(decoded(*gz, text, error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

TEST(EntryTraceLine, SevenNumbersAndIrepeatMakeAStep) {
  const std::string fields = "  " + std::string(13, ' ') + "0.10000";
  // Puts the same load text six times after the time, then appends repeat as it stands, so a case
  // can leave the last field out or add one more.
  auto line = [&](const std::string& loads, const std::string& repeat) {
    std::string s = fields;
    for (int i = 0; i < 6; ++i) s += loads;
    return s + repeat;
  };
  const std::string load = "        762664.25000", repeat0 = "         0";
  struct Case {
    std::string line;
    // The expected return value: 1 for a step, 0 for a well-formed line of a repeated call, -1 for
    // a line that cannot be read.
    int kind;
  };
  const std::vector<Case> cases = {
      {line(load, repeat0), 1},
      {line(load, repeat0) + "\r", 1},
      {line(load, "         1"), 0},
      {line("  " + std::string(18, '*'), repeat0), -1}, // a field too wide
      {line(load, ""), -1},                             // no IREPEAT
      {line(load, repeat0 + "  1.0"), -1},              // a field too many
      {line("                 NaN", repeat0), -1},      // not a finite load
      {line(load, "       0.5"), -1},                   // IREPEAT not an integer
  };
  for (const Case& c : cases) {
    // A new record for each case keeps values of an earlier line from passing the checks below.
    StepRecord step;
    EXPECT_EQ(entry_trace_line(c.line.data(), c.line.size(), step), c.kind) << c.line;
    if (c.kind == 1) {
      // The float 0.1f and the double 0.1 differ, so this holds only if the time was rounded to
      // single precision.
      EXPECT_EQ(step.time, 0.1f);
      // 762664.25 is a single-precision number: read back exactly.
      for (float v : step.loads) EXPECT_EQ(v, 762664.25f);
    }
  }
}

namespace {

// Returns -1 when the program did not exit by itself, which cannot be mistaken for the 0 the
// callers expect.
int run_runner(const std::vector<std::string>& args, const fs::path& log) {
  ProgramRun program;
  program.args = {RUNNER.string()};
  program.args.insert(program.args.end(), args.begin(), args.end());
  program.out_file = log;
  // += extends the file name without a separator, giving run.log.err beside run.log; it works on a
  // copy, as log is const.
  program.err_file = fs::path(log) += ".err";
  const auto end = run_program(program);
  return end.exited ? end.exit_status : -1;
}

// The text of load channel `name` in a summary.json from its minimum on: the extremes, their
// times and the DELs, which host traces give to the digit.
std::string extremes_and_dels(const std::string& json, const std::string& name) {
  // Matching the key together with the "mean" that follows it skips other places where the channel
  // name may stand.
  const std::size_t at = json.find("\"" + name + "\": {\"mean\"");
  if (at == std::string::npos) return "";
  const std::size_t from = json.find("\"min\"", at);
  // Takes the rest of that line, so the comparison relies on the summary keeping a channel's
  // values from "min" on in one line. The mean stands earlier and is left out.
  return json.substr(from, json.find('\n', from) - from);
}

} // namespace

TEST(PostRun, TheStandinsTracesGiveItsOwnExtremesDelsAndCycles) {
  const fs::path root = fs::path(::testing::TempDir()) / "standin_post";
  // A failed run leaves its folder behind, so old files are cleared before they can be taken for
  // new ones.
  fs::remove_all(root);
  fs::create_directories(root / "host");
  const fs::path case_file = root / "case.txt";
  write_file(case_file, "WIND = " + (EXAMPLES / "kaimal" / "wind.inp").string() +
                            "\nTURBINE = " + (EXAMPLES / "kaimal" / "turbine.inp").string() +
                            "\nRESULT = run.res\nDURATION = 60\nDT = 0.1\nHUBPOS = 0 0 90\n"
                            "SURGE = 2 100\nPITCH = 4 30\nYAW = 2 45\n");
  ASSERT_EQ(
      run_runner({"--library", LIBRARY.string(), "-o", (root / "run").string(), case_file.string()},
                 root / "run.log"),
      0)
      << read_file(root / "run.log.err");
  // Only the two traces go into the second folder. The post run therefore has no summary or cycle
  // file of the first run beside them, and what it writes there does not replace the originals.
  for (const char* trace : {"fort.98", "fort.99"}) {
    fs::copy_file(root / "run" / trace, root / "host" / trace);
  }
  // The step must equal DT in the case file: the DELs depend on the duration, here 600 steps of
  // 0.1 s.
  ASSERT_EQ(run_runner({"--post", "--dt", "0.1", (root / "host").string()}, root / "post.log"), 0)
      << read_file(root / "post.log.err");

  const std::string own = read_file(root / "run" / "summary.json");
  const std::string post = read_file(root / "host" / "summary.json");
  EXPECT_NE(post.find("\"source\": \"host traces\""), std::string::npos) << post;
  for (const char* name : {"FX", "FY", "FZ", "MX", "MY", "MZ"}) {
    const std::string want = extremes_and_dels(own, name);
    // A channel that is not found gives an empty string, and two empty strings would compare
    // equal; this stops the test first.
    ASSERT_NE(want.find("\"del_1hz\""), std::string::npos) << name << ": " << own;
    EXPECT_EQ(extremes_and_dels(post, name), want) << name;
  }
  EXPECT_EQ(read_file(root / "host" / "cycles.bin"), read_file(root / "run" / "cycles.bin"));
  // After a failure the folder stays for inspection; a failed ASSERT returns before this line,
  // with the same effect.
  if (!HasFailure()) fs::remove_all(root);
}
