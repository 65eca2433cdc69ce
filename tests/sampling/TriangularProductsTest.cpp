// The triangular products of the regression and the theta records: L v and
// the mapped rows of a C matrix use only the lower triangle of L, mapped rows
// are rewritten in place and every other row is left alone; printtheta
// writes four values to a record from the first process only.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engines/sampling/MStepRoutines.h"
#include "tests/sampling/SamplingTestSupport.h"

namespace {

using samplingtest::CountLines;

// A 3 x 3 lower factor with leading dimension 4; the upper triangle and the
// fourth row hold junk that must not be read.
std::vector<double> Factor() {
  return {2, 0.5, -1, 99,    // column 1
          77, 3, 0.25, 99,   // column 2
          77, 77, 4, 99};    // column 3
}
double L(int i, int j) { return Factor()[(i - 1) + (j - 1) * 4]; }

TEST(TriangularProducts, LowerTriangleTimesVector) {
  std::vector<double> l = Factor(), v = {1, -2, 0.5};
  int ld = 4, n = 3;
  ldmaxpv(l.data(), &ld, &n, v.data());
  const std::vector<double> expected = {L(1, 1) * 1, L(2, 1) * 1 + L(2, 2) * -2,
                                        L(3, 1) * 1 + L(3, 2) * -2 + L(3, 3) * 0.5};
  EXPECT_EQ(v, expected);
}

// Y is 4 x 3 (leading dimension 5); two columns are treated.
TEST(TriangularProducts, MappedRowsOfTheCMatrix) {
  struct Case {
    const char* name;
    std::vector<int> map;
    // Expected treated rows by the map; untouched otherwise.
  };
  const Case cases[] = {{"the example map (1, 0, 2)", {1, 0, 2}},
                        {"every random effect mapped in order", {1, 2, 3}},
                        {"nothing mapped", {0, 0, 0}},
                        {"rows in reverse", {3, 2, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> y(15);
    for (int k = 0; k < 15; ++k) y[k] = 0.5 * k - 3;
    const std::vector<double> before = y;
    std::vector<double> l = Factor();
    std::vector<int> map = c.map;
    int ld = 4, n = 3, ldy = 5, ncol = 2;
    ldmaxpy(l.data(), &ld, &n, y.data(), &ldy, &ncol, map.data());
    for (int q = 0; q < 3; ++q) {
      for (int row = 1; row <= 5; ++row) {
        double expected = before[(row - 1) + q * 5];
        int k = 0;  // the random effect mapped to this row
        for (int j = 1; j <= 3; ++j)
          if (map[j - 1] == row) k = j;
        if (q < 2 && k != 0) {
          expected = 0;
          for (int j = 1; j <= k; ++j)
            if (map[j - 1] != 0) expected += L(k, j) * before[(map[j - 1] - 1) + q * 5];
        }
        EXPECT_EQ(y[(row - 1) + q * 5], expected) << "row " << row << " column " << q + 1;
      }
    }
  }
  // The worked example: row 2 receives L(3,1) Y(1,q) + L(3,3) Y(2,q), row 3
  // keeps its value.
  std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, l = Factor();
  std::vector<int> map = {1, 0, 2};
  int ld = 4, n = 3, ldy = 5, ncol = 2;
  ldmaxpy(l.data(), &ld, &n, y.data(), &ldy, &ncol, map.data());
  EXPECT_EQ(y[1], L(3, 1) * 1 + L(3, 3) * 2);
  EXPECT_EQ(y[2], 3);
  EXPECT_EQ(y[6], L(3, 1) * 6 + L(3, 3) * 7);
}

class PrintTheta : public samplingtest::SmallRun {};

TEST_F(PrintTheta, FourValuesToARecordOnTheStandardOutputOrTheLog) {
  struct Case {
    int ntheta;
    std::vector<int> perRecord;
  };
  const Case cases[] = {{9, {4, 4, 1}}, {4, {4}}, {1, {1}}, {8, {4, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ntheta);
    global_variables.ntheta = c.ntheta;
    std::vector<double> v(c.ntheta);
    for (int k = 0; k < c.ntheta; ++k) v[k] = 1.5 + k;
    int unit = 6;
    testing::internal::CaptureStdout();
    printtheta(v.data(), &unit);
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<int> counts;
    std::string::size_type at = 0;
    while (at < out.size()) {
      const std::string::size_type end = out.find('\n', at);
      const std::string line = out.substr(at, end - at);
      std::istringstream values(line);
      int count = 0;
      for (double x; values >> x;) ++count;
      counts.push_back(count);
      EXPECT_EQ(line[0], ' ');
      at = end + 1;
    }
    EXPECT_EQ(counts, c.perRecord) << out;
    EXPECT_NE(out.find("1.5000000000000000"), std::string::npos) << out;
  }
  // Into the engine log while a block holds it open; nothing from another
  // process.
  global_variables.ntheta = 5;
  std::vector<double> v = {1, 2, 3, 4, 5};
  {
    EngineLog log(true);
    int unit = ENGINE_LOG_UNIT;
    printtheta(v.data(), &unit);
    myid = 1;
    printtheta(v.data(), &unit);
    myid = 0;
  }
  const std::string log = LogText();
  EXPECT_EQ(CountLines(log, "1.0000000000000000"), 1) << log;
  EXPECT_EQ(CountLines(log, "5.0000000000000000"), 1) << log;
  myid = 1;
  int unit = 6;
  testing::internal::CaptureStdout();
  printtheta(v.data(), &unit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  myid = 0;
}

}  // namespace
