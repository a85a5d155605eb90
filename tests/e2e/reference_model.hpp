// The rotor load model written out in double precision, step by step as the load model is
// defined (rotor frame, relative wind at the hub, controller wind speed by run mode and control
// method, running mean, forward-Euler notch filter, thrust along the rotor axis, gyroscopic
// moment omega x H). Inputs are the single-precision values the library receives.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "e2e/cases.hpp"
#include "e2e/harness.hpp"

namespace e2e {

inline constexpr int TRACE_FIELDS = 64;

struct ReferenceStep {
  bool ok = true;                           // false: the call fails (window too long)
  std::array<double, 6> loads{};            // force, moment (body frame)
  std::array<double, TRACE_FIELDS> trace{}; // the channel-98 fields
  // Magnitude each trace field's error is measured against (the size of the quantity it
  // belongs to, so that a component near zero is not held to a relative bound).
  std::array<double, TRACE_FIELDS> scale{};
  double force_scale = 0.0;
  double moment_scale = 0.0;
};

class ReferenceModel {
public:
  ReferenceModel(const TurbineFile& turbine, const std::vector<float>& time,
                 const std::vector<float>& speed);
  // One host call that reaches the load model (after a successful initialisation).
  ReferenceStep step(const HostCall& call);
  // Wind speed of the series at t (linear, extrapolated along the end segments).
  double wind_at(double t) const;

private:
  struct MeanBuffer {
    std::vector<float> time;
    std::vector<double> value;
    bool full = false;
  };
  double running_mean(MeanBuffer& b, float t, double u, std::int32_t reset, std::int32_t n);
  double notch_step(double u, std::int32_t repeat);

  TurbineFile turbine_;
  std::vector<double> time_;
  std::vector<double> speed_;
  double Uc_ = 0.0;
  std::array<double, 3> Wnr_{};
  double x1_ = 0.0, x2_ = 0.0;
  MeanBuffer direct_, notched_;
};

// Linear interpolation with extrapolation along the end segments, for increasing abscissae.
double interpolate(const std::vector<double>& x, const std::vector<double>& y, double at);

} // namespace e2e
