// Start-up of the stochastic approximation EM engine: MPI, the model checks,
// the mu-referencing description of the model's C matrix, the engine log
// header, the common start-up, and the passes of MAP estimation of the
// random effects alternating with the thetas (SaemMapPasses.cpp).
#include <cmath>
#include <cstdio>
#include <string>

#include "driver/ModelException.h"
#include "driver/Random.h"
#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "engines/sampling/SubjectCMatrix.h"
#include "engines/sampling/UninformedColumns.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// A model this engine cannot fit: the reason on the console and in a log
// begun here (the run is refused at its start, so the log of the run before
// is left as it was), then the run ends with status 1 on every process, the
// standard error stream saying why.
[[noreturn]] void Unsuitable(const std::string& reason, bool generic) {
  if (myid == 0) {
    SaemConsole(Record());
    SaemConsole(Record().Text("******FATAL ERROR******  !!! "));
    EngineLog log(true, true);
    log.Line("FATAL ERROR IN SAEM!");
    log.Line(reason);
    SaemConsole(Record().Text(reason));
    if (generic) {
      log.Line("Possibly nonlinear covariate model or");
      log.Line("some other unimplemented feature ");
      SaemConsole(Record().Text("Possibly nonlinear covariate model or"));
      SaemConsole(Record().Text("some other unimplemented feature "));
    }
    SaemConsole(Record().Text("Abnormal exit from SAEM engine"));
    std::fflush(stdout);
  }
  ThrowModelException(reason + (generic ? std::string(": ") + kNoMuReferencedForm
                                        : std::string("; fit it by another method, such as /m 5")));
}

void CheckLimits(const SaemRun& r) {
  const int nt = getntheta_();
  if (nt > SAEM_MAX_THETA)
    Unsuitable("The SAEM engine takes at most " + std::to_string(SAEM_MAX_THETA) +
                   " thetas; the model has " + std::to_string(nt),
               false);
  if (r.nbasetheta > SAEM_MAX_CCOLUMNS || r.nbaseeta + r.nextraeta > SAEM_MAX_CCOLUMNS)
    Unsuitable("The SAEM engine takes a C matrix of at most " +
                   std::to_string(SAEM_MAX_CCOLUMNS) + " rows and columns; the model has " +
                   std::to_string(r.nbaseeta + r.nextraeta) + " x " +
                   std::to_string(r.nbasetheta),
               false);
  if (*r.neta > SAEM_MAX_ETA)
    Unsuitable("The SAEM engine takes at most " + std::to_string(SAEM_MAX_ETA) +
                   " random effects; the model has " + std::to_string(*r.neta),
               false);
}

void LogHeader(const SaemRun& r) {
  if (myid == 0) {
    EngineLog log(true);
    log.Line("SAEM engine log file ");
    log.Record(Record().Text("MAX ITERS =").Int(*r.maxiter));
    log.Record(Record().Text("Importance sample size=").Int(1));
    if (*r.maxiter == 0) {
      log.Line("Evaluation at initial conditions only");
      log.Line("No optimization");
    }
    log.Empty();
  }
  EngineBarrier();
}

// The C matrix description: sizes, the first subject's matrix, and per
// column its theta (counted from 1) and its is-log flag.
void MuReferencing(SaemRun& r) {
  SaemConsole(Record().Text("nBaseEta=").Int(r.nbaseeta));
  SaemConsole(Record().Text("nExtraEta=").Int(r.nextraeta));
  SaemConsole(Record().Text("nbaseTheta=").Int(r.nbasetheta));
  SaemConsole(Record());
  SaemConsole(Record().Text("cmatrix for subject 1"));
  const int rows = r.nbaseeta + r.nextraeta;
  std::vector<double> cmatrix(static_cast<std::size_t>(rows > 0 ? rows : 1) *
                                  (r.nbasetheta > 0 ? r.nbasetheta : 1),
                              0.0);
  int first = 0;
  if (rows > 0 && r.nbasetheta > 0) getsaemcmatrix_(&first, cmatrix.data());
  for (int i = 1; i <= rows; ++i) {
    Record rec;
    rec.Text("row ").Int(i);
    for (int c = 1; c <= r.nbasetheta; ++c) rec.Real(cmatrix[(i - 1) + (c - 1) * rows]);
    SaemConsole(rec);
  }
  r.iseqtheta.assign(SAEM_MAX_CCOLUMNS, -1);
  r.ibaccolislog.assign(SAEM_MAX_CCOLUMNS, 0);
  getsaemthetainfo_(r.iseqtheta.data(), r.ibaccolislog.data());
  for (int& t : r.iseqtheta) t += 1;
  Record seq, islog;
  seq.Text("iseqtheta=");
  islog.Text("ibaCColIsLog=");
  for (int c = 0; c < r.nbasetheta; ++c) {
    seq.Int(r.iseqtheta[c]);
    islog.Int(r.ibaccolislog[c]);
  }
  SaemConsole(seq);
  SaemConsole(islog);
  r.muetamap.assign(*r.neta, 0);
  for (int i = 1, m = 0; i <= *r.neta; ++i) {
    int i0 = i - 1;
    if (issaemranef_(&i0) == 1) r.muetamap[i - 1] = ++m;
  }
}

}  // namespace

