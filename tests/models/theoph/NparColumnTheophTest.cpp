// A column of the nonparametric likelihood matrix on theoph: every subject's
// conditional log-likelihood at the point, whatever the method's eta
// objective carries, against the reference's sums of normal log densities.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engines/conditional/Nonparametric.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

class NparColumnTheoph : public GaussianEngineAtReference {
 protected:
  void SetUp() override {
    GaussianEngineAtReference::SetUp();
    nonparenginevariables.psilogcol.create("psilogcol", g.nsub);
  }
  void TearDown() override {
    nonparenginevariables.psilogcol.release("psilogcol");
    GaussianEngineAtReference::TearDown();
  }
};

// Method 3's eta objective has no prior, method 5's has one: both columns
// hold the conditional log-likelihood (no prior left in, none taken out).
TEST_F(NparColumnTheoph, ColumnIsTheConditionalLogLikelihoodForEveryMethod) {
  for (int method : {3, 5}) {
    iMethod = method;
    for (double idValue : ref["subjects"]) {
      const std::string id = std::to_string(static_cast<int>(idValue));
      const int s = EngineSubject(idValue);
      std::vector<double> eta = ref["eta_" + id];
      llpsicol(eta.data());
      const double expected = ref.One("subject_ll_" + id);
      EXPECT_NEAR(nonparenginevariables.psilogcol(s), expected, 1e-9 * std::fabs(expected))
          << "method " << method << " subject " << id;
    }
  }
}

}  // namespace
