// The naive pooled engine's variance inflation factors as the result
// writers read them, and the layout of the linearised "std_errors.asc".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/NaivePooled.h"
#include "output/OutputRoutines.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

// Checks how the naive pooled engine's variance inflation factors are read out and how the
// linearised standard errors are written. The first two tests fill or leave g.vinf, then compare
// the count from getnvinf with what getvinf copies, and the first also unfolds the factors into a
// square matrix. The last one places estimates and variances in the global state and compares the
// resulting files character by character.
class VarianceInflationAccess : public EngineTest {};

TEST_F(VarianceInflationAccess, FactorsArePackedByRowsAndUnfoldIntoTheSymmetricMatrix) {
  Size(6);
  GlobalVariables& g = global_variables;
  ASSERT_EQ(getntheta_(), 3);  // tvV, tvCl and the residual deviation
  // Factors of the two structural thetas: (1,1), (2,1), (2,2).
  g.vinf(1) = 4;
  g.vinf(2) = -1;
  g.vinf(3) = 9;
  int m = -1;
  // The residual deviation has no factor, so n = 3 - 1 = 2 thetas give n(n + 1) / 2 = 3 packed
  // values.
  getnvinf(&m);
  EXPECT_EQ(m, 3);
  // The fourth element is a guard: its 7 must survive, which shows that getvinf writes three
  // values and no more.
  std::vector<double> packed(4, 7.0);
  getvinf(packed.data());
  EXPECT_EQ(packed, (std::vector<double>{4, -1, 9, 7}));
  std::vector<double> square(4, 0.0);
  ASSERT_EQ(GetVinfSquareMatrix(square.data()), 2);
  EXPECT_EQ(square, (std::vector<double>{4, -1, -1, 9}));
}

TEST_F(VarianceInflationAccess, OnlyTheResidualDeviationGivesNoFactors) {
  stubModel.fixefNames = {"CEps"};
  stubModel.thetaMap = {0};
  Size(6);
  int m = -1;
  getnvinf(&m);
  EXPECT_EQ(m, 0);
  // With a count of 0, getvinf must not write at all.
  double untouched = 5;
  getvinf(&untouched);
  EXPECT_EQ(untouched, 5);
}

TEST_F(VarianceInflationAccess, LinearisedStandardErrorFileHasOneRowPerTheta) {
  Size(6);
  GlobalVariables& g = global_variables;
  const int np = g.npackglobal;
  const double value[] = {-2.5, 40, 0.5};
  const double variance[] = {0.01, 2.25, 1e-6};
  for (int i = 1; i <= 3; ++i) {
    g.xpls(i) = value[i - 1];
    // Variances sit on the diagonal of an np by np table counted from 1, so the second is at np +
    // 2. The file shows their square roots: 2.25 becomes 1.5.
    g.stderrtable_vinf((long long)(i - 1) * np + i) = variance[i - 1];
  }
  writeinfofail("Sandwich  ");
  EXPECT_EQ(ReadFileText("std_errors.asc"),
            "     nParam    Param_val         std.error_linmod\n"
            "        1     -0.250000E+01      0.100000E+00\n"
            "        2      0.400000E+02      0.150000E+01\n"
            "        3      0.500000E+00      0.100000E-02\n");
  EXPECT_EQ(ReadFileText("tarvex7engine.log"),
            " Using linearized model (varinf) std errors\n"
            " as a replacement for Sandwich based std errors\n"
            "\n");
}

}  // namespace
