#pragma once
// The iterated two-stage engine (method 2): the state of one run and the
// steps its outer loop calls.
#include <string>
#include <vector>

#include "engines/conditional/EngineArgs.h"

struct EmRun : EngineArgs {
  int npack = 0;
  double bestll = 0;  // the best stabilised -LL so far
  double f = 0;       // the current -LL
  double fpls = 0;    // the fixed-effect step's final value
  int rejections = 0;
  double t0 = 0;
  double lastvalue = 0;  // the final stabilisation's last value
  double startll = 0;    // the -LL of the start, its etas settled
  // A shortened step goes from the best point (from, in the minimisers'
  // coordinates) share of the way (way) to where the full iteration number
  // fullstep went from it. share 1: the next iteration is a full one (omega
  // update and fixed-effect step).
  std::vector<double> from, way;
  double share = 1;
  int fullstep = 0;
  int endrestarts = 0;   // restarts from lower points its end's probe found
};

void EmStartUp(EmRun& r);
// One iteration; false when the iterations end.
bool EmIteration(EmRun& r);
void EmWrapUp(EmRun& r);
// The end of a fit that a stop request ended in its start-up.
void EmEndStoppedInStartUp(EmRun& r);

// After a rejected full iteration that started from the best point, whose
// point current holds (packed): the way from the best point to it, for
// shortened steps.
void EmKeepWay(EmRun& r, double* current);
// After a rejected iteration: the best point restored with its eta tables
// (the parameter state set from it, f its -LL), and the next iteration a
// shortened step half as long as the last one along the way kept.
void EmBackToBest(EmRun& r);
// The packed point (bounded coordinates, npack values) of the shortened step.
void EmShortenedPoint(const EmRun& r, double* x);
// Whether the best point lies below the start: an iteration was accepted
// (or the iterations went on from a lower point their end found).
inline bool EmLeftStart(const EmRun& r) { return r.bestll < r.startll; }
// The verdict on the end of the iterations where the fit never left its
// start: not converged, whatever the last step's code claims (JudgeEnd).
void EmJudgeEndAtStart(const EmRun& r);
// At an end for lack of progress whose code claims convergence: the single
// moves of EndProbe.h at the best point (EngineEmEndProbe.cpp); true when the
// iterations go on from a lower point they found.
bool EmEndGoesOn(EmRun& r);

// estblups(1) up to 20 times until two passes agree within 0.001 (the first
// compared with 1e100); value: the last pass's. With stopTests, false when a
// stop request ended it.
bool EmStabilise(bool stopTests, double* value);
