// The rotor frame built from the rotor axis, and the three vector operations.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "model/records.hpp"
#include "rotor/rot_coord_syst.hpp"

namespace keldranor {
namespace {

// A few single-precision roundings (norm, division, one cross product) on unit-sized values.
constexpr double kUnitVectorTol = 8.0 * FLT_EPSILON;
// A product of two floats and one or two sums: relative to the sum of the magnitudes.
constexpr double kProductRelTol = 4.0 * FLT_EPSILON;

// Compared with the whole captured output, so the leading and trailing blanks and the line ends
// count.
const std::string kVerticalAxisLines = " *** ERROR *** \n"
                                       " Error message from subroutine rot_coord_syst :\n"
                                       " DIVISION BY ZERO. \n"
                                       " THE ROTOR PLANE CAN NOT BE HORIZONTAL !\n";

// An axis without a usable length, with its components as the last line shows them.
std::string unnormalisable_axis_lines(const std::string& components) {
  // The components arrive as finished text, such as "1e-30 1e-30 0", so the number format is part
  // of what is checked.
  return " *** ERROR *** \n"
         " Error message from subroutine rot_coord_syst :\n"
         " THE ROTOR AXIS CAN NOT BE NORMALISED !\n"
         " ITS LENGTH IS ZERO, NOT A NUMBER OR OUT OF RANGE: XAXIS = " +
         components + "\n";
}

// Double-precision reference for the cross products below. The result must not share storage with
// an operand, because c[0] is written before a[0] and b[0] are last read.
void cross_d(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

TEST(VectorOperations, CrossProductOfTheBaseVectorsIsRightHanded) {
  const float ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
  float c[3];
  // Zeros and ones multiply without rounding, so exact comparison is right. Swapped operands would
  // give -1 instead of 1 in the third component.
  CROSS_PRODUCT(ex, ey, c);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[1], 0.0f);
  EXPECT_EQ(c[2], 1.0f);
  CROSS_PRODUCT(ey, ez, c);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 0.0f);
  EXPECT_EQ(c[2], 0.0f);
  CROSS_PRODUCT(ez, ex, c);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[1], 1.0f);
  EXPECT_EQ(c[2], 0.0f);
}

TEST(VectorOperations, MatrixIsStoredColumnByColumn) {
  // Element (i, j) sits at M[i + 3 * j]. With row storage the two routines would exchange their
  // results, and the distinct entries 1 to 9 make that visible.
  const float M[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float ex[3] = {1, 0, 0}, ez[3] = {0, 0, 1};
  float w[3];
  MAT_VEC(M, ex, w); // the first column
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[1], 2.0f);
  EXPECT_EQ(w[2], 3.0f);
  MAT_T_VEC(M, ex, w); // the first row
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[1], 4.0f);
  EXPECT_EQ(w[2], 7.0f);
  MAT_VEC(M, ez, w); // the last column
  EXPECT_EQ(w[0], 7.0f);
  EXPECT_EQ(w[1], 8.0f);
  EXPECT_EQ(w[2], 9.0f);
  MAT_T_VEC(M, ez, w); // the last row
  EXPECT_EQ(w[0], 3.0f);
  EXPECT_EQ(w[1], 6.0f);
  EXPECT_EQ(w[2], 9.0f);
}