void SaemCheckThetasFinite(const std::string& step) {
  for (int j = 1; j <= g.ntheta; ++j) {
    if (std::isfinite(g.theta(j))) continue;
    char value[40];
    std::snprintf(value, sizeof value, "%g", g.theta(j));
    const std::string text = "The SAEM start-up left " + TrimmedText(g.fixedeffectnames(j)) +
                             " (theta " + std::to_string(j) + ") not a finite number (" +
                             value + ") after " + step +
                             ". Check the model and its initial estimates, or try another "
                             "method.";
    if (myid == 0) {
      EngineLog log(false, true);
      log.Empty();
      log.Line("FATAL ERROR IN SAEM!");
      log.Line(text);
    }
    std::fflush(stdout);
    // Every process holds the same thetas and ends here alike.
    ThrowModelException(text);
  }
}

void SaemConsole(const Record& r) {
  if (myid == 0) r.Write(stdout);
}

Record SaemValues(const char* head, const double* v, int n) {
  Record r;
  r.Text(head);
  for (int i = 0; i < n; ++i) r.Real(v[i]);
  return r;
}

void getresfixinfo(int* nresfix, int* iseqresfix) {
  const GlobalVariables& gv = global_variables;
  for (int k = 0; k < gv.ntheta; ++k) iseqresfix[k] = 0;
  *nresfix = 0;
  if (allowgaussianfit_() == 0 || gv.ntheta < gv.leneta + 2) return;
  *nresfix = gv.ntheta - gv.leneta - 1;
  for (int k = 1; k <= *nresfix; ++k) iseqresfix[k - 1] = gv.leneta + k;
}

void SaemStartUp(SaemRun& r) {
  int ierr = 0;
  initializempi(&ierr);
  AliveRecord(r.name);
  g.idengine = 5;
  g.iusemhsample = 0;
  g.enginewarnings.clear();
  const int canuse = canusesaem_();
  SaemConsole(Record());
  SaemConsole(Record().Text("Checking IMPEM applicability and sizes"));
  SaemConsole(Record().Text("canuseimpem=").Int(canuse));
  if (canuse == 0) Unsuitable("Model not suitable for SAEM analysis", true);
  getsaemcmatrixsize_(&r.nbaseeta, &r.nextraeta, &r.nbasetheta);
  CheckLimits(r);
  if (!g.xmusub.created()) g.xmusub.create("xmusub", g.npackglobal);
  if (!g.xmusubnew.created()) g.xmusubnew.create("xmusubnew", g.npackglobal);
  MuReferencing(r);
  forgetregressionuninformed();
  g.leneta = *r.neta;
  g.iflaginvhblup = 0;
  g.iflagfocehess = 1;
  g.iflagilsmode = 0;
  g.iflagilswt = 0;
  g.norderagq = 1;
  r.iseqresfix.assign(g.ntheta > 0 ? g.ntheta : 1, 0);
  getresfixinfo(&r.nresfix, r.iseqresfix.data());
  SaemConsole(Record().Text("Nresfix=").Int(r.nresfix));
  {
    Record rec;
    rec.Text("iseqresfix=");
    for (int k = 0; k < g.ntheta; ++k) rec.Int(r.iseqresfix[k]);
    SaemConsole(rec);
  }
  int seed = -1;
  dran3(seed);
  LogHeader(r);
  r.t0 = ProcessorSeconds();
  g.iflagrelin = 0;
  g.iexitcode = 0;
  double f0 = 0;
  // The watcher is on in the start-up (its passes are those of the
  // conditional engines, which it ends at once); the iterations look for
  // stop.txt themselves, after each sweep.
  BeginStoppableFit();
  initengine(r.maxiter, r.theta0, r.nth, r.omega0, r.neta, r.nsubj, r.etaout, &f0);
  if (StartUpStopped()) return;
  r.npack = g.npackglobal;
  r.sig0 = g.sigmalchol;
  SaemConsole(Record().Text("sigmalchol=").Real(g.sigmalchol).Int(g.ntheta));
  SaemSetUpResidualTerms(saemenginevariables.terms);
  // initengine gives the log-likelihood at the initial estimates, with the
  // random effects at their modes there.
  if (!SaemMapPasses(r, -f0)) return;
  if (isstopon_()) stopoff_();
  if (std::FILE* out = SaemNumberedFile(29))
    for (int s = 1; s <= g.nsub; ++s)
      SaemValues("", &g.etatable(1, s), g.leneta).Write(out);
  g.iusemhsample = 1;
  const int ns = g.nsub, n = g.leneta;
  r.samplemcmc2.assign(static_cast<std::size_t>(n) * ns, 0.0);
  r.eta_mean2.assign(static_cast<std::size_t>(n) * ns, 0.0);
  r.scaleburn3.assign(ns, 0.15);
  r.scaleburn4.assign(ns, 0.75);
  r.iaccmcmc3.assign(ns, 0);
  r.iaccmcmc4.assign(ns, 0);
  r.ntrymcmc3.assign(ns, 0);
  r.ntrymcmc4.assign(ns, 0);
  r.xmusubnewall.assign(r.npack > n ? r.npack : n, 0.0);
  r.atb.assign(SAEM_MAX_THETA, 0.0);
  r.thetasave.assign(SAEM_MAX_THETA, 0.0);
  r.omegasave.assign(static_cast<std::size_t>(n) * n, 0.0);
  // The importance-sampling store holds what the final stage asks for: 2000
  // draws, 50 per random effect, nsampset on the evaluation-only path, and a
  // weight per subject.
  int cap = g.nsampset;
  if (cap < 2000) cap = 2000;
  if (cap < 50 * n) cap = 50 * n;
  r.samplecapacity = cap;
  r.dsample2.assign(static_cast<std::size_t>(n) * cap, 0.0);
  r.wtcond2.assign(cap > ns ? cap : ns, 0.0);
}
