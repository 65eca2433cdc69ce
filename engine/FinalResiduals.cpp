// The residuals at the final estimates (WRES at zero random effects, CWRES at
// the subjects' own, IWRES from the individual predictions) and the epsilon
// shrinkage of each residual-error parameter. Every process runs the pass:
// subject i is evaluated by the process whose rank is i mod numprocs, the
// values are combined so that the first process holds every subject's (the
// same numbers bit for bit as one process computes alone), and only the
// first process writes to the engine log and the console.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/FinalReport.h"
#include "engine/GlobalVariables.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"
#include "ode/FortranFormat.h"

using fortfmt::Layout;
using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
constexpr int kNaivePooled = 6;

// One prediction run of subject i (from 1) at its random effects; the
// observed-variable index of each observation lands in conditionalwork.whichObs.
// -1 when the subject's model cannot be evaluated there (its failure kept).
int PredictSubject(int i) {
  ConditionalWork& w = conditionalwork;
  g.izub = i;
  for (int k = 1; k <= g.leneta; ++k) g.eta(k) = g.etatable(k, i);
  setmainstdev_(&g.sigmalchol);
  int isub = i - 1;
  setisub_(&isub);
  if (g.leneta > 0) seteta_(g.eta.data());
  int n = 0;
  ++conditionalmodelruns;
  const PredictionRoom room;
  const bool ran = TrialModelRun(i, [&] {
    getpred_(w.x.data(), w.lastDose.data(), w.whichDose.data(), w.whichReset.data(),
             w.ypred.data(), w.yobs.data(), w.varfun.data(), w.whichObs.data(), &n);
  });
  return ran ? n : -1;
}

// The prediction run of each of this process's subjects at its own random
// effects, made once by the count pass: the residual pass takes the IWRES
// and the base of the expansion about the subject's random effects from it
// instead of running the subject again. Sized once for the run's
// observations (grown, never shrunk).
struct RunsAtEtas {
  std::vector<double> ypred, yobs, varfun;
  std::vector<int> whichObs;
  std::vector<long long> first;  // per subject (from 1): its first entry
  std::size_t used = 0;

  void Start(long long observations, int nsub) {
    const std::size_t n = (std::size_t)(observations > 0 ? observations : 0);
    if (ypred.size() < n) {
      for (auto* v : {&ypred, &yobs, &varfun}) v->resize(n);
      whichObs.resize(n);
    }
    if (first.size() < (std::size_t)nsub + 1) first.resize((std::size_t)nsub + 1);
    used = 0;
  }
  // Subject i's n outputs from the work arrays; a count past the room is the
  // caller's to refuse (the run's total then exceeds what it was sized for).
  void Keep(int i, int n) {
    const ConditionalWork& w = conditionalwork;
    first[(std::size_t)i] = (long long)used;
    if (n <= 0 || used + (std::size_t)n > ypred.size()) return;
    std::copy(w.ypred.begin(), w.ypred.begin() + n, ypred.begin() + (long)used);
    std::copy(w.yobs.begin(), w.yobs.begin() + n, yobs.begin() + (long)used);
    std::copy(w.varfun.begin(), w.varfun.begin() + n, varfun.begin() + (long)used);
    std::copy(w.whichObs.begin(), w.whichObs.begin() + n, whichObs.begin() + (long)used);
    used += (std::size_t)n;
  }
} atEtas;

// The next prediction run is kept for the residual table of the results,
// which makes the same run (a subject's at its etas, or at zero).
void KeepNextRun() {
  int capacity = g.nobsmax;
  keepnextprediction_(&capacity);
}

