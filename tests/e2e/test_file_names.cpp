// Non-ASCII file names in FILNAM: the three files in a folder "Lastfälle". The host passes
// bytes; on Windows the library takes a name that is valid UTF-8 as UTF-8 and any other in the
// ANSI code page (the one of a Windows program's own byte-string file calls), so that both
// spellings of the folder reach the same folder on disk. On Linux a name is its bytes, and the
// UTF-8 spelling is the folder's.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "e2e/cases.hpp"
#include "e2e/checks.hpp"
#include "e2e/harness.hpp"
#include "e2e/motion.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The folder as the file system names it.
const fs::path FOLDER(u8"Lastf\u00e4lle");

std::string utf8_spelling() { return "Lastf\xC3\xA4lle"; }

// A file name in UTF-8, to compare and print.
std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

#ifdef _WIN32
// The folder's name in the ANSI code page; empty when that code page has no 'ä' or is UTF-8
// itself (then there is no second spelling to try).
std::string ansi_spelling() {
  if (GetACP() == CP_UTF8) return {};
  const std::wstring wide = L"Lastf\u00e4lle";
  char bytes[64];
  BOOL lossy = FALSE;
  const int n =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          bytes, sizeof bytes, nullptr, &lossy);
  if (n <= 0 || lossy) return {};
  return std::string(bytes, static_cast<std::size_t>(n));
}
#endif

struct NameCase {
  const char* name;
  std::string (*folder)(); // the folder's name in the bytes the host passes
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name; }

class NonAsciiFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(NonAsciiFileNames, ReachTheFolderOfThatNameForAllThreeFiles) {
  const std::string folder = GetParam().folder();
  if (folder.empty()) GTEST_SKIP() << "the ANSI code page of this system has no a-umlaut";

  TurbineFile turbine;
  const SampledWind wind = gusty_wind(41, 0.5);
  Scenario sc;
  sc.names = {folder + "/wind.inp", folder + "/turbine.inp", folder + "/result.out"};
  HostCall first = calm_call(0.0f, 1);
  // The inputs are laid out under the folder's own name by the process that runs the library.
  first.before = [wind_text = wind_file(wind), turbine_text = turbine_file(turbine)] {
    fs::create_directory(FOLDER);
    write_file(FOLDER / "wind.inp", wind_text);
    write_file(FOLDER / "turbine.inp", turbine_text);
  };
  sc.calls = {first, calm_call(0.1f)};

  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  EXPECT_EQ(r.calls[0].IERR, 0);
  EXPECT_EQ(r.calls[1].IERR, 0);
  EXPECT_EQ(r.stderr_text, "");
  // The console names each file as the host gave it.
  EXPECT_EQ(r.stdout_text, joined(initialisation_console(sc.names)));
  // The result file lies in that folder, with both echoes, and no other folder or file was
  // made under another reading of the name.
  const fs::path dir = fs::path(r.run_dir) / FOLDER;
  EXPECT_EQ(keldranor::test_support::read_file(dir / "result.out"),
            turbine_echo(turbine) + wind_echo(wind));
  std::set<std::string> inside, top;
  for (const auto& e : fs::directory_iterator(dir)) inside.insert(utf8(e.path().filename()));
  for (const auto& e : fs::directory_iterator(r.run_dir)) top.insert(utf8(e.path().filename()));
  EXPECT_EQ(inside, (std::set<std::string>{"result.out", "turbine.inp", "wind.inp"}));
  EXPECT_EQ(top, (std::set<std::string>{utf8_spelling(), "fort.98", "fort.99"}));
}

INSTANTIATE_TEST_SUITE_P(Spellings, NonAsciiFileNames,
                         ::testing::Values(NameCase{"Utf8", utf8_spelling}
#ifdef _WIN32
                                           ,
                                           NameCase{"AnsiCodePage", ansi_spelling}
#endif
                                           ),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace e2e
