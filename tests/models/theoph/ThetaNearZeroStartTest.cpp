// Fits with tvlCl (about -3.2 at the optimum) started at or near 0. The
// minimisers took a theta's magnitude as its typical size, floored at 0.01:
// from 1e-6 or 0.005, tvlCl stayed near its start while omega(nlCl) grew to
// 10 and the etas took its place, and the scaled gradient test, which
// judged tvlCl's slope of 3.8 per unit over steps of 0.01, called -LL 212.1
// converged (ReturnCode 1), 35 above the optimum. The typical size now
// follows the data's scale of the theta; every start reaches the optimum
// that reference.R finds by direct optimisation of the method's objective.
#include <cmath>
#include <string>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

TEST(TheophThetaNearZeroStart, ReachesTheOptimumOfTheMethod) {
  Reference ref;
  struct Method {
    const char* words;
    const char* optimum;  // -2LL of reference.R's direct optimisation
  };
  const Method methods[] = {{"/m 5 /n 300", "lb_minus2ll"},
                            {"/m 5 /n 300 /xfocehess 0", "laplace_minus2ll"}};
  for (const Method& m : methods) {
    for (const char* start : {"1e-6", "-0.0043", "0.005", "0"}) {
      SCOPED_TRACE(std::string(m.words) + ", tvlCl started at " + start);
      datatest::TempDir dir;
      dir.Write("fx.csv", std::string("## Param, low, init, high\ntvlCl, , ") + start + ",\n");
      const EngineRunResult r = RunEngine(dir, std::string(m.words) + " /fixef fx.csv");
      ASSERT_EQ(r.packed.size(), 6u) << r.run.out << r.run.err;
      EXPECT_NEAR(r.minus2ll, ref.One(m.optimum), 0.1);
      EXPECT_NEAR(r.packed[2], -3.23, 0.01);
      EXPECT_GE(r.exitcode, 1);
      EXPECT_LE(r.exitcode, 3);
    }
  }
}

}  // namespace
