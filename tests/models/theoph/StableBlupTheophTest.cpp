// The settling of the random effects on theoph: at the reference fit it
// keeps the Laplace total of the reference and stores the point as the best;
// when the best-vector store holds a better point it goes back to that one.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engines/conditional/ConditionalRoutines.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

using StableBlupTheoph = PackedEngineAtReference;

TEST_F(StableBlupTheoph, SettlesAtTheLaplaceTotalAndStoresItAsTheBest) {
  const std::vector<double> x0 = x;
  double f = 0, fneg = 0;
  testing::internal::CaptureStdout();
  stableblup(&n, x.data(), &f, &fneg);
  const std::string out = testing::internal::GetCapturedStdout();
  // The eta Hessian is a difference Hessian: the total agrees to 0.01.
  EXPECT_NEAR(2.0 * f, ref.One("minus2ll_laplace"), 0.01);
  EXPECT_EQ(fneg, -f);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(g.ibluphess, 1);
  EXPECT_EQ(laglenginevariables.laglbestll, f);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(g.vecsavebest(i), x0[i - 1]) << i;
  EXPECT_EQ(out.find("Stabilization did not produce better blups"), std::string::npos);
  // The stored etas are the subjects' conditional modes of the reference.
  for (double id : ref["subjects"]) {
    const std::vector<double>& mode = ref["mode_" + std::to_string(static_cast<int>(id))];
    const int s = EngineSubject(id);
    EXPECT_NEAR(g.etatable(1, s), mode[0], 1e-4) << id;
    EXPECT_NEAR(g.etatable(2, s), mode[1], 1e-4) << id;
  }
}

// A better point in the store wins: the vector, the value and the eta table
// become the stored ones, with the one-line message.
TEST_F(StableBlupTheoph, GoesBackToABetterStoredPoint) {
  std::vector<double> better = x;
  better[0] += 0.05;
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.125;
  double fbest = 100.0;
  int ieng = 0;
  putbestvecx(&fbest, better.data(), &n, &ieng);
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
  double f = 0, fneg = 0;
  testing::internal::CaptureStdout();
  stableblup(&n, x.data(), &f, &fneg);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Stabilization did not produce better blups"), std::string::npos);
  EXPECT_EQ(f, 100.0);
  EXPECT_EQ(fneg, -100.0);
  EXPECT_EQ(x, better);
  EXPECT_EQ(g.etatable(1, 1), 0.125);
  EXPECT_EQ(g.etatable(2, g.nsub), 0.125);
}

}  // namespace
