#pragma once
// The local state of one run of the Lindstrom-Bates engine (method 3) and its
// steps; the engine routine strings them together.
#include <string>
#include <vector>

#include "engine/EndVerdict.h"
#include "engine/EndProbe.h"
#include "engines/conditional/EngineArgs.h"

// Why the Lindstrom-Bates iterations ended.
enum class FoceEnd {
  kNone,        // no iteration ran (evaluation only), or a stop request
  kConverged,   // the gap closed
  kNoProgress,  // five iterations without a smaller gap
  kLimit,       // the iteration limit
};

// The lowest point at which the Lindstrom-Bates objective was evaluated with
// every subject's etas settled there: the start-up's point (its etas from
// one search from zero) and each iteration's start (the fixed-effect step's
// first evaluation, after the etas settled). It holds all that the report of
// a fit stopped in its iterations needs, so that no subject is searched
// again after the stop: the packed vector, the objective, each subject's
// term of it (this process's subjects, as LinearisedTermsBySubject gives
// them), the etas and their standard deviations (etatable and etasdtable).
struct FoceSettledPoint {
  bool held = false;
  double f = 1e100;
  std::vector<double> x, terms, etas, etasd;
};

struct FoceRun : EngineArgs {
  double fbest = 0, fcur = 0, fstart = 0, fpls = 0, gap = 0;
  double bestgap = 1e100, bestblup = 1e100;
  int count = 0, flag = 0, npack = 0, npack0 = 0;
  double t0 = 0;
  FoceEnd end = FoceEnd::kNone;
  // Start vector of the current theta step.
  std::vector<double> xstartlb;
  // End vector of the last theta step that finished, and whether its
  // objective (with the etas settled there) has been offered to the
  // best-vector store: the next iteration does that at its start.
  std::vector<double> lastend;
  bool lastendjudged = true;
  // Each subject's Lindstrom-Bates term at the reported point (this
  // process's subjects; LinearisedTermsBySubject).
  std::vector<double> lbterms;
  // The last iteration number the loop may reach (0: the run's limit).
  int lastiteration = 0;
  // The lowest linearised objective at which the gap closed.
  double settledlinmix = 1e100;
  // The best settled point, and the subjects' terms of the last start
  // evaluation of a fixed-effect step (empty when a stop ended it).
  FoceSettledPoint settled;
  std::vector<double> startterms;
  // The store's best point holds its etas' standard deviations (the
  // settled point a stopped fit ends at): no final eta pass computes them.
  bool bestwithsd = false;
  // A direct minimisation's end failed its gradient test (the minimisation
  // went on from a lower point, or the fit ends not converged).
  bool endfailedtest = false;
};

// Start-up; false when no iteration is to run (evaluation only).
bool FoceStartUp(FoceRun& r);
// One iteration; false when the loop ends (convergence, no progress, the
// iteration limit or a stop).
bool FoceIteration(FoceRun& r);
// The objective at the last finished theta step's end, with the etas
// settled there, offered to the best-vector store, unless no step finished
// or the next iteration's start did that already.
void FoceLastStepEnd(FoceRun& r);
// The point x, whose Lindstrom-Bates objective f was just evaluated with the
// etas of etatable settled there (and their standard deviations in
// etasdtable), each subject's term in r.startterms (empty: the evaluation
// did not end, and nothing is kept), kept as r.settled when lower
// (EngineFoceSettled.cpp).
void KeepSettledPoint(FoceRun& r, const double* x, double f);
// A stop request ended the iterations: the best-vector store takes the
// settled point, its etas and their standard deviations, whatever the value
// it held (the store also ranks points by eta passes' totals, which are not
// the objective reported); r.lbterms its subjects' terms. False when no
// point is held.
bool EndAtSettledPoint(FoceRun& r);
// The direct minimisation of the objective from the best point, after
// iterations that ended without the iteration limit or a stop request, each
// converged end checked by searching every subject's etas afresh (the
// minimisation goes on when that lowers the objective); after iterations
// that ended at the limit, that search alone.
void FoceMinimiseDirectly(FoceRun& r);
// After the direct minimisation: one linearised iteration again from the
// best point (EngineFoceRevisit.cpp), and the direct minimisation again from
// a point it finds lower; a fit still falling after a few such passes, or
// whose linearised iterations settled far below its result, ends not
// converged, with a warning.
void FoceRevisitEnd(FoceRun& r);
// The slope and run-off tests of a direct minimisation's end
// (FoceEndGradient.cpp, EndProbe.h): a lower point found and stored as the
// best (drop > 0: the direct minimisation goes on from it), or the fault of
// an end that fails them (fault.finding empty: the end passes).
EndTest FoceEndGradientTest(FoceRun& r);
// Everything after the loop.
void FoceWrapUp(FoceRun& r);

// The objective at x (packed, bounded coordinates) with every subject's etas
// settled there; the point goes to the best-vector store when it is the best
// so far. False after a stop request.
bool SettledObjective(FoceRun& r, double* x, double* f);
