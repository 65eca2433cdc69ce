// Every subject's random effects at the current fixed effects, residual
// error and omega, and the population objective that goes with them: minus
// the log-likelihood, each subject's integral over its etas by the Laplace
// method around its mode or by adaptive Gauss-Hermite quadrature. Subject s
// belongs to the process whose rank is s mod numprocs; the subjects' values
// are summed over the processes in subject order, so every process and every
// process count gives the same total.
#include <cmath>
#include <cstdio>

#include "engine/AdaptiveQuadrature.h"
#include "engine/CensoredObservations.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"
#include "engines/conditional/EstBlupsSubject.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// Calls of estblups in this process.
int iblupcall = 0;

constexpr double kLn2Pi = 1.8378770664093453;

[[noreturn]] void NoRandomEffects() {
  using fortfmt::Record;
  if (myid == 0) {
    EngineLog log(false, true);
    log.Empty();
    log.Record(Record().Text("Number of random effects Leneta=").Int(g.leneta));
    log.Line(Record().Text("Error: etablups called with Leneta<=0").Str());
    log.Line(Record().Text("Model has no random effects - in this").Str());
    log.Line(Record().Text("case, use the Naive pooled engine").Str());
    log.Empty();
  }
  Record().Write(stdout);
  Record().Text("Number of random effects Leneta=").Int(g.leneta).Write(stdout);
  Record().Text("Error: etablups called with Leneta<=0").Write(stdout);
  Record().Text("Model has no random effects - in this case").Write(stdout);
  Record().Text("use the Naive pooled engine").Write(stdout);
  Record().Write(stdout);
  std::fflush(stdout);
  throwmodelexception_();
}

bool Owns(int s) {
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  return g.isinglesub != 0 || s % procs == myid;
}

void ZeroTables() {
  ConditionalWork& w = conditionalwork;
  if (g.iflaginvhblup == 1 || estblupsvariables.withsd == 1)
    for (long long i = 1; i <= g.etasdtable.size(); ++i) g.etasdtable(i) = 0.0;
  for (long long i = 1; i <= g.etainvhessacc.size(); ++i) g.etainvhessacc(i) = 0.0;
  const std::size_t n = static_cast<std::size_t>(g.leneta) * g.leneta * (g.nsub > 0 ? g.nsub : 0);
  for (std::size_t i = 0; i < n; ++i) w.etainvhessaccbysub[i] = 0.0;
}

// Each row of etasdtable summed over the processes.
void CombineEtaStandardErrors() {
  ConditionalWork& w = conditionalwork;
  int ns = g.nsub;
  for (int k = 1; k <= g.leneta; ++k) {
    for (int s = 1; s <= ns; ++s) w.rowScratch[s - 1] = g.etasdtable(k, s);
    globalvec(w.rowScratch.data(), &ns);
    for (int s = 1; s <= ns; ++s) g.etasdtable(k, s) = w.rowScratch[s - 1];
  }
}

// The sum of the subjects' inverse Hessians, element by element in subject
// order, after combining the processes' subjects.
void CombineInverseHessians() {
  ConditionalWork& w = conditionalwork;
  const int ne = g.leneta, ns = g.nsub;
  int count = ne * ne * ns;
  globalvec(w.etainvhessaccbysub.data(), &count);
  for (int l = 1; l <= ne; ++l) {
    for (int k = 1; k <= ne; ++k) {
      for (int s = 1; s <= ns; ++s)
        w.rowScratch[s - 1] =
            w.etainvhessaccbysub[(k - 1) + (l - 1) * ne + static_cast<std::size_t>(s - 1) * ne * ne];
      int n = ns;
      kahansum(w.rowScratch.data(), &n, &g.etainvhessacc(k, l));
    }
  }
}

