// The standard-error table helpers (validity test, parameter rows, secondary
// derivatives) and the secondary parameters' standard errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output/OutputRoutines.h"
#include "tests/report/ReportTestSupport.h"

namespace {

using report_test::OutputRun;

TEST(StderrTable, ValidityOfTheChosenBlock) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int nPack, which;
    double first0, first1;  // first elements of blocks 0 and 1
    bool ok;
  } cases[] = {
      {"zeros only", 2, 0, 0, 0, false},
      {"positive block 0", 2, 0, 0.5, 0, true},
      {"negative", 2, 0, -0.5, 0, false},
      {"infinite", 2, 0, inf, 0, false},
      {"not a number", 2, 0, nan, 0, false},
      {"block 1 chosen, filled", 2, 1, 0, 0.25, true},
      {"block 1 chosen, block 0 filled", 2, 1, 0.25, 0, false},
      {"no packed parameters", 0, 0, 1, 1, false},
      {"automatic kind (never a block)", 2, 3, 1, 1, false},
      {"negative kind", 2, -1, 1, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<double> table(3 * 4, 0.0);
    table[0] = c.first0;
    table[4] = c.first1;
    table[8] = 1;  // block 2 always filled
    EXPECT_EQ(tarvex.IsStderrTableOK(c.nPack, c.which, table), c.ok) << c.what;
  }
  // A table shorter than its blocks is not read past.
  EXPECT_FALSE(tarvex.IsStderrTableOK(2, 2, std::vector<double>(8, 1.0)));
}

TEST(StderrTable, ParameterRowsNamesAndIndexes) {
  // The model of this build: 7 fixed effects, one error term, four random
  // effects with only the diagonal of omega estimated (packed 8..11).
  nEta5 = 4;
  iaFixefErr2Theta = {0, 1, 2, 3, 4, 5, -1, 6};
  std::vector<int> idx;
  std::vector<std::string> names;
  tarvex.GetIaStderrIndex(7, 4, 1, idx, names);
  const std::vector<std::string> expectedNames = {
      "CMultStdev", "tvVmax", "tvKm", "tvV", "tvKa", "K12", "K21", "stdev0",
      "nVmax-nVmax", "nV-nVmax", "nV-nV", "nKm-nVmax", "nKm-nV", "nKm-nKm",
      "nKa-nVmax", "nKa-nV", "nKa-nKm", "nKa-nKa"};
  const std::vector<int> expectedIdx = {0, 1, 2, 3, 4, 5, -1, 6, 8, -1, 9,
                                        -1, -1, 10, -1, -1, -1, 11};
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(idx, expectedIdx);
  // Appended, not replaced.
  tarvex.GetIaStderrIndex(7, 4, 1, idx, names);
  EXPECT_EQ(names.size(), 36u);
  EXPECT_EQ(names[18], "CMultStdev");
  EXPECT_EQ(idx[35], 11);
  nEta5 = 0;
  iaFixefErr2Theta.clear();
}

using SecondaryParameters = OutputRun;

TEST_F(SecondaryParameters, CentralDifferenceDerivativesByFixedEffect) {
  // S0 = fixef 0, VmaxOverKm = fixef 1 / fixef 2.
  params[0] = 0;
  params[1] = 1000;
  params[2] = 20;
  const std::vector<double> before(params.begin(), params.begin() + 8);
  reportModel.secondaryCalls.clear();
  std::vector<double> out(7 * 2, -9);
  tarvex.GetDSecDFix(7, 2, params.data(), out.data());
  const double expected[7][2] = {{1, 0}, {0, 1.0 / 20}, {0, -1000.0 / 400},
                                 {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(out[i * 2 + k], expected[i][k], 1e-7 * (1 + std::fabs(expected[i][k])))
          << i << " " << k;
  // Steps: 1e-9 for a fixed effect of 0, 1e-6 of the value otherwise.
  const auto& calls = reportModel.secondaryCalls;
  ASSERT_EQ(calls.size(), 14u);
  EXPECT_EQ(calls[0][0], -1e-9);
  EXPECT_EQ(calls[1][0], 1e-9);
  EXPECT_EQ(calls[2][1], 1000 - 1e-3);
  EXPECT_EQ(calls[3][1], 1e-3 + 1000);
  EXPECT_EQ(std::vector<double>(params.begin(), params.begin() + 8), before);

  // No secondary parameters: nothing computed, out untouched.
  reportModel.secondaryCalls.clear();
  std::vector<double> untouched(4, -9);
  tarvex.GetDSecDFix(7, 0, params.data(), untouched.data());
  EXPECT_EQ(untouched, std::vector<double>(4, -9));
  EXPECT_TRUE(reportModel.secondaryCalls.empty());
}

// Standard errors by the delta method; the store follows every call.
TEST_F(SecondaryParameters, DeltaMethodStandardErrors) {
  TarvexOptimization writer(tarvex, tarvex);
  const int N = 8, nPack = kNPack;
  params[0] = 0.1;
  params[1] = 300;
  params[2] = 20;
  std::vector<double> V(N * N, 0.0);
  V[0] = 0.04;            // var(S0's fixed effect)
  V[1 * N + 1] = 100;     // var(tvVmax)
  V[2 * N + 2] = 4;       // var(tvKm)
  V[1 * N + 2] = V[2 * N + 1] = 10;
  std::vector<double> tables(3 * nPack * nPack, 0.0);
  tables[nPack * nPack] = 1;  // block 1, the sandwich, holds a result
  tarvex.iStderrDiff = 1;
  tarvex.iStderrMethod = 1;
  const std::vector<double> sec = {0.1, 15};
  // var(Vmax/Km) = 100/20^2 + 4 (300/20^2)^2 - 2 * 10 * 300/20^3.
  const double varRatio = 100.0 / 400 + 4 * 0.75 * 0.75 - 2 * 10 * 300.0 / 8000;
  std::vector<double> se = writer.CalcStderrSecondary(7, N, sec, V, tables);
  ASSERT_EQ(se.size(), 2u);
  EXPECT_NEAR(se[0], 0.2, 1e-8);
  EXPECT_NEAR(se[1], std::sqrt(varRatio), 1e-6 * std::sqrt(varRatio));
  EXPECT_EQ(secondaryStderr, se);

  // A covariance that is not positive semi-definite gives 0.
  V[0] = -0.04;
  se = writer.CalcStderrSecondary(7, N, sec, V, tables);
  EXPECT_EQ(se[0], 0);

  // Each failed condition empties the result and the store.
  struct Case {
    const char* what;
    int stderrDiff, kind, boot, nFixef;
  } cases[] = {{"not requested", 0, 1, -1, 7},
               {"bootstrap run", 1, 1, 3, 7},
               {"table of another kind empty", 1, 0, -1, 7},
               {"no fixed effects", 1, 1, -1, 0}};
  for (const Case& c : cases) {
    writer.CalcStderrSecondary(7, N, sec, V, tables);
    ASSERT_FALSE(secondaryStderr.empty());
    tarvex.iStderrDiff = c.stderrDiff;
    tarvex.iStderrMethod = c.kind;
    iBootSeed = c.boot;
    EXPECT_TRUE(writer.CalcStderrSecondary(c.nFixef, N, sec, V, tables).empty()) << c.what;
    EXPECT_TRUE(secondaryStderr.empty()) << c.what;
    tarvex.iStderrDiff = 1;
    tarvex.iStderrMethod = 1;
    iBootSeed = -1;
  }
  EXPECT_TRUE(writer.CalcStderrSecondary(7, N, {}, V, tables).empty());
}

}  // namespace
