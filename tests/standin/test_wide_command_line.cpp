// Windows: keldranor-run started with a command line of letters outside the ANSI code page (a
// Cyrillic and a Chinese folder name on a Western Windows) reads its case from there and writes
// its outputs there. The narrow command line would turn those letters into '?'.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/files.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;
using namespace keldranor::test_support;

namespace {

const fs::path LIBRARY = KELDRANOR_LIBRARY_PATH;
const fs::path RUNNER = fs::path(KELDRANOR_LIBRARY_PATH).parent_path() / "keldranor-run.exe";
const fs::path EXAMPLES = fs::path(KELDRANOR_SOURCE_DIR) / "examples";

// Runs the command line `command` and gives its exit status; -1 when it cannot start.
long run_wide(std::wstring command) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return -1;
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, 120000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

std::wstring quoted(const fs::path& p) { return L"\"" + p.wstring() + L"\""; }

TEST(StandinWideCommandLine, FoldersNamedOutsideTheAnsiCodePageRun) {
  ScratchDir scratch("standin-wide");
  ASSERT_TRUE(scratch.ok());
  for (const wchar_t* name : {L"\u041d\u0430\u0433\u0440\u0443\u0437\u043a\u0438", // Нагрузки
                              L"\u8377\u8f7d"}) {                                  // 荷载
    const fs::path dir = scratch.path() / name;
    SCOPED_TRACE(dir.u8string().size());
    fs::create_directories(dir);
    for (const char* file : {"wind.inp", "turbine.inp"}) {
      fs::copy_file(EXAMPLES / "notch" / file, dir / file);
    }
    write_file(dir / "case.txt", "WIND = wind.inp\nTURBINE = turbine.inp\nRESULT = run.res\n"
                                 "DURATION = 5\nDT = 0.1\nHUBPOS = 0 0 90\n");
    const long status = run_wide(quoted(RUNNER) + L" --library " + quoted(LIBRARY) + L" -o " +
                                 quoted(dir / "out") + L" " + quoted(dir / "case.txt"));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "loads.csv"));
    const std::string summary = read_file(dir / "out" / "summary.json");
    const std::u8string folder = (dir / "out").u8string();
    std::string escaped; // the JSON string of the folder: its UTF-8, backslashes doubled
    for (const char8_t c : folder) {
      if (c == u8'\\') escaped += '\\';
      escaped += static_cast<char>(c);
    }
    EXPECT_NE(summary.find("\"output_folder\": \"" + escaped + "\""), std::string::npos)
        << summary.substr(0, 300);
  }
}

} // namespace

#endif // _WIN32
