#pragma once
// The local state of one run of the first-order engine (method 4) and its
// steps; the engine routine strings them together.
#include <string>
#include <vector>

#include "engine/EndProbe.h"
#include "engines/conditional/EngineArgs.h"

struct FoRun : EngineArgs {
  double fcur = 0, fnew = 0, fstart = 0, fpls = 0, gap = 0, bestgap = 1e100;
  // The objective at xbestloglike, the point the engine reports.
  double fbestpoint = 0;
  int count = 0, flag = 0, npack = 0, npack0 = 0;
  double t0 = 0;
  // A theta step finished but a stop request came before its end (xpls) was
  // evaluated and offered to the best-vector store.
  bool unjudgedend = false;
  // The gap closed; how many times the check of such an end gave a lower
  // point to go on from.
  bool converged = false;
  int restarts = 0;
  // The subjects' terms (LinearisedTermsBySubject's) of the lowest point
  // offered to the best-vector store by OfferToStore, at heldx (empty when
  // none was held), so that the wrap-up of a stopped fit need not compute
  // them again.
  std::vector<double> heldterms, heldx;
  double heldf = 0;
};

// The point x (npack elements) just evaluated, with objective f, offered to
// the best-vector store; its subjects' terms kept when it is the lowest so
// far and the evaluation left them.
void OfferToStore(FoRun& r, double f, const double* x);

// What the check of a converged end (EngineFoEndCheck.cpp) found: a lower
// point, now the reported point and the start of further iterations
// (test.drop > 0; where: how it was found), or the fault of an end that is
// no optimum (test.fault), or neither: the end passes.
struct FoEndFinding {
  EndTest test;
  const char* where = "";
};
FoEndFinding FoEndCheck(FoRun& r);

bool FoStartUp(FoRun& r);
bool FoIteration(FoRun& r);
void FoWrapUp(FoRun& r);
// The etas estimated at the final parameters and the FOCE objective there
// reported beside the FO one (ffo).
void posthocblupscalculation(double* ffo);
