// Test support for the rotor load model: the loads and trace fields from their physical
// definitions in double precision, and a scratch directory for channel 98. The calls are built
// with support/rotor_call.hpp.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "model/trace_fields.hpp"
#include "platform/channels.hpp"
#include "rotor/notch_filter.hpp"
#include "rotor/rotor_loads.hpp"
#include "support/rotor_call.hpp"
#include "support/scratch_test.hpp"

namespace keldranor::rotor_test {

using test_support::base_rotor_call;
using test_support::call_rotor_loads;
using test_support::RotorCall;

// A speed is carried through three frame changes (two matrix products each) and a
// subtraction: some thirty single-precision roundings relative to the speeds involved.
inline constexpr double kSpeedRelTol = 32.0 * FLT_EPSILON;
// Thrust and power add the coefficient look-up and two or three products.
inline constexpr double kLoadRelTol = 16.0 * FLT_EPSILON;
// The moment goes to the rotor frame and back, with one cross product.
inline constexpr double kMomentRelTol = 32.0 * FLT_EPSILON;
// F18.5 rounds to the fifth decimal.
inline constexpr double kFieldRounding = 0.5e-5 * 1.001;

inline constexpr int kTraceFields = TRACE98_FIELD_COUNT;
inline constexpr int kTraceLineLength = kTraceFields * (TRACE98_BLANKS + TRACE98_WIDTH);

// Body-to-global rotation for roll phi, pitch theta, yaw psi (radians): Rz Ry Rx, stored
// column by column.
inline void rotation(double phi, double theta, double psi, float* Q) {
  const double cf = std::cos(phi), sf = std::sin(phi), ct = std::cos(theta), st = std::sin(theta),
               cp = std::cos(psi), sp = std::sin(psi);
  const double R[3][3] = {{cp * ct, cp * st * sf - sp * cf, cp * st * cf + sp * sf},
                          {sp * ct, sp * st * sf + cp * cf, sp * st * cf - cp * sf},
                          {-st, ct * sf, ct * cf}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Q[i + 3 * j] = static_cast<float>(R[i][j]);
}

using Vec = std::array<double, 3>;

inline Vec vec(const float* v) { return {v[0], v[1], v[2]}; }
inline Vec operator+(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec operator-(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec operator*(double s, const Vec& a) { return {s * a[0], s * a[1], s * a[2]}; }
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
inline Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vec mul(const float* M, const Vec& v) { // M v, column storage
  Vec w{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w[i] += double(M[i + 3 * j]) * v[j];
  return w;
}
inline Vec mul_t(const float* M, const Vec& v) { // M^T v
  Vec w{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w[j] += double(M[i + 3 * j]) * v[i];
  return w;
}

// Linear interpolation in an ascending table, segment found by a scan, ends extrapolated.
inline double interp(const float* X, const float* Y, int n, double x) {
  if (n == 1) return Y[0];
  int i = 0;
  while (i < n && X[i] <= x) ++i;
  i = std::max(1, std::min(i, n - 1));
  return Y[i - 1] + (x - X[i - 1]) * (double(Y[i]) - Y[i - 1]) / (double(X[i]) - X[i - 1]);
}

// Largest coefficient and steepest slope of a table, for the tolerances.
inline void table_bounds(const float* X, const float* Y, int n, double& cmax, double& smax) {
  cmax = 0;
  smax = 0;
  for (int k = 0; k < n; ++k) cmax = std::max(cmax, std::fabs(double(Y[k])));
  for (int k = 0; k + 1 < n; ++k)
    smax = std::max(smax, std::fabs((double(Y[k + 1]) - Y[k]) / (double(X[k + 1]) - X[k])));
}

// The kinematics of one call from their definitions: the rotor frame from the axis, the
// hub's velocity and acceleration from rigid-body motion, the wind from its direction.
struct Kinematics {
  Vec e1, e2, e3; // rotor frame, body components
  Vec e1_g;       // rotor axis, global components
  Vec omega_g, alpha_g, a_g, r_g, V, W, W_rel, A, A_b, A_r;
  double V_rx;        // hub velocity along the rotor axis
  double U_ax;        // axial relative wind, clamped at zero
  double speed_scale; // |W| + |V|, for tolerances
  double K, H;        // rho pi R^2 / 2; rotor angular momentum
};

inline Kinematics kinematics(RotorCall& c) {
  Kinematics k{};
  const Vec axis = vec(c.rotor.XAXIS);
  k.e1 = (1.0 / norm(axis)) * axis;
  const double h = std::hypot(axis[0], axis[1]);
  k.e2 = {-axis[1] / h, axis[0] / h, 0.0};
  k.e3 = cross(k.e1, k.e2);
  k.e1_g = mul(c.TRANSF, k.e1);
  k.omega_g = mul(c.TRANSF, vec(c.omega_b()));
  k.alpha_g = mul(c.TRANSF, vec(c.alpha_b()));
  k.a_g = mul(c.TRANSF, vec(c.a_b()));
  k.r_g = mul(c.TRANSF, vec(c.HUBPOS));
  k.V = cross(k.omega_g, k.r_g) + vec(c.v_g());
  const double theta = double(c.rotor.WINDDIR) * std::numbers::pi / 180.0;
  const double U = c.rotor.UCUR;
  k.W = {U * std::cos(theta), U * std::sin(theta), 0.0};
  k.W_rel = k.W - k.V;
  k.A = cross(k.alpha_g, k.r_g) + k.a_g + cross(k.omega_g, cross(k.omega_g, k.r_g));
  k.A_b = mul_t(c.TRANSF, k.A);
  k.A_r = {dot(k.e1, k.A_b), dot(k.e2, k.A_b), dot(k.e3, k.A_b)};
  k.V_rx = dot(k.e1_g, k.V);
  k.U_ax = std::max(0.0, dot(k.e1_g, k.W_rel));
  k.speed_scale = norm(k.W) + norm(k.V) + 1e-3;
  const double R = c.rotor.RADIUS;
  k.K = 0.5 * double(c.RHO) * std::numbers::pi * R * R;
  k.H = double(c.rotor.RPM) * 2.0 * std::numbers::pi / 60.0 * double(c.rotor.INERTIA);
  return k;
}

// Notch-path axial wind for a filter output N along the rotor axis.
inline double notched_axial_wind(const Kinematics& k, double N) {
  const Vec W_n = k.W - N * k.e1_g;
  return std::max(0.0, dot(k.e1_g, W_n));
}

struct Loads {
  Vec F, M;
  double F_T, P, Ct, Cp;
  double force_tol, moment_tol;
};

// Thrust along the axis and gyroscopic moment omega x H e1 in body components, for the
// controller wind speed U_c known to within speed_tol.
inline Loads loads_at(RotorCall& c, const Kinematics& k, double U_c, double speed_tol) {
  Loads L{};
  L.Ct = interp(c.CT.U, c.CT.C, c.control.NCT, U_c);
  L.Cp = interp(c.CP.U, c.CP.C, c.control.NCP, U_c);
  L.F_T = k.K * L.Ct * U_c * U_c;
  L.P = k.K * L.Cp * U_c * U_c * U_c;
  L.F = L.F_T * k.e1;
  L.M = cross(vec(c.omega_b()), k.H * k.e1);
  double cmax, smax;
  table_bounds(c.CT.U, c.CT.C, c.control.NCT, cmax, smax);
  const double Us = std::max(k.speed_scale, U_c);
  L.force_tol = k.K * (2.0 * cmax * Us + smax * Us * Us) * speed_tol +
                kLoadRelTol * k.K * cmax * Us * Us + 1e-6;
  L.moment_tol = kMomentRelTol * std::fabs(k.H) * (norm(vec(c.omega_b())) + 1e-9);
  return L;
}

inline void expect_loads(const float* LOADS, const Loads& L, const std::string& what) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(LOADS[i], L.F[i], L.force_tol) << what << ": force " << i + 1;
    EXPECT_NEAR(LOADS[3 + i], L.M[i], L.moment_tol) << what << ": moment " << i + 1;
  }
}

// The 64 trace fields from the definitions above, with a tolerance for each.
struct Fields {
  std::array<double, kTraceFields> value{}, tol{};
};

inline Fields expected_fields(RotorCall& c, const Kinematics& k, const Loads& L, double U_c,
                              double U_n, double N_x, double speed_tol) {
  Fields f;
  int i = 0;
  auto put = [&](double v, double tol) {
    f.value[i] = v;
    f.tol[i] = kFieldRounding + tol;
    ++i;
  };
  const double Us = k.speed_scale;
  const double acc_scale =
      norm(k.alpha_g) * norm(k.r_g) + norm(k.a_g) + dot(k.omega_g, k.omega_g) * norm(k.r_g);
  double cmax, smax, pmax, psmax;
  table_bounds(c.CT.U, c.CT.C, c.control.NCT, cmax, smax);
  table_bounds(c.CP.U, c.CP.C, c.control.NCP, pmax, psmax);
  put(c.TSIM, 0);
  for (int r = 0; r < 4; ++r) put(U_c, speed_tol);
  put(L.Ct, smax * speed_tol + kLoadRelTol * cmax);
  put(L.Cp, psmax * speed_tol + kLoadRelTol * pmax);
  put(L.P, k.K * (3.0 * pmax * Us * Us + psmax * Us * Us * Us) * speed_tol +
               kLoadRelTol * k.K * pmax * Us * Us * Us);
  put(L.F_T, L.force_tol);
  put(c.rotor.UCUR, 0);
  put(k.U_ax, kSpeedRelTol * Us);
  for (int r = 0; r < 3; ++r) put(k.omega_g[r], kSpeedRelTol * norm(k.omega_g));
  for (int r = 0; r < 9; ++r) put(c.TRANSF[r], 0);
  for (const Vec* e : {&k.e1, &k.e2, &k.e3})
    for (int r = 0; r < 3; ++r) put((*e)[r], kSpeedRelTol);
  for (int r = 0; r < 3; ++r) put(k.V[r], kSpeedRelTol * norm(k.V));
  for (int r = 0; r < 3; ++r) put(k.W_rel[r], kSpeedRelTol * Us);
  for (int r = 0; r < 3; ++r) put(c.HUBPOS[r], 0);
  for (int r = 0; r < 3; ++r) put(k.r_g[r], kSpeedRelTol * norm(k.r_g));
  for (int r = 0; r < 3; ++r) put(c.v_g()[r], 0);
  put(U_n, speed_tol);
  put(N_x * k.e1_g[0], speed_tol);
  put(k.W[0], kSpeedRelTol * Us);
  put(k.V_rx, kSpeedRelTol * Us);
  for (const Vec* a : {&k.A, &k.A_b, &k.A_r})
    for (int r = 0; r < 3; ++r) put((*a)[r], kSpeedRelTol * acc_scale);
  for (int r = 0; r < 3; ++r) put(k.alpha_g[r], kSpeedRelTol * norm(k.alpha_g));
  put(N_x, speed_tol);
  EXPECT_EQ(i, kTraceFields);
  return f;
}

// Splits a channel-98 line into its 64 (2B, F18.5) fields.
inline std::vector<double> parse_trace_line(const std::string& line) {
  std::vector<double> v;
  EXPECT_EQ(line.size(), std::size_t(kTraceLineLength));
  for (std::size_t at = 0; at + 20 <= line.size(); at += 20) {
    EXPECT_EQ(line.substr(at, 2), "  ") << "field " << at / 20 + 1;
    const std::string text = line.substr(at + 2, 18);
    EXPECT_EQ(text.find('*'), std::string::npos) << "field " << at / 20 + 1 << " overflowed";
    const std::size_t dot = text.find('.');
    EXPECT_TRUE(dot != std::string::npos && text.size() - dot - 1 == 5)
        << "field " << at / 20 + 1 << " '" << text << "' is not F18.5";
    v.push_back(std::strtod(text.c_str(), nullptr));
  }
  return v;
}

inline void expect_fields(const std::string& line, const Fields& f, const std::string& what) {
  const std::vector<double> got = parse_trace_line(line);
  ASSERT_EQ(got.size(), std::size_t(kTraceFields)) << what;
  for (int i = 0; i < kTraceFields; ++i)
    EXPECT_NEAR(got[i], f.value[i], f.tol[i])
        << what << ": trace field " << i + 1 << " (" << TRACE98_FIELDS[std::size_t(i)].name << ")";
}

// The notch filter in double, same forward Euler recursion and step.
struct DoubleNotch {
  double w, zn, zd, x1 = 0, x2 = 0;
  explicit DoubleNotch(const RotorData& r) : w(r.OMEGA0), zn(r.ZETAN), zd(r.ZETAD) {}
  double step(double u, double h) {
    const double d1 = x2, d2 = -w * w * x1 - 2.0 * zd * w * x2 + w * w * u;
    x1 += h * d1;
    x2 += h * d2;
    return output(u);
  }
  double output(double u) const { return u + 2.0 * (zn - zd) / w * x2; }
};

// Each test runs in a scratch directory of its own, with fresh channels and rotor state,
// so that channel 98's default file is the test's alone.
class RotorLoadsTest : public keldranor::test_support::ScratchDirTest {
protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    keldranor::testing::rotor_loads_reset();
    notch_ = NotchState{};
  }

  // The six loads of one call, as the host's LOADS array.
  struct HostLoads {
    float v[6];
    operator float*() { return v; }
    operator const float*() const { return v; }
    float* begin() { return v; }
    float* end() { return v + 6; }
    const float* begin() const { return v; }
    const float* end() const { return v + 6; }
  };

  // One call of ROTOR_LOADS for `c` with the fixture's notch state, which must succeed.
  HostLoads call(RotorCall& c) {
    HostLoads loads{};
    std::int32_t status = 0;
    call_rotor_loads(c, notch_, loads.v, status);
    EXPECT_EQ(status, 0) << "ROTOR_LOADS refused the call";
    return loads;
  }

  // The notch filter started from the rotor data of `c`, as the entry's first call does.
  void start_notch(const RotorCall& c) {
    NOTCH_INIT(notch_, c.rotor.OMEGA0, c.rotor.ZETAN, c.rotor.ZETAD, c.rotor.DT_NOTCH);
  }

  // The lines of channel 98's file so far ("fort.98" in the scratch directory).
  std::vector<std::string> trace_lines() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "fort.98");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  NotchState notch_{};
};

} // namespace keldranor::rotor_test
