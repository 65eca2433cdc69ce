#pragma once
// The estimation engines' common state. The engines share their state through
// these process-wide groups rather than through arguments; each MPI process
// has its own copy. Scalars start at 0 (texts blank) and live for the whole
// process; the arrays exist from the sizing call (getworkingstoragesizes) to
// cleanmemory, except the name and index tables, which live until the process
// ends. Arrays are indexed from 1, column by column (see EngineArray.h).
//
// Size symbols used in the comments: NT = ntheta, NE = leneta, NS = nsub,
// NO = totalobsnumber, NP = npackglobal, H = hessiandimension = max(NP, NE),
// NF = fixed effects plus residual-error parameters of the model.

#include <string>
#include <vector>

#include "engine/EngineArray.h"

// A fixed-length array indexed from 1.
template <class T, int N>
struct FixedArray1 {
  T v[N] = {};
  T& operator()(int i) { return v[i - 1]; }
  const T& operator()(int i) const { return v[i - 1]; }
  T* data() { return v; }
  static constexpr int size() { return N; }
};

struct GlobalVariables {
  // ---- Sizes and counts (set by the sizing call unless noted) ----
  int ntheta = 0;            // NT: estimated fixed effects and residual-error parameters
  int leneta = 0;            // NE: subject-level random effects
  int lensigma = 0;          // 1 when the model allows the Gaussian likelihood (start-up)
  int nsub = 0;              // NS: subjects
  int nsubactive = 0;        // subjects with at least one observation (start-up)
  int nobs = 0;              // observation count of the subject in hand
  int nobsmax = 0;           // largest observation count of one subject
  int nobstotal = 0;         // total number of observations
  int totalobsnumber = 0;    // NO: length of the residual arrays
  EngineArray<int> newsub;   // NS+1: subject i owns observations newsub(i)..newsub(i+1)-1
  // Censored (below the quantification limit) observations, which the
  // observation counts above leave out: per subject (NS, sizing call to
  // cleanmemory) and in all.
  EngineArray<int> ncensored;
  int ncensoredtotal = 0;
  int imethod = 0;           // the run's estimation method (the sizing call's)
  int npackglobal = 0;       // NP: length of the packed parameter vector
  int hessiandimension = 0;  // H = max(NP, NE)
  int izub = 0;              // subject in hand (from 1) in the per-subject loops

  // ---- Processes (set by the MPI start-up) ----
  // The rank is the process-wide `myid` (declared in EngineRoutines.h), which
  // exists before any engine state; 0 for the first process.
  int numprocs = 0;  // processes of the job

  // ---- Run state and counters ----
  int idengine = 0;       // 1 ZUDOD, 2 IT2S, 3 FOCE L-B, 4 FO, 5 Laplacian, 6 naive pooled
  int iexitcode = 0;      // engine exit code
  int itrmcdcommon = 0;   // termination code of the last quasi-Newton run
  int loopcounter = 0;    // iteration of the engine's main loop
  int itotaliter = 0;     // minimiser iterations over the whole run
  // The Laplacian engine's limit of major iterations (restarts of its
  // minimiser) when that limit, not the iteration limit, ended its fit; 0
  // otherwise.
  int imajorcapreached = 0;
  int icountgrad = 0;     // gradient evaluations of the sub-problem minimiser
  int ifuncounteng5 = 0;  // objective evaluations of the per-subject eta estimation
  // The ODE solvers' failure code and report count are the process-wide
  // `odeerrorindex` and `numprintederrors` (EngineRoutines.h).
  double finalenginell = 0;  // the engine's final log-likelihood
  // The engine's warnings about its fit, without "Warning: " (first process;
  // EngineWarning), repeated in the text report.
  std::vector<std::string> enginewarnings;
  double tenginerun = 0;     // processor seconds of the engine run
  double tstderrrun = 0;     // processor seconds of the standard-error step
  int infohess = 0;          // status of the Hessian factorisation of the standard errors
  int stderrbound = 0;       // 1 when estimates at a bound voided the standard errors (warned)
  int isinglesub = 0;        // subject processed alone (score contributions), 0 otherwise
  int iblupopt = 0;          // store the sub-problem's final Hessian factor per subject
  int ibluphess = 0;         // start the sub-problem from the subject's stored factor
  int iflathess = 0;         // start the sub-problem from flathess