// Rebuilds newsub from the observation counts of every process's subjects;
// false (with a message) when the observations found exceed the residual
// arrays or a subject's work arrays. Every process reaches the same answer.
// A subject that cannot be evaluated at the final estimates ends the run on
// every process, naming the subject: its failure travels to every process in
// the counts. Each subject's run is kept (atEtas) for the residual pass.
bool RebuildOffsets() {
  starthandlingodeerrors_();
  setodeerrorlocationresiduals_();
  int ns = g.nsub > 0 ? g.nsub : 0;
  atEtas.Start(g.totalobsnumber, ns);
  if (ns > 0) settheta_(g.theta.data());
  // One more slot counts the subjects whose count does not fit.
  std::vector<double> counts((std::size_t)ns + 1, 0.0);
  for (int i = 1; i <= ns; ++i) {
    if (!finalpass::Owns(i)) continue;
    KeepNextRun();
    const int n = PredictSubject(i);
    if (n < -1 || n > g.nobsmax) counts[(std::size_t)ns] += 1;
    counts[(std::size_t)(i - 1)] = n > 0 ? n : n == -1 ? -1 : 0;
    if (n <= g.nobsmax) atEtas.Keep(i, n);
  }
  stophandlingodeerrors_();
  int count = ns + 1;
  globalvec(counts.data(), &count);
  for (int i = 1; i <= ns; ++i)
    if (counts[(std::size_t)(i - 1)] < 0)
      subjectfailureexit(i, "the model cannot be evaluated at the final estimates", true);
  const bool fits = counts[(std::size_t)ns] == 0;
  g.newsub(1) = 1;
  for (int i = 1; i <= ns; ++i) g.newsub(i + 1) = g.newsub(i) + (int)counts[(std::size_t)(i - 1)];
  const long long total = g.newsub(g.nsub + 1) - 1;
  if (!fits || total > g.totalobsnumber || total > g.wresall.size() ||
      total > g.wiresall.size()) {
    if (myid != 0) return false;
    std::fprintf(stderr,
                 "Error: the final evaluation found %lld observations (at most %d a subject), "
                 "more than the %d the run was sized for; residuals not computed\n",
                 total, g.nobsmax, g.totalobsnumber);
    EngineLog log(false, true);
    log.Record(Record().Text("Final residuals not computed: observation count exceeds the run's"));
    return false;
  }
  return true;
}

void IntegrationErrorNotice() {
  if (myid != 0) return;
  if (access("integration_errors.txt", F_OK) != 0) return;
  char cwd[4096] = {0};
  const std::string dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  EngineLog log(false, true);
  log.Line("ODE solver reported difficulties during generation of final solution.");
  log.Line("See ODE solver error file " + dir + "/integration_errors.txt" + " for details.");
}

// Every random effect of subject i is zero (the initial estimates of a fit
// that a stop ended in its start-up, say): the expansion about its random
// effects is the one about zero, so its CWRES are its WRES, bit for bit.
bool EtasAtZero(int i) {
  for (int k = 1; k <= g.leneta; ++k)
    if (g.etatable(k, i) != 0.0) return false;
  return true;
}

