#pragma once
// The run of the stochastic approximation EM engine (methods 7, 8 and 9):
// its arguments, its local state, and the stages its driver engine7fonm
// calls in turn. Every process runs every stage on all subjects; the chains
// move alike everywhere because the random stream is restarted alike.
#include <string>
#include <vector>

#include "engines/conditional/EngineArgs.h"
#include "engine/EstimatesPoint.h"
#include "ode/FortranFormat.h"

// Sizes of the engine's coefficient tables: the thetas and the columns of
// the model's C matrix. A larger model is refused at start-up.
constexpr int SAEM_MAX_THETA = 1000;
constexpr int SAEM_MAX_CCOLUMNS = 401;

// The engine's arguments (as every engine takes them) and its state.
struct SaemRun : EngineArgs {
  // Mu-referencing: C matrix sizes, per C column its theta (from 1) and its
  // is-log flag, per random effect its C row (0: none).
  int nbaseeta = 0, nextraeta = 0, nbasetheta = 0;
  std::vector<int> iseqtheta, ibaccolislog, muetamap;
  int nresfix = 0;
  std::vector<int> iseqresfix;
  double sig0 = 0;  // residual standard deviation after the common start-up
  double t0 = 0;    // processor time at the start of the engine proper

  // Chains: states and per-subject mean states (leneta x nsub), kernel
  // scales and counters (nsub).
  std::vector<double> samplemcmc2, eta_mean2, scaleburn3, scaleburn4;
  std::vector<int> iaccmcmc3, iaccmcmc4, ntrymcmc3, ntrymcmc4;
  // The M step: pooled mean, regression steps, running averages.
  std::vector<double> xmusubnewall, atb, thetasave, omegasave;
  // Importance-sampling store (leneta x its sample capacity) and weights.
  std::vector<double> dsample2, wtcond2;
  int samplecapacity = 0;
  int npack = 0;
  double llhires = 0;  // the engine's final log-likelihood

  // The initial estimates with the random effects at their modes there, and
  // whether the iterations start from them (the start-up's passes were all
  // undone); the log-likelihood there by importance sampling.
  EstimatesPoint initial;  // its objective: the Laplacian -LL
  bool startkept = false;
  double llinitial = 0;
  // The thetas that the iterations move (from 1): the mu-referenced ones of
  // the regression, and a Gaussian model's residual deviation (the last).
  std::vector<int> moved;
  // Log-likelihood (importance sampling) at the parameters the iterations
  // start from; iterations completed; whether stop.txt ended them.
  double llstart = 0;
  int done = 0;
  bool stopped = false;
  // Processor seconds of the likelihood pass at the start of the iterations
  // (2000 draws per subject) and of the start-up's last pass of the random
  // effects' modes: the measures of what the final pass costs.
  double tstartll = 0, tmodes = 0;
  // A stop request ended the final pass: its likelihood is not computed.
  bool passstopped = false;
  // A stop request ended the check of the end: the estimates and the final
  // pass's likelihood stand.
  bool checkstopped = false;
  // The estimates that the iterations average, per iteration of the last
  // tenth: their count, running means and sums of squared deviations.
  int tenthcount = 0;
  std::vector<double> tenthmean, tenthm2;
};

// After a sweep or a start-up pass: whether stop.txt is there on some
// process, decided by all together (collective), so that every process ends
// after the same one; globalstop is then set.
bool SaemStopRequested();

// Start-up: MPI, the model checks, the mu-referencing description, the log
// header, the common start-up, the residual-error terms and the MAP
// passes. A model this engine cannot fit ends the run (status 1) with its
// reason.
void SaemStartUp(SaemRun& r);
// The start-up's MAP passes from the initial estimates, whose Laplacian -LL
// is startObjective (the random effects at their modes, in etatable): they
// never leave the thetas at a worse -LL than that (SaemMapPasses.cpp).
// False when a stop request ended them.
bool SaemMapPasses(SaemRun& r, double startObjective);
// Ends the run (status 1) when a step of the start-up left a theta that is
// not a finite number, naming the theta and the step (every process alike).
void SaemCheckThetasFinite(const std::string& step);
// Iteration k of the M step (after burn) and the hand-off of the averages.
void SaemMStep(SaemRun& r, int k);
void SaemHandOff(SaemRun& r);

// Whether the fit can be trusted. SaemStartLikelihood estimates the
// log-likelihood where the iterations start (and at the initial estimates);
// SaemWarnHeldThetas (after it, when no stop request ended it: a stopped
// start-up reports the initial estimates) lists the thetas the iterations
// move and warns of those they do not; SaemFollowIteration keeps the spread of the estimates over the last
// tenth of the iterations; SaemJudgeFit (after the final likelihood) sets
// the return code: 1 when the last tenth scatter about the averaged
// estimates and the likelihood did not fall, otherwise 8 with a warning
// that says why.
void SaemWarnHeldThetas(SaemRun& r);
void SaemStartLikelihood(SaemRun& r);
void SaemFollowIteration(SaemRun& r, int k);
void SaemJudgeFit(SaemRun& r);
// At an end SaemJudgeFit trusted (exit code 1): the single moves of
// EndProbe.h, judged by the Laplacian objective (SaemEndProbe.cpp); a fall
// or a plateau makes it not converged (JudgeEnd). A stop request (the
// watcher on, EndProbeStopped after each evaluation) ends it at once with
// no verdict, the end and the final pass's results as they were.
void SaemProbeEnd(SaemRun& r);
// Subject s's envelope for the importance sampling: centred at its column of
// etatable, shaped by the curvature of its objective there (or by omega's
// factor times scaleburn3, when that curvature is not usable).
void SaemSubjectEnvelope(double scaleburn3, int s);
// The final likelihood, the summaries, the report and the end of every
// process but the first.
void SaemFinish(SaemRun& r);
// The end of a fit that a stop request ended in its start-up: its initial
// estimates, their likelihood not computed.
void SaemEndStoppedInStartUp(SaemRun& r);
// The evaluation-only path (iteration limit 0): ten diagnostic sampling
// passes at the initial omega, then the thetas and residual error it
// re-estimated are packed for the final stage.
void SaemEvaluationOnly(SaemRun& r);
// After the evaluation-only path: warns, naming them, of the thetas that its
// start-up and passes moved away from the initial values handed to the engine
// (initial), as a run with /n 0 is otherwise taken to report those.
void SaemWarnEvaluationEstimates(const std::vector<double>& initial);

// Console records of the engine (first process).
void SaemConsole(const fortfmt::Record& r);
fortfmt::Record SaemValues(const char* head, const double* v, int n);
