// Notch filter set-up.
//
//   H(s) = (s^2 + 2 zeta_n w0 s + w0^2) / (s^2 + 2 zeta_d w0 s + w0^2)
//
// in companion form: x1' = x2, x2' = -w0^2 x1 - 2 zeta_d w0 x2 + w0^2 u,
// y = u + (2 (zeta_n - zeta_d) / w0) x2. Unit gain at zero and infinite frequency,
// zeta_n / zeta_d at w0.
#include "rotor/notch_filter.hpp"

#include <cmath>
#include <string>

#include "platform/fatal.hpp"
#include "platform/format.hpp"

namespace keldranor {

namespace {

// A parameter must be positive and finite; NaN or infinity would make every state NaN.
bool usable(float v) { return v > 0.0f && std::isfinite(v); }

[[noreturn]] void refuse(std::string_view text, float value) {
  const std::string shown = free_format_real(value);
  console_free_line({text, shown});
  end_process("");
}

} // namespace

void NOTCH_INIT(NotchState& state, const float& OMEGA0, const float& ZETAN, const float& ZETAD) {
  if (!usable(OMEGA0)) refuse(" Wrong Omega_0: ", OMEGA0);
  if (!usable(ZETAN)) refuse(" Wrong Zeta_n: ", ZETAN);
  if (!usable(ZETAD)) refuse(" Wrong Zeta_d: ", ZETAD);

  state.ORDER = 2;
  state.XSTATE[0] = 0.0f;
  state.XSTATE[1] = 0.0f;
  state.ACOEF[0] = -(OMEGA0 * OMEGA0);
  state.ACOEF[1] = -((ZETAD * 2.0f) * OMEGA0);
  state.BCOEF[0] = 0.0f;
  state.BCOEF[1] = OMEGA0 * OMEGA0;
  state.CCOEF[0] = 0.0f;
  state.CCOEF[1] = -(((ZETAD - ZETAN) * 2.0f) / OMEGA0);
  state.DCOEF = 1.0f;
}

} // namespace keldranor
