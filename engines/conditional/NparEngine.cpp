// The nonparametric step: with the parametric fit's thetas, residual error
// and omega held, the normal distribution of the etas is replaced by a
// discrete one on 2 nsub support points (the subjects' etas and the same
// scaled by 1.1) whose probabilities are estimated by maximum likelihood; in
// each further pass the cheaper half of the points is offered random
// perturbations of the dearer half.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/Random.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/SortPercentile.h"
#include "engine/StopRequest.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/NparEngine.h"
#include "engines/conditional/Nonparametric.h"
#include "ode/FortranFormat.h"

using fortfmt::Layout;
using fortfmt::Record;

namespace {

struct NparLocal {
  std::vector<double> box, psirowmaxlog, support, xprob;
  std::vector<int> indexsup;
  int npoint = 0;
  int igrid = 0;
  double dgrid = 0;
  int seed = -1;
  // xprob holds a complete estimate (the first one was made).
  bool estimated = false;
  // The points the current pass replaced, with the support point and the
  // likelihood column each had before (leneta and nsub values a point), so
  // that a pass a stop request cut short can be undone.
  std::vector<int> replaced;
  std::vector<double> oldpoints, oldcolumns;
};

void Console(const Record& r) {
  r.Write(stdout);
  std::fflush(stdout);
}

void AllocateShared(int ne, int ns, int np) {
  NonparEngineVariables& v = nonparenginevariables;
  v.candtable.create("candtable", ne, np);
  v.psimat.create("psimat", ns, np);
  v.dualvar.create("dualvar", ns);
  v.psilogcol.create("psilogcol", ns);
  v.price.create("price", np);
  v.psicol.create("psicol", ns);
}

void ReleaseShared() {
  NonparEngineVariables& v = nonparenginevariables;
  v.candtable.release("candtable");
  v.psimat.release("psimat");
  v.dualvar.release("dualvar");
  v.psilogcol.release("psilogcol");
  v.price.release("price");
  v.psicol.release("psicol");
}

int CountActive(const NparLocal& s) {
  int n = 0;
  for (double p : s.xprob) n += p > 0.01 / s.npoint ? 1 : 0;
  return n;
}

Layout ActiveRecord(int nactive, int npoint) {
  return std::move(Layout("('# active support pts =',i6,' / ',i6)").Int(nactive).Int(npoint));
}

// The subjects' etas and 1.1 times them, the likelihood matrix at them with
// each row shifted by its largest value, and the box of the candidates;
// false when a stop request cut it short.
bool InitialSupport(NparLocal& s) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  const int ne = g.leneta, ns = g.nsub;
  for (int i = 1; i <= ns; ++i)
    for (int j = 1; j <= ne; ++j) {
      v.candtable(j, i) = g.etatable(j, i);
      v.candtable(j, ns + i) = 1.1 * g.etatable(j, i);
    }
  for (int k = 1; k <= s.npoint; ++k) {
    for (int j = 1; j <= ne; ++j) {
      s.support[j - 1] = v.candtable(j, k);
      s.box[j - 1] = std::max(s.box[j - 1], std::fabs(s.support[j - 1]));
    }
    EngineBarrier();
    llpsicol(s.support.data());
    if (Stopped()) return false;
    for (int i = 1; i <= ns; ++i) {
      s.psirowmaxlog[i - 1] = std::max(s.psirowmaxlog[i - 1], v.psilogcol(i));
      v.psimat(i, k) = v.psilogcol(i);
    }
  }
  Console(Record().Text("box sizes"));
  for (int j = 1; j <= ne; ++j) {
    s.box[j - 1] = std::max(2.5 * std::sqrt(g.omega(j, j)), 1.2 * s.box[j - 1]);
    Console(Record().Int(j).Real(s.box[j - 1]));
  }
  v.summaxlog = 0;
  for (int i = 1; i <= ns; ++i) v.summaxlog += s.psirowmaxlog[i - 1];
  for (int k = 1; k <= s.npoint; ++k)
    for (int i = 1; i <= ns; ++i) v.psimat(i, k) = std::exp(v.psimat(i, k) - s.psirowmaxlog[i - 1]);
  if (myid == 0) Console(Record().Text("summaxlog=").Real(v.summaxlog));
  return true;
}

