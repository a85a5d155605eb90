/*
 * Moves a floating platform forward one time step at a time under the rotor's loads. coupled_start
 * must come first; after that coupled_state and coupled_advance alternate, and the loads given to
 * the second must have been computed at the state the first returned. The integrator inside
 * CoupledBody carries everything from one step to the next.
 */
#include "coupled_run.hpp"
#include "report.hpp"

#include <cmath>

namespace keldranor::standin {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr const char* DOF_NAMES[6] = {"surge", "sway", "heave", "roll", "pitch", "yaw"};

} // namespace

bool coupled_start(CoupledBody& body, const CaseSettings& settings, std::string& error) {
  body = CoupledBody{};
  return platform_integrator_start(body.integrator, settings.platform, settings.dt, error);
}

void coupled_state(const CoupledBody& body, BodyState& state) {
  const PlatformIntegrator& p = body.integrator;
  double x[DOF_COUNT], v[DOF_COUNT], a[DOF_COUNT];
  for (int i = 0; i < DOF_COUNT; ++i) {
    x[i] = p.x[i];
    v[i] = p.v[i];
    a[i] = p.n == 0 ? 0.0 : p.a[i];
  }
  body_state_from(x, v, a, state);
}

std::string coupled_advance(CoupledBody& body, const CaseSettings& settings, const BodyState& state,
                            const float* fext) {
  double load[6];
  rotor_generalised_load(state.transf, settings.hubpos, fext, settings.platform.gyroscopic, load);
  PlatformIntegrator& p = body.integrator;
  platform_integrator_step(p, load);
  // Multiplying the step number by dt, not adding dt each step, keeps rounding from piling up over
  // a long run.
  body.t = double(p.n) * settings.dt;
  const std::string at = " at t = " + format_fixed(body.t, 0, 3) + " s";
  // This check precedes the angle test because a NaN compares false with the limit and would pass
  // it.
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(p.x[i]) || !std::isfinite(p.v[i]) || !std::isfinite(p.a[i])) {
      return std::string("the platform's ") + DOF_NAMES[i] + " is not a finite number" + at;
    }
  }
  for (int i = 3; i < 6; ++i) {
    const double deg = p.x[i] * (180.0 / PI);
    if (std::fabs(deg) >= MAX_PLATFORM_ANGLE_DEG) {
      return std::string("the platform's ") + DOF_NAMES[i] + " reached " + format_fixed(deg, 0, 2) +
             " degrees" + at + ", beyond the 30 degrees of the linear model";
    }
  }
  return "";
}

} // namespace keldranor::standin
