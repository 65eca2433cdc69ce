// Recording stand-ins for the model tests. The test executable is linked
// with the model's calls of ODESolve and AddPred wrapped (see CMakeLists.txt),
// so these receive every call whatever implementations the engine links in.
// The ODE driver integrates nothing, so the tests see exactly which intervals
// the model and the queue asked for; the user tables' prediction hand-over
// only records what it is given.
#include "ModelFixture.h"

std::vector<OdeCall>& OdeCalls() {
  static std::vector<OdeCall> calls;
  return calls;
}

extern "C" void __wrap__Z8ODESolveiiPddiS_(int bGenGradients, int iODELevel,
                                           double* pTimeOuter, double dt, int bTimeAdvances,
                                           double*) {
  OdeCalls().push_back({bGenGradients, iODELevel, *pTimeOuter, dt, bTimeAdvances});
}

std::vector<GatheredPrediction>& GatheredPredictions() {
  static std::vector<GatheredPrediction> preds;
  return preds;
}

extern "C" void __wrap__Z7AddPredddii(double t, double yPred, int iWhichObs, int iWhichReset) {
  GatheredPredictions().push_back({t, yPred, iWhichObs, iWhichReset});
}
