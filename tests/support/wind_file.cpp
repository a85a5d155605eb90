/*
 * Writes a generated-wind specification file as six lines, labels and values by turns after the
 * title and type line, and supplies the float formatting that makes the values read back exactly.
 */
#include "support/wind_file.hpp"

#include <cstdio>

namespace keldranor::test_support {

std::string real_text(float v) {
  // The longest finite texts, such as -1.17549435e-38, need 16 bytes with the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

std::string generated_wind_file(const GeneratedWindFile& g) {
  const std::string values = g.spectrum_line.empty()
                                 ? real_text(g.UMEAN) + " " + real_text(g.TURB) + " " +
                                       real_text(g.LAMBDA) + " " + real_text(g.TSLEN) + " " +
                                       real_text(g.FMIN) + " " + real_text(g.FMAX) + " " +
                                       std::to_string(g.ISEED)
                                 : g.spectrum_line;
  return g.title + "\n-1 " + std::to_string(g.IPRINT) + "\n" + g.spectrum_labels + "\n" + values +
         "\nICOH NRINT\n" + std::to_string(g.ICOH) + " " + std::to_string(g.NRINT) + "\n";
}

} // namespace keldranor::test_support
