// The sampler's set-up: inverse and determinant of the initial omega.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/Mcmc.h"

TEST(SamplerSetUp, InverseAndDeterminantOfOmega) {
  // [[4, 1], [1, 3]]: det 11, inverse [[3, -1], [-1, 4]] / 11.
  const double a[4] = {4, 1, 1, 3};
  double inv[4], det = 0;
  InvertWithDeterminant(2, a, inv, det);
  EXPECT_NEAR(det, 11, 1e-13);
  const double expected[4] = {3 / 11.0, -1 / 11.0, -1 / 11.0, 4 / 11.0};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(inv[k], expected[k], 1e-15) << k;
  // A row exchange changes the sign: [[0, 2], [3, 0]] has det -6.
  const double swapped[4] = {0, 3, 2, 0};
  InvertWithDeterminant(2, swapped, inv, det);
  EXPECT_NEAR(det, -6, 1e-13);
  // Singular: det 0 and a zero inverse (the prior then drops out).
  const double singular[4] = {1, 2, 2, 4};
  InvertWithDeterminant(2, singular, inv, det);
  EXPECT_EQ(det, 0);
  for (double v : inv) EXPECT_EQ(v, 0);
}
