// The platform's undamped natural modes: the generalised eigenproblem C v = w^2 (M + A) v.
#pragma once

#include "platform_file.hpp"

#include <string>
#include <vector>

namespace keldranor::standin {

struct PlatformMode {
  // "oscillating" (w^2 > 0), "free" (no restoring: C singular in this mode), "unstable"
  // (w^2 < 0, the restoring pushes away) or "complex" (a non-symmetric C without a real mode).
  std::string kind;
  double omega2 = 0.0;  // w^2, 1/s^2; the real part for a complex pair
  double period = 0.0;  // 2 pi / w for an oscillating mode, else 0
  double shape[6] = {}; // largest component 1; zero for a complex pair
};

struct PlatformModes {
  bool stiffness_symmetric = true;
  std::vector<PlatformMode> modes; // oscillating ones by falling period, then the others
};

// Solves the eigenproblem in double precision. Modes that share a frequency are given in one
// fixed basis (reduced echelon form of their space), so the shapes do not depend on the solver.
PlatformModes platform_modes(const PlatformSettings& platform);

// The modes as a JSON object, periods to 6 significant digits and shapes to 4.
std::string platform_modes_json(const PlatformModes& modes);

} // namespace keldranor::standin
