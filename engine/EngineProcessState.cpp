// Engine state that exists for the whole process, before any sizing call:
// the ODE solvers write the first two, the MPI start-up sets the rank. Kept
// apart from the state groups so that the solvers need nothing else of the
// engine.
#include "engine/EngineRoutines.h"

int odeerrorindex = 0;
int numprintederrors = 0;
int myid = 0;
