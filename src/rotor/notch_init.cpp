// Notch filter set-up.
//
//   H(s) = (s^2 + 2 zeta_n w0 s + w0^2) / (s^2 + 2 zeta_d w0 s + w0^2)
//
// in companion form: x1' = x2, x2' = -w0^2 x1 - 2 zeta_d w0 x2 + w0^2 u,
// y = u + (2 (zeta_n - zeta_d) / w0) x2. Unit gain at zero and infinite frequency,
// zeta_n / zeta_d at w0.
//
// Forward Euler multiplies each mode by 1 + h lambda per step, lambda the eigenvalues
// w0 (-zeta_d +- sqrt(zeta_d^2 - 1)). It stays bounded only while |1 + h lambda| <= 1:
// h <= 2 zeta_d / w0 for zeta_d <= 1 (a complex pair), and h <= 2 / (w0 (zeta_d +
// sqrt(zeta_d^2 - 1))) for an overdamped denominator (the faster real mode decides).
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

// The largest step for which the forward Euler integration does not grow.
float euler_step_limit(float OMEGA0, float ZETAD) {
  if (ZETAD <= 1.0f) return (2.0f * ZETAD) / OMEGA0;
  return 2.0f / (OMEGA0 * (ZETAD + std::sqrt(ZETAD * ZETAD - 1.0f)));
}

// The filter is set up as given; the user is told that its output will grow without bound.
void warn_unstable_step(float OMEGA0, float ZETAD, float DT_NOTCH) {
  const float limit = euler_step_limit(OMEGA0, ZETAD);
  if (!(DT_NOTCH > limit)) return;
  const std::string step = free_format_real(DT_NOTCH);
  const std::string w0 = free_format_real(OMEGA0);
  const std::string zd = free_format_real(ZETAD);
  const std::string shown_limit = free_format_real(limit);
  console_free_line({" WARNING : Notch filter step beyond the forward Euler stability limit;"
                     " the filter output will grow without bound: DT_NOTCH =",
                     step, "limit =", shown_limit, "OMEGA0 =", w0, "ZETAD =", zd});
}

} // namespace

void NOTCH_INIT(NotchState& state, const float& OMEGA0, const float& ZETAN, const float& ZETAD,
                const float& DT_NOTCH) {
  if (!usable(OMEGA0)) refuse(" Wrong Omega_0: ", OMEGA0);
  if (!usable(ZETAN)) refuse(" Wrong Zeta_n: ", ZETAN);
  if (!usable(ZETAD)) refuse(" Wrong Zeta_d: ", ZETAD);
  // A step of zero would hold the filter still, a negative one integrate it backwards in time,
  // where it grows without bound.
  if (!usable(DT_NOTCH)) refuse(" Wrong DT_notch: ", DT_NOTCH);
  warn_unstable_step(OMEGA0, ZETAD, DT_NOTCH);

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