void ReportTotal(double f, int count1, int gradients) {
  if (myid != 0) return;
  using namespace fortfmt;
  if (allowgaussianfit_() == 1) {
    const double els = 2.0 * (f - g.nobstotal * 0.9189385332046727);
    std::printf("Elsobj=%s  -LL=%s  evals =%s  ITRMCDsum=%s%s\n", GField(els, 16, 8).c_str(),
                GField(f, 16, 8).c_str(), IntField(iblupcall, 5).c_str(),
                IntField(count1, 5).c_str(), IntField(gradients, 5).c_str());
  } else {
    Record().Text("-2LL=").Real(2.0 * f).Int(iblupcall).Int(count1).Write(stdout);
  }
  std::fflush(stdout);
}

}  // namespace

void estblups(int* mode, double* f) {
  ConditionalWork& w = conditionalwork;
  w.Fit(g.nobsmax, g.leneta, g.nsub);
  EstBlupsCall call;
  call.mode = *mode;
  call.c0 = 0.5 * g.leneta * kLn2Pi;
  ++iblupcall;
  estblupsvariables.failedsubject = 0;
  g.iblupopt = 1;
  if (g.idengine == 5) g.ifuncounteng5 = iblupcall;
  const int gradientsBefore = g.icountgrad;
  g.sigmasq = g.theta(g.ntheta) * g.theta(g.ntheta);
  g.sigmalchol = std::sqrt(g.sigmasq);
  ZeroTables();
  if (g.leneta < 1) {
    g.iblupopt = 0;
    NoRandomEffects();
  }
  // A quadrature grid too large is refused by every process before any
  // subject, not by the owners of subjects alone.
  if (g.idengine == 5 && *mode == 1 && g.norderagq > 1) {
    g.iblupopt = 0;
    agqgridpoints(g.norderagq, g.leneta);
    g.iblupopt = 1;
  }

  const int first = g.isinglesub != 0 ? g.isinglesub : 1;
  const int last = g.isinglesub != 0 ? g.isinglesub : g.nsub;
  for (int s = first; s <= last; ++s) {
    g.blupllsub(s) = 0.0;
    if (!Owns(s)) continue;
    g.nobs = g.newsub(s + 1) - g.newsub(s);
    if (!subjectevaluated(s)) continue;
    if (!EstimateSubjectBlups(s, call)) {
      call.stopped = true;
      break;
    }
  }

  int ns = g.nsub;
  if (g.isinglesub == 0) {
    // The subjects' values summed over the processes, with the stop check
    // riding on the same reduction.
    for (int s = 1; s <= ns; ++s) w.subjectScratch[s - 1] = g.blupllsub(s);
    int local = call.stopped ? 1 : 0;
    checkforstopsum(&local, w.subjectScratch.data(), &ns);
    if (saveearlyvars.globalstop != 0) {
      g.iblupopt = 0;
      return;
    }
  } else if (call.stopped) {
    g.iblupopt = 0;
    return;
  }
  if (g.iflaginvhblup == 1 || estblupsvariables.withsd == 1) CombineEtaStandardErrors();
  if (g.isinglesub != 0) {
    *f = g.blupllsub(g.isinglesub);
    estblupsvariables.failedsubject = isgoodr8(f) ? 0 : g.isinglesub;
    if (!isgoodr8(f)) *f = 1e70;
    g.iblupopt = 0;
    return;
  }
  kahansum(w.subjectScratch.data(), &ns, f);
  for (int s = 1; s <= ns && estblupsvariables.failedsubject == 0; ++s)
    if (!isgoodr8(&w.subjectScratch[s - 1])) estblupsvariables.failedsubject = s;
  if (!isgoodr8(f)) *f = 1e70;
  if (g.idengine <= 2 || g.idengine == 7) CombineInverseHessians();
  if (*mode != -1) ReportTotal(*f, call.count1, g.icountgrad - gradientsBefore);
  g.iblupopt = 0;
}

void heldetadeviations() {
  g.isinglesub = 0;
  for (int s = 1; s <= g.nsub; ++s)
    if (!Owns(s) || !subjectevaluated(s))
      for (int k = 1; k <= g.leneta; ++k) g.etasdtable(k, s) = 0.0;
  CombineEtaStandardErrors();
}

void endonfailedblups() {
  const int s = estblupsvariables.failedsubject;
  if (s < 1) return;
  subjectfailureexit(s, "the model cannot be evaluated at its random effects at the estimates",
                     g.isinglesub == 0);
}
