// The Sobol sequence: its first points, the equidistribution of every
// one-dimensional projection of dimensions 1 to 40, the argument checks, the
// end of the sequence, and the scrambled variants.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "engine/Sobol.h"

namespace {

struct Init {
  bool flag[2] = {false, false};
  int taus = -99;
  double quasi[40] = {};
};

Init Start(int dimen, int atmost, int max, int iflag) {
  Init r;
  insobl(r.flag, &dimen, &atmost, &r.taus, r.quasi, &max, &iflag);
  return r;
}

std::vector<std::vector<double>> Points(int dimen, int count) {
  std::vector<std::vector<double>> pts;
  double q[40];
  for (int k = 0; k < count; ++k) {
    gosobl(q);
    pts.emplace_back(q, q + dimen);
  }
  return pts;
}

// The radical inverse of k in base 2 (van der Corput).
double VanDerCorput(unsigned k) {
  double v = 0, f = 0.5;
  for (; k; k >>= 1, f /= 2) {
    if (k & 1) v += f;
  }
  return v;
}

TEST(Sobol, FirstPointsOfOneAndTwoDimensions) {
  Init r = Start(2, 15, 31, 0);
  ASSERT_TRUE(r.flag[0] && r.flag[1]);
  EXPECT_EQ(bdsobl.recipd, 1.0 / 16);
  EXPECT_EQ(r.quasi[0], 0.0);
  EXPECT_EQ(r.quasi[1], 0.0);
  const auto pts = Points(2, 5);
  const double first[5] = {0.5, 0.75, 0.25, 0.375, 0.875};
  const double second[5] = {0.5, 0.25, 0.75, 0.375, 0.875};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(pts[k][0], first[k]) << k;
    if (k < 4) {
      EXPECT_EQ(pts[k][1], second[k]) << k;
    }
  }
  int n = -1;
  getsobolcount(&n);
  EXPECT_EQ(n, 5);
}

TEST(Sobol, DimensionOneIsTheVanDerCorputSequenceInGrayCodeOrder) {
  Start(1, 1000000000, 31, 0);
  EXPECT_EQ(bdsobl.maxcol, 30);
  // Point k (k from 1) is the radical inverse of the Gray code of k.
  double q[40];
  for (unsigned k = 1; k <= 5000; ++k) {
    gosobl(q);
    ASSERT_EQ(q[0], VanDerCorput(k ^ (k >> 1))) << k;
  }
}

TEST(Sobol, EveryProjectionIsEquidistributed) {
  // For m = 11 and every k <= m, the first 2^m points (the initial one
  // included) put exactly 2^(m-k) points into each dyadic interval of length
  // 2^-k, in each of the 40 dimensions.
  const int m = 11, npts = 1 << m;
  Init r = Start(40, 1000000000, 31, 0);
  std::vector<std::vector<double>> pts;
  pts.emplace_back(r.quasi, r.quasi + 40);
  for (auto& p : Points(40, npts - 1)) pts.push_back(p);
  for (int d = 0; d < 40; ++d)
    for (int k = 1; k <= m; ++k) {
      std::vector<int> cells(1u << k, 0);
      for (const auto& p : pts) cells[(unsigned)std::floor(p[d] * (1u << k))]++;
      for (unsigned c = 0; c < cells.size(); ++c)
        ASSERT_EQ(cells[c], 1 << (m - k)) << "dimension " << d + 1 << " k " << k;
    }
}

TEST(Sobol, ArgumentChecksAndTValues) {
  Start(3, 100, 31, 0);
  const int before = bdsobl.maxcol;
  Init bad = Start(41, 100, 31, 0);
  EXPECT_FALSE(bad.flag[0]);
  EXPECT_TRUE(bad.flag[1]);
  EXPECT_EQ(bdsobl.s, 41);  // only the dimension changes
  EXPECT_EQ(bdsobl.maxcol, before);
  // The sequence goes on over the 40 dimensions it has (no write past them).
  double q[41];
  q[40] = -7;
  gosobl(q);
  EXPECT_EQ(q[40], -7);
  EXPECT_FALSE(Start(0, 100, 31, 0).flag[0]);
  Init big = Start(3, 1 << 30, 31, 0);
  EXPECT_TRUE(big.flag[0]);
  EXPECT_FALSE(big.flag[1]);
  EXPECT_FALSE(Start(3, 0, 31, 0).flag[1]);
  EXPECT_EQ(Start(1, 100, 31, 0).taus, 0);
  EXPECT_EQ(Start(5, 100, 31, 0).taus, 5);
  EXPECT_EQ(Start(13, 100, 31, 0).taus, 35);
  EXPECT_EQ(Start(14, 100, 31, 0).taus, -1);
}

TEST(SobolDeathTest, SequenceEndStopsTheProcess) {
  EXPECT_EXIT(
      {
        Start(2, 15, 31, 0);
        double q[40];
        for (int k = 0; k < 15; ++k) gosobl(q);
        std::fprintf(stderr, "fifteen points made\n");
        gosobl(q);
      },
      ::testing::ExitedWithCode(1), "fifteen points made\nSTOP  TOO MANY CALLS ON GOSOBL");
}

