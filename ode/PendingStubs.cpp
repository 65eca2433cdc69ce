// TEMPORARY weak stand-ins for engine state that its owner defines; the real
// definitions override these.
#include "engine/EngineRoutines.h"
#include "MUtil.h"
__attribute__((weak)) int odeerrorindex = 0;
__attribute__((weak)) int numprintederrors = 0;
__attribute__((weak)) int myid = 0;
