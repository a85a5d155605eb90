// The rotor frame and the three vector operations used for every change of frame.
//
// Rotor frame, in body components: e1 along the rotor axis, e2 the horizontal unit vector
// (body x-y plane) obtained by turning the axis's x-y projection by +90 degrees about body z,
// e3 = e1 x e2. T = [e1 | e2 | e3] maps rotor components to body components.
#include "rotor/rot_coord_syst.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "platform/format.hpp"

namespace keldranor {

void CROSS_PRODUCT(const float* a, const float* b, float* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// Column storage: element (i, j), counted from 0, is M[i + 3 j].
void MAT_VEC(const float* M, const float* v, float* w) {
  for (int i = 0; i < 3; ++i) w[i] = M[i] * v[0] + M[i + 3] * v[1] + M[i + 6] * v[2];
}

void MAT_T_VEC(const float* M, const float* v, float* w) {
  for (int j = 0; j < 3; ++j) w[j] = M[3 * j] * v[0] + M[3 * j + 1] * v[1] + M[3 * j + 2] * v[2];
}

void rot_coord_syst(const RotorData& rotor, float* e1, float* e2, float* e3, float* T,
                    std::int32_t& status) {
  const float x = rotor.XAXIS[0];
  const float y = rotor.XAXIS[1];
  const float z = rotor.XAXIS[2];
  const float squared = x * x + y * y + z * z;
  const float n = std::sqrt(squared);
  e1[0] = x / n;
  e1[1] = y / n;
  e1[2] = z / n;

  // An axis whose squared length is zero, not a number, or overflows or underflows the
  // normal single-precision range has no reliable unit vector: refused, and said as such.
  if (!(squared >= std::numeric_limits<float>::min() && std::isfinite(squared))) {
    const std::string ax = free_format_real(x);
    const std::string ay = free_format_real(y);
    const std::string az = free_format_real(z);
    console_free_line({" *** ERROR *** "});
    console_free_line({" Error message from subroutine rot_coord_syst :"});
    console_free_line({" THE ROTOR AXIS CAN NOT BE NORMALISED !"});
    console_free_line({" ITS LENGTH IS ZERO, NOT A NUMBER OR OUT OF RANGE: XAXIS =", ax, ay, az});
    status = -1;
    return;
  }

  // Length of the axis's projection on the body x-y plane: a vertical axis is refused.
  const float m = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1]);
  if (!(m >= 1.0e-6f)) {
    console_free_line({" *** ERROR *** "});
    console_free_line({" Error message from subroutine rot_coord_syst :"});
    console_free_line({" DIVISION BY ZERO. "});
    console_free_line({" THE ROTOR PLANE CAN NOT BE HORIZONTAL !"});
    status = -1;
    return;
  }

  e2[0] = -e1[1] / m;
  e2[1] = e1[0] / m;
  e2[2] = 0.0f;
  CROSS_PRODUCT(e1, e2, e3);

  for (int k = 0; k < 3; ++k) {
    T[k] = e1[k];
    T[k + 3] = e2[k];
    T[k + 6] = e3[k];
  }
}

} // namespace keldranor
