#pragma once
// The state of one naive pooled engine run and the steps of its outer loop.
#include <string>
#include <vector>

#include "engine/EndVerdict.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/NaivePooled.h"

// "Naive Pooled" padded with blanks to 20 characters.
extern const char kNaivePooledName[21];

struct NaivePooledRun {
  int maxiter = 0;
  double objold = 0;  // objective at which the current iteration started
  double obj = 0;     // objective after the current iteration's optimisation
  int iconv = 0;      // 0 none or anomalous, 1 not converged, 3 converged
  int ifail = 0;      // 1: no iteration is to run or they must end at once
  int npack = 0;
  double cpuStart = 0;
  std::vector<double> saveomega;          // the caller's omega
  std::vector<double> xbestloglikeearly;  // best vector of the last completed iteration
  // The last completed iteration's values, for the stop path.
  int savedItrmcd = 0, savedExit = 0, savedIconv = 0;
  double savedObj = 0;
  // Thetas that a stop request left unevaluated: the point a stopped
  // optimisation had reached, or the end of one whose evaluation it cut short.
  std::vector<double> stoppedtheta;
  // The thetas the fit started from, and the restarts from lower points
  // that the checks of its converged ends found.
  std::vector<double> starttheta;
  int endrestarts = 0;
  // A plateau end from which the iterations went on at a point moved back
  // that was not lower: its thetas, objective, exit code, theta on the
  // plateau (from 1; 0 for none) and the fault the check found, for a retry
  // that ends no lower to give way to.
  std::vector<double> plateautheta;
  double plateauobj = 0;
  int plateaucode = 0, plateauparam = 0;
  EndFault plateaufault;
};

enum class NpStep { Continue, Done, Stopped };

// -LL of the pooled fit at theta (ntheta values), with lensigma 0 while it
// is evaluated, as the iterations take it; every process computes it in
// full. A stop request cuts the sum short where it is seen (the subjects
// still to run are abandoned), so the request of any process raises the
// shared stop flag in every process after the sum (a collective check):
// the caller then discards the value (Stopped()).
double NpObjective(const double* theta);

void NpStartUp(NaivePooledRun& r, int* maxiter, double* theta0, int* nth, double* omega0,
               int* neta, int* nsubj, double* etaout);
// One iteration (steps 2 to 15); Continue when the next one should run.
NpStep NpIteration(NaivePooledRun& r);
// Switches the watcher on and keeps what the stop path returns to.
void NpRememberIteration(NaivePooledRun& r);
void NpStopPath(NaivePooledRun& r);
// After the iterations (NaivePooledPlateau.cpp), at a converged end: the
// single moves of EndProbe.h. True when the iterations go on: from a
// lower point, or, from a plateau, from the theta moved back; a retry that
// ends no lower than its plateau end (converged or not) gives way to that
// end, which is judged not converged (JudgeEnd), as a plateau is after
// kMaxEndRestarts restarts.
bool NpEndGoesOn(NaivePooledRun& r);
// The exit code of a fit that did not converge; the watcher stays on for
// the steps after the iterations, which a stop request ends too.
void NpAfterIterations(NaivePooledRun& r);
void NpWrapUp(NaivePooledRun& r, int* maxiter, int* neta, double* etaout,
              double* stderrtable);
void NpNormalExit(NaivePooledRun& r);

// One free-form console record of the first process.
void NpConsole(const std::string& line);
