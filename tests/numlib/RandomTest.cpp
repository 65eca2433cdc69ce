#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/Random.h"

namespace {

double FromMj(long mj) { return mj * 1e-9 + 5e-10; }

TEST(Random, SeedOneGivesTheKnownStream) {
  int idum = -1;
  const double first = dran3(idum);
  EXPECT_EQ(idum, 1);
  EXPECT_EQ(first, FromMj(298227348));

  // SetRandomSeed(1): that same first draw, then 17 discarded draws.
  SetRandomSeed(1);
  const long expected[] = {668385615, 529063645, 534172801, 152213803};
  for (long mj : expected) EXPECT_EQ(GetUniform(), FromMj(mj));

  // The seeding draw is the first of the stream: 1 + 17 draws precede the
  // four values above.
  idum = -1;
  for (int i = 0; i < 18; ++i) dran3(idum);
  EXPECT_EQ(dran3(idum), FromMj(668385615));
}

TEST(Random, NormalPairsHandOutSineThenCosine) {
  SetRandomSeed(1);
  ResetNormalSamplerCounter();
  EXPECT_NEAR(GetNormal(), -0.9832620971, 1e-10);
  EXPECT_NEAR(GetNormal(), -0.5536142442, 1e-10);

  // Reset drops the kept cosine deviate.
  SetRandomSeed(1);
  ResetNormalSamplerCounter();
  const double sine = GetNormal();
  ResetNormalSamplerCounter();
  SetRandomSeed(1);
  EXPECT_EQ(GetNormal(), sine);
}

TEST(Random, WarmUpDrawCountFollowsTheSeedsLowBits) {
  // SetRandomSeed(12345) = seeding draw + 969 discards; compare with dran3.
  SetRandomSeed(12345);
  const double afterSeed = GetUniform();
  int idum = -12345;
  for (int i = 0; i < 1 + 969; ++i) dran3(idum);
  EXPECT_EQ(dran3(idum), afterSeed);

  // Seed 0 does not reseed: it consumes one draw of the current stream.
  SetRandomSeed(7);
  std::vector<double> ref;
  for (int i = 0; i < 3; ++i) ref.push_back(GetUniform());
  SetRandomSeed(7);
  SetRandomSeed(0);
  EXPECT_EQ(GetUniform(), ref[1]);
}

TEST(Random, ExtremeSeedsStayInsideTheOpenInterval) {
  for (int seed : {2000000000, 161803398, -2147483647 - 1, 2147483647}) {
    SetRandomSeed(seed);
    for (int i = 0; i < 2000; ++i) {
      const double u = GetUniform();
      ASSERT_GT(u, 0.0) << seed;
      ASSERT_LT(u, 1.0) << seed;
    }
  }
}

TEST(Random, SavedStateReplaysTheStream) {
  SetRandomSeed(99);
  int state[kDran3StateSize];
  dran3get(state);
  std::vector<double> first;
  for (int i = 0; i < 200; ++i) first.push_back(GetUniform());
  dran3set(state);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(GetUniform(), first[i]) << i;
}

TEST(Random, MultinormIsLowerTriangularTimesNormals) {
  // n = 0 leaves v alone.
  int idum = -5;
  double v0[2] = {7, 8};
  dran3_multinorm(idum, 0, nullptr, v0);
  EXPECT_EQ(v0[0], 7);
  EXPECT_EQ(v0[1], 8);

  // The upper triangle is never read; v = L z with z from dran3_norm.
  const int n = 3;
  const double L[9] = {2, 0.5, -1,     // column 1
                       99, 3, 0.25,    // column 2 (99: upper, ignored)
                       99, 99, 1.5};   // column 3
  idum = -42;
  double z[3];
  for (double& zi : z) zi = dran3_norm(idum);
  idum = -42;
  double v[3];
  dran3_multinorm(idum, n, L, v);
  EXPECT_DOUBLE_EQ(v[0], 2 * z[0]);
  EXPECT_DOUBLE_EQ(v[1], 0.5 * z[0] + 3 * z[1]);
  EXPECT_DOUBLE_EQ(v[2], -1 * z[0] + 0.25 * z[1] + 1.5 * z[2]);

  // Identity L: the moments of independent standard normals.
  const int m = 2;
  const double I[4] = {1, 0, 0, 1};
  double s0 = 0, s1 = 0, s00 = 0, s11 = 0, s01 = 0;
  const int N = 100000;
  idum = -3;
  for (int i = 0; i < N; ++i) {
    double w[2];
    dran3_multinorm(idum, m, I, w);
    s0 += w[0]; s1 += w[1];
    s00 += w[0] * w[0]; s11 += w[1] * w[1]; s01 += w[0] * w[1];
  }
  const double se = 5 / std::sqrt(double(N));
  EXPECT_NEAR(s0 / N, 0, se);
  EXPECT_NEAR(s1 / N, 0, se);
  EXPECT_NEAR(s00 / N, 1, 2 * se);
  EXPECT_NEAR(s11 / N, 1, 2 * se);
  EXPECT_NEAR(s01 / N, 0, se);
}

}  // namespace
