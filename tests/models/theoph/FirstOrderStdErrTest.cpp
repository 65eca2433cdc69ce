// Standard errors of a method-4 fit of theoph from the engine's own Hessian
// step, against the standard errors of R's numerical Hessian of the exact
// first-order likelihood at the same optimum (reference.R).
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

TEST(FirstOrderStdErrTheoph, HessianErrorsMatchTheNumericalHessianOfTheFoLikelihood) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 4 /n 300 /xstderr 1");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<double> se = ExternalHessianErrors(ReadAll(dir.Path("std_errors.asc")));
  const std::vector<double>& expected = ref["fo_hessian_se"];
  ASSERT_EQ(se.size(), expected.size());
  for (size_t i = 0; i < se.size(); ++i)
    EXPECT_NEAR(se[i], expected[i], 0.02 * expected[i]) << "parameter " << i + 1;
}

}  // namespace
