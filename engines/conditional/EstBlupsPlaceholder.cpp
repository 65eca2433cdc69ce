// Stand-in for the per-subject random-effect estimation until it is built:
// the standard errors of the Laplacian engine reach it while scoring a
// subject. Deleted when the engines' own estblups arrives.
#include "driver/Placeholder.h"
#include "engine/EngineServices.h"

void estblups(int*, double*) {
  PlaceholderReached("the per-subject random-effect estimation (estblups)");
}
