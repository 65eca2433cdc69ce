// Bounds on theoph's tvlKe, whose estimate is -2.455: equal bounds hold it
// at -2.5 for every method, and an upper bound of -2.7 stops every method's
// fit at that bound, which each method then warns of.
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

const char* const kHeld = "## Param, low, init, high\ntvlKe, -2.5, -2.5, -2.5\n";
const char* const kBounded = "## Param, low, init, high\ntvlKe, -4, -2.8, -2.7\n";

ExeRun RunWithFixef(const datatest::TempDir& dir, const char* fixef, const std::string& options) {
  dir.Write("fixef.csv", fixef);
  return RunModelExe(dir, options + " /fixef fixef.csv");
}

// The row of VarCoVar.csv named name (its cells after the name).
std::vector<double> CovarianceRow(const datatest::TempDir& dir, const std::string& name) {
  std::vector<double> row;
  for (const auto& fields : CsvFileRows(dir.Path("VarCoVar.csv")))
    if (!fields.empty() && fields[0] == name)
      for (std::size_t k = 1; k < fields.size(); ++k) row.push_back(std::stod(fields[k]));
  return row;
}

// Before the mend, a theta with equal bounds made its bound-mapped
// coordinate 0/0: methods 2 to 4 stopped ("The numerical engine cannot go
// on"), 5 ended with code 7, 6 and SAEM refused a theta that was not a
// number, and the sampler refused every proposal of its joint theta moves.
TEST(BoundsTheoph, EqualBoundsHoldAThetaForEveryMethod) {
  const char* const methods[] = {"/m 1 /n 5", "/m 2 /n 5", "/m 3 /n 5", "/m 4 /n 5",
                                 "/m 5 /n 5", "/m 5 /xfocehess 0 /n 5", "/m 6 /n 5",
                                 "/m 7 /n 10", "/m 9 /n 10", "/m 100"};
  for (const char* options : methods) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    const ExeRun r = RunWithFixef(dir, kHeld, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = ReadAll(dir.Path("out.txt"));
    EXPECT_NE(report.find("\ttheta[0] = -2.5 \t# tvlKe"), std::string::npos) << report;
    EXPECT_NE(report.find("\n# held fixed at their values (lower bound = upper bound), not "
                          "estimated, without standard errors: tvlKe\n"),
              std::string::npos);
    // theoph estimates 4 thetas and 2 variances (the naive pooled 4 thetas).
    const bool pooled = std::string(options).find("/m 6") == 0;
    EXPECT_EQ(NumberAfter(report, "NParm = "), pooled ? 3 : 5);
    if (std::string(options) != "/m 100") {
      EXPECT_NE(r.out.find(" tvlKe held fixed at -2.5 (its lower and upper bounds are equal)\n"),
                std::string::npos);
    }
    // No warning takes it for a theta the fit failed to move.
    EXPECT_EQ(r.err.find("tvlKe"), std::string::npos) << r.err;
  }
}

// Its standard error is 0, not computed, in the report and VarCoVar.csv;
// the others' are those with it at -2.5, by the Hessian (method 3) and by
// ZUDOD's scores.
TEST(BoundsTheoph, AHeldThetaHasNoStandardErrorAndTheOthersHaveTheirs) {
  for (const char* options : {"/m 3 /n 5 /xstderr 1", "/m 1 /n 5 /xstderr 1"}) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    const ExeRun r = RunWithFixef(dir, kHeld, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> held = CovarianceRow(dir, "tvlKe");
    const std::vector<double> cl = CovarianceRow(dir, "tvlCl");
    ASSERT_EQ(held.size(), 7u);  // 4 thetas, omega's lower triangle
    ASSERT_EQ(cl.size(), 7u);
    for (double v : held) EXPECT_EQ(v, 0.0);
    EXPECT_GT(cl[2], 0.0);  // var(tvlCl)
    EXPECT_LT(cl[2], 0.1);
  }
}

// An estimate stopped by its bound is not an optimum: every method says so,
// naming the theta, its value and the bound, on the standard error stream
// and in the report. Before, only methods 3 to 6 said it, and only when
// standard errors were asked for.
TEST(BoundsTheoph, EveryMethodWarnsOfAnEstimateAtItsBound) {
  const std::string warning = "tvlKe (-2.7) lies at its upper bound -2.7: the fit would take "
                              "it beyond, so this estimate is not an optimum";
  const char* const methods[] = {"/m 1 /n 20", "/m 2 /n 10", "/m 3 /n 10",
                                 "/m 4 /n 10", "/m 5 /n 30", "/m 6 /n 10", "/m 7 /n 20"};
  for (const char* options : methods) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    const ExeRun r = RunWithFixef(dir, kBounded, options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: " + warning), std::string::npos) << r.err;
    EXPECT_NE(ReadAll(dir.Path("out.txt")).find("# Warning: " + warning), std::string::npos);
  }
}

// With standard errors: ZUDOD computes the others' and gives tvlKe none (0
// in the report, -99 in its own table), where it reported 0.011 as if the
// estimate were inside; methods 3 and 6 compute none and say it once.
// Method 6 wrote its linearised model's standard errors in place of the
// voided ones (tvlKe's variance 0.0132 in the report, the dump,
// VarCoVar.csv and std_errors.asc) under that same warning.
TEST(BoundsTheoph, AnEstimateAtItsBoundHasNoStandardError) {
  {
    datatest::TempDir dir;
    const ExeRun r = RunWithFixef(dir, kBounded, "/m 1 /n 20 /xstderr 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> bounded = CovarianceRow(dir, "tvlKe");
    ASSERT_EQ(bounded.size(), 7u);
    for (double v : bounded) EXPECT_EQ(v, 0.0);
    EXPECT_GT(CovarianceRow(dir, "tvlCl")[2], 0.0);
    const std::string row = "tvlKe     -2.70000000    -99.00000000    -99.00000000";
    EXPECT_NE(r.out.find(row), std::string::npos) << r.out;
  }
  for (const char* options : {"/m 3 /n 10 /xstderr 1", "/m 6 /n 10 /xstderr 1"}) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    const ExeRun r = RunWithFixef(dir, kBounded, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = "Warning: Standard errors were not computed: tvlKe (-2.7) lies at "
                              "its upper bound -2.7";
    EXPECT_EQ(r.err.find(first), 0u) << r.err;
    EXPECT_EQ(r.err.find("tvlKe", first.size()), std::string::npos) << r.err;
    // No covariance anywhere, as the warning says, nor the predictions'
    // standard errors made from one.
    EXPECT_EQ(ReadAll(dir.Path("out.txt")).find("\nvarFix "), std::string::npos);
    const std::string dump = ReadAll(dir.Path("dmp.txt"));
    EXPECT_EQ(dump.find("\"Covariance\""), std::string::npos);
    const std::size_t predse = dump.find("PREDSE = c(");
    const std::vector<double> se =
        DumpNumbersFrom(dump, predse == std::string::npos ? predse : predse + 11);
    EXPECT_EQ(se.size(), 132u);
    for (double v : se) EXPECT_EQ(v, 0.0);
    for (const char* file : {"VarCoVar.csv", "std_errors.asc"})
      EXPECT_EQ(dir.Names().count(file), 0u) << file;
    EXPECT_EQ(r.out.find("linearized model"), std::string::npos);
  }
}

}  // namespace
