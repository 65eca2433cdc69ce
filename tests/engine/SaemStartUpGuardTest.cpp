// A start-up of the stochastic approximation EM engine that leaves a theta
// that is not a finite number ends the run naming the theta and the step
// (in the engine log too), not a subject that later fails at it.
#include <cmath>
#include <limits>
#include <string>

#include "driver/ModelException.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/SaemEngine.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

class SaemStartUpGuard : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Size(8);  // thetas tvV, tvCl, CEps
    for (int j = 1; j <= 3; ++j) global_variables.theta(j) = j;
  }
  // The message the check ends the run with; empty when it lets it go on.
  std::string Check(const std::string& step) {
    try {
      SaemCheckThetasFinite(step);
    } catch (CModelException* e) {
      const std::string text = e->GetErrorMessage();
      delete e;
      return text;
    }
    return "";
  }
};

TEST_F(SaemStartUpGuard, NamesTheThetaAndTheStep) {
  EXPECT_EQ(Check("the first step"), "");
  GlobalVariables& g = global_variables;
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     -std::numeric_limits<double>::infinity()}) {
    g.theta(3) = bad;
    const std::string text = Check("its fit of the thetas (pass 2 of 5)");
    EXPECT_NE(text.find("The SAEM start-up left CEps (theta 3) not a finite number ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(") after its fit of the thetas (pass 2 of 5)."), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Subject"), std::string::npos);
  }
  EXPECT_NE(ReadFileText("tarvex7engine.log").find("The SAEM start-up left CEps"),
            std::string::npos);
}

}  // namespace
