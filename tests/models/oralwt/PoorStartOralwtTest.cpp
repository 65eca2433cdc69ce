// oralwt from a residual deviation started far below the residuals: CEps at
// 0.001 (the model's 0.1 times 0.01), under the combined error model in
// which the proportional part can carry the residuals alone. Method 3 ended
// with ReturnCode 2 at -LL 190.90, CEps still 0.0012, while its optimum is
// 138.33: its linearised iterations settled where their objective was 143.9,
// but the objective with the random effects at their modes 392.9 there, and
// the direct minimisation, started from an earlier, lower point, stopped on
// steps too short to count. A fit that says converged must stand at the
// optimum, which here lies at the exact maximum-likelihood fit's residual
// deviation (reference.txt, 0.049 with a standard error of 0.014); where the
// method cannot get there it must say so. Method 4 (FO) ended with
// ReturnCode 3 at -LL 193.39 (its optimum 186.88) with CEps unmoved: its
// slope vanishes near 0, while ten times larger is 0.45 lower.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

// Packed element k (from 1) of the closing list after "best FOCELogLike".
double ClosingElement(const std::string& out, int k) {
  const std::size_t at = out.rfind("best FOCELogLike, ELS=");
  if (at == std::string::npos) return NAN;
  std::istringstream in(out.substr(at));
  std::string line;
  std::getline(in, line);
  int index = 0;
  double value = NAN;
  while (in >> index >> value)
    if (index == k) return value;
  return NAN;
}

struct Fit {
  EngineRunResult r;
  double code = NAN;
};

Fit RunFrom(const std::vector<std::string>& words, EngineEntry engine, double sigmaScale) {
  Fit f;
  f.r = FitWithResidualScaled(words, engine, sigmaScale);
  f.code = NumberAfter(f.r.run.out, "RESULT exit code");
  return f;
}

TEST(PoorStartOralwt, FirstOrderFitFromResidualDeviationFarBelowReachesItsOptimum) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  const std::vector<std::string> words{"/m", "4", "/n", "300"};
  const Fit model = RunFrom(words, engine7fo, 1);
  const Fit low = RunFrom(words, engine7fo, 0.01);
  ASSERT_EQ(model.r.run.status, 0) << model.r.run.err;
  ASSERT_EQ(low.r.run.status, 0) << low.r.run.err;
  const char* key = "best FO -LL, ELS=";
  EXPECT_NEAR(NumberAfter(low.r.run.out, key), NumberAfter(model.r.run.out, key), 0.05);
  EXPECT_GE(low.code, 1);
  EXPECT_LE(low.code, 3);
}

TEST(PoorStartOralwt, ResidualDeviationFarBelowTheResidualsIsNotCalledConverged) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the run needs a process that has not read the data";
  Reference ref;
  const Fit f = RunFrom({"/m", "3", "/n", "300"}, engine7foce, 0.01);
  const EngineRunResult& r = f.r;
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const double code = f.code;
  const double ceps = ClosingElement(r.run.out, 7);
  const double refCeps = ref["theta"][6], se = ref["se"][6];
  if (code >= 1 && code <= 3) {
    EXPECT_NEAR(ceps, refCeps, 3 * se) << "converged (" << code << ") away from the optimum";
  } else {
    EXPECT_EQ(code, 9);
    EXPECT_NE(r.run.err.find("did not converge (ReturnCode = 9)"), std::string::npos) << r.run.err;
    EXPECT_NE(r.run.err.find("Start again from the estimates"), std::string::npos);
  }
}

}  // namespace
