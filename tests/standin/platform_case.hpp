// Builders for coupled runs of the stand-in in tests: a diagonal platform, a steady wind, the
// bundled rotor with its switches set, and the fit of a damped sinusoid to a motion.
#pragma once

#include "out_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"

namespace keldranor::test {

inline constexpr double PI = 3.14159265358979323846;

inline const std::filesystem::path BUNDLED_TURBINE =
    std::filesystem::path(KELDRANOR_SOURCE_DIR) / "examples" / "dlc12" / "turbine.inp";

// One degree of freedom of a decoupled platform: mass with added mass, natural period,
// damping ratio in still air. A negative period gives the negative stiffness of the same size.
struct Dof {
  double mass = 1e7;
  double added = 0.0;
  double period = 20.0;
  double zeta = 0.05;
  double stiffness() const {
    const double w = 2.0 * PI / period;
    return (period < 0.0 ? -1.0 : 1.0) * (mass + added) * w * w;
  }
  double damping() const { return 2.0 * zeta * std::sqrt(std::fabs(stiffness()) * (mass + added)); }
};

struct Platform {
  Dof dof[6];
  std::string initial = "0 0 0 0 0 0";
  std::string extra; // more lines of the platform file
};

inline std::string diagonal(const double (&d)[6]) {
  std::ostringstream s;
  s.precision(17);
  for (int i = 0; i < 36; ++i) s << (i ? " " : "") << (i % 7 == 0 ? d[i / 7] : 0.0);
  return s.str();
}

inline std::string platform_text(const Platform& p) {
  double m[6], a[6], b[6], c[6];
  for (int i = 0; i < 6; ++i) {
    m[i] = p.dof[i].mass;
    a[i] = p.dof[i].added;
    b[i] = p.dof[i].damping();
    c[i] = p.dof[i].stiffness();
  }
  return "MASS = " + diagonal(m) + "\nADDED_MASS = " + diagonal(a) + "\nDAMPING = " + diagonal(b) +
         "\nSTIFFNESS = " + diagonal(c) + "\nINITIAL = " + p.initial + "\n" + p.extra;
}

// The bundled turbine input with the rotor speed, control method and notch filter replaced.
struct Rotor {
  double rpm = 0.0;
  int imeth = 0;
  int inotch = 0;
  double omega0 = 0.2094, zetad = 0.5, zetan = 0.02, dt_notch = 0.1;
};

inline std::string turbine_text(const Rotor& r) {
  std::ifstream in(BUNDLED_TURBINE);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::ostringstream rotor, control, notch;
  rotor << "   63.0    1.0  0.0  0.0    " << r.rpm << "    3.9E7    0.0";
  control << "   " << r.imeth << "    30.0";
  notch.precision(17);
  notch << "   " << r.inotch << "  " << r.omega0 << "  " << r.zetad << "  " << r.zetan << "  "
        << r.dt_notch;
  lines.at(5) = rotor.str();
  lines.at(8) = control.str();
  lines.at(11) = notch.str();
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The thrust table of the bundled turbine input: wind speeds and Ct.
struct ThrustTable {
  std::vector<double> wind, ct;
  // The segment [wind[i], wind[i+1]] holding u; its Ct and slope at u.
  void at(double u, double& c, double& slope) const {
    std::size_t i = 0;
    while (i + 2 < wind.size() && u > wind[i + 1]) ++i;
    slope = (ct[i + 1] - ct[i]) / (wind[i + 1] - wind[i]);
    c = ct[i] + slope * (u - wind[i]);
  }
};

inline ThrustTable bundled_thrust_table() {
  std::ifstream in(BUNDLED_TURBINE);
  ThrustTable t;
  std::string line;
  while (std::getline(in, line) && line.find("Number of rows NCT") == std::string::npos) {}
  int rows = 0;
  in >> rows;
  std::getline(in, line); // rest of the count line
  std::getline(in, line); // heading
  for (int i = 0; i < rows; ++i) {
    double u = 0.0, c = 0.0;
    in >> u >> c;
    t.wind.push_back(u);
    t.ct.push_back(c);
  }
  return t;
}

// The rotor constant K = 1/2 rho pi R^2 of the bundled rotor (R = 63 m).
inline double rotor_constant(double rho) { return 0.5 * rho * PI * 63.0 * 63.0; }

// The pole s = sigma + i omega_d of a damped sinusoid x = c + A e^(sigma t) cos(omega_d t + phi)
// fitted over every sample: such samples, h apart, satisfy x_k = a1 x_k-1 + a2 x_k-2 + c'
// exactly, with a1 = 2 e^(sigma h) cos(omega_d h) and a2 = -e^(2 sigma h); a1, a2 and c' come
// from the least-squares solution over all samples.
struct DecayFit {
  double zeta = 0.0;   // -sigma / |s|
  double period = 0.0; // damped period 2 pi / omega_d, s
  double sigma = 0.0;  // 1/s
};

inline DecayFit fit_damped_sinusoid(const std::vector<double>& x, double h) {
  double n[3][3] = {}, r[3] = {};
  for (std::size_t k = 2; k < x.size(); ++k) {
    const double row[3] = {x[k - 1], x[k - 2], 1.0};
    for (int i = 0; i < 3; ++i) {
      r[i] += row[i] * x[k];
      for (int j = 0; j < 3; ++j) n[i][j] += row[i] * row[j];
    }
  }
  // Gaussian elimination of the normal equations.
  for (int k = 0; k < 3; ++k) {
    for (int i = k + 1; i < 3; ++i) {
      const double l = n[i][k] / n[k][k];
      for (int j = k; j < 3; ++j) n[i][j] -= l * n[k][j];
      r[i] -= l * r[k];
    }
  }
  double a[3];
  for (int i = 2; i >= 0; --i) {
    double s = r[i];
    for (int j = i + 1; j < 3; ++j) s -= n[i][j] * a[j];
    a[i] = s / n[i][i];
  }
  const double rho = std::sqrt(-a[1]);
  const double theta = std::acos(a[0] / (2.0 * rho));
  const std::complex<double> s(std::log(rho) / h, theta / h);
  DecayFit f;
  f.sigma = s.real();
  f.zeta = -s.real() / std::abs(s);
  f.period = 2.0 * PI / s.imag();
  return f;
}

// A scratch folder for coupled runs, and the run itself.
class CoupledRuns : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("standin_platform_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(root_);
  }

public:
  struct Run {
    int status = -1;
    std::string out, err;
    std::filesystem::path dir;
    OutTable table;
    // The column `name` of loads.out.
    std::vector<double> column(const std::string& name) const {
      std::vector<double> v;
      for (std::size_t c = 0; c < table.names.size(); ++c) {
        if (table.names[c] != name) continue;
        for (const auto& row : table.rows) v.push_back(row[c]);
      }
      return v;
    }
  };

protected:
  // Runs `name` with the platform, a steady wind `wind` m/s and the rotor; `case_lines` add
  // to the case file (MODE, RHO, ...).
  Run run(const std::string& name, const Platform& platform, double wind, const Rotor& rotor,
          double duration, double dt, const std::string& case_lines) {
    namespace fs = std::filesystem;
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    keldranor::test_support::write_file(dir / "platform.txt", platform_text(platform));
    std::ostringstream w;
    w.precision(17);
    w << "Steady wind\n   2    1\n      0.0    0.0  " << wind << "\n  100000.0    0.0  " << wind
      << "\n";
    keldranor::test_support::write_file(dir / "wind.inp", w.str());
    keldranor::test_support::write_file(dir / "turbine.inp", turbine_text(rotor));
    std::ostringstream c;
    c.precision(17);
    c << "WIND = wind.inp\nTURBINE = turbine.inp\nRESULT = run.res\nDURATION = " << duration
      << "\nDT = " << dt << "\nHUBPOS = 0 0 90\nPLATFORM = platform.txt\n"
      << case_lines;
    keldranor::test_support::write_file(dir / "case.txt", c.str());
    keldranor::test_support::ProgramRun program;
    Run r;
    r.dir = dir / "out";
    program.args = {KELDRANOR_RUNNER_PATH,  "--library",
                    KELDRANOR_LIBRARY_PATH, "-o",
                    r.dir.string(),         (dir / "case.txt").string()};
    program.out_file = dir / "stdout.txt";
    program.err_file = dir / "stderr.txt";
    const auto end = keldranor::test_support::run_program(program);
    r.status = end.exited ? end.exit_status : -1;
    r.out = keldranor::test_support::read_file(program.out_file);
    r.err = keldranor::test_support::read_file(program.err_file);
    if (std::filesystem::exists(r.dir / "loads.out")) read_out_table(r.dir / "loads.out", r.table);
    return r;
  }

  std::filesystem::path root_;
};

} // namespace keldranor::test
