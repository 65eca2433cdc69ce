#pragma once
// The iterated two-stage engine (method 2): the state of one run and the
// steps its outer loop calls.
#include <string>

#include "engines/conditional/EngineArgs.h"
#include <vector>

struct EmRun : EngineArgs {
  int npack = 0;
  double bestll = 0;  // the best stabilised -LL so far
  double f = 0;       // the current -LL
  double fpls = 0;    // the fixed-effect step's final value
  int rejections = 0;
  double t0 = 0;
  double lastvalue = 0;  // the final stabilisation's last value
  int endrestarts = 0;   // restarts from lower points its end's probe found
};

// The linearised fixed-effect step of the two-stage engine (Gaussian models).
void estroundtheta(double* fpls, double* fstart);

void EmStartUp(EmRun& r);
// One iteration; false when the iterations end.
bool EmIteration(EmRun& r);
void EmWrapUp(EmRun& r);
// The end of a fit that a stop request ended in its start-up.
void EmEndStoppedInStartUp(EmRun& r);

// At an end for lack of progress whose code claims convergence: the single
// moves of EndProbe.h at the best point (EngineEmEndProbe.cpp); true when the
// iterations go on from a lower point they found.
bool EmEndGoesOn(EmRun& r);

// estblups(1) up to 20 times until two passes agree within 0.001 (the first
// compared with 1e100); value: the last pass's. With stopTests, false when a
// stop request ended it.
bool EmStabilise(bool stopTests, double* value);