TEST(VectorOperations, RandomOperandsAgreeWithDoublePrecision) {
  // The fixed seed gives the same operands on each run, so a failing trial number can be
  // reproduced.
  std::mt19937 gen(7u);
  std::uniform_real_distribution<float> d(-100.0f, 100.0f);
  for (int trial = 0; trial < 200; ++trial) {
    float M[9], a[3], b[3];
    for (float& m : M) m = d(gen);
    for (int k = 0; k < 3; ++k) {
      a[k] = d(gen);
      b[k] = d(gen);
    }
    double ad[3], bd[3], cd[3];
    for (int k = 0; k < 3; ++k) {
      ad[k] = a[k];
      bd[k] = b[k];
    }
    cross_d(ad, bd, cd);
    float c[3], w[3], wt[3];
    CROSS_PRODUCT(a, b, c);
    MAT_VEC(M, a, w);
    MAT_T_VEC(M, a, wt);
    for (int i = 0; i < 3; ++i) {
      // The tolerance scales with the magnitudes of the two products, not with their difference:
      // when they nearly cancel, the result is small but keeps the rounding error of the large
      // terms.
      const double cross_scale = std::fabs(ad[(i + 1) % 3] * bd[(i + 2) % 3]) +
                                 std::fabs(ad[(i + 2) % 3] * bd[(i + 1) % 3]);
      ASSERT_NEAR(c[i], cd[i], kProductRelTol * cross_scale) << "trial " << trial;
      double row = 0, row_scale = 0, col = 0, col_scale = 0;
      for (int j = 0; j < 3; ++j) {
        // The row sum walks along row i for M a; the column sum walks down column i for M^T a.
        // Both use the same vector, so mixing up the two routines shows.
        row += double(M[i + 3 * j]) * ad[j];
        row_scale += std::fabs(double(M[i + 3 * j]) * ad[j]);
        col += double(M[j + 3 * i]) * ad[j];
        col_scale += std::fabs(double(M[j + 3 * i]) * ad[j]);
      }
      ASSERT_NEAR(w[i], row, kProductRelTol * row_scale) << "trial " << trial;
      ASSERT_NEAR(wt[i], col, kProductRelTol * col_scale) << "trial " << trial;
    }
  }
}

// The remaining fields are zero; the axis is passed on as given, without being normalised.
RotorData rotor_with_axis(float x, float y, float z) {
  RotorData rotor{};
  rotor.XAXIS[0] = x;
  rotor.XAXIS[1] = y;
  rotor.XAXIS[2] = z;
  return rotor;
}

// The parameter is the raw axis, of any length, with a usable horizontal part: the reference
// divides by that part.
class RotorFrame : public ::testing::TestWithParam<std::array<float, 3>> {};

// The frame from its definition in double: e1 the unit axis, e2 the horizontal unit normal
// obtained by turning the axis's x-y projection by +90 degrees, e3 = e1 x e2.
TEST_P(RotorFrame, IsTheOrthonormalTriadOfTheAxis) {
  const auto axis = GetParam();
  const RotorData rotor = rotor_with_axis(axis[0], axis[1], axis[2]);
  float e1[3], e2[3], e3[3], T[9];
  std::int32_t status = 7; // a status already set stays as it was
  testing::internal::CaptureStdout();
  rot_coord_syst(rotor, e1, e2, e3, T, status);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(status, 7);

  const double x = axis[0], y = axis[1], z = axis[2];
  // For the axis (1, 2, 3), n is 3.742 and h is 2.236, so e1 = (0.267, 0.535, 0.802), e2 =
  // (-0.894, 0.447, 0) and e3 = (-0.359, -0.717, 0.598).
  const double n = std::sqrt(x * x + y * y + z * z);
  const double h = std::hypot(x, y);
  const double r1[3] = {x / n, y / n, z / n};
  const double r2[3] = {-y / h, x / h, 0.0};
  double r3[3];
  cross_d(r1, r2, r3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(e1[k], r1[k], kUnitVectorTol) << "e1[" << k << "]";
    EXPECT_NEAR(e2[k], r2[k], kUnitVectorTol) << "e2[" << k << "]";
    EXPECT_NEAR(e3[k], r3[k], kUnitVectorTol) << "e3[" << k << "]";
    // T holds e1, e2 and e3 as its columns in the storage order of MAT_VEC, so MAT_VEC with T
    // takes rotor components to body components and MAT_T_VEC takes them back. The elements must
    // equal the vectors exactly, not just within a tolerance.
    EXPECT_EQ(T[k], e1[k]);
    EXPECT_EQ(T[k + 3], e2[k]);
    EXPECT_EQ(T[k + 6], e3[k]);
  }
  EXPECT_EQ(e2[2], 0.0f) << "e2 lies in the body's x-y plane";
}

