// Host call schedules: harmonic floating-body motion over a run of time steps, and the check
// of a run against the double-precision reference of the load model.
#pragma once

#include <cstdint>
#include <vector>

#include "e2e/harness.hpp"
#include "e2e/reference_model.hpp"

namespace e2e {

// Hub position used throughout: a little off the body's centre line, 90 m up.
inline constexpr std::array<float, 3> HUB{2.0f, 0.5f, 90.0f};

// Roll, pitch and yaw oscillations about a yawed mean heading, surge/sway/heave velocity and
// the matching accelerations, different for every body number.
BodyMotion harmonic_motion(double t, int body);
BodyMotion body_at_rest();

struct RunPlan {
  int steps = 1000;
  double dt = 0.1;
  std::int32_t mode = 3;
  int repeat_every = 7;       // every n-th step is called once more with IREPEAT = 1 (0: never)
  int restart_at = -1;        // step at which a second simulation starts, time from 0 again
  std::vector<int> bodies{1}; // body numbers called in each step, in this order
  int nbodies = 1;            // bodies in the host's arrays
};

std::vector<HostCall> harmonic_run(const RunPlan& plan);

// One call of a body at rest at time t.
HostCall calm_call(float TSIM, std::int32_t IFIRST = 0);

// Every call must succeed with the reference's loads; every call with IREPEAT = 0 leaves one
// channel-98 line whose 64 fields match the reference and one channel-99 line that renders
// exactly what the call returned.
void expect_cycle_matches_reference(const RunResult& r, const std::vector<HostCall>& calls,
                                    ReferenceModel& model);

// Splits a channel-98 line into its 64 fields of (2B, F18.5); false if the layout is wrong.
bool parse_rotor_trace(const std::string& line, std::array<double, TRACE_FIELDS>& fields);

} // namespace e2e
