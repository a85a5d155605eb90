/*
 * Turns one host call into the loads and trace fields to expect for it, in double precision. The
 * step method moves the hub motion into the rotor frame, subtracts it from the wind, derives a
 * controller speed, and looks up the thrust and power coefficients at that speed. Controller
 * speed, notch state and mean buffers outlive a call and are shared by the bodies, so the model
 * must see the calls in the host's order, repeats included.
 */
#include "e2e/reference_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace e2e {
namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>; // column by column

// Slots allocated in each mean buffer, and thus the longest window that step accepts.
constexpr int MEAN_CAPACITY = 10000;

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec mul(const Mat& m, const Vec& v) {
  Vec w{};
  for (int i = 0; i < 3; ++i) w[i] = m[i] * v[0] + m[i + 3] * v[1] + m[i + 6] * v[2];
  return w;
}
// Product with the transpose, which undoes mul when the matrix is a rotation.
Vec mul_t(const Mat& m, const Vec& v) {
  Vec w{};
  for (int j = 0; j < 3; ++j) w[j] = m[3 * j] * v[0] + m[3 * j + 1] * v[1] + m[3 * j + 2] * v[2];
  return w;
}
Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double norm(const Vec& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
Vec vec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

} // namespace

double interpolate(const std::vector<double>& x, const std::vector<double>& y, double at) {
  const std::size_t n = x.size();
  if (n == 1) return y[0];
  std::size_t i = 0; // segment i .. i+1
  while (i + 2 < n && at >= x[i + 1]) ++i;
  const double slope = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
  return y[i] + (at - x[i]) * slope;
}

ReferenceModel::ReferenceModel(const TurbineFile& turbine, const std::vector<float>& time,
                               const std::vector<float>& speed)
    : turbine_(turbine), time_(time.begin(), time.end()), speed_(speed.begin(), speed.end()) {
  for (MeanBuffer* b : {&direct_, &notched_}) {
    b->time.assign(MEAN_CAPACITY, 0.0f);
    b->value.assign(MEAN_CAPACITY, 0.0);
  }
}

double ReferenceModel::wind_at(double t) const { return interpolate(time_, speed_, t); }

// Mean over the last n samples; slots whose time is 0 count as empty; the divisor is n.
double ReferenceModel::running_mean(MeanBuffer& b, float t, double u, std::int32_t reset,
                                    std::int32_t n) {
  if (reset == 1) {
    std::fill(b.time.begin(), b.time.end(), 0.0f);
    std::fill(b.value.begin(), b.value.end(), 0.0);
    b.full = false;
  }
  // Once the window is full, the oldest sample drops out at the front and the new one goes in at
  // the end.
  if (b.full) {
    for (int k = 1; k < n; ++k) {
      b.time[k - 1] = b.time[k];
      b.value[k - 1] = b.value[k];
    }
    b.time[n - 1] = t;
    b.value[n - 1] = u;
  } else {
    // A sample taken at time 0 leaves its slot counting as empty, so the next sample overwrites
    // it.
    for (int k = 0; k < n; ++k) {
      if (b.time[k] == 0.0f) {
        b.time[k] = t;
        b.value[k] = u;
        if (k == n - 1) b.full = true;
        break;
      }
    }
  }
  // While the window fills, unused slots add zeros: a first sample of 10 in a window of 20 gives
  // 0.5.
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += b.value[k];
  return sum / n;
}

