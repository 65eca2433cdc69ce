// Stand-in for the linearised fixed-effect step of the iterated two-stage
// engine until it is part of the build: reaching it ends the run with a
// message and status 1.
#include "driver/Placeholder.h"
#include "engines/conditional/EngineEmRun.h"

void estroundtheta(double*, double*) {
  PlaceholderReached("the linearised fixed-effect step (estroundtheta)");
}
