// Stand-ins for the conditional-estimation and naive pooled engines until
// they are built: reaching one ends the run with a message and status 1.
#include "driver/Placeholder.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"

void engine7em(int*, double*, int*, double*, int*, int*, double*, double*) {
  PlaceholderReached("the iterated two-stage engine (method 2)");
}
void engine7lagl(int*, double*, int*, double*, int*, int*, double*, double*) {
  PlaceholderReached("the Laplacian engine (method 5)");
}

// Per-subject random-effect services of the engine start-up.

void stableblup(int*, double*, double*, double*) {
  PlaceholderReached("the stabilisation of the random effects (stableblup)");
}
