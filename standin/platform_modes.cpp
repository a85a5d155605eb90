/*
 * Finds the platform's natural modes from its mass and stiffness and writes them as JSON. A
 * symmetric stiffness goes through a symmetric eigensolver, any other through a general one that
 * may also yield complex pairs. The real modes are then cleaned of rounding near zero, sorted, and
 * grouped by equal frequency so that each group gets a reproducible basis. That order matters,
 * since the grouping looks only at neighbours and free modes match only once they are exactly
 * zero.
 */
#include "platform_modes.hpp"
#include "summary_json.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace keldranor::standin {
namespace {

using Matrix6 = Eigen::Matrix<double, 6, 6>;
using Vector6 = Eigen::Matrix<double, 6, 1>;

constexpr double PI = 3.14159265358979323846;
constexpr double ZERO_RELATIVE = 1e-9; // of the largest w^2: a mode without restoring
constexpr double SAME_RELATIVE = 1e-6; // two frequencies this close share their modes' space
constexpr double SHAPE_ZERO = 1e-9;    // a shape component below is rounding noise

// Copies element by element because Eigen stores by columns by default; mapping the row-by-row
// array directly would transpose it.
Matrix6 matrix(const double* a) {
  Matrix6 m;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) m(i, j) = a[6 * i + j];
  return m;
}

// The vectors (columns) of one space in reduced echelon form, each then scaled so that its
// largest component is +1: the same basis whatever basis the solver gave.
void canonical_basis(std::vector<Vector6>& v) {
  const std::size_t k = v.size();
  std::size_t row = 0;
  for (int col = 0; col < 6 && row < k; ++col) {
    std::size_t p = row;
    for (std::size_t i = row + 1; i < k; ++i) {
      if (std::fabs(v[i](col)) > std::fabs(v[p](col))) p = i;
    }
    // A column where the remaining vectors hold only rounding noise gives no pivot; the same row
    // tries the next column.
    if (std::fabs(v[p](col)) <= 1e-6 * v[p].cwiseAbs().maxCoeff()) continue;
    std::swap(v[p], v[row]);
    v[row] /= v[row](col);
    for (std::size_t i = 0; i < k; ++i) {
      // Clears the column in the rows above too, which makes the form unique: (1, 1) and (1, -1)
      // become (1, 0) and (0, 1).
      if (i != row) v[i] -= v[i](col) * v[row];
    }
    ++row;
  }
  for (Vector6& x : v) {
    Eigen::Index at = 0;
    x.cwiseAbs().maxCoeff(&at);
    // Divides by the signed value, so (-4, 2) becomes (1, -0.5).
    x /= x(at);
    for (int i = 0; i < 6; ++i) {
      // Also turns a negative zero into a plain one, which would otherwise print as -0.
      if (std::fabs(x(i)) < SHAPE_ZERO) x(i) = 0.0;
    }
  }
}

struct RealMode {
  double omega2;
  Vector6 shape;
};

// Returns the modes with a real w^2 and appends the rest to `complex_modes`. Both branches use a
// Cholesky factor of `mass`, which must be symmetric positive definite.
std::vector<RealMode> real_modes(const Matrix6& mass, const Matrix6& stiffness, bool symmetric,
                                 std::vector<PlatformMode>& complex_modes) {
  std::vector<RealMode> modes;
  if (symmetric) {
    // With M = L L^T: L^-1 C L^-T y = w^2 y, v = L^-T y.
    const Eigen::LLT<Matrix6> llt(mass);
    const Matrix6 l_inv = llt.matrixL().solve(Matrix6::Identity());
    const Matrix6 k = l_inv * stiffness * l_inv.transpose();
    // Averaging with the transpose removes the asymmetry that rounding leaves in k.
    const Eigen::SelfAdjointEigenSolver<Matrix6> eig(0.5 * (k + k.transpose()));
    for (int i = 0; i < 6; ++i) {
      modes.push_back({eig.eigenvalues()(i), l_inv.transpose() * eig.eigenvectors().col(i)});
    }
    return modes;
  }
  const Eigen::EigenSolver<Matrix6> eig(mass.llt().solve(stiffness));
  const double scale = eig.eigenvalues().cwiseAbs().maxCoeff();
  for (int i = 0; i < 6; ++i) {
    const std::complex<double> l = eig.eigenvalues()(i);
    // Judged against the largest eigenvalue, so rounding in the imaginary part does not make a
    // real mode complex. Each member of a conjugate pair gets its own entry, with period and shape
    // left at zero.
    if (std::fabs(l.imag()) > ZERO_RELATIVE * scale) {
      PlatformMode m;
      m.kind = "complex";
      m.omega2 = l.real();
      complex_modes.push_back(m);
    } else {
      modes.push_back({l.real(), eig.eigenvectors().col(i).real()});
    }
  }
  return modes;
}