INSTANTIATE_TEST_SUITE_P(
    Axes, RotorFrame,
    ::testing::Values(std::array<float, 3>{1, 0, 0}, std::array<float, 3>{2, 0, 0},
                      std::array<float, 3>{0, 3, 0}, std::array<float, 3>{-1, 0, 0},
                      std::array<float, 3>{0.9961947f, 0, 0.0871557f}, // tilted 5 degrees up
                      std::array<float, 3>{1, 2, 3}, std::array<float, 3>{-0.4f, 0.7f, -2.5f},
                      std::array<float, 3>{1.0e-3f, 0, 1})); // steep but not vertical

TEST(RotorFrame, BaseAxesGiveTheExpectedFrames) {
  struct Case {
    // The second axis shows that length drops out. For the third, turning (0, 3) by +90 degrees
    // and normalising gives e2 = (-1, 0, 0), and e1 x e2 is then (0, 0, 1).
    float axis[3];
    float e1[3], e2[3], e3[3];
  } cases[] = {
      {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{2, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 3, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    const RotorData rotor = rotor_with_axis(c.axis[0], c.axis[1], c.axis[2]);
    float e1[3], e2[3], e3[3], T[9];
    std::int32_t status = 0;
    rot_coord_syst(rotor, e1, e2, e3, T, status);
    EXPECT_EQ(status, 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(e1[k], c.e1[k]);
      EXPECT_EQ(e2[k], c.e2[k]);
      EXPECT_EQ(e3[k], c.e3[k]);
    }
  }
}

TEST(RotorFrame, TiltedAxisKeepsE2HorizontalAndTiltsE3Back) {
  for (const double beta_deg : {-10.0, 3.0, 6.0, 45.0, 80.0}) {
    const double beta = beta_deg * std::numbers::pi / 180.0;
    // With the axis (cos beta, 0, sin beta), e2 is (0, 1, 0) and e3 = e1 x e2 = (-sin beta, 0, cos
    // beta). At 6 degrees e3 is about (-0.105, 0, 0.995).
    const RotorData rotor = rotor_with_axis(float(std::cos(beta)), 0.0f, float(std::sin(beta)));
    float e1[3], e2[3], e3[3], T[9];
    std::int32_t status = 0;
    rot_coord_syst(rotor, e1, e2, e3, T, status);
    // A refusal leaves e2 and e3 unwritten, and they are uninitialised here, so the test stops
    // before reading them.
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(e2[0], 0.0, kUnitVectorTol);
    EXPECT_NEAR(e2[1], 1.0, kUnitVectorTol);
    EXPECT_EQ(e2[2], 0.0f);
    EXPECT_NEAR(e3[0], -std::sin(beta), kUnitVectorTol) << beta_deg;
    EXPECT_NEAR(e3[1], 0.0, kUnitVectorTol);
    EXPECT_NEAR(e3[2], std::cos(beta), kUnitVectorTol) << beta_deg;
  }
}

// One axis that must be refused, with the message it must produce.
struct Refusal {
  const char* what;
  float axis[3];
  bool e1_finite;   // the normalised axis is stored even when refused
  const char* text; // nullptr: a vertical axis; else the components the console shows
};

class RotorFrameRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(RotorFrameRefused, WritesTheFourLinesAndLeavesTheFrameAlone) {
  const Refusal& c = GetParam();
  const RotorData rotor = rotor_with_axis(c.axis[0], c.axis[1], c.axis[2]);
  // No component of a unit vector can be 123, so a write to any of these arrays shows up.
  constexpr float kUntouched = 123.0f;
  float e1[3] = {kUntouched, kUntouched, kUntouched};
  float e2[3] = {kUntouched, kUntouched, kUntouched};
  float e3[3] = {kUntouched, kUntouched, kUntouched};
  float T[9];
  for (float& t : T) t = kUntouched;
  std::int32_t status = 0;
  testing::internal::CaptureStdout();
  rot_coord_syst(rotor, e1, e2, e3, T, status);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            c.text == nullptr ? kVerticalAxisLines : unnormalisable_axis_lines(c.text))
      << c.what;
  // A refusal replaces the status with -1, whereas an accepted axis leaves the caller's value
  // alone.
  EXPECT_EQ(status, -1) << c.what;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(e2[k], kUntouched) << c.what;
    EXPECT_EQ(e3[k], kUntouched) << c.what;
    // A NaN compares unequal to the marker, so this also holds when normalising gives no number:
    // it proves that e1 was written, not that it is usable.
    EXPECT_NE(e1[k], kUntouched) << c.what;
  }
  for (float t : T) EXPECT_EQ(t, kUntouched) << c.what;
  if (c.e1_finite) {
    // The squares are formed in double, so the reference length does not carry the
    // single-precision rounding of the code under test.
    const double n = std::sqrt(double(c.axis[0]) * c.axis[0] + double(c.axis[1]) * c.axis[1] +
                               double(c.axis[2]) * c.axis[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e1[k], c.axis[k] / n, kUnitVectorTol) << c.what;
  }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The all-zero axis has neither a length nor a horizontal part, and the length message is
// expected, so that check takes precedence. In single precision the square of 1e-30 underflows to
// zero, that of 1e30 exceeds the largest float, about 3.4e38, and that of 1e-20 is 1e-40, below
// the smallest normal value of about 1.2e-38.
INSTANTIATE_TEST_SUITE_P(
    Axes, RotorFrameRefused,
    ::testing::Values(
        Refusal{"vertical up", {0, 0, 5}, true, nullptr},
        Refusal{"vertical down", {0, 0, -2}, true, nullptr},
        Refusal{"projection below 1.0E-6", {1.0e-7f, 0, 1}, true, nullptr},
        Refusal{"all zero", {0, 0, 0}, false, "0 0 0"},
        Refusal{"NaN component", {kNaN, 0, 0}, false, "NaN 0 0"},
        Refusal{"NaN vertical component", {1, 0, kNaN}, false, "1 0 NaN"},
        Refusal{"infinite component", {kInf, 0, 0}, false, "Infinity 0 0"},
        Refusal{"length underflows to zero", {1.0e-30f, 1.0e-30f, 0}, false, "1e-30 1e-30 0"},
        // A horizontal axis whose squared length overflows: not a vertical one.
        Refusal{"length overflows", {1.0e30f, 0, 0}, false, "1e+30 0 0"},
        Refusal{"squared length below the normal range", {1.0e-20f, 0, 0}, false, "1e-20 0 0"}));

// Together with the refused projection of 1.0e-7, this brackets the limit from both sides.
TEST(RotorFrame, ProjectionJustAboveTheThresholdIsAccepted) {
  // 2.0E-6 horizontal against 1 vertical: m is twice the threshold.
  const RotorData rotor = rotor_with_axis(2.0e-6f, 0.0f, 1.0f);
  float e1[3], e2[3], e3[3], T[9];
  std::int32_t status = 0;
  testing::internal::CaptureStdout();
  rot_coord_syst(rotor, e1, e2, e3, T, status);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(status, 0);
  // The axis is almost vertical, yet e2 still has full unit length: e2 is (0, 1, 0) and e3 is
  // about (-1, 0, 2.0e-6).
  EXPECT_NEAR(e2[1], 1.0, kUnitVectorTol);
  EXPECT_NEAR(e3[0], -1.0, kUnitVectorTol);
}

} // namespace
} // namespace keldranor