// IWRES of every observation; obsVar receives the observed variable of each.
// Each process fills its own subjects' observations. Per subject: the
// expansion about zero (its base run and 2 runs per random effect, 1 for the
// first-order engine's forward differences), the one about its own random
// effects from the count pass's run (its differences alone) and the IWRES
// from that run. A subject whose random effects are all zero has one
// expansion, based on the count pass's run.
void ResidualPass(std::vector<double>& obsVar) {
  const bool pooled = g.idengine == kNaivePooled;
  // One subject's whitened residuals and covariance diagonal at a time, in
  // arrays sized once for the largest subject (the count pass refused any
  // subject with more observations).
  const bool expand = !pooled && g.leneta > 0;
  if (expand) {
    g.wresvec.create("wresvec", g.nobsmax);
    g.covycorr.create("covycorr", g.nobsmax);
  }
  for (int i = 1; i <= g.nsub; ++i) {
    const int first = g.newsub(i);
    g.nobs = g.newsub(i + 1) - first;
    if (g.nobs <= 0 || !finalpass::Owns(i)) continue;
    const int n = g.nobs;
    const std::size_t at = (std::size_t)atEtas.first[(std::size_t)i];
    g.izub = i;
    int isub = i - 1;
    setisub_(&isub);
    if (expand) {
      const double *y = &atEtas.ypred[at], *o = &atEtas.yobs[at], *v = &atEtas.varfun[at];
      int one = 1, zero = 0;
      if (EtasAtZero(i)) {
        // The count pass's run is the base of the expansion about zero.
        modlinzfrom(&one, &one, y, o, v, n);
        for (int j = 1; j <= n; ++j) g.wresall(first + j - 1) = g.cwresall(first + j - 1) = g.wresvec(j);
      } else {
        KeepNextRun();  // the expansion's base run, at zero random effects
        modlinz(&one, &one);
        for (int j = 1; j <= n; ++j) g.wresall(first + j - 1) = g.wresvec(j);
        modlinzfrom(&zero, &one, y, o, v, n);
        for (int j = 1; j <= n; ++j) g.cwresall(first + j - 1) = g.wresvec(j);
      }
    }
    // The model's random effects of the subject are its own again (the
    // differences left their last point there): the result writers after
    // the pass read them.
    for (int k = 1; k <= g.leneta; ++k) g.eta(k) = g.etatable(k, i);
    if (g.leneta > 0) seteta_(g.eta.data());
    settheta_(g.theta.data());
    for (int j = 0; j < n; ++j) {
      const int k = first + j;
      const double r = atEtas.yobs[at + j] - atEtas.ypred[at + j];
      int v = atEtas.whichObs[at + j];
      const int e = getpredobserrormap_(&v);
      double iwres = r / std::sqrt(atEtas.varfun[at + j]);
      if (e >= 0) {
        int ee = e;
        iwres /= getobsstdev_(&v) * getpredvfcorrection_(&ee);
      }
      g.wiresall(k) = iwres;
      if (pooled) g.wresall(k) = g.cwresall(k) = g.pcwresall(k) = 0.0;
      obsVar[(std::size_t)(k - 1)] = v;
    }
  }
  if (expand) {
    g.wresvec.release("wresvec");
    g.covycorr.release("covycorr");
  }
}

// The residual arrays of every process's subjects brought together.
void CombineResiduals(std::vector<double>& obsVar) {
  finalpass::CombineObservations(g.wresall.data());
  finalpass::CombineObservations(g.cwresall.data());
  finalpass::CombineObservations(g.wiresall.data());
  if (g.idengine == kNaivePooled) finalpass::CombineObservations(g.pcwresall.data());
  finalpass::CombineObservations(obsVar.data());
}

// First process only: it alone writes the log and the console.
void EpsilonShrinkage(const std::vector<double>& obsVar) {
  g.eps_shrink = -1000000.0;
  const int nerror = getnerror_();
  if (nerror <= 0 || g.idengine == kNaivePooled) return;
  const int nvar = getobscount_();
  std::vector<double> count((std::size_t)nerror, 0), mean((std::size_t)nerror, 0),
      ss((std::size_t)nerror, 0);
  for (int k = 1; k <= g.nobstotal; ++k) {
    int v = (int)obsVar[(std::size_t)(k - 1)];
    const int e = getpredobserrormap_(&v);
    if (e < 0 || e >= nerror) continue;
    const double x = g.wiresall(k), old = mean[(std::size_t)e];
    mean[(std::size_t)e] += (x - old) / (count[(std::size_t)e] + 1);
    ss[(std::size_t)e] += (x - mean[(std::size_t)e]) * (x - old);
    count[(std::size_t)e] += 1;
  }
  EngineLog log(false, true);
  log.Record(Record().Text("\n EPSILON SHRINKAGES"));
  std::vector<double> shrink((std::size_t)nerror + 1, 0.0);
  std::vector<bool> reported((std::size_t)nerror + 1, false);
  std::vector<std::string> names((std::size_t)nerror + 1);
  for (int o = 1; o <= nvar; ++o) {
    int v = o - 1;
    const int e = getpredobserrormap_(&v);
    if (e < 0 || e >= nerror || reported[(std::size_t)e + 1]) continue;
    reported[(std::size_t)e + 1] = true;
    const double s = 1 - std::sqrt(ss[(std::size_t)e] / (count[(std::size_t)e] - 1));
    shrink[(std::size_t)e + 1] = s;
    char name[21] = {0};
    std::fill(name, name + 20, ' ');
    getobsstdevname_(&v, name, 20);
    std::string trimmed(name, 20);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\0')) trimmed.pop_back();
    names[(std::size_t)e + 1] = trimmed;
    log.Line(Layout("(3A, f12.6)").Text("  Epsilon shrinkage for ").Text(trimmed).Text(" = ")
                 .Real(s).Str());
    Layout("(1A, f12.6)").Text("  Epsilon shrinkage for " + trimmed + " = ").Real(s).Write(stdout);
  }
  // The value handed on is the main term's (the last, whose standard
  // deviation is the last theta); the warning names that term.
  g.eps_shrink = shrink[(std::size_t)nerror];
  if (nerror > 1) {
    log.Record(Record().Text(" Warning: only the epsilon shrinkage for ")
                   .Text(names[(std::size_t)nerror]));
    log.Record(Record().Text("  is presented in Belvora Overall worksheet"));
  }
}

