// Recording stand-ins for the model tests. Weak, so that they never collide
// with the real services. The ODE driver integrates nothing, so the tests see
// exactly which intervals the model and the queue asked for; the user tables'
// prediction hand-over only records what it is given.
#include "ModelFixture.h"

std::vector<OdeCall>& OdeCalls() {
  static std::vector<OdeCall> calls;
  return calls;
}

__attribute__((weak)) void ODESolve(int bGenGradients, int iODELevel, double* pTimeOuter,
                                    double dt, int bTimeAdvances, double*) {
  OdeCalls().push_back({bGenGradients, iODELevel, *pTimeOuter, dt, bTimeAdvances});
}

std::vector<GatheredPrediction>& GatheredPredictions() {
  static std::vector<GatheredPrediction> preds;
  return preds;
}

__attribute__((weak)) void AddPred(double t, double yPred, int iWhichObs, int iWhichReset) {
  GatheredPredictions().push_back({t, yPred, iWhichObs, iWhichReset});
}
