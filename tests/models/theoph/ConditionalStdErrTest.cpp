// Standard errors of a method-3 (Lindstrom-Bates) fit of theoph from the
// model's executable: the Hessian column against R's numerical Hessian of the
// same linearised objective with the etas re-estimated (reference.R), and the kinds of standard error
// that /sand, /fscore and /autoSE ask for, in the engine log, in
// "std_errors.asc" and in the covariance that the result file reports.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The diagonal of the "varFix" block of the result file (a lower triangle,
// the diagonal entry last on each row).
std::vector<double> VarFixDiagonal(const std::string& text) {
  std::vector<double> diag;
  const size_t at = text.find("\nvarFix");
  if (at == std::string::npos) return diag;
  std::istringstream lines(text.substr(at + 1));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream s(line);
    std::vector<double> row;
    double v = 0;
    while (s >> v) row.push_back(v);
    if (row.size() != diag.size() + 1) break;
    diag.push_back(row.back());
  }
  return diag;
}

// Whether the texts appear in the text in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t from = 0;
  for (const std::string& l : lines) {
    const size_t at = text.find(l, from);
    if (at == std::string::npos) return false;
    from = at + l.size();
  }
  return true;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

const char* const kHessOk = "Hessian based std error successful";
const char* const kScoreOk = "Score based  std error successful";
const char* const kSandOk = "Sandwich based std error successful";
const char* const kAutoSand = "Auto-detect: Sandwich is chosen since both Score and Hessian succeeded";

TEST(ConditionalStdErrTheoph, HessianErrorsAreThoseOfTheLinearisedObjectiveWithItsEtasReestimated) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 200 /xstderr 1");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<double>> rows = ExternalRows(ReadAll(dir.Path("std_errors.asc")));
  // R's numerical Hessian of the linearised objective with every subject's
  // etas re-estimated at each point, at its optimum, where the fit ends:
  // within 1 %, tvlKa's within 2 % (along its flat direction the curvature
  // changes fast: 0.1943 at nlme's estimates, 0.1980 at the optimum, 0.2 %
  // away in tvlKa from where the fit stops). With the etas held, tvlKa's
  // standard error (R: foce_held_hessian_se, at nlme's estimates) is about
  // half of this one.
  const std::vector<double>& marginal = ref["lb_marginal_hessian_se"];
  const std::vector<double>& held = ref["foce_held_hessian_se"];
  ASSERT_EQ(rows.size(), marginal.size());
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_NEAR(rows[i][1], marginal[i], (i == 1 ? 0.02 : 0.01) * marginal[i])
        << "parameter " << i + 1;
  EXPECT_GT(rows[1][1], 1.5 * held[1]);
  const std::vector<double>& nlme = ref["theta_se_nlme"];
  for (size_t i = 0; i < nlme.size(); ++i)
    EXPECT_NEAR(rows[i][1], nlme[i], 0.15 * nlme[i]) << "theta " << i + 1;
}

TEST(ConditionalStdErrTheoph, EachKindWritesItsBlocksAndTheResultCarriesTheKindUsed) {
  struct Case {
    const char* flag;
    std::vector<std::string> logBlocks;  // in this order
    bool hess, sand, score;              // columns of std_errors.asc filled
    int reported;                        // column in the result's varFix: 1 Hessian, 2 sandwich, 3 score
  };
  const Case cases[] = {
      {"", {kHessOk}, true, false, false, 1},
      {"/sand", {kHessOk, kScoreOk, kSandOk}, true, true, true, 2},
      {"/fscore", {kScoreOk}, false, false, true, 3},
      {"/autoSE", {kHessOk, kScoreOk, kAutoSand, kSandOk}, true, true, true, 2},
  };
  std::vector<std::vector<std::vector<double>>> all;
  for (const Case& c : cases) {
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, std::string("/m 3 /n 200 /xstderr 1 ") + c.flag);
    ASSERT_EQ(run.status, 0) << c.flag << run.err;
    const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
    EXPECT_TRUE(InOrder(log, c.logBlocks)) << c.flag << "\n" << log;
    for (const char* block : {kHessOk, kScoreOk, kSandOk, kAutoSand})
      EXPECT_EQ(Count(log, block), (int)std::count(c.logBlocks.begin(), c.logBlocks.end(), block))
          << c.flag << ": " << block;
    const std::vector<std::vector<double>> rows = ExternalRows(ReadAll(dir.Path("std_errors.asc")));
    ASSERT_EQ(rows.size(), 6u) << c.flag;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i][1] > 0, c.hess) << c.flag << " row " << i + 1;
      EXPECT_EQ(rows[i][2] > 0, c.sand) << c.flag << " row " << i + 1;
      EXPECT_EQ(rows[i][3] > 0, c.score) << c.flag << " row " << i + 1;
    }
    // The result file's covariance of the thetas is that of the kind used.
    const std::vector<double> var = VarFixDiagonal(ReadAll(dir.Path("out.txt")));
    ASSERT_EQ(var.size(), 4u) << c.flag;
    for (size_t i = 0; i < var.size(); ++i) {
      const double se = rows[i][(size_t)c.reported];
      EXPECT_NEAR(std::sqrt(var[i]), se, 1e-5 * se) << c.flag << " theta " << i + 1;
    }
    all.push_back(rows);
  }
  // One fit, so every kind's column is the same in every run that has it.
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(all[0][i][1], all[1][i][1]) << "Hessian, row " << i + 1;
    EXPECT_EQ(all[2][i][3], all[1][i][3]) << "score, row " << i + 1;
    EXPECT_EQ(all[3][i], all[1][i]) << "row " << i + 1;
  }
}

}  // namespace