void InitialEstimate(NparLocal& s) {
  NonparEngineVariables& v = nonparenginevariables;
  estnp(&s.npoint, s.xprob.data());
  if (Stopped()) return;
  s.estimated = true;
  SetStopPhase(kStopInNonparametricPasses);
  const int nactive = CountActive(s);
  const char* fmt = "('Initial iteration using parametric posthocs'/'Nonparametric objective=',f14.4)";
  if (myid == 0) {
    EngineLog log;
    log.Empty();
    log.Empty();
    // -LL, as the console line below and every later pass report it.
    log.Line(Layout(fmt).Real(-v.fobjllnpar).Str());
    log.Line(ActiveRecord(nactive, s.npoint).Str());
    log.Empty();
  }
  EngineBarrier();
  Console(Record().Text("flagnptest = ").Int(global_variables.iflagnp));
  Layout(fmt).Real(-v.fobjllnpar).Write(stdout);
}

// Point o's support point and likelihood column into the pass's record.
void KeepReplaced(NparLocal& s, int o) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  s.replaced.push_back(o);
  for (int j = 1; j <= g.leneta; ++j) s.oldpoints.push_back(v.candtable(j, o));
  for (int r = 1; r <= g.nsub; ++r) s.oldcolumns.push_back(v.psimat(r, o));
}

// The points the pass replaced put back, so that the support and the
// likelihood matrix are again those of the last complete estimate.
void UndoPass(NparLocal& s) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  const std::size_t ne = (std::size_t)g.leneta, ns = (std::size_t)g.nsub;
  for (std::size_t k = 0; k < s.replaced.size(); ++k) {
    const int o = s.replaced[k];
    for (std::size_t j = 0; j < ne; ++j) v.candtable((int)j + 1, o) = s.oldpoints[k * ne + j];
    for (std::size_t r = 0; r < ns; ++r) v.psimat((int)r + 1, o) = s.oldcolumns[k * ns + r];
  }
}

// One candidate per cheap point: a perturbation of its dear partner clipped
// to the box (or the grid point), kept when its price is higher; false when
// a stop request cut the pass short. The candidates are drawn from the dear
// half, which the pass never replaces.
bool Pass(NparLocal& s) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  const int ne = g.leneta, ns = g.nsub;
  int iswap = 0;
  double dswap = 0;
  s.replaced.clear();
  s.oldpoints.clear();
  s.oldcolumns.clear();
  for (int i = 1; i <= ns; ++i) {
    const int o = s.indexsup[i - 1], src = s.indexsup[ns + i - 1];
    const double old = v.price(o);
    for (int j = 1; j <= ne; ++j) {
      const double u = dran3(s.seed);
      double x = v.candtable(j, src) + (u - 0.5) * 0.55 * g.stddeveta(j);
      if (x >= s.box[j - 1]) x = s.box[j - 1];
      if (x <= -s.box[j - 1]) x = -s.box[j - 1];
      if (s.igrid == 1) x = i * s.dgrid - s.box[0];
      s.support[j - 1] = x;
    }
    double pricenew = 0;
    int n = ns;
    fcnpriceout(&n, s.support.data(), &pricenew, s.psirowmaxlog.data());
    if (Stopped()) return false;
    if (!(pricenew > old) && s.igrid != 1) continue;
    if (pricenew > 1)
      Console(Record().Text("swapping point").Int(i).Real(pricenew).Real(old));
    ++iswap;
    dswap += pricenew - old;
    KeepReplaced(s, o);
    for (int j = 1; j <= ne; ++j) v.candtable(j, o) = s.support[j - 1];
    for (int r = 1; r <= ns; ++r) v.psimat(r, o) = v.psicol(r);
  }
  Console(Record().Text("calling estnp with iswap,dswap=").Int(iswap).Real(dswap));
  Console(Record().Text("Newcolpoint=").Int(s.npoint));
  return true;
}

// The estimate on the pass's support and its report; false when a stop
// request cut it short.
bool EndOfPass(NparLocal& s, int ipass) {
  NonparEngineVariables& v = nonparenginevariables;
  estnp(&s.npoint, s.xprob.data());
  if (Stopped()) return false;
  const int nactive = CountActive(s);
  Console(Record().Text("ipass, -LLnpar = ").Int(ipass).Real(-v.fobjllnpar));
  ActiveRecord(nactive, s.npoint).Write(stdout);
  if (myid == 0) {
    EngineLog log;
    log.Empty();
    log.Line(Layout("('End major iteration= ',I5/ 'Nonparametric objective=',f14.4)")
                 .Int(ipass).Real(-v.fobjllnpar).Str());
    log.Line(ActiveRecord(nactive, s.npoint).Str());
    log.Empty();
  }
  EngineBarrier();
  return true;
}

