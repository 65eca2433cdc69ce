// TEMPORARY: weak stand-ins for services of other subsystems that are not on
// main yet, so that the interpreter tests link. The real definitions override
// them; this file goes once they have landed.
#include "driver/Tarvex.h"
#include "MUtil.h"
#include "driver/RunOptions.h"

__attribute__((weak)) void CountSubjObs(int& nSubj, int& nObs, double&) {
  nSubj = 0;
  nObs = 0;
}
__attribute__((weak)) void AddPred(double, double, int, int) {}
__attribute__((weak)) double dOdeRTol = 1e-6;
__attribute__((weak)) double dOdeATol = 1e-6;
