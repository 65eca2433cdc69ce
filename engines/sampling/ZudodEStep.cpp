// ZUDOD's expectation step: for every subject with observations, the
// envelope (centre and factor), the importance-sampling integration of its
// likelihood, its share of the population moments, the factor of its
// posterior covariance as the shape of its next envelope, and its SIR draws.
// The integration deals the samples over the processes and hands every
// process the same results, so everything here agrees across processes.
#include <cstdio>

#include "driver/Random.h"
#include "engine/CensoredObservations.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engines/sampling/ImportanceSampling.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/SampleStatistics.h"
#include "engines/sampling/ZudodRoutines.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

int factorFailures = 0;

bool MapAssisted() {
  return g.impmapflag > 0 && (g.loopcounter - 1) % g.impmapflag == 0;
}

// Steps 2 and 3: the centre and the widened factor of the envelope.
void Envelope(int s) {
  const int n = g.leneta;
  if (MapAssisted()) {
    for (int k = 1; k <= n; ++k) g.xmusub(k) = g.etatable(k, s);
    int info = 0, isub = s;
    qncurv(&isub, &info);
    g.izub = s;
  } else {
    for (int k = 1; k <= n; ++k) g.xmusub(k) = z.eta_mean2(k, s);
  }
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) g.omegacholsub(i, j) = z.choleskyfactor(i, j, s) * z.expfac_envelope;
}

[[noreturn]] void BadLikelihood(int s, double ll) {
  const int n = g.leneta;
  if (myid == 0) {
    Record().Text("Fatal error in ZUDOD").Write(stderr);
    Record().Text("Numerical LL integration produced bad real*8 value ").Real(ll).Write(stderr);
    Record().Text("Subject no. = ").Int(s).Write(stderr);
    Record().Text("Consider reducing initial Omega").Write(stderr);
    Record().Text("and/or sigma").Write(stderr);
    Record().Text("omegacholsub").Write(stderr);
    for (int i = 1; i <= n; ++i) {
      Record r;
      for (int j = 1; j <= n; ++j) r.Real(g.omegacholsub(i, j));
      r.Write(stderr);
    }
    Record().Text("Numerical LL integration produced bad real*8 value ").Real(ll).Write(stdout);
    Record().Text("istart, iend ").Int(g.newsub(s)).Int(g.newsub(s + 1) - 1).Write(stdout);
    std::fflush(stdout);
    EngineLog log;
    log.Line("FATAL ERROR IN ZUDOD!");
    log.Record(Record().Text("Numerical LL integration produced bad real*8 value").Real(ll));
    log.Record(Record().Text("Subject no.=").Int(s));
    log.Line(Record().Text("Consider reducing initial Omega").Str());
  }
  throwmodelexception_();
}

// Step 11: the subject's share of the population moments, among the
// subjects the E step evaluates (those without a quantified observation
// whose censored ones it counts among them).
void Accumulate(int evaluated) {
  const int n = g.leneta;
  const double r = 1.0 / evaluated;
  for (int j = 1; j <= n; ++j) {
    const double w = g.xmusubnew(j) * r;
    z.xmusubnewall(j) += w;
    for (int k = 1; k <= n; ++k) {
      z.scatterall(k, j) += g.xmusubnew(k) * w;
      z.omegasubmean(k, j) += g.omegasubnew(k, j) * r;
    }
  }
}

// Steps 12 and 13: the factor of the posterior covariance becomes the shape
// of the next envelope. A covariance that does not factor (the weights fell
// on too few samples) keeps the previous factor: a half-factored matrix would
// shape the next envelope from rows that were never factored.
void KeepPosteriorFactor(int s) {
  int n = g.leneta, info = 0;
  dpotrf_("L", &n, g.omegasubnew.data(), &n, &info, 1);
  if (info != 0) {
    ++factorFailures;
    return;
  }
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) z.choleskyfactor(i, j, s) = g.omegasubnew(i, j);
}

// Step 14: nchain draws from the weighted samples.
void SirDraws(int s) {
  z.isampcnt = static_cast<long long>(s - 1) * g.nchain;
  int nsamp = g.nsampset;
  for (int c = 1; c <= g.nchain; ++c) {
    ++z.isampcnt;
    // The process-wide generator, reseeded by the driver at the engine's
    // start: every process draws the same numbers.
    int idum = 1;
    double u = dran3(idum);
    const int k = isir(&u, z.wtcond2.data(), &nsamp);
    for (int r = 1; r <= g.leneta; ++r) z.samplesir(r, z.isampcnt) = z.dsample2(r, k);
  }
}

void LogFactorFailures() {
  if (factorFailures == 0 || myid != 0) return;
  EngineLog log;
  log.Record(Record().Text("ZUDOD iteration").Int(g.loopcounter).Text(":").Int(factorFailures)
                 .Text(" subject(s) with a posterior covariance that is not positive definite"));
  log.Line(Record().Text("kept the envelope factor of their previous iteration").Str());
}

}  // namespace

void mainsubjectloopzudod() {
  factorFailures = 0;
  if (g.nsub < 1) return;
  int evaluated = 0;
  for (int s = 1; s <= g.nsub; ++s)
    if (subjectevaluated(s)) ++evaluated;
  for (g.izub = 1; g.izub <= g.nsub; ++g.izub) {
    const int s = g.izub;
    g.nobs = g.newsub(s + 1) - g.newsub(s);
    if (!subjectevaluated(s)) continue;
    Envelope(s);
    double ll = 0;
    int isub = s, nsamp = g.nsampset;
    fgintegrate(&isub, &nsamp, z.dsample2.data(), z.wtcond2.data(), &ll);
    g.izub = s;
    if (saveearlyvars.globalstop != 0) return;
    g.blupllsub(s) = -ll;
    for (int k = 1; k <= g.leneta; ++k) z.eta_mean2(k, s) = g.xmusubnew(k);
    if (isgoodr8(&ll) != 1) BadLikelihood(s, ll);
    z.acclike += ll;
    z.epsfac += (static_cast<double>(g.nobs) / static_cast<double>(g.nobstotal)) * g.wtsumzscore;
    Accumulate(evaluated);
    KeepPosteriorFactor(s);
    SirDraws(s);
  }
  LogFactorFailures();
}
