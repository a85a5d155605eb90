// Wind specification files of generated wind, for tests, benchmarks and fuzz targets: the
// file's lines written from the values, with every comment line a field too, so that each
// caller writes the file it needs.
#pragma once

#include <cstdint>
#include <string>

namespace keldranor::test_support {

// A wind specification file of wind type -1: a series generated from a Kaimal spectrum, with
// or without spatial coherence over the rotor disc. The defaults: 10 m/s and 16 %
// turbulence, 600 s up to 0.5 Hz, no coherence, no series table.
struct GeneratedWindFile {
  std::string title = "Generated wind: Kaimal spectrum"; // the first line
  std::string spectrum_labels = "UMEAN  TURB  LAMBDA  TSLEN  FMIN  FMAX  ISEED";
  float UMEAN = 10.0f, TURB = 0.16f, LAMBDA = 42.0f, TSLEN = 600.0f, FMIN = 0.0f, FMAX = 0.5f;
  std::int32_t ISEED = 7, ICOH = 0, NRINT = 5, IPRINT = 0;
  // The line of UMEAN to ISEED as it stands in the file, in place of the one written from the
  // values, when not empty: numbers as a person types them ("11.4", "5.999676").
  std::string spectrum_line;
};

// The file: title, wind type and IPRINT, the spectrum's labels and values, the coherence's
// labels and values. Reals are written with nine significant digits, so that each reads back
// as the same float.
std::string generated_wind_file(const GeneratedWindFile& g);

// A real as the builders write it: nine significant digits, the same float when read back.
std::string real_text(float v);

} // namespace keldranor::test_support
