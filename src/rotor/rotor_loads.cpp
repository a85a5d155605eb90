// Rotor thrust and gyroscopic moment on the floating body for one host call.
//
// Thrust F_T = K Ct(U_c) U_c^2 along the rotor axis, K = rho pi R^2 / 2, with U_c the
// controller wind speed: the axial relative wind at the hub, used directly, averaged, or
// with the hub's axial motion passed through the notch filter first. Gyroscopic moment
// M = omega x H, H = (RPM 2 pi / 60) INERTIA along the rotor axis. Both in body components.
//
// Frame changes: global -> rotor is T^T (TRANSF^T v), rotor -> global is TRANSF (T v).
#include "rotor/rotor_loads.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/table_interp.hpp"
#include "model/trace_fields.hpp"
#include "platform/elementary.hpp"
#include "platform/channels.hpp"
#include "platform/format.hpp"
#include "rotor/notch_filter.hpp"
#include "rotor/rot_coord_syst.hpp"
#include "rotor/running_mean.hpp"

namespace keldranor {

namespace {

constexpr float HALF_PI = 1.5707964f;
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;

// Kept from call to call; zero at load.
float U_CONTROL = 0.0f;             // controller wind speed U_c
float W_NOTCH_ROTOR[3] = {0, 0, 0}; // notch-path relative wind, rotor frame

// The channel-98 trace line: the fields of model/trace_fields.hpp, each (2B, F18.5), 1280
// characters. A field more than the line can hold fails here rather than being dropped.
constexpr FixedLine ROTOR_TRACE_LAYOUT = FixedLine().then(
    {fl::B(TRACE98_BLANKS), fl::F(TRACE98_WIDTH, TRACE98_DECIMALS)}, TRACE98_FIELD_COUNT);
static_assert(ROTOR_TRACE_LAYOUT.fits(), "the trace line holds more than a FixedLine can");
static_assert(ROTOR_TRACE_LAYOUT.fields() == TRACE98_FIELD_COUNT &&
                  ROTOR_TRACE_LAYOUT.length() ==
                      TRACE98_FIELD_COUNT * (TRACE98_BLANKS + TRACE98_WIDTH),
              "the trace line has a field of (2B, F18.5) for every field of the table");
constinit FixedLine ROTOR_TRACE = ROTOR_TRACE_LAYOUT;

// Reports said once per process.
bool EMPTY_TABLE_REPORTED = false;
bool WINDOW_REPORTED = false;
// Extrapolation beyond a table's first row and beyond its last row, said once each.
struct TableEnds {
  bool first_row = false;
  bool last_row = false;
};
TableEnds CT_EXTRAPOLATION_REPORTED;
TableEnds CP_EXTRAPOLATION_REPORTED;

// A table without rows gives no coefficient, so every call fails; the first time, the
// console says which table is empty. Off the per-call path.
[[gnu::cold, gnu::noinline]] void report_empty_tables(const ControlData& control) {
  EMPTY_TABLE_REPORTED = true;
  const std::string line =
      control.NCT < 1
          ? " ERROR : The thrust coefficient table is empty (NCT = " + std::to_string(control.NCT) +
                "); every call fails (reported once)."
          : " ERROR : The power coefficient table is empty (NCP = " + std::to_string(control.NCP) +
                "); every call fails (reported once).";
  console_free_line({line});
}

// Which end of a table U_c lies beyond: 0 within the table (or a table of fewer than two
// rows, which has no segment to extend), 1 beyond its first row, 2 beyond its last row. A
// table whose first speed is not below its last is searched as descending.
int table_end_beyond(const CoefTable& table, std::int32_t rows, float U_c) {
  if (rows < 2) return 0;
  const float first = table.U[0];
  const float last = table.U[rows - 1];
  if (first < last) return U_c < first ? 1 : (U_c > last ? 2 : 0);
  return U_c > first ? 1 : (U_c < last ? 2 : 0);
}

// Beyond its first or last wind speed a table is extended along its end segment. The first
// time the controller wind passes each end of a table, the console says so. Off the
// per-call path.
[[gnu::cold, gnu::noinline]] void report_table_extrapolation(const CoefTable& table,
                                                             std::int32_t rows, float U_c, int end,
                                                             std::string_view name,
                                                             std::string_view coefficient) {
  const std::string u = free_format_real(U_c);
  const std::string from = free_format_real(table.U[0]);
  const std::string to = free_format_real(table.U[rows - 1]);
  const std::string what =
      std::string(coefficient) + " extrapolated (reported once per table end).";
  console_free_line({" WARNING : Controller wind speed", u, "m/s lies outside the", name,
                     "(U =", from, "to", to, "m/s)",
                     end == 1 ? "beyond its first row:" : "beyond its last row:", what});
}

// Says the extrapolation at an end of a table the first time U_c passes it.
inline void note_table_end(const CoefTable& table, std::int32_t rows, float U_c,
                           TableEnds& reported, std::string_view name,
                           std::string_view coefficient) {
  const int end = table_end_beyond(table, rows, U_c);
  if (end == 0) return;
  bool& said = end == 1 ? reported.first_row : reported.last_row;
  if (said) return;
  said = true;
  report_table_extrapolation(table, rows, U_c, end, name, coefficient);
}

// An averaging window the running mean cannot hold (a zero time step among the causes) fails
// every averaging call; the first time, the console says why. Off the per-call path.
[[gnu::cold, gnu::noinline]] void report_window(float TMEAN, float DTSIM) {
  WINDOW_REPORTED = true;
  const std::string period = free_format_real(TMEAN);
  const std::string step = free_format_real(DTSIM);
  const std::string most = std::to_string(MAX_MEAN_WINDOW);
  console_free_line({" ERROR : The averaging window TMEAN / DTSIM is longer than the", most,
                     "samples the running mean holds; the call fails with zero loads (reported"
                     " once): TMEAN =",
                     period, "DTSIM =", step});
}

void to_rotor(const float* TRANSF, const float* T, const float* v_global, float* v_rotor) {
  float v_body[3];
  MAT_T_VEC(TRANSF, v_global, v_body);
  MAT_T_VEC(T, v_body, v_rotor);
}

// Window length n = floor(TMEAN / DTSIM), the quotient of the two floats formed in double.
// A quotient that is not finite or beyond the 32-bit range (a zero time step, say) counts
// as a window longer than the buffer, so that the running mean refuses it.
std::int32_t mean_window(float TMEAN, float DTSIM) {
  const double q = std::floor(static_cast<double>(TMEAN) / static_cast<double>(DTSIM));
  if (!(q >= static_cast<double>(INT32_MIN) && q <= static_cast<double>(INT32_MAX))) {
    return MAX_MEAN_WINDOW + 1;
  }
  return static_cast<std::int32_t>(q);
}

} // namespace

namespace testing {
void rotor_loads_reset() {
  U_CONTROL = 0.0f;
  W_NOTCH_ROTOR[0] = W_NOTCH_ROTOR[1] = W_NOTCH_ROTOR[2] = 0.0f;
  EMPTY_TABLE_REPORTED = false;
  WINDOW_REPORTED = false;
  CT_EXTRAPOLATION_REPORTED = {};
  CP_EXTRAPOLATION_REPORTED = {};
}
} // namespace testing

namespace {

// What one call works out, kept together for the loads and the trace line.
struct RotorStep {
  float T[9];       // rotor frame: columns e1, e2, e3 in body components
  float U;          // wind speed of the series at the current time
  float W[3];       // wind, global frame
  float r[3];       // hub position, body frame
  float r_g[3];     // ... global frame
  const float* v_g; // body velocity, global frame
  float omega_g[3]; // body angular velocity, global frame
  float alpha_g[3]; // body angular acceleration, global frame
  float V[3];       // hub velocity, global frame
  float V_r[3];     // ... rotor frame
  float A[3];       // hub acceleration, global frame (trace only)
  float A_b[3];     // ... body frame
  float A_r[3];     // ... rotor frame
  float N[3];       // notch filter output, rotor frame
  float N_g[3];     // ... global frame
  float W_rel[3];   // relative wind at the hub, global frame
  float U_ax;       // axial relative wind
  float U_n;        // axial notch-path wind
  float U_c;        // controller wind speed
  float Ct, Cp;     // coefficients at U_c
  float F_T;        // thrust
  float P;          // power (trace only)
};

// The stages of one call, in the order they run; each runs once per call and is inlined, so
// that the split costs the per-call path nothing.

// The wind at the hub and the body's motion carried to the hub, in the global frame.
[[gnu::always_inline]] inline void hub_kinematics(RotorStep& s, const float* HUBPOS,
                                                  const float* BODYMOT, const float* TRANSF,
                                                  const float* VELLOC, const float* ACCEL,
                                                  const RotorData& rotor) {
  for (int k = 0; k < 3; ++k) s.r[k] = HUBPOS[k];

  // Horizontal wind blowing towards theta, measured from global x towards global y.
  s.U = rotor.UCUR;
  const float theta = (rotor.WINDDIR * PI) / 180.0f;
  s.W[0] = s.U * elementary::cos(theta);
  s.W[1] = s.U * elementary::sin(theta);
  s.W[2] = 0.0f;

  // Body kinematics in the global frame.
  s.v_g = BODYMOT + 6;
  float a_g[3];
  MAT_VEC(TRANSF, VELLOC + 3, s.omega_g);
  MAT_VEC(TRANSF, ACCEL + 3, s.alpha_g);
  MAT_VEC(TRANSF, ACCEL, a_g);
  MAT_VEC(TRANSF, s.r, s.r_g);

  // Hub velocity and acceleration (the acceleration only for the trace).
  float omega_x_r[3];
  CROSS_PRODUCT(s.omega_g, s.r_g, omega_x_r);
  for (int k = 0; k < 3; ++k) s.V[k] = omega_x_r[k] + s.v_g[k];
  to_rotor(TRANSF, s.T, s.V, s.V_r);

  float alpha_x_r[3], centripetal[3];
  CROSS_PRODUCT(s.alpha_g, s.r_g, alpha_x_r);
  CROSS_PRODUCT(s.omega_g, omega_x_r, centripetal);
  for (int k = 0; k < 3; ++k) s.A[k] = (alpha_x_r[k] + a_g[k]) + centripetal[k];
  MAT_T_VEC(TRANSF, s.A, s.A_b);
  MAT_T_VEC(s.T, s.A_b, s.A_r);
}

// What the controller wind speed is drawn from: the body's orientation, the turbine's
// records, and the call's run mode, repeat and first-call flags, time and time step.
struct WindInputs {
  const float* TRANSF;
  const ControlData& control;
  const RotorData& rotor;
  std::int32_t MODE;
  std::int32_t IREPEAT;
  std::int32_t IFIRST;
  float TSIM;
  float DTSIM;
};

// The controller wind speed U_c by run mode and control method: the axial relative wind,
// used directly or averaged, or the notch-path wind. Other run modes keep the last U_c.
// Returns false when the running mean refuses its window.
[[gnu::always_inline]] inline bool controller_wind(RotorStep& s, NotchState& notch,
                                                   const WindInputs& in, std::int32_t& status) {
  const float* TRANSF = in.TRANSF;
  const ControlData& control = in.control;
  const RotorData& rotor = in.rotor;
  const std::int32_t MODE = in.MODE;
  const std::int32_t IREPEAT = in.IREPEAT;
  // Notch path: the hub's axial velocity through the notch filter, taken off the wind.
  if (control.INOTCH > 0 && MODE > 2) {
    s.N[0] = NOTCH_STEP(notch, s.V_r[0], rotor.DT_NOTCH, IREPEAT);
    float N_b[3];
    MAT_VEC(s.T, s.N, N_b); // rotor -> body -> global
    MAT_VEC(TRANSF, N_b, s.N_g);
    // The wind is horizontal: its vertical component is 0, and the difference is formed as a
    // subtraction there too (0 - x, not -x). The two differ only for x = 0: 0 - 0 is +0, -0 is
    // -0, the same value in other bits, and the frame changes below carry a zero's sign on.
    const float W_n[3] = {s.W[0] - s.N_g[0], s.W[1] - s.N_g[1], 0.0f - s.N_g[2]};
    to_rotor(TRANSF, s.T, W_n, W_NOTCH_ROTOR);
  }

  // Relative wind at the hub.
  for (int k = 0; k < 2; ++k) s.W_rel[k] = s.W[k] - s.V[k];
  s.W_rel[2] = 0.0f - s.V[2]; // the horizontal wind's 0 less V_z, as above: +0 at rest
  float W_rel_r[3];
  to_rotor(TRANSF, s.T, s.W_rel, W_rel_r);

  // Axial wind speeds; a rotor does not draw thrust from wind coming from behind.
  s.U_ax = W_rel_r[0] < 0.0f ? 0.0f : W_rel_r[0];
  s.U_n = W_NOTCH_ROTOR[0] < 0.0f ? 0.0f : W_NOTCH_ROTOR[0];

  const bool notched = control.INOTCH > 0;
  if (MODE == 2) {
    U_CONTROL = s.U_ax;
  } else if (MODE == 3 || MODE == 4) {
    const float sample = notched ? s.U_n : s.U_ax;
    if (control.IMETH != 1) {
      U_CONTROL = sample;
    } else if (IREPEAT == 0) {
      const std::int32_t n = mean_window(rotor.TMEAN, in.DTSIM);
      if (n >= 1) {
        const MeanBuffer buffer = notched ? MeanBuffer::MEAN_NOTCHED : MeanBuffer::MEAN_DIRECT;
        float mean = 0.0f;
        RUNNING_MEAN(buffer, mean, in.TSIM, sample, in.IFIRST, n, status);
        if (status != 0) {
          if (!WINDOW_REPORTED && n > MAX_MEAN_WINDOW) report_window(rotor.TMEAN, in.DTSIM);
          return false;
        }
        U_CONTROL = mean;
      } else {
        // Averaging period shorter than one time step.
        U_CONTROL = sample;
      }
    }
  }
  s.U_c = U_CONTROL;
  return true;
}

// What the loads are drawn from: the body's orientation, the two coefficient tables, the
// turbine's records and the density of air.
struct ForceInputs {
  const float* TRANSF;
  const CoefTable& CT;
  const CoefTable& CP;
  const ControlData& control;
  const RotorData& rotor;
  float RHO;
};

// Thrust along the rotor axis and the gyroscopic moment, in body components.
[[gnu::always_inline]] inline void rotor_forces(RotorStep& s, float* LOADS, const ForceInputs& in,
                                                std::int32_t& status) {
  const float* TRANSF = in.TRANSF;
  const CoefTable& CT = in.CT;
  const CoefTable& CP = in.CP;
  const ControlData& control = in.control;
  const RotorData& rotor = in.rotor;
  const float R = rotor.RADIUS;
  const float K = ((R * HALF_PI) * R) * in.RHO;
  const float U_c = s.U_c;

  // Coefficients at the controller wind speed: Cp first, then Ct. A failed look-up stays in
  // the status word; the call still completes.
  float slope = 0.0f;
  s.Cp = 0.0f;
  s.Ct = 0.0f;
  TABLE_INTERP(CP.U, CP.C, control.NCP, U_c, s.Cp, slope, status);
  TABLE_INTERP(CT.U, CT.C, control.NCT, U_c, s.Ct, slope, status);
  // An empty table is the only failure of the look-up.
  if (status != 0 && !EMPTY_TABLE_REPORTED && (control.NCT < 1 || control.NCP < 1)) {
    report_empty_tables(control);
  }
  note_table_end(CP, control.NCP, U_c, CP_EXTRAPOLATION_REPORTED, "power coefficient table", "Cp");
  note_table_end(CT, control.NCT, U_c, CT_EXTRAPOLATION_REPORTED, "thrust coefficient table", "Ct");

  s.F_T = (K * s.Ct) * (U_c * U_c);
  s.P = (K * s.Cp) * ((U_c * U_c) * U_c);

  float F[3];
  const float F_r[3] = {s.F_T, 0.0f, 0.0f};
  MAT_VEC(s.T, F_r, F);

  // Gyroscopic moment of the spinning rotor, omega x H, in rotor components.
  float omega_r[3];
  to_rotor(TRANSF, s.T, s.omega_g, omega_r);
  const float H[3] = {((rotor.RPM * TWO_PI) / 60.0f) * rotor.INERTIA, 0.0f, 0.0f};
  float M_r[3], M[3];
  CROSS_PRODUCT(omega_r, H, M_r);
  MAT_VEC(s.T, M_r, M);

  LOADS[0] = F[0];
  LOADS[1] = F[1];
  LOADS[2] = F[2];
  LOADS[3] = M[0];
  LOADS[4] = M[1];
  LOADS[5] = M[2];
}

// `count` consecutive fields of the trace line taken from `x`, the first of them the field
// numbered `number` in the table of model/trace_fields.hpp.
template <int number, int count = 1>
struct TraceRun {
  const float* x;
};
template <int number, int count = 1>
constexpr TraceRun<number, count> run(const float* x) {
  return {x};
}

// True when the runs, in the order given, begin at field 1, each where the one before ended,
// and end at the last field of the table: the writer then puts every field of the table in
// its place, and no value beyond it.
template <std::size_t n>
constexpr bool runs_tile_the_line(const int (&numbers)[n], const int (&counts)[n]) {
  int next = 1;
  for (std::size_t k = 0; k < n; ++k) {
    if (numbers[k] != next || counts[k] < 1) return false;
    next += counts[k];
  }
  return next == TRACE98_FIELD_COUNT + 1;
}

template <int... number, int... count>
[[gnu::always_inline]] inline void put_trace(FixedLine& line, TraceRun<number, count>... runs) {
  constexpr int numbers[] = {number...};
  constexpr int counts[] = {count...};
  static_assert(runs_tile_the_line(numbers, counts),
                "the trace writer's fields differ from the table of model/trace_fields.hpp");
  float v[TRACE98_FIELD_COUNT];
  int n = 0;
  const auto take = [&v, &n](const float* x, int k) {
    for (int i = 0; i < k; ++i) v[n++] = x[i];
  };
  (take(runs.x, count), ...);
  line.put(v, n);
}

constexpr int field(std::string_view name) { return trace98_field_number(name); }

// The channel-98 line: every field of the table, in its order.
void write_rotor_trace(const RotorStep& s, float TSIM, const float* TRANSF) {
  put_trace(ROTOR_TRACE, run<field("time")>(&TSIM), run<field("U_c 1")>(&s.U_c),
            run<field("U_c 2")>(&s.U_c), run<field("U_c 3")>(&s.U_c), run<field("U_c 4")>(&s.U_c),
            run<field("Ct")>(&s.Ct), run<field("Cp")>(&s.Cp), run<field("P")>(&s.P),
            run<field("F_T")>(&s.F_T), run<field("U")>(&s.U), run<field("U_ax")>(&s.U_ax),
            run<field("omega_g_x"), 3>(s.omega_g), run<field("TRANSF_1"), 9>(TRANSF),
            run<field("T_1"), 9>(s.T), run<field("V_x"), 3>(s.V), run<field("W_rel_x"), 3>(s.W_rel),
            run<field("r_x"), 3>(s.r), run<field("r_g_x"), 3>(s.r_g), run<field("v_g_x"), 3>(s.v_g),
            run<field("U_n")>(&s.U_n), run<field("N_g_x")>(&s.N_g[0]), run<field("W_x")>(&s.W[0]),
            run<field("V_r_x")>(&s.V_r[0]), run<field("A_x"), 3>(s.A),
            run<field("A_b_x"), 3>(s.A_b), run<field("A_r_x"), 3>(s.A_r),
            run<field("alpha_g_x"), 3>(s.alpha_g), run<field("N")>(&s.N[0]));
  channel_write_lines(UNIT_ROTOR_TRACE, ROTOR_TRACE.finish_with_end());
}

} // namespace

void ROTOR_LOADS(float* LOADS, const float* HUBPOS, const float* BODYMOT, const float* TRANSF,
                 const float& RHO, const float& TSIM, const float& DTSIM, const CoefTable& CT,
                 const CoefTable& CP, const std::int32_t& IFIRST, const std::int32_t& MODE,
                 NotchState& notch, const std::int32_t& IREPEAT, const float* VELLOC,
                 const float* ACCEL, const ControlData& control, const RotorData& rotor,
                 std::int32_t& status) {
  RotorStep s; // every field is written before it is read, but for the notch output:
  for (int k = 0; k < 3; ++k) s.N[k] = s.N_g[k] = 0.0f; // zero unless the notch path runs

  float e1[3], e2[3], e3[3];
  rot_coord_syst(rotor, e1, e2, e3, s.T, status);
  if (status != 0) return;

  hub_kinematics(s, HUBPOS, BODYMOT, TRANSF, VELLOC, ACCEL, rotor);
  const WindInputs wind{.TRANSF = TRANSF,
                        .control = control,
                        .rotor = rotor,
                        .MODE = MODE,
                        .IREPEAT = IREPEAT,
                        .IFIRST = IFIRST,
                        .TSIM = TSIM,
                        .DTSIM = DTSIM};
  if (!controller_wind(s, notch, wind, status)) return;
  const ForceInputs forces{
      .TRANSF = TRANSF, .CT = CT, .CP = CP, .control = control, .rotor = rotor, .RHO = RHO};
  rotor_forces(s, LOADS, forces, status);
  if (IREPEAT == 0) write_rotor_trace(s, TSIM, TRANSF);
}

} // namespace keldranor
