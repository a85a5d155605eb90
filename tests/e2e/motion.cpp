/*
 * Builds the host's calls for moving bodies and checks what the library returned for them against
 * a reference model. harmonic_run produces the calls, with harmonic_motion giving each body's
 * state as a pure function of time. After the scenario has run, expect_cycle_matches_reference
 * takes the same calls through the model and compares loads and trace files. The calls must be
 * given in the order in which they ran, and with a model in its starting state, because results
 * depend on earlier steps.
 */
#include "e2e/motion.hpp"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/cases.hpp"
#include "e2e/checks.hpp"

namespace e2e {
namespace {

// Single precision resolves 2^-24 (6e-8) of a value. A load passes through some forty rounded
// operations (two frame changes per vector, the interpolations, the products), and the slope
// of the Ct table and the notch filter's state carry input errors on: 1e-5, about 170 units
// of the last place, covers that while any wrong term, sign, block or window length shows.
constexpr double REL_TOL = 1e-5;
// F18.5 prints five decimals: half a unit of the last one, plus a hair.
constexpr double PRINT_TOL = 0.51e-5;
constexpr int MAX_REPORTED = 8; // mismatching calls reported in full before the rest are counted

using Mat3 = std::array<double, 9>;

// Body-to-global rotation Rz(yaw) Ry(pitch) Rx(roll), column by column.
std::array<float, 9> rotation(double roll, double pitch, double yaw) {
  const double cr = std::cos(roll), sr = std::sin(roll);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  const Mat3 rows{cy * cp,
                  cy * sp * sr - sy * cr,
                  cy * sp * cr + sy * sr,
                  sy * cp,
                  sy * sp * sr + cy * cr,
                  sy * sp * cr - cy * sr,
                  -sp,
                  cp * sr,
                  cp * cr};
  std::array<float, 9> cols{};
  // Transposes the row-wise matrix into the host's column order: sy * cp, row 1 and column 0,
  // moves from index 3 to index 1.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      cols[static_cast<std::size_t>(i + 3 * j)] =
          static_cast<float>(rows[static_cast<std::size_t>(3 * i + j)]);
  }
  return cols;
}

float f(double v) { return static_cast<float>(v); }

} // namespace

// The body number (1-based) enters phases and offsets, so bodies move differently and a mix-up of
// their blocks changes the loads.
BodyMotion harmonic_motion(double t, int body) {
  const double b = body;
  BodyMotion m;
  m.TRANSF =
      rotation(0.05 * std::sin(0.6 * t + 0.7 * b), 0.04 * std::sin(0.45 * t + 0.3 * b) + 0.01 * b,
               0.3 + 0.1 * b + 0.02 * std::sin(0.2 * t));
  m.velocity = {f(0.8 * std::sin(0.5 * t + b)), f(0.3 * std::cos(0.5 * t)),
                f(0.2 * std::sin(0.7 * t))};
  m.angular_velocity = {f(0.03 * std::cos(0.6 * t + 0.7 * b)),
                        f(0.02 * std::cos(0.45 * t + 0.3 * b)),
                        f(0.004 * std::cos(0.2 * t) + 0.001 * b)};
  // Each component is the time derivative of the velocity component above, amplitude times
  // frequency: 0.8 * 0.5 = 0.4, 0.3 * 0.5 = 0.15 and 0.2 * 0.7 = 0.14. The angular accelerations
  // follow the angular velocities in the same way, so change them together.
  m.acceleration = {f(0.4 * std::cos(0.5 * t + b)), f(-0.15 * std::sin(0.5 * t)),
                    f(0.14 * std::cos(0.7 * t))};
  m.angular_acceleration = {f(-0.018 * std::sin(0.6 * t + 0.7 * b)),
                            f(-0.009 * std::sin(0.45 * t + 0.3 * b)),
                            f(-0.0008 * std::sin(0.2 * t))};
  return m;
}

BodyMotion body_at_rest() { return BodyMotion{}; }

std::vector<HostCall> harmonic_run(const RunPlan& plan) {
  std::vector<HostCall> calls;
  int local = 0; // step within the current simulation
  for (int k = 0; k < plan.steps; ++k, ++local) {
    // A restart sets time back to zero and raises IFIRST again, while k runs on, so the pattern of
    // repeated calls is not reset.
    if (k == plan.restart_at) local = 0;
    // Multiplied rather than summed up, so rounding errors do not build up over a long run.
    const double t = plan.dt * local;
    HostCall c;
    c.MODE = plan.mode;
    c.TSIM = f(t);
    c.DTSIM = f(plan.dt);
    c.HUBPOS = HUB;
    c.nbodies = plan.nbodies;
    for (int b = 0; b < plan.nbodies; ++b)
      c.bodies[static_cast<std::size_t>(b)] = harmonic_motion(t, b + 1);
    // Only the first body called in the first step of a simulation gets IFIRST = 1.
    bool first = local == 0;
    for (int body : plan.bodies) {
      c.IBODY = body;
      c.IFIRST = first ? 1 : 0;
      c.IREPEAT = 0;
      calls.push_back(c);
      // With repeat_every = 5 the steps k = 4, 9, 14 and so on are repeated. Zero turns repeats
      // off.
      if (plan.repeat_every > 0 && k % plan.repeat_every == plan.repeat_every - 1) {
        // The host iterates within the step: the same time, a corrected motion.
        HostCall again = c;
        again.IFIRST = 0;
        again.IREPEAT = 1;
        // Only the called body's motion is corrected, and its accelerations stay as they were. The
        // change makes the repeated call's input differ from the first one's.
        BodyMotion& m = again.bodies[static_cast<std::size_t>(body - 1)];
        m.velocity[0] += 0.05f;
        m.angular_velocity[1] += 0.002f;
        calls.push_back(again);
      }
      first = false;
    }
  }
  return calls;
}

