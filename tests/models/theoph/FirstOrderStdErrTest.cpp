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

// The Hessian column of the "external_coords" block of "std_errors.asc":
// the standard errors of the thetas, sigma and the omega variances.
std::vector<double> ExternalHessianErrors(const std::string& text) {
  std::vector<double> se;
  const size_t at = text.find("external_coords");
  if (at == std::string::npos) return se;
  std::istringstream lines(text.substr(at));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    int index = 0;
    double value = 0, hess = 0;
    if (std::sscanf(line.c_str(), "%d %lf %lf", &index, &value, &hess) == 3) se.push_back(hess);
    else if (!se.empty()) break;
  }
  return se;
}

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
