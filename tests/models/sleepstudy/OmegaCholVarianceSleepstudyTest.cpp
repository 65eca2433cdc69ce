// The report's varOmega5Chol on sleepstudy, whose omega is one full 2 x 2
// block: the variances of the elements of omega's Cholesky factor L, which
// the delta method gives from the dump's covariance of omega's elements
// (L11 = sqrt(w11), L21 = w21 / L11, L22 = sqrt(w22 - L21^2)). Before, the
// element (nb1, nb1) showed 0, which the outputs page reads as "not
// computed": the walk over the block stopped after as many elements as it
// has random effects.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The numbers of the dump's matrix `name`, column by column.
std::vector<double> DumpMatrix(const std::string& dump, const std::string& name) {
  const std::size_t at = dump.find("\"" + name + "\" = matrix(");
  if (at == std::string::npos) return {};
  return DumpNumbersFrom(dump, dump.find("as.numeric(c(", at) + 13);
}

TEST(OmegaCholVariance, EveryElementOfTheBlockIsTheDeltaMethodsVariance) {
  datatest::TempDir dir;
  const ExeRun r = RunModelExe(dir, "/m 3 /xstderr 1");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string dump = ReadAll(dir.Path("dmp.txt"));
  const std::vector<double> omega = DumpMatrix(dump, "omega");
  const std::vector<double> cov = DumpMatrix(dump, "Covariance");
  ASSERT_EQ(omega.size(), 4u);
  ASSERT_EQ(cov.size(), 36u);  // tvb0, tvb1, the residual, w11, w21, w22
  const double w11 = omega[0], w21 = omega[1];
  const double l11 = std::sqrt(w11), l21 = w21 / l11, l22 = std::sqrt(omega[3] - l21 * l21);
  // d(L11, L21, L22) / d(w11, w21, w22).
  const double l11cubed = l11 * l11 * l11;
  const double J[3][3] = {{1 / (2 * l11), 0, 0},
                          {-w21 / (2 * l11cubed), 1 / l11, 0},
                          {l21 * w21 / (2 * l22 * l11cubed), -l21 / (l22 * l11), 1 / (2 * l22)}};
  auto C = [&](int a, int b) { return cov[(std::size_t)(3 + a) + (std::size_t)(3 + b) * 6]; };
  double want[3];
  for (int k = 0; k < 3; ++k) {
    want[k] = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) want[k] += J[k][a] * C(a, b) * J[k][b];
  }
  const std::string report = ReadAll(dir.Path("out.txt"));
  const std::size_t block = report.find("\nvarOmega5Chol ");
  ASSERT_NE(block, std::string::npos) << report;
  std::istringstream rows(report.substr(report.find('\n', block + 1) + 1));
  double shown[3] = {0, 0, 0};
  rows >> shown[0] >> shown[1] >> shown[2];
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(shown[k], 0.0) << k;
    EXPECT_NEAR(shown[k], want[k], 2e-6 * want[k]) << k;
  }
}

}  // namespace