  // ---- Settings and their set flags (see EngineSettings.h) ----
  int iflagnp = 0;        int iflagnpset = 0;
  int iflagrestart = 0;   int iflagrestartset = 0;
  int norderagq = 0;      int iflagnorderagqset = 0;
  int iflagfocehess = 0;  int iflagfocehessset = 0;
  int iflagstderr = 0;    int iflagstderrset = 0;
  int methodblup = 0;     int iflagmethodblupset = 0;
  int ndigitblup = 0;     int iflagndigitblupset = 0;
  int methodlagl = 0;     int iflagmethodlaglset = 0;
  int ndigitlagl = 0;     int iflagndigitlaglset = 0;
  double tolmodlinz = 0;  int iflagtolmodlinzset = 0;
  int iflagiexp = 0;      int iflagiexpset = 0;
  double tolstderr = 0;   int iflagtolstderrset = 0;
  int nrep_pcwres = 0;    int iflagpcwresnrepset = 0;
  int nburn = 0;          int iflagnburnset = 0;
  int nsample = 0;        int iflagnsampleset = 0;
  int iflaganagrad = 0;   int iflaganagradset = 0;
  int iflagwhichstderr = 0;  // 0 Hessian, 1 sandwich, 2 score, 3 automatic; no set flag
  // The method of the command line when the driver ran another in its place
  // (3, 4 or 8 became 5 on a model without a Gaussian likelihood); 0 when it
  // runs the method asked. No set flag.
  int imethodasked = 0;

  // Switches the engines turn on and off during a run.
  int iflagilsmode = 0;
  int iflagilswt = 0;
  int iflaginvhblup = 0;
  int iflagrelin = 0;

  // ---- Sampling settings ----
  int nsampset = 0;          // importance samples per subject (a multiple of 6)
  int npresample = 0;        // presample points per subject
  int ipresample = 0;        // 1 when the start-up presamples
  int ngetmapnp = 0;         // naive-pooled MAP start control
  int nchain = 0;            // SIR sample count
  int izudod = 0;            // 1 for method 1
  int itestui = 0;           // 1 when started from the front end
  int irunall = 0;           // run all ZUDOD iterations
  int impmapflag = 0;        // MAP assistance period
  int iflagmcpem = 0;        // 1 for Monte-Carlo draws
  double accratio = 0;       // target acceptance ratio
  int impsampdof = 0;        // importance-sampling envelope control
  int nqrburn = 0;           // ZUDOD burn-in iterations
  int ifreezeomegaburn = 0;  // non-omega burn-in switch
  int iflagscramble = 0;     // 0 none, 1 Owen, 2 Faure-Tezuka, 3 both
  int itestposter = 0;       // start ZUDOD from saved posteriors
  int nomegaburn = 0;        // omega burn-in counter of ZUDOD
  int iusemhsample = 0;      // Metropolis-Hastings samples in use

  // ---- Parameters ----
  EngineArray<double> theta, thetalo, thetahi, typxtheta;  // NT
  EngineArray<int> ibtype, ibtight;                        // NT
  double sigmalchol = 0;  // residual standard deviation (the last theta)
  double sigmasq = 0;     // its square
  double sigmasqml = 0;   // maximum-likelihood copy of sigmasq
  double stdvec = 0;      // copy of the residual standard deviation
  EngineArray<double> omega;          // NE x NE covariance of the random effects
  EngineArray<double> omegainv;       // NE x NE inverse (lower triangle meaningful)
  EngineArray<double> omegalchol;     // NE x NE Cholesky factor (lower triangle)
  EngineArray<double> stddeveta;      // NE square roots of omega's diagonal
  EngineArray<double> omegalcholinv;  // NE x NE inverse of the factor
  EngineArray<double> omegamask;      // NE x NE: 1 estimated, -1 frozen, 0 zero
  EngineArray<double> omegafreeze;    // NE x NE values of frozen elements
  EngineArray<double> omegacholsub, omegasubnew;    // NE x NE sampling work
  EngineArray<double> diomegalchol, djomegalchol;   // NE x NE Jacobian work
  EngineArray<double> x, typx;                      // H
  EngineArray<double> xpls;                         // H
  EngineArray<double> xbestloglike, typxbestloglike;  // H
  EngineArray<double> vecsavebest;                  // H

