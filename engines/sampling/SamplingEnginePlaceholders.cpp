// Stand-ins for the sampling expectation-maximisation engines until they are
// built: reaching one ends the run with a message and status 1.
#include "driver/Placeholder.h"
#include "engine/EngineRoutines.h"
#include "engines/sampling/MStepRoutines.h"

void engine7fonm(int*, double*, int*, double*, int*, int*, double*, double*) {
  PlaceholderReached(
      "the stochastic approximation EM engine (methods 7, 8 and 9)");
}
