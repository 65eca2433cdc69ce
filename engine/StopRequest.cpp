#include "engine/StopRequest.h"

#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"

namespace {

GlobalVariables& g = global_variables;

// Set by SetStopIteration; below 0 when the engine's loopcounter counts.
int stopiteration = -1;

std::string IterationNamed() {
  return "in iteration " + std::to_string(stopiteration >= 0 ? stopiteration : g.loopcounter);
}

bool SampledChains() { return g.imethod >= 7 && g.imethod <= 9; }

// The first-order engine holds every subject's etas at zero in its
// iterations; after a stop it reports them so, without the post-hoc search
// that would take many times a pass over the subjects.
std::string EtasOfFirstOrder() {
  return g.imethod == 4 ? ", every subject's random effects at zero (not estimated)" : "";
}

// The point a stopped fit ends at: method 3 evaluates no point after the
// stop, so it ends at the best one whose random effects were settled before.
std::string BestPoint() {
  return g.imethod == 3 ? "the best point whose random effects it has settled"
                        : "the best point it has reached";
}

StopDescription Phase() {
  switch (saveearlyvars.stopphase) {
    case kStopInStartUp:
      return {"during the start-up",
              "the fit ends at its initial estimates, without computing their likelihood, "
              "random effects or standard errors"};
    case kStopInIterations:
      if (SampledChains())
        return {IterationNamed(),
                "the estimates are the averages of the iterations completed, whose "
                "likelihood is still computed by importance sampling"};
      return {IterationNamed(),
              "the fit ends at " + BestPoint() + ", with the likelihood computed there" +
                  EtasOfFirstOrder() + ", without standard errors"};
    case kStopInStdErrors:
      return {"during the standard errors",
              "the estimates stand" + EtasOfFirstOrder() +
                  ", and no standard errors are computed"};
    case kStopInFinalPass:
      // Whether the request ended the iterations too (a second one) or came
      // after them: the same words, in the notice and the report.
      return {"during the final likelihood pass",
              "the estimates are the averages of the iterations completed, and their "
              "likelihood is not computed"};
    case kStopInEndCheck:
      if (SampledChains())
        return {"in the check of its end",
                "the estimates are the averages of the iterations, with the likelihood their "
                "final pass computed"};
      return {"in the check of its end",
              "the fit ends at the end it had reached, with the likelihood computed there" +
                  EtasOfFirstOrder() + ", without standard errors"};
    case kStopAfterIterations:
      return {"after the iterations",
              "the fit ends at the point they reached, with the likelihood computed there, "
              "without standard errors or variance-inflation factors"};
    case kStopInNonparametric:
      return {"in the nonparametric step",
              "the estimates stand, and no nparsupport.asc or etameansnp.asc is written (the "
              "step had no complete estimate of the random-effect distribution)"};
    case kStopInNonparametricPasses:
      return {"in the nonparametric step",
              "the estimates stand, and nparsupport.asc and etameansnp.asc hold the step's "
              "last complete estimate of the random-effect distribution"};
    default:
      return {"in the fit", "the fit ends at the point it has reached"};
  }
}

bool InNonparametricStep() {
  return saveearlyvars.stopphase == kStopInNonparametric ||
         saveearlyvars.stopphase == kStopInNonparametricPasses;
}

// A fit that a stop request ended runs no nonparametric step after it
// (/xnp; the naive pooled method has none).
std::string NonparametricNotRun() {
  return g.iflagnp > 0 && g.imethod != 6 ? "; the nonparametric step (/xnp) is not run" : "";
}

StopDescription Describe() {
  StopDescription d = Phase();
  if (!InNonparametricStep()) d.second += NonparametricNotRun();
  return d;
}

}  // namespace

void SetStopPhase(StopPhase phase) { saveearlyvars.stopphase = phase; }

StopPhaseScope::StopPhaseScope(StopPhase phase) : before_(saveearlyvars.stopphase) {
  SetStopPhase(phase);
}

StopPhaseScope::~StopPhaseScope() { saveearlyvars.stopphase = before_; }

void SetStopIteration(int k) { stopiteration = k; }

void BeginStoppableFit() {
  ForgetStopNotice();
  SetStopDescriber(Describe);
  saveearlyvars.stopinstartup = 0;
  stopiteration = -1;
  SetStopPhase(kStopInStartUp);
  if (!isstopon_()) stopon_();
}

void RaiseSharedStop() {
  if (saveearlyvars.globalstop == 0) AnnounceStop();
  saveearlyvars.globalstop = 1;
}

bool StartUpStopped() { return StartUpStoppedBy(stoprequested_()); }

bool StartUpStoppedBy(int local) {
  if (saveearlyvars.stopinstartup != 0) return true;
  checkforstop(&local);
  if (!Stopped()) return false;
  saveearlyvars.stopinstartup = 1;
  return true;
}

bool StopRequestedTogether() {
  int local = stoprequested_() != 0 ? 1 : 0;
  checkforstop(&local);
  return Stopped();
}

void StopWatcherOffTogether() {
  StopRequestedTogether();
  if (isstopon_()) stopoff_();
}

bool EndProbeStopped() { return StopRequestedTogether(); }

bool FitStoppedTogether() {
  int any = StopSeen().first.empty() ? 0 : 1;
  if (EngineMpiActive()) {
    std::vector<int> all((std::size_t)EngineMpiSize(), 0);
    EngineAllgatherInt(any, all.data());
    for (int v : all) any |= v;
  }
  return any != 0;
}

void WarnOfStopOnRequest() {
  const StopDescription& seen = StopSeen();
  if (seen.first.empty()) return;
  const StopDescription& later = LaterStopSeen();
  std::string text = "The fit was stopped on request (stop.txt) " + seen.first;
  // A second request ended what the first left to run (SAEM's final pass
  // after its iterations): what the report holds is what the second left.
  if (!later.first.empty())
    text += ", and again " + later.first + ": " + later.second;
  else if (!seen.second.empty())
    text += ": " + seen.second;
  EngineWarning(text + " (ReturnCode = " + std::to_string(g.iexitcode) + ").");
}