// The first 64 points of an initialisation made in a child process, so that
// the scrambling generator starts from the same state each time.
std::vector<double> ScrambledInChild(int iflag, int dimen) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Start(dimen, 1000000000, iflag == 2 ? 30 : 31, iflag);
    std::vector<double> out;
    for (auto& p : Points(dimen, 64)) out.insert(out.end(), p.begin(), p.end());
    out.push_back(bdsobl.recipd);
    if (write(fds[1], out.data(), out.size() * sizeof(double)) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::vector<double> in(64 * dimen + 1);
  size_t got = 0;
  char* buf = reinterpret_cast<char*>(in.data());
  for (;;) {
    const ssize_t n = read(fds[0], buf + got, in.size() * sizeof(double) - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got, in.size() * sizeof(double));
  return in;
}

TEST(Sobol, ScrambledSequences) {
  const int dimen = 5;
  Start(dimen, 1000000000, 31, 0);
  std::vector<double> plain;
  for (auto& p : Points(dimen, 64)) plain.insert(plain.end(), p.begin(), p.end());
  const double recipd[4] = {0, std::ldexp(1.0, -31), std::ldexp(1.0, -30), std::ldexp(1.0, -31)};
  for (int iflag = 1; iflag <= 3; ++iflag) {
    const std::vector<double> a = ScrambledInChild(iflag, dimen);
    const std::vector<double> b = ScrambledInChild(iflag, dimen);
    EXPECT_EQ(a, b) << "same generator state, same points; iflag " << iflag;
    EXPECT_EQ(a.back(), recipd[iflag]) << iflag;
    int differ = 0;
    for (size_t k = 0; k + 1 < a.size(); ++k) {
      EXPECT_GE(a[k], 0.0);
      EXPECT_LT(a[k], 1.0);
      differ += a[k] != plain[k];
    }
    EXPECT_GT(differ, 300) << iflag;
    // A second initialisation in one process draws new matrices.
    Init first = Start(dimen, 1000000000, iflag == 2 ? 30 : 31, iflag);
    std::vector<double> one(first.quasi, first.quasi + dimen);
    for (auto& p : Points(dimen, 8)) one.insert(one.end(), p.begin(), p.end());
    Init second = Start(dimen, 1000000000, iflag == 2 ? 30 : 31, iflag);
    std::vector<double> two(second.quasi, second.quasi + dimen);
    for (auto& p : Points(dimen, 8)) two.insert(two.end(), p.begin(), p.end());
    EXPECT_NE(one, two) << iflag;
  }
}

TEST(Sobol, ScrambledProjectionsStayEquidistributed) {
  // A linear scrambling with a digital shift keeps each one-dimensional
  // projection a (0, m, 1)-net.
  for (int iflag = 1; iflag <= 3; ++iflag) {
    const int m = 9, npts = 1 << m;
    Init r = Start(8, 1000000000, iflag == 2 ? 30 : 31, iflag);
    std::vector<std::vector<double>> pts;
    pts.emplace_back(r.quasi, r.quasi + 8);
    for (auto& p : Points(8, npts - 1)) pts.push_back(p);
    for (int d = 0; d < 8; ++d) {
      std::vector<int> cells(npts, 0);
      for (const auto& p : pts) cells[(unsigned)std::floor(p[d] * npts)]++;
      for (int c : cells) ASSERT_EQ(c, 1) << "iflag " << iflag << " dimension " << d + 1;
    }
  }
}

TEST(Sobol, TablesArePublishedOnes) {
  poly_vinit_define();
  EXPECT_EQ(bdsobl.poly[2], 3);
  EXPECT_EQ(bdsobl.poly[40], 299);
  EXPECT_EQ(bdsobl.vinit[3][2], 1);
  EXPECT_EQ(bdsobl.vinit[4][2], 3);
  EXPECT_EQ(bdsobl.vinit[38][8], 7);
  EXPECT_EQ(bdsobl.vinit[40][8], 39);
  for (int i = 2; i <= 40; ++i) {
    int degree = 0;
    for (int p = bdsobl.poly[i] >> 1; p; p >>= 1) ++degree;
    for (int j = 1; j <= 8; ++j) {
      const int v = bdsobl.vinit[i][j];
      if (j <= degree) {
        EXPECT_EQ(v % 2, 1) << i << "," << j;  // odd
        EXPECT_LT(v, 1 << j) << i << "," << j;
      } else {
        EXPECT_EQ(v, 0) << i << "," << j;
      }
    }
  }
}

TEST(Sobol, UniformGeneratorStaysInTheUnitInterval) {
  double sum = 0;
  for (int k = 0; k < 100000; ++k) {
    const double u = uni();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    sum += u;
  }
  EXPECT_NEAR(sum / 100000, 0.5, 0.01);
}

}  // namespace
