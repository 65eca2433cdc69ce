// The grid case of the nonparametric step on cbpp (one random effect, one
// pass): the cheap half of the points is replaced by an even grid that spans
// the whole box, positive side included.
#include <cmath>
#include <sstream>
#include <string>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

TEST(NonparametricGridCbpp, GridSpansTheWholeBox) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 5 /xnp 2");
  ASSERT_EQ(run.status, 0) << run.err;
  double box = NAN, dgrid = NAN;
  int j = 0, npoint = 0;
  std::istringstream(run.out.substr(run.out.find("box sizes") + 9)) >> j >> box;
  std::istringstream(run.out.substr(run.out.find("igrid case") + 10)) >> npoint >> dgrid;
  ASSERT_EQ(j, 1);
  const int nsub = npoint / 2;
  ASSERT_EQ(nsub, 15);
  EXPECT_NEAR(dgrid, 2 * box / (nsub + 1), 1e-14);
  // Some grid point on the positive half carries probability.
  std::istringstream support(ReadAll(dir.Path("nparsupport.asc")));
  double p = 0, eta = 0;
  bool positiveGridPoint = false;
  while (support >> p >> eta) {
    const double i = (eta + box) / dgrid;
    if (eta > 0 && std::fabs(i - std::round(i)) < 1e-6) positiveGridPoint = true;
  }
  EXPECT_TRUE(positiveGridPoint);
}

}  // namespace
