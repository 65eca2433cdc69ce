#pragma once
// State groups of the standard errors, the conditional engines and ZUDOD that
// the framework allocates, frees or reads beside global_variables. Arrays are
// indexed from 1, column by column; H = hessiandimension, NE = leneta,
// NS = nsub, NP = npackglobal.

#include "engine/EngineArray.h"

struct StandardErrorVariables {
  // Covariances of the packed parameters, H x H (leading NP x NP block used);
  // created and freed with the engine arrays.
  EngineArray<double> hesscovparam_int, hesscovparam_ext;
  EngineArray<double> sandcovparam_int, sandcovparam_ext;
  EngineArray<double> scorecovparam_int, scorecovparam_ext;
  int infoscore = 0;  // status of the score factorisation, 0 good
  EngineArray<double> xbase, xbase_ext;  // H: base points of the differences
  EngineArray<double> typxbase;          // H: step scale (standard-error start)
  EngineArray<double> xparam_int, xparam_ext;  // NP: estimates as the engine left them
  EngineArray<double> xtemp;             // H: forward-difference steps
  EngineArray<double> zjacobparmap;      // H x H: external/internal Jacobian
  // Residual-error names of the observed variables (sizing call; live until
  // the process ends).
  int stddevnum = 0;
  EngineTextArray stddevnames;
  EngineArray<int> stddevobsnum;
};

struct EstBlupsVariables {
  EngineArray<double> xblup, typxblup;  // NE
  double fplsblup = 0;  // the eta objective at the minimiser's final point
  // The first subject (from 1) whose value in the last call of estblups was
  // not a good number (its model cannot be evaluated at its etas, say), 0
  // when none or when a stop request ended the call: the same on every
  // process.
  int failedsubject = 0;
  // 1: every subject's etas are searched from zero as well as from its
  // current etas, and the lower of the two modes is kept (the end checks of
  // the conditional engines); 0 otherwise.
  int freshsearch = 0;
  // 1: the search of every subject's etas also gives their standard
  // deviations (etasdtable) from the Hessian at the mode, as the final eta
  // pass does; 0 otherwise.
  int withsd = 0;
  EngineArray<double> wrkblup, hessiandiagonalblup, gradientcurrentiterblup,
      newtonstepdirectionblup, diagonalscalingmatrixblup, gradientdifferenceblup,
      hessianmultiplystepblup;  // H
  // NS x H x H, subject index first.
  EngineArray<double> hwrkblup, hwrkblupbest;
};

struct FoceEngineVariables {
  EngineArray<double> hesswork;  // H x H: final Hessian storage of umdriver
  int ilbopt = 0;   // 1: umdriver starts from and stores a Hessian factor
  int ilbhess = 0;  // 1 when hesswork holds one
  // 1 while the engine minimises its objective directly, with the etas
  // re-estimated at every point: the minimiser then works with the
  // best-vector store as for the Laplacian engine, and also ends (code 2)
  // after two iterations in a row that lower the objective by no more than
  // the engine's gap tolerance, the noise level of that objective.
  int ilbdirect = 0;
};

struct LaglEngineVariables {
  double laglbestll = 0;  // best Laplacian objective so far
  // The Laplacian engine's minimiser state (H, or H x H for hwrklagl),
  // created by initlaglvariables and freed at the end of its run.
  EngineArray<double> xlagl, xplslagl, typxlagl, gplslagl;
  EngineArray<double> hwrklagl;
  EngineArray<double> hessiandiagonallagl, gradientcurrentiterlagl, newtonstepdirectionlagl,
      diagonalscalingmatrixlagl, wrklagl, gradientdifferencelagl, hessianmultiplysteplagl;
  // 1: the minimiser's next pass starts from the Hessian of the typical sizes,
  // as a fit's first pass does, not from the curvatures met at its start.
  int plainstart = 0;
};

struct It2sEngineVariables {
  EngineArray<double> xcurrenteng2;  // H: the iterated two-stage engine's current packed vector
};

struct ZudodLocalVariables {
  int insidenpsir = 0;             // not 0 during ZUDOD's theta step over its samples
  // 1 when that step optimises the residual error (kind 3) with the others:
  // whenever it runs over SIR draws; the M step then leaves it as it is.
  int epsinsir = 0;
  EngineArray<int> itypetheta;     // NT: kind of each theta
  EngineArray<double> eta_mean2;   // NE x NS posterior means
  EngineArray<double> choleskyfactor;  // NE x NE x NS posterior Cholesky factors
  // The theta update over the resampled random effects and the score
  // standard errors: NC = nchain.
  EngineArray<double> samplesir;  // NE x (NC NS): subject i in columns (i-1) NC + 1 .. i NC
  EngineArray<double> scoremat;   // NT x NT: sum of the subjects' score outer products
  // The engine's own state, made by initvariableszudod and released at the
  // end of its run (choleskyfactor stays to the end of the process).
  EngineArray<double> atb;           // max(NT, C columns): regression steps
  EngineArray<double> ratiolouis;    // NE: omega ratios of the last M step (0: none)
  EngineArray<int> iseqtheta;        // NT: theta of each C column (from 1)
  EngineArray<int> maptheta;         // NT: copy of iseqtheta
  EngineArray<double> histll;        // maxiter + 10: log-likelihood per iteration
  EngineArray<double> dsample2;      // NE x nsampset: samples of the subject in hand
  EngineArray<double> wtcond2;       // nsampset: their normalised weights
  EngineArray<double> xmusubnewall;  // H: mean of the posterior means
  EngineArray<double> histparam;     // H x 10: the convergence window
  EngineArray<double> thetasave;     // NT: thetas before the update over the draws
  EngineArray<int> iflat;            // H: 1 once a parameter is found flat
  EngineArray<double> scatterall;    // NE x NE: mean outer product of the posterior means
  EngineArray<double> omegasubmean;  // NE x NE: mean posterior covariance
  int iblockchol = 0;        // NE (NE + 1) / 2
  int numflat = 0;           // parameters found flat
  double expfac_envelope = 1;  // accratio^(-1/NE): envelope widening
  double acclike = 0;        // log-likelihood of the iteration in hand
  double acclikeold = 0;     // of the last completed iteration
  double aveprev10 = 0, avelast10 = 0;  // window means of the convergence test
  int engineexit = 0;        // 1 when the convergence test ends the iterations
  int cycleloop = 0;         // 1 when the start posteriors were read from the file
  double epsfac = 0;         // residual scale factor of the iteration
  long long isampcnt = 0;    // running column of samplesir (NC NS can pass an int)
  int npack = 0;             // npackglobal
  int nfix = 0;              // thetas tested by the convergence test
  EngineText stderrzudodheadingformat = BlankField();
  EngineText stderrzudodtextformat = BlankField();

  static EngineText BlankField() {
    EngineText t;
    t.fill(' ');
    return t;
  }
};

extern StandardErrorVariables standarderrorvariables;
extern EstBlupsVariables estblupsvariables;
extern FoceEngineVariables foceenginevariables;
extern LaglEngineVariables laglenginevariables;
extern It2sEngineVariables it2senginevariables;
extern ZudodLocalVariables zudodlocalvariables;

// Whether the fixed-effect minimiser works with the best-vector store: it
// takes its start from the stored best point, sets the eta tables back to the
// best point's before every trial point and stores every improvement. So it
// does for the Laplacian engine, and for the Lindstrom-Bates engine while
// that minimises its objective directly; the objective of both re-estimates
// every subject's etas from the current tables.
bool MinimiserUsesBestStore();
