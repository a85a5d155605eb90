// The platform's natural modes against the closed-form roots of small eigenproblems.

#include "../../standin/platform_modes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using keldranor::standin::platform_modes;
using keldranor::standin::platform_modes_json;
using keldranor::standin::PlatformModes;
using keldranor::standin::PlatformSettings;

namespace {

constexpr double PI = 3.14159265358979323846;

PlatformSettings diagonal_platform(const double (&m)[6], const double (&c)[6]) {
  PlatformSettings p;
  for (int i = 0; i < 6; ++i) {
    p.mass[7 * i] = m[i];
    p.stiffness[7 * i] = c[i];
  }
  return p;
}

TEST(PlatformModes, DecoupledModesHaveTheSingleDegreePeriodsLongestFirst) {
  const double m[6] = {2e7, 2e7, 2.8e7, 1.4e10, 1.5e10, 1.2e10};
  const double c[6] = {7e4, 7e4, 3.8e6, 8.7e8, 8.0e8, 0.0}; // yaw free: no restoring
  PlatformSettings p = diagonal_platform(m, c);
  p.added_mass[0] = 6.5e6;
  const PlatformModes modes = platform_modes(p);
  ASSERT_EQ(modes.modes.size(), 6u);
  EXPECT_TRUE(modes.stiffness_symmetric);
  // Expected order: surge (with its added mass), sway, pitch, roll, heave; then the free yaw.
  const int order[5] = {0, 1, 4, 3, 2};
  for (int k = 0; k < 5; ++k) {
    const int d = order[k];
    const double mass = m[d] + (d == 0 ? 6.5e6 : 0.0);
    EXPECT_EQ(modes.modes[k].kind, "oscillating");
    EXPECT_NEAR(modes.modes[k].period / (2.0 * PI * std::sqrt(mass / c[d])), 1.0, 1e-12) << d;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(modes.modes[k].shape[i], i == d ? 1.0 : 0.0) << d;
  }
  EXPECT_EQ(modes.modes[5].kind, "free");
  EXPECT_EQ(modes.modes[5].shape[5], 1.0);
  const std::string json = platform_modes_json(modes);
  EXPECT_NE(json.find("{\"kind\": \"free\", \"period\": null, \"shape\": [0, 0, 0, 0, 0, 1]}"),
            std::string::npos)
      << json;
  char surge[32];
  std::snprintf(surge, sizeof surge, "%.6g", 2.0 * PI * std::sqrt(2.65e7 / 7e4));
  EXPECT_NE(json.find(std::string("\"period\": ") + surge + ","), std::string::npos) << json;
}

// Surge and pitch coupled through the mass matrix (the centre of mass a below the origin):
// M = [[m, -m a], [-m a, I]], C = diag(c1, c5). The roots of det(C - w^2 M) = 0 in closed form.
TEST(PlatformModes, CoupledSurgePitchMatchesTheQuadraticsRoots) {
  const double m = 1.3e7, a = 13.5, inertia = 1.4e10, c1 = 7e4, c5 = 1e9;
  const double mm[6] = {m, m, m, 1e10, inertia, 1e10};
  const double cc[6] = {c1, 1e3, 1e7, 1e12, c5, 1e12};
  PlatformSettings p = diagonal_platform(mm, cc);
  p.mass[4] = p.mass[24] = -m * a;
  // (m I - m^2 a^2) l^2 - (c1 I + c5 m) l + c1 c5 = 0, l = w^2.
  const double qa = m * inertia - m * m * a * a, qb = -(c1 * inertia + c5 * m), qc = c1 * c5;
  const double disc = std::sqrt(qb * qb - 4.0 * qa * qc);
  const double low = (-qb - disc) / (2.0 * qa), high = (-qb + disc) / (2.0 * qa);
  const PlatformModes modes = platform_modes(p);
  bool found_low = false, found_high = false;
  for (const auto& md : modes.modes) {
    if (std::fabs(md.period / (2.0 * PI / std::sqrt(low)) - 1.0) < 1e-9) {
      found_low = true;
      // Surge leads the slow mode; pitch follows with the ratio of the first equation.
      EXPECT_EQ(md.shape[0], 1.0);
      EXPECT_NEAR(md.shape[4], (c1 - low * m) / (-low * m * a), 1e-9);
    }
    if (std::fabs(md.period / (2.0 * PI / std::sqrt(high)) - 1.0) < 1e-9) found_high = true;
  }
  EXPECT_TRUE(found_low && found_high);
}

TEST(PlatformModes, UnstableAndNonSymmetricRestoringAreReportedAsSuch) {
  const double m[6] = {1e7, 1e7, 1e7, 1e10, 1e10, 1e10};
  const double c[6] = {1e5, 1e5, 1e6, -1e8, 1e9, 1e9};
  PlatformSettings p = diagonal_platform(m, c);
  PlatformModes modes = platform_modes(p);
  EXPECT_EQ(modes.modes.back().kind, "unstable");
  EXPECT_EQ(modes.modes.back().shape[3], 1.0);
  // A restoring that turns surge into sway: C11 = C22 = c, C12 = -C21 = 2c: w^2 = (1 +- 2i) c/m.
  p.stiffness[3 * 7 + 3] = 1e8;
  p.stiffness[1] = 2e5;
  p.stiffness[6] = -2e5;
  modes = platform_modes(p);
  EXPECT_FALSE(modes.stiffness_symmetric);
  int complex_modes = 0;
  for (const auto& md : modes.modes) {
    if (md.kind != "complex") continue;
    ++complex_modes;
    EXPECT_NEAR(md.omega2, 1e5 / 1e7, 1e-12);
  }
  EXPECT_EQ(complex_modes, 2);
  EXPECT_NE(platform_modes_json(modes).find("\"stiffness_symmetric\": false"), std::string::npos);
}

} // namespace
