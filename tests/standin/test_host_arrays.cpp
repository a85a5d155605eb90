// The host arrays as the library reads them, numbered from 1 as the host numbers them: the
// turbine's body must land in its own blocks, the other bodies at rest, and nothing else set.

#include "../../standin/host_arrays.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace keldranor::standin;

namespace {

// 1-based access, as the host's array tables number the entries.
template <class V>
auto entry(const V& v, int i) {
  return v.at(std::size_t(i - 1));
}

TEST(HostArrays, TurbineBodyFillsItsOwnBlocksOnly) {
  CaseSettings settings;
  settings.nbody = 3;
  settings.ibody = 2;
  settings.mode = 4;
  settings.dt = 0.05;
  settings.rho = 1.25f;
  settings.hubpos[2] = 90.0f;
  HostArrays h;
  ASSERT_TRUE(host_arrays_init(h, settings, "/cases/wind.inp", "/cases/turbine.inp", "run.res"));

  BodyState s{};
  for (int i = 0; i < 9; ++i) s.transf[i] = 10.0 + i;
  for (int i = 0; i < 3; ++i) {
    s.vel_global[i] = 1.0 + i;
    s.omega_body[i] = 4.0 + i;
    s.acc_body[i] = 7.0 + i;
    s.alpha_body[i] = 20.0 + i;
  }
  host_arrays_set_step(h, settings, 12.5, s, 1, 1);

  EXPECT_EQ(entry(h.icall, 2), 4);     // MODE
  EXPECT_EQ(entry(h.icall, 3), 2);     // IBODY
  EXPECT_EQ(entry(h.icall, 6), 1);     // IFIRST
  EXPECT_EQ(entry(h.icall, 12), 1);    // IREPEAT
  EXPECT_EQ(entry(h.rcall, 1), 12.5f); // TSIM
  EXPECT_EQ(entry(h.rcall, 2), 0.05f); // DTSIM
  EXPECT_EQ(entry(h.rcall, 5), 1.25f); // RHO
  EXPECT_TRUE(std::isnan(entry(h.rcall, 3)) && std::isnan(entry(h.rcall, 4)));
  EXPECT_EQ(h.hubpos[2], 90.0f);
  EXPECT_EQ(h.icoord, 1);
  EXPECT_EQ(h.ierr, 0);

  // Body 2: BODYMOT 13..24 with the velocity at 19..21, TRANSF 10..18, VELLOC 7..12 with the
  // angular velocity at 10..12, and the acceleration block at RWORK(IWORK(718) + 6).
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entry(h.bodymot, 12 + 7 + i), float(1.0 + i));
    EXPECT_EQ(entry(h.velloc, 6 + 4 + i), float(4.0 + i));
    EXPECT_EQ(entry(h.rwork, entry(h.iwork, 718) + 6 + i), float(7.0 + i));
    EXPECT_EQ(entry(h.rwork, entry(h.iwork, 718) + 6 + 3 + i), float(20.0 + i));
  }
  for (int i = 0; i < 9; ++i) EXPECT_EQ(entry(h.transf, 9 + 1 + i), float(10.0 + i));

  // Bodies 1 and 3 at rest, with the identity matrix.
  for (int b : {0, 2}) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(entry(h.bodymot, 12 * b + 7 + i), 0.0f);
      EXPECT_EQ(entry(h.velloc, 6 * b + 4 + i), 0.0f);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(entry(h.rwork, entry(h.iwork, 718) + 6 * b + i), 0.0f);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(entry(h.transf, 9 * b + 1 + i), i % 4 == 0 ? 1.0f : 0.0f);
  }
  // Entries the library does not read hold NaN, so that reading one would show.
  EXPECT_TRUE(std::isnan(entry(h.bodymot, 12 + 1)));
  EXPECT_TRUE(std::isnan(entry(h.velloc, 6 + 1)));
  EXPECT_TRUE(std::isnan(entry(h.rwork, entry(h.iwork, 718) - 1)));
  for (float f : h.fext) EXPECT_TRUE(std::isnan(f));

  // FILNAM: three blank-padded fields of 120 characters.
  ASSERT_EQ(h.filnam.size(), 360u);
  EXPECT_EQ(h.filnam.substr(0, 120), "/cases/wind.inp" + std::string(120 - 15, ' '));
  EXPECT_EQ(h.filnam.substr(120, 120), "/cases/turbine.inp" + std::string(120 - 18, ' '));
  EXPECT_EQ(h.filnam.substr(240, 120), "run.res" + std::string(120 - 7, ' '));
}

TEST(HostArrays, NameLongerThanItsFieldIsRefused) {
  CaseSettings settings;
  HostArrays h;
  EXPECT_TRUE(host_arrays_init(h, settings, std::string(120, 'w'), "t", "r"));
  EXPECT_FALSE(host_arrays_init(h, settings, std::string(121, 'w'), "t", "r"));
  EXPECT_FALSE(host_arrays_init(h, settings, "w", "t", std::string(121, 'r')));
}

} // namespace
