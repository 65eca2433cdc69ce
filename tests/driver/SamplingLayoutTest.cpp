// The layout of the C matrix that the sampling engines rely on: the
// regression's columns first, each extra column (a theta with a row of its
// own after the random effects' rows) last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/SamplingLayout.h"

namespace {

using Rule = CMatrixLayoutFault::Rule;

// A matrix given by the row of each column's entry (-1: none), the same for
// every subject but for the entries of extra (subject, row, column, value).
struct Layout {
  const char* what;
  int nBaseEta, nExtraEta;
  std::vector<int> rowOf;
  std::vector<std::vector<double>> extra;
  Rule rule;
  int column;
};

TEST(SamplingLayout, FindsTheFirstColumnOutOfPlace) {
  const Layout cases[] = {
      {"an extra column third of four (tvlQ before tvlV2)", 3, 1, {0, 1, 3, 2}, {},
       Rule::ExtraAmongRegression, 2},
      {"the same with the extra column last", 3, 1, {0, 1, 2, 3}, {}, Rule::None, -1},
      {"more extra columns declared than there are", 3, 2, {0, 1, 2, 3}, {},
       Rule::RegressionAmongExtra, 2},
      {"none declared, one there", 1, 0, {0, -1}, {}, Rule::None, -1},
      // A covariate effect declared as an extra column: its row of its own,
      // and the subject's value in the random effect's row.
      {"a covariate effect as an extra column", 1, 1, {0, 1}, {{0, 0, 1, 0.3}, {1, 0, 1, -0.2}},
       Rule::None, -1},
      // A covariate in the row of the intercept, 0 for the first subject.
      {"a covariate column", 2, 0, {0, -1, 1}, {{1, 0, 1, 1.0}}, Rule::None, -1},
      // Only the second subject's matrix shows the extra row.
      {"an extra row in one subject's matrix", 2, 1, {0, -1, 2}, {{1, 2, 1, 1.0}},
       Rule::ExtraAmongRegression, 1},
  };
  for (const Layout& c : cases) {
    const int rows = c.nBaseEta + c.nExtraEta, nTheta = static_cast<int>(c.rowOf.size());
    const auto fill = [&](int s, double* m) {
      for (int j = 0; j < nTheta; ++j)
        if (c.rowOf[j] >= 0) m[c.rowOf[j] + j * rows] = 1.0;
      for (const std::vector<double>& e : c.extra)
        if (static_cast<int>(e[0]) == s) m[static_cast<int>(e[1]) + static_cast<int>(e[2]) * rows] = e[3];
    };
    const CMatrixLayoutFault f = FindCMatrixLayoutFault(c.nBaseEta, c.nExtraEta, nTheta, 2, fill);
    EXPECT_EQ(f.rule, c.rule) << c.what;
    EXPECT_EQ(f.column, c.column) << c.what;
  }
}

TEST(SamplingLayout, TheRefusalNamesTheThetaAndTheRule) {
  CMatrixLayoutFault f;
  f.rule = Rule::ExtraAmongRegression;
  f.column = 2;
  EXPECT_EQ(CMatrixLayoutMessage("ZUDOD", f, "theta 2 (tvlQ)", 1, 4).rfind(
                "Model not suitable for ZUDOD analysis: theta 2 (tvlQ), column 3 of 4 in the "
                "model's C matrix, is an extra column (no random effect carries it: it has a row "
                "of its own after the random effects' rows) but is not the last column, the "
                "model's one extra column: the C matrix must hold the columns that the "
                "regression on the random effects estimates (their typical values and covariate "
                "effects) first and the extra columns last",
                0),
            0u);
  f.rule = Rule::RegressionAmongExtra;
  const std::string among = CMatrixLayoutMessage("SAEM", f, "theta 3 (tvlV2)", 2, 5);
  EXPECT_NE(among.find("column 3 of 5 in the model's C matrix, is among the last 2 columns, the "
                       "model's extra ones, but no extra column"),
            std::string::npos)
      << among;
  EXPECT_NE(among.find("or fit the model by another method, such as /m 5"), std::string::npos);
}

}  // namespace
