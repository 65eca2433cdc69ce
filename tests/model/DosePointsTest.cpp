// Every dose point of the model of this build (Aa, A1, A2) takes boluses and
// infusions (tests/DosePointContract.h; the amounts they give are checked
// against deSolve in tests/interp/DosePointsTest.cpp).
#include "ModelFixture.h"
#include "tests/DosePointContract.h"

namespace {

using DosePointsTest = ModelTest;

TEST_F(DosePointsTest, EveryListedDosePointTakesBolusesAndInfusions) {
  dosepoints::ExpectEveryDosePointTakesDoses();
}

}  // namespace