HostCall calm_call(float TSIM, std::int32_t IFIRST) {
  HostCall c;
  c.TSIM = TSIM;
  c.IFIRST = IFIRST;
  c.HUBPOS = HUB;
  c.bodies[0] = body_at_rest();
  return c;
}

bool parse_rotor_trace(const std::string& line, std::array<double, TRACE_FIELDS>& fields) {
  // Two blanks and the 18 characters of F18.5. The exact length check below ensures that every
  // substr yields a full field.
  constexpr std::size_t FIELD = 20;
  if (line.size() != FIELD * TRACE_FIELDS) return false;
  for (std::size_t k = 0; k < static_cast<std::size_t>(TRACE_FIELDS); ++k) {
    const std::string field = line.substr(k * FIELD, FIELD);
    if (field.compare(0, 2, "  ") != 0) return false;
    const std::string number = field.substr(2);
    const std::size_t point = number.find('.');
    // Right-aligned, five decimals.
    if (number.back() == ' ' || point == std::string::npos || number.size() - point - 1 != 5)
      return false;
    char* end = nullptr;
    fields[k] = std::strtod(number.c_str(), &end);
    // strtod skips leading blanks and must then stop at the field's end, so stray characters
    // within the number are refused. Entries of fields before the refused one have been
    // overwritten by then.
    if (end != number.c_str() + number.size()) return false;
  }
  return true;
}

void expect_cycle_matches_reference(const RunResult& r, const std::vector<HostCall>& calls,
                                    ReferenceModel& model) {
  // Ends this function on a mismatch, which keeps the index into r.calls below within bounds.
  ASSERT_EQ(r.calls.size(), calls.size());
  // A missing trace file reads as an empty text, thus as no lines, and shows up in the line counts
  // at the end.
  const std::vector<std::string> rotor_lines = split_lines(r.file("fort.98"));
  const std::vector<std::string> entry_lines = split_lines(r.file("fort.99"));
  std::size_t traced = 0;
  int reported = 0;
  int mismatching = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const HostCall& c = calls[i];
    const CallRecord& got = r.calls[i];
    // The model steps through every call, including repeated and failing ones, to keep its state
    // in line with the library's.
    const ReferenceStep ref = model.step(c);
    std::ostringstream why;
    if (!ref.ok) {
      if (got.IERR != HOST_FAILURE) why << " IERR " << got.IERR << " where the call must fail;";
    } else {
      if (got.IERR != 0) why << " IERR " << got.IERR << ";";
      for (int k = 0; k < 6; ++k) {
        // The error is measured against the scale of the whole force or moment, not the single
        // component, which may be close to zero. A scale of 1000 allows 0.01.
        const double size = k < 3 ? ref.force_scale : ref.moment_scale;
        const double err = std::abs(double(got.FEXT[k]) - ref.loads[k]);
        // Written as a negation so that a NaN, for which every comparison is false, counts as a
        // mismatch.
        if (!(err <= REL_TOL * size)) {
          why << " FEXT(" << k + 1 << ") " << got.FEXT[k] << " vs " << ref.loads[k] << ";";
        }
      }
      if (c.IREPEAT == 0) {
        // A line that is absent is not reported here, only by the counts after the loop.
        if (traced < rotor_lines.size()) {
          std::array<double, TRACE_FIELDS> fields{};
          if (!parse_rotor_trace(rotor_lines[traced], fields)) {
            why << " channel-98 line " << traced + 1 << " is not 64 fields of (2B, F18.5);";
          } else {
            for (int k = 0; k < TRACE_FIELDS; ++k) {
              const double err = std::abs(fields[static_cast<std::size_t>(k)] -
                                          ref.trace[static_cast<std::size_t>(k)]);
              // Both tolerances add up: at a scale of 100 the field may differ by 0.001 plus
              // 0.0000051.
              if (!(err <= REL_TOL * ref.scale[static_cast<std::size_t>(k)] + PRINT_TOL)) {
                why << " field " << k + 1 << " " << fields[static_cast<std::size_t>(k)] << " vs "
                    << ref.trace[static_cast<std::size_t>(k)] << ";";
              }
            }
          }
        }
        // Compared as exact text, using the loads the library returned. This checks the printing
        // alone, since the loads themselves were compared above.
        if (traced < entry_lines.size() &&
            entry_lines[traced] != entry_trace_line(c.TSIM, got.FEXT)) {
          why << " channel-99 line " << traced + 1 << " is\n[" << entry_lines[traced] << "]\nnot\n["
              << entry_trace_line(c.TSIM, got.FEXT) << "];";
        }
        ++traced;
      }
    }
    if (!why.str().empty()) {
      ++mismatching;
      if (reported++ < MAX_REPORTED) {
        ADD_FAILURE() << "call " << i << " (TSIM " << c.TSIM << ", body " << c.IBODY << ", IREPEAT "
                      << c.IREPEAT << "):" << why.str();
      }
    }
  }
  EXPECT_EQ(mismatching, 0) << "calls that differ from the reference";
  // One line per call with IREPEAT = 0, none for repeated calls.
  EXPECT_EQ(rotor_lines.size(), traced);
  EXPECT_EQ(entry_lines.size(), traced);
}

} // namespace e2e
