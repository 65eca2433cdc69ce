// TEMPORARY weak stand-ins for engine state, run options and a bridge
// function that their owners define; the real definitions override these.
// Deleted before the branch is final.
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "MUtil.h"
__attribute__((weak)) int odeerrorindex = 0;
__attribute__((weak)) int numprintederrors = 0;
__attribute__((weak)) int myid = 0;
__attribute__((weak)) int iODELevelUsed = 10;
__attribute__((weak)) int nMXSTEP = 50000;
__attribute__((weak)) void setontrajectory_(int* on) { _setOnTrajectory(*on); }
__attribute__((weak)) int iArgODELevel = 10;
__attribute__((weak)) double dOdeATol = 1e-6;
__attribute__((weak)) double dOdeRTol = 1e-6;
__attribute__((weak)) int bUseAnagrad = 0;
