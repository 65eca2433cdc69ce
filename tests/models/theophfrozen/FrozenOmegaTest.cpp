// theoph with the covariance of its random effects frozen at 0.03 by its
// initial omega, outside the diagonal structure it estimates: every method
// holds it there. Before, methods 3 and 5 (and 2, 4 and SAEM) held an element
// of omega's Cholesky factor instead (0.03 / sqrt(0.1) = 0.0949), so the
// covariance followed the variances it multiplies and ended near 0.02.
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

const std::string kTheoph = TARVEX_SOURCE_DIR "/tests/models/theoph";

// The dump's omega, column by column.
std::vector<double> DumpOmega(const std::string& dump) {
  const std::size_t omega = dump.find("\"omega\" = matrix(");
  if (omega == std::string::npos) return {};
  return DumpNumbersFrom(dump, dump.find("as.numeric(c(", omega) + 13);
}

TEST(FrozenOmega, EveryMethodHoldsTheFrozenCovariance) {
  const char* const methods[] = {"/m 1 /n 10", "/m 2 /n 10", "/m 3 /n 10", "/m 4 /n 10",
                                 "/m 5 /n 10", "/m 5 /xfocehess 0 /n 10", "/m 7 /n 20"};
  for (const char* options : methods) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    const ExeRun r = RunModelExe(dir, options, kTheoph);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" omega frozen at           2           1"), std::string::npos);
    const std::vector<double> omega = DumpOmega(ReadAll(dir.Path("dmp.txt")));
    ASSERT_EQ(omega.size(), 4u);
    EXPECT_NEAR(omega[1], 0.03, 1e-12);
    EXPECT_NEAR(omega[2], 0.03, 1e-12);
    // The variances were estimated (from 0.1).
    EXPECT_GT(std::fabs(omega[0] - 0.1), 0.01);
  }
}

// Its standard error is 0 (not estimated); the variances have theirs.
TEST(FrozenOmega, TheFrozenCovarianceHasNoStandardError) {
  datatest::TempDir dir;
  const ExeRun r = RunModelExe(dir, "/m 3 /n 10 /xstderr 1", kTheoph);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = ReadAll(dir.Path("out.txt"));
  const std::size_t se = report.find("\nstdOmega5 ");
  ASSERT_NE(se, std::string::npos) << report;
  std::istringstream rows(report.substr(report.find('\n', se + 1) + 1));
  double s11 = 0, s21 = -1, s22 = 0;
  rows >> s11 >> s21 >> s22;
  EXPECT_GT(s11, 0.0);
  EXPECT_EQ(s21, 0.0);
  EXPECT_GT(s22, 0.0);
}

}  // namespace
