// Prints the table of the channel-98 trace fields (model/trace_fields.hpp) in the forms that
// others hold of it, for check_trace_fields.py to compare with them:
//
//   print_trace_fields markdown   the rows of the table in docs/frames.md
//   print_trace_fields csv        the column names of the CSV converter, one a line
#include <cstdio>
#include <cstring>
#include <string>

#include "model/trace_fields.hpp"

namespace {

void print(const std::string& line) { std::fputs((line + "\n").c_str(), stdout); }

std::string text(std::string_view s) { return std::string(s); }

} // namespace

int main(int argc, char** argv) {
  using keldranor::TRACE98_FIELDS;
  if (argc == 2 && std::strcmp(argv[1], "markdown") == 0) {
    print("| field | name | value | unit | frame |");
    print("|---|---|---|---|---|");
    int number = 0;
    for (const keldranor::TraceField& f : TRACE98_FIELDS) {
      print("| " + std::to_string(++number) + " | `" + text(f.name) + "` | " + text(f.meaning) +
            " | " + text(f.unit) + " | " + text(f.frame) + " |");
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "csv") == 0) {
    for (const keldranor::TraceField& f : TRACE98_FIELDS) {
      print(text(f.name) + " [" + text(f.unit) + "]");
    }
    return 0;
  }
  std::fputs("usage: print_trace_fields markdown|csv\n", stderr);
  return 2;
}
