// Bridge functions the engine already calls whose real bodies are not built
// yet; each fails loudly when reached.
#include "driver/Placeholder.h"
#include "engine/EngineRoutines.h"

int allowgaussianfit_() { PlaceholderReached("the bridge function allowgaussianfit_"); }
void getpred_(double*, double*, int*, int*, double*, double*, double*, int*,
              int*) {
  PlaceholderReached("the bridge function getpred_");
}
void FCNTHETA(int*, double*, double*) {
  PlaceholderReached("the bridge function FCNTHETA");
}
