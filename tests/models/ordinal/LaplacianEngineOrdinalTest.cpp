// The Laplacian engine (method 5) on the ordered categorical model ordinal,
// whose likelihood is the model's own: -2LL at the model's initial estimates
// by the Laplace approximation and by adaptive quadrature against R's
// (reference.R integrates each subject's likelihood independently), and the
// maxima of the Laplace and of the exact likelihood with their standard
// errors.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

// At fixed parameters (no iteration): the Laplace approximation against R's
// (exact second derivatives; the engine's finite-difference curvature comes
// within 1e-4 of it in -2LL), and 9- and 25-point quadrature against the
// exact likelihood (R's 40-point rule, equal to its integrate within 1e-8 a
// subject; the 9-point rule is 2e-4 off it in -2LL here, the 25-point one
// 2e-9).
TEST(LaplacianEngineOrdinal, ObjectiveAtTheInitialEstimatesEqualsR) {
  Reference ref;
  struct Case {
    const char* options;
    const char* key;
    double tolerance;
  };
  for (const Case& c : {Case{"/xfocehess 0", "start_minus2ll_laplace", 1e-3},
                        Case{"/xfocehess 0 /xnorderagq 9", "start_minus2ll_exact", 1e-3},
                        Case{"/xfocehess 0 /xnorderagq 25", "start_minus2ll_exact", 1e-5}}) {
    SCOPED_TRACE(c.options);
    datatest::TempDir dir;
    const EngineRunResult r = RunEngine(dir, std::string("/m 5 /n 0 ") + c.options);
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NEAR(r.minus2ll, ref.One(c.key), c.tolerance) << r.run.out;
  }
}

// A fit against one of R's maxima: -2LL within 0.01, each theta and omega
// within a tenth of its standard error (so no parameter is short of the
// maximum by more than its share of that 0.01), and a converged exit code.
void ExpectMaximum(const Reference& ref, const EngineRunResult& r, const std::string& prefix) {
  const std::vector<double>& theta = ref[prefix + "theta"];
  const std::vector<double>& se = ref["se"];
  ASSERT_EQ(r.packed.size(), 6u) << r.run.out << r.run.err;
  EXPECT_NEAR(r.minus2ll, ref.One(prefix + "minus2ll"), 0.01);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_NEAR(r.packed[i], theta[i], 0.1 * se[i]) << "theta " << i + 1;
  EXPECT_NEAR(r.packed[5] * r.packed[5], ref.One(prefix + "omega_diag"), 0.1 * se[5]);
  EXPECT_GE(r.exitcode, 1);
  EXPECT_LE(r.exitcode, 3);
}

TEST(LaplacianEngineOrdinal, LaplaceMaximum) {
  Reference ref;
  datatest::TempDir dir;
  ExpectMaximum(ref, RunEngine(dir, "/m 5 /n 300 /xfocehess 0"), "lapfit_");
}

// The 9-point rule is within 1e-4 of the exact likelihood in -2LL here, so
// its maximum is the exact one; the standard errors (the inverse Hessian of
// -LL at the estimates) agree with R's numerical Hessian of the exact
// likelihood within 3 %.
TEST(LaplacianEngineOrdinal, QuadratureMaximumAndStandardErrors) {
  Reference ref;
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300 /xfocehess 0 /xnorderagq 9 /xstderr 1");
  ExpectMaximum(ref, r, "");
  const std::vector<std::vector<double>> rows = ExternalRows(ReadAll(dir.Path("std_errors.asc")));
  const std::vector<double>& se = ref["se"];
  ASSERT_EQ(rows.size(), se.size()) << ReadAll(dir.Path("std_errors.asc"));
  for (std::size_t i = 0; i < se.size(); ++i)
    EXPECT_NEAR(rows[i][1], se[i], 0.03 * se[i]) << "parameter " << i + 1;
}

}  // namespace