// The residual deviation of the pass. A model without an error term (a
// count, a category or an event with its own likelihood) records each
// observation's whole variance with its prediction, so its residuals are
// weighted by that variance alone: a deviation of 1, which makes WRES, CWRES,
// IWRES and the PCWRES draws the Pearson-type residuals of the recorded
// variance. Its last theta is then an ordinary fixed effect, never a
// deviation. The engine's own values come back when the pass ends.
class ResidualDeviation {
 public:
  ResidualDeviation()
      : none_(getnerror_() == 0), sigmalchol_(g.sigmalchol), sigmasq_(g.sigmasq) {
    if (none_) g.sigmalchol = g.sigmasq = 1.0;
  }
  ~ResidualDeviation() {
    if (!none_) return;
    g.sigmalchol = sigmalchol_;
    g.sigmasq = sigmasq_;
  }
  ResidualDeviation(const ResidualDeviation&) = delete;
  ResidualDeviation& operator=(const ResidualDeviation&) = delete;

 private:
  const bool none_;
  const double sigmalchol_, sigmasq_;
};

}  // namespace

namespace finalpass {

bool Owns(int i) {
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  return i % procs == myid;
}

void CombineObservations(double* v) {
  // Every observation belongs to one subject and so to one process; the
  // others contribute -0.0, which leaves any value, a zero of either sign
  // included, exactly as its owner computed it.
  for (int i = 1; i <= g.nsub; ++i)
    if (!Owns(i))
      for (int k = g.newsub(i); k < g.newsub(i + 1); ++k) v[k - 1] = -0.0;
  int n = g.nobstotal;
  globalvec(v, &n);
}

}  // namespace finalpass

void FinalResiduals() {
  std::fflush(stdout);
  const ResidualDeviation deviation;
  conditionalwork.Fit(g.nobsmax, g.leneta, g.nsub);
  clearkeptpredictions_();
  const bool fits = RebuildOffsets();
  IntegrationErrorNotice();
  if (!fits) {
    g.eps_shrink = -1000000.0;
    return;
  }
  g.nobstotal = g.newsub(g.nsub + 1) - 1;
  for (int k = 1; k <= g.nobstotal; ++k) g.wresall(k) = g.cwresall(k) = g.pcwresall(k) = 0.0;
  if (g.idengine != kNaivePooled) simpcwres();
  std::vector<double> obsVar((std::size_t)(g.nobstotal > 0 ? g.nobstotal : 1), -1);
  ResidualPass(obsVar);
  CombineResiduals(obsVar);
  if (myid == 0) EpsilonShrinkage(obsVar);
  std::fflush(stdout);
}