// After a stop request: what the step leaves, on the console and in the
// engine log of the first process.
void StoppedLines(const NparLocal& s) {
  if (myid != 0) return;
  const Record r = Record().Text(
      s.estimated ? "nonparametric step stopped on request: the results are its last "
                    "complete estimate"
                  : "nonparametric step stopped on request before its first estimate: no "
                    "results");
  Console(r);
  EngineLog log;
  log.Record(r);
}

void StartBlock() {
  GlobalVariables& g = global_variables;
  if (myid != 0) return;
  EngineLog log;
  log.Empty();
  log.Empty();
  log.Empty();
  log.Line("Starting Nonparametric Engine");
  log.Record(Record().Text("# initial support pts = ").Int(g.nsub));
  log.Record(Record().Text("# of major iterations = ").Int(g.iflagnp));
  Console(Record().Text("Starting Nonparametric Engine"));
  Console(Record().Text("# initial support pts = ").Int(g.nsub));
  Console(Record().Text("# of major iterations =").Int(g.iflagnp));
}

// The optimiser holds at most kNparMaxSubjects subjects: beyond that the
// parametric results stand and the step says why it did not run.
bool TooManySubjects() {
  GlobalVariables& g = global_variables;
  if (g.nsub <= kNparMaxSubjects) return false;
  if (myid == 0) {
    Record r;
    r.Text("Warning: nonparametric step skipped:").Int(g.nsub).Text(" subjects, more than")
        .Int(kNparMaxSubjects);
    EngineLog log;
    log.Empty();
    log.Record(r);
    Console(r);
  }
  return true;
}

void CopyEtas(double* etaout) {
  GlobalVariables& g = global_variables;
  const long long n = (long long)g.leneta * g.nsub;
  if (etaout && etaout != g.etatable.data() && n > 0) std::copy(g.etatable.data(), g.etatable.data() + n, etaout);
}

}  // namespace

void engine7npar(int*, int*, double* etaout) {
  GlobalVariables& g = global_variables;
  if (TooManySubjects()) {
    EngineBarrier();
    CopyEtas(etaout);
    return;
  }
  // The step watches for stop.txt: a request ends it at once in every
  // process, its results those of its last complete estimate (none before
  // the first); the fit's results stand.
  StopPhaseScope phase(kStopInNonparametric);
  if (!isstopon_()) stopon_();
  const int ne = g.leneta, ns = g.nsub;
  NparLocal s;
  s.npoint = 2 * ns;
  s.box.assign(ne, 0.0);
  s.psirowmaxlog.assign(ns, -1e100);
  s.support.assign(ne, 0.0);
  s.xprob.assign(s.npoint, 0.0);
  s.indexsup.assign(s.npoint, 0);
  StartBlock();
  EngineBarrier();
  const double t0 = ProcessorSeconds();
  AllocateShared(ne, ns, s.npoint);
  if (InitialSupport(s)) InitialEstimate(s);
  // With one random effect and one pass the cheap half of the points is
  // replaced by an even grid over the whole box, symmetric about zero.
  if (g.iflagnp == 2 && ne == 1) {
    s.igrid = 1;
    s.dgrid = 2 * s.box[0] / (ns + 1);
    Console(Record().Text("igrid case").Int(s.npoint).Real(s.dgrid));
  }
  s.seed = -1;
  for (int ipass = 2; ipass <= g.iflagnp + 1 && s.estimated && !Stopped(); ++ipass) {
    Console(Record().Text("ipass increment to ").Int(ipass));
    qsortr8(&s.npoint, nonparenginevariables.price.data(), s.indexsup.data());
    if (ipass > g.iflagnp) break;
    if (myid == 0) {
      EngineLog log;
      log.Record(Record().Text("STARTING NONPARAMETRIC ITERATION").Int(ipass));
    }
    EngineBarrier();
    if (!Pass(s) || !EndOfPass(s, ipass)) UndoPass(s);
  }
  // A request some process saw since the last collective check: the
  // results below are complete, and the step is said to be stopped.
  StopWatcherOffTogether();
  if (Stopped()) StoppedLines(s);
  saveearlyvars.globalstop = 0;
  if (myid == 0 && s.estimated) WriteNparResults(s.xprob.data(), s.npoint);
  EngineBarrier();
  CopyEtas(etaout);
  const double t = ProcessorSeconds() - t0;
  if (myid == 0) {
    EngineLog log;
    log.Record(Record().Text("nonparametric run time = ").Real(t).Text(" secs"));
    Console(Record().Text("npar run time =").Real(t).Text(" secs"));
    log.Empty();
  }
  ReleaseShared();
}
