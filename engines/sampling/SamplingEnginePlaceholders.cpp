// Stand-ins for the sampling expectation-maximisation engines until they are
// built: reaching one ends the run with a message and status 1.
#include "driver/Placeholder.h"
#include "engine/EngineRoutines.h"
#include "engines/sampling/MStepRoutines.h"

// The ZUDOD M-step tail that the regression runs after the burn-in.
void niteremzerocheck(int*, int*, int*, int*, int*, int*) {
  PlaceholderReached("the M-step completion of the importance-sampling EM engine");
}

void engine7twostage(int*, double*, int*, double*, int*, int*, double*,
                     double*) {
  PlaceholderReached("the importance-sampling EM engine (method 1)");
}