// H(s) = (s^2 + 2 zn w0 s + w0^2) / (s^2 + 2 zd w0 s + w0^2) in companion form, one forward
// Euler step of DT_NOTCH from the old state unless the call repeats a time step.
double ReferenceModel::notch_step(double u, std::int32_t repeat) {
  const double w0 = turbine_.OMEGA0;
  const double zn = turbine_.ZETAN;
  const double zd = turbine_.ZETAD;
  const double h = turbine_.DT_NOTCH;
  if (repeat == 0) {
    // Both derivatives are taken before either state moves; updating x1_ first would feed the new
    // value into dx2.
    const double dx1 = x2_;
    const double dx2 = -w0 * w0 * x1_ - 2.0 * zd * w0 * x2_ + w0 * w0 * u;
    x1_ += h * dx1;
    x2_ += h * dx2;
  }
  // A repeated call still combines its own input with the kept state. For a steady input x2_
  // settles at 0 and the input passes unchanged.
  return u + 2.0 * (zn - zd) / w0 * x2_;
}

ReferenceStep ReferenceModel::step(const HostCall& c) {
  ReferenceStep out;
  const BodyMotion& body = c.bodies[static_cast<std::size_t>(c.IBODY - 1)];
  const double pi = std::numbers::pi;
  const TurbineFile& tb = turbine_;

  const double R = tb.RADIUS;
  const double K = 0.5 * double(c.RHO) * pi * R * R;

  // Rotor frame: e1 along the axis, e2 horizontal in the body frame, e3 = e1 x e2.
  const Vec axis = vec(tb.XAXIS);
  const double n = norm(axis);
  const Vec e1{axis[0] / n, axis[1] / n, axis[2] / n};
  const double m = std::hypot(e1[0], e1[1]);
  // Needs a rotor axis that is not vertical, since m is the axis's horizontal length.
  const Vec e2{-e1[1] / m, e1[0] / m, 0.0};
  const Vec e3 = cross(e1, e2);
  const Mat T{e1[0], e1[1], e1[2], e2[0], e2[1], e2[2], e3[0], e3[1], e3[2]};
  Mat B{};
  for (int k = 0; k < 9; ++k) B[k] = body.TRANSF[k];
  // Global to body to rotor; from_rotor runs the same two rotations in reverse order.
  auto to_rotor = [&](const Vec& g) { return mul_t(T, mul_t(B, g)); };
  auto from_rotor = [&](const Vec& r) { return mul(B, mul(T, r)); };

  const double U = wind_at(c.TSIM);
  const double theta = double(tb.WINDDIR) * pi / 180.0;
  const Vec W{U * std::cos(theta), U * std::sin(theta), 0.0};

  // Angular velocity and both accelerations arrive in body axes and are rotated to global; the
  // velocity below is used as global already.
  const Vec wg = mul(B, vec(body.angular_velocity));
  const Vec alpha_g = mul(B, vec(body.angular_acceleration));
  const Vec a_g = mul(B, vec(body.acceleration));
  const Vec r = vec(c.HUBPOS);
  const Vec r_g = mul(B, r);
  const Vec v_g = vec(body.velocity);

  const Vec V = add(cross(wg, r_g), v_g);
  const Vec V_r = to_rotor(V);
  // Rigid-body acceleration of the hub: angular acceleration term, body acceleration, then the
  // centripetal term.
  const Vec A = add(add(cross(alpha_g, r_g), a_g), cross(wg, cross(wg, r_g)));
  const Vec A_b = mul_t(B, A);
  const Vec A_r = mul_t(T, A_b);

  double N_x = 0.0;
  Vec N_g{};
  // Only the axial hub velocity is filtered. When this block is skipped, Wnr_ keeps the value of
  // an earlier call.
  if (tb.INOTCH > 0 && c.MODE > 2) {
    N_x = notch_step(V_r[0], c.IREPEAT);
    N_g = from_rotor({N_x, 0.0, 0.0});
    Wnr_ = to_rotor(sub(W, N_g));
  }
  const Vec W_rel = sub(W, V);
  const Vec W_rel_r = to_rotor(W_rel);
  const double U_ax = std::max(W_rel_r[0], 0.0);
  const double U_n = std::max(Wnr_[0], 0.0);

  // Other modes, and repeated calls when IMETH is not 0, leave Uc_ as the previous call set it.
  if (c.MODE == 2) {
    Uc_ = U_ax;
  } else if (c.MODE == 3 || c.MODE == 4) {
    const double input = tb.INOTCH == 1 ? U_n : U_ax;
    if (tb.IMETH == 0) {
      Uc_ = input;
    } else if (c.IREPEAT == 0) {
      // Single-precision values are widened before dividing, so 3 / 0.1f is just under 30 and
      // floors to 29.
      const double q = std::floor(double(tb.TMEAN) / double(c.DTSIM));
      const auto window = static_cast<std::int32_t>(q);
      // This return leaves the loads at zero, but the notch filter has already advanced.
      if (window > MEAN_CAPACITY) {
        out.ok = false;
        return out;
      }
      if (window >= 1) {
        Uc_ = running_mean(tb.INOTCH == 1 ? notched_ : direct_, c.TSIM, input, c.IFIRST, window);
      } else {
        // A time step longer than TMEAN gives a window of 0, so the input is used unaveraged.
        Uc_ = input;
      }
    }
  }

  std::vector<double> cu, cc, pu, pc;
  for (const TableRow& row : tb.ct) {
    cu.push_back(row.U);
    cc.push_back(row.C);
  }
  for (const TableRow& row : tb.cp) {
    pu.push_back(row.U);
    pc.push_back(row.C);
  }
  const double Cp = interpolate(pu, pc, Uc_);
  const double Ct = interpolate(cu, cc, Uc_);
  const double F_T = K * Ct * Uc_ * Uc_;
  const double P = K * Cp * Uc_ * Uc_ * Uc_;
  const Vec F{F_T * e1[0], F_T * e1[1], F_T * e1[2]};

  const Vec w_r = to_rotor(wg);
  const double Hx = double(tb.RPM) * 2.0 * pi / 60.0 * double(tb.INERTIA);
  // With H along the rotor axis, the cross product is (0, w_z Hx, -w_y Hx): no moment about the
  // axis itself.
  const Vec M = mul(T, cross(w_r, {Hx, 0.0, 0.0}));
  out.loads = {F[0], F[1], F[2], M[0], M[1], M[2]};

  // The floor of 1 keeps the error scale from vanishing in calm wind with the body at rest.
  const double wind_size = std::max(1.0, norm(W) + norm(V));
  out.force_scale = K * wind_size * wind_size;
  out.moment_scale = Hx * std::max(norm(wg), 1e-6); // rounding grows with H |omega|

  auto& f = out.trace;
  auto& s = out.scale;
  int i = 0;
  auto put = [&](double value, double size) {
    f[i] = value;
    s[i] = size;
    ++i;
  };
  auto put3 = [&](const Vec& v, double size) {
    for (double x : v) put(x, size);
  };
  // The order of these puts is the field order of the trace line, and together they must fill
  // exactly TRACE_FIELDS entries.
  put(c.TSIM, std::abs(double(c.TSIM)));
  for (int k = 0; k < 4; ++k) put(Uc_, wind_size);
  put(Ct, 1.0);
  put(Cp, 1.0);
  put(P, K * wind_size * wind_size * wind_size);
  put(F_T, K * wind_size * wind_size);
  put(U, wind_size);
  put(U_ax, wind_size);
  put3(wg, norm(wg));
  for (double x : B) put(x, 1.0);
  for (double x : T) put(x, 1.0);
  put3(V, wind_size);
  put3(W_rel, wind_size);
  put3(r, norm(r));
  put3(r_g, norm(r));
  put3(v_g, norm(v_g));
  put(U_n, wind_size);
  put(N_g[0], wind_size);
  put(W[0], wind_size);
  put(V_r[0], wind_size);
  put3(A, norm(A));
  put3(A_b, norm(A));
  put3(A_r, norm(A));
  put3(alpha_g, norm(alpha_g));
  put(N_x, wind_size);
  return out;
}

} // namespace e2e