  // ---- Random effects ----
  EngineArray<double> eta;                               // NE
  EngineArray<double> etatable, etatablebest;            // NE x NS
  EngineArray<double> etasdtable, etasdtablebest;        // NE x NS
  EngineArray<double> etainvhessacc, etainvhessaccbest;  // NE x NE
  EngineArray<double> cholsub, cholsubbest;              // NE(NE+1)/2 x NS
  EngineArray<double> blupllsub, blupllsubbest;          // NS
  EngineArray<double> eta_shrink;                        // NE
  double eps_shrink = 0;
  EngineArray<double> etashrinkbysub;                    // NE x NS
  EngineArray<double> focehess;                          // NE x NE
  EngineArray<double> phigradv2;                         // NE
  EngineArray<double> xmusub, xmusubnew;  // NP, made by the sampling engines
  double zscoresub = 0;
  double wtsumzscore = 0;
  FixedArray1<double, 40> quasi;          // current quasi-random point

  // ---- Optimiser work (H x H and H) ----
  EngineArray<double> h, flathess;
  EngineArray<double> gpls, wrk, hessiandiagonal, gradientcurrentiter,
      newtonstepdirection, diagonalscalingmatrix, gradientdifference,
      hessianmultiplystep, yzed, typyzed, scorevec;

  // ---- Residuals and diagnostics ----
  EngineArray<double> yobs, predvalue, predse, varfun, wtresidual;  // NO
  EngineArray<double> wresall, cwresall, pcwresall, wiresall;       // NO
  EngineArray<double> cdfyobsall, cdfpcwresall;                     // NO
  EngineArray<double> modeljacob;  // NE x NO (NF x NO for method 6), sizing call
  EngineArray<double> covycorr, wresvec;  // made by the final report
  double term123 = 0;
  double term123fo = 0;
  EngineArray<double> vinf;              // NT(NT+1)/2
  EngineArray<double> stderrtable_vinf;  // H*H

  // ---- Names and output formats ----
  EngineTextArray fixedeffectnames;   // NT
  EngineTextArray randomeffectnames;  // NE
  EngineTextArray parametersnames;    // NT + NE(NE+1)/2, made by the start-up
  EngineText stderrheadingformat = BlankField();
  EngineText stderrtextformat = BlankField();

  static EngineText BlankField() {
    EngineText t;
    t.fill(' ');
    return t;
  }
};

struct SaveEarlyVars {
  int globalstop = 0;         // some process asked to stop (collective stop check)
  int stopforwritecheck = 0;  // stop state carried past an engine's main loop
  double loglikeprevearly = 0;  // objective of the vector in the best-vector store
  // 1 while the sub-problem minimiser works on an objective that every
  // process evaluates together (it combines the stop requests with
  // checkforstop): its stop tests then read globalstop, the same on every
  // process, instead of this process's own request. Set only by
  // minimiser::CollectiveObjectiveScope (engine/MinimiserCommon.h).
  int collectiveobjective = 0;
  // The phase of the fit that a stop request would end (StopPhase,
  // engine/StopRequest.h), and 1 once a request ended the start-up.
  int stopphase = 0;
  int stopinstartup = 0;
};

extern GlobalVariables global_variables;
extern SaveEarlyVars saveearlyvars;
