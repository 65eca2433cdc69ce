// Stand-ins for the engine's final report until it is built. The fit itself
// is complete without it, so the run goes on to the result writers; the
// report is named as missing and the run ends with status 1, so that an
// incomplete set of results is never taken for a complete one.
#include "driver/TarvexOptimizationWriters.h"
#include "engine/EngineRoutines.h"

void writecheck(double*, int*, const char*, int*, double*) {
  if (myid == 0) ResultWriterUnavailable("the engine's final report (writecheck)");
}
void logfinal() {}
