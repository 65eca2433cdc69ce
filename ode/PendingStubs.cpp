// TEMPORARY weak stand-ins for engine state and a bridge function that their
// owners define; the real definitions override these.
#include "engine/EngineRoutines.h"
#include "MUtil.h"
__attribute__((weak)) int odeerrorindex = 0;
__attribute__((weak)) int numprintederrors = 0;
__attribute__((weak)) int myid = 0;
__attribute__((weak)) void setontrajectory_(int* on) { _setOnTrajectory(*on); }