std::string digits(double v, int precision) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  return std::string(buf, r.ptr);
}

} // namespace

PlatformModes platform_modes(const PlatformSettings& platform) {
  PlatformModes out;
  Matrix6 mass = matrix(platform.mass) + matrix(platform.added_mass);
  const Matrix6 stiffness = matrix(platform.stiffness);
  const double c_scale = stiffness.cwiseAbs().maxCoeff();
  out.stiffness_symmetric =
      (stiffness - stiffness.transpose()).cwiseAbs().maxCoeff() <= ZERO_RELATIVE * c_scale;
  std::vector<PlatformMode> complex_modes;
  std::vector<RealMode> modes = real_modes(mass, stiffness, out.stiffness_symmetric, complex_modes);
  double scale = 0.0;
  for (const RealMode& m : modes) scale = std::max(scale, std::fabs(m.omega2));
  for (RealMode& m : modes) {
    // With a largest w^2 of 4, anything up to 4e-9 in size counts as zero, whichever its sign.
    if (std::fabs(m.omega2) <= ZERO_RELATIVE * scale) m.omega2 = 0.0;
  }
  // By falling period: the stiffest mode last, the free and unstable ones after.
  std::stable_sort(modes.begin(), modes.end(), [](const RealMode& a, const RealMode& b) {
    // Positive values rise, then come zero and the negative ones: 4, 0, -1, 0.25 sort to 0.25, 4,
    // 0, -1.
    const bool pa = a.omega2 > 0.0, pb = b.omega2 > 0.0;
    return pa != pb ? pa : (pa ? a.omega2 < b.omega2 : a.omega2 > b.omega2);
  });
  for (std::size_t i = 0; i < modes.size();) {
    std::size_t j = i + 1;
    // Compares with the first of the group, so a chain of close values cannot drift. For free
    // modes the tolerance is zero and exact equality decides.
    while (j < modes.size() && std::fabs(modes[j].omega2 - modes[i].omega2) <=
                                   SAME_RELATIVE * std::fabs(modes[i].omega2)) {
      ++j;
    }
    std::vector<Vector6> space;
    for (std::size_t k = i; k < j; ++k) space.push_back(modes[k].shape);
    canonical_basis(space);
    for (std::size_t k = i; k < j; ++k) {
      PlatformMode m;
      m.omega2 = modes[k].omega2;
      m.kind = m.omega2 > 0.0 ? "oscillating" : (m.omega2 == 0.0 ? "free" : "unstable");
      // A w^2 of 0.25 gives w = 0.5 and a period of about 12.57 s.
      m.period = m.omega2 > 0.0 ? 2.0 * PI / std::sqrt(m.omega2) : 0.0;
      for (int c = 0; c < 6; ++c) m.shape[c] = space[k - i](c);
      out.modes.push_back(m);
    }
    i = j;
  }
  out.modes.insert(out.modes.end(), complex_modes.begin(), complex_modes.end());
  return out;
}

std::string platform_modes_json(const PlatformModes& modes) {
  std::string s = "{\"stiffness_symmetric\": ";
  s += modes.stiffness_symmetric ? "true" : "false";
  s += ", \"modes\": [";
  for (std::size_t i = 0; i < modes.modes.size(); ++i) {
    const PlatformMode& m = modes.modes[i];
    s += std::string(i ? ",\n      " : "\n      ") + "{\"kind\": " + json_string(m.kind) +
         ", \"period\": " + (m.kind == "oscillating" ? digits(m.period, 6) : "null") +
         ", \"shape\": ";
    // A complex mode has no real shape to print, so its object is closed here with null.
    if (m.kind == "complex") {
      s += "null}";
      continue;
    }
    s += "[";
    for (int c = 0; c < 6; ++c) s += (c ? ", " : "") + digits(m.shape[c], 4);
    s += "]}";
  }
  return s + "]}";
}

} // namespace keldranor::standin
