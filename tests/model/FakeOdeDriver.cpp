// A recording ODE driver for the model tests: it integrates nothing, so the
// tests see exactly which intervals the model and the queue asked for. Weak,
// so that it never collides with the real driver.
#include "ModelFixture.h"

std::vector<OdeCall>& OdeCalls() {
  static std::vector<OdeCall> calls;
  return calls;
}

__attribute__((weak)) void ODESolve(int bGenGradients, int iODELevel, double* pTimeOuter,
                                    double dt, int bTimeAdvances, double*) {
  OdeCalls().push_back({bGenGradients, iODELevel, *pTimeOuter, dt, bTimeAdvances});
}
