#pragma once
// The ZUDOD engine (method 1): importance-sampling expectation-maximisation
// with quasi-random draws from an envelope around each subject's last
// posterior. The engine's state is zudodlocalvariables (EngineGroups.h); the
// routines below are the steps of its driver engine7twostage. Every process
// runs every routine on the same data and takes the same branches; only the
// first process writes the log, the console lines and the history files.
// Every argument is passed by reference (as a pointer); subjects count from 1.
#include <cstdio>
#include <string>
#include <vector>

#include "ode/FortranFormat.h"

// A console record of the first process (nothing on the others).
void ZudodConsole(const fortfmt::Record& r);

// Sizes and clears the engine's arrays and sets its fixed choices (engine id
// 1, the envelope kind, the start-from-posteriors request, the envelope
// widening accratio^(-1/neta)). The C-matrix column count sizes atb.
void initvariableszudod(int* neta, int* maxiter, int* nsub);
// Releases the arrays initvariableszudod made, all but choleskyfactor.
void releasevariableszudod();
// Starts the engine log under the engine's 20-character name and writes the
// run-settings block (first process).
void startenginelogfile(const std::string& name20, int* maxiter);
// The end of a run whose model the engine cannot fit: the messages (standard
// error stream and log), MPI finalised, every process but the first ended
// with status 1, and the model exception raised on the first, so the run
// fails with status 1 rather than reporting an evaluation as a fit.
[[noreturn]] void zudodmodelnotsuitable();

// The class of every theta in itypetheta: 0 paired with a base random effect,
// 1 tied to an extra random effect (set before the call), 2 in no C column, 3
// the residual error of a Gaussian model that the M step rescales in closed
// form. Console report; barriers.
void classifytheta(int* nbaseeta, int* nextraeta, int* nbasetheta);

// Whether the M step rescales the residual error (the last theta) in closed
// form, from the importance-weighted residuals: a Gaussian model whose data
// have no censored observation. The rescaling knows only quantified
// residuals; with censored observations the residual error is optimised over
// the resampled random effects like a theta in no C column (class 2), by the
// likelihood that counts them.
bool residualerrorrescaled();

// The start envelopes' factors from each subject's curvature at its mode, or
// a diagonal factor from a step search when that fails.
void map_initialization();

// The convergence window and test run before every E step: sets engineexit
// (and iexitcode 1) when the log-likelihood stopped improving and every
// theta is flat. Ends with a barrier.
void convergencecheckzudod();

// One E step over all subjects: the integrated log-likelihoods into acclike,
// the posterior moments into the accumulators, eta_mean2 and choleskyfactor,
// the SIR draws into samplesir. A posterior covariance that does not factor
// keeps the subject's previous factor (counted, and the count logged). A
// log-likelihood that is not a usable number ends the run.
void mainsubjectloopzudod();

// Why the values of "posteriors.dat" (read whole, in the file's order: the
// means, then the factors) cannot start the run: the first subject with
// observations whose objective is not a usable number at its saved mean or
// one saved posterior standard deviation either side of it along a column
// of its saved factor, named with the model's message; "" when every
// subject can be evaluated there. Subjects dealt over the processes; every
// process returns the same text. Collective.
std::string SavedPosteriorsNotUsable(const std::vector<double>& values);

// The standard errors into the 3 npack^2 doubles of stderrtable.
void standarderrorzudod(double* stderrtable);
// Subject s integrated at the current estimates as the standard errors do it
// (the envelope of its last posterior, or its mode on a MAP-assisted
// iteration): its samples and weights in dsample2 and wtcond2, its posterior
// moments in xmusubnew and omegasubnew; eta_mean2 is not changed. False
// after a stop request. Collective.
bool ZudodIntegrateAtEstimates(int s);

// The stored iterate: what a stop brings back. The engine stores it after
// each E step, so that the parameters, the likelihood, every subject's share
// of it and the posterior means it brings back belong together (held: one
// was stored; iteration: the number of the iteration whose E step it is).
struct ZudodIterate {
  double acclike = 0;
  std::vector<double> theta, omega;
  double sigmalchol = 0, sigmasq = 0;
  std::vector<double> eta_mean2, choleskyfactor, blupllsub;
  bool held = false;
  int iteration = 0;
};
void saverestorevalues(ZudodIterate* store);
void loadrestorevalues(const ZudodIterate* store);
// The thetas and omega of the iterate: unit 6 the standard output (with the
// "Ending iteration results" line), or ENGINE_LOG_UNIT, the open engine log.
void writenewthetaomegavalues(int* unit);

// "histLL.asc" and "histTheta.asc", created afresh by the first process at
// the engine's start and kept open to its end (nothing on the others). A
// line that cannot be written ends the run with the file named.
void openzudodhistory();
void closezudodhistory();
// theta(1..ntheta) in the "(20f12.5)" layout to "histTheta.asc".
void writezudodhistorytheta(const double* theta, int ntheta);
// The "(i5,f16.5)" line of histLL.asc.
void writezudodhistoryll(int iteration, double ll);
