// oralwt (a combined error: CMultStdev times the concentration and CEps
// added) started with CEps at 0.001, a hundredth of the model's start and
// some fifty times below its optimum: method 3 ended ReturnCode 2 at -LL
// 190.90 with CEps left at 0.00116, 52.6 above the optimum that the model's
// own start reaches (138.33). The typical sizes of the thetas now follow the
// data's scale, and the start reaches that optimum.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

struct Fit {
  double minusll = NAN;
  double code = NAN;
};

Fit FoceFrom(const std::vector<double>& packed) {
  datatest::TempDir dir;
  ChildRun() = ChildEngineRun{packed, 300, 0, 1, engine7foce};
  const EngineRunResult r = EngineInAChild(dir, {"/m", "3", "/n", "300"});
  return {NumberAfter(r.run.out, "best FOCELogLike, ELS="),
          NumberAfter(r.run.out, "RESULT exit code")};
}

TEST(ResidualStartOralwt, SmallResidualDeviationReachesTheOptimum) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  // The model's start: tvlCl, dlCldlWT, tvlV, tvlKa, tvlTlag, CMultStdev,
  // CEps, then the factor of omega (0.1 on the diagonal).
  const double sd = std::sqrt(0.1);
  std::vector<double> start{1, 0.3, 3.4, 0, -0.9, 0.2, 0.1, sd, sd, sd};
  const Fit usual = FoceFrom(start);
  start[6] = 0.001;
  const Fit small = FoceFrom(start);
  ASSERT_FALSE(std::isnan(usual.minusll));
  EXPECT_NEAR(small.minusll, usual.minusll, 0.05);
  EXPECT_GE(small.code, 1);
  EXPECT_LE(small.code, 3);
}

}  // namespace
