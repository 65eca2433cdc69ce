// The check of the Lindstrom-Bates engine's end. The direct minimisation
// starts from the best point that the linearised iterations visited, and
// that point can lie far from where they settled: on oralwt with its
// residual deviation started at 0.001, the iterations settle where the
// linearised objective is 143.9 but the objective itself 392.9, so the
// direct minimisation starts from an earlier point (355.0), takes steps
// too short to count and ends with ReturnCode 2 at 301.3 (the optimum is
// 139.5). The iterations run afresh from that end reach the optimum. So,
// where the end is in doubt (kRevisitTrigger), one iteration runs again
// from the best point; where it finds a point lower by more than
// kRevisitMargin (sleepstudy with its residual deviation started at 0.25:
// the direct minimisation stops 0.5 short on a poor first Hessian), the
// direct minimisation goes on from there, up to kMaxEndRestarts times, and a
// fit that still falls after that ends not converged (JudgeEnd), never with
// a converged code. And the linearised objective (the one the fit reports)
// at the result must not lie far above where the iterations settled (143.9
// against 190.9 there): else the fit ends not converged (JudgeEnd).
#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserStall.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoceRun.h"
#include "engines/conditional/PackedParameters.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// A revisit counts as lower when it lies below the best by more than this
// much -LL (or this fraction of it where that is larger): well above the
// noise that the eta searches leave in the objective, and well below a fit's
// tolerance of 0.05.
constexpr double kRevisitMargin = 0.01;
constexpr double kRevisitShare = 1e-6;

// How far below the result's reported -LL the linearised iterations may
// have settled before the fit counts as unsettled. At a sound end they
// settle a little above it (theoph +0.03, oralwt +0.15, phenobarb +0.17 LL);
// oralwt's residual deviation started at 0.001 settles them 47 LL below.
constexpr double kDisagreement = 0.1;

// The revisit runs when the iterations did not settle, when an end of the
// direct minimisation failed its gradient test (FoceEndGradient.cpp: a
// minimisation that stopped short once may stop short again, each time a
// little further on, as sleepstudy's from its residual deviation started at
// a hundredth did, 0.11 short), or when the objective with the etas at their
// modes at the direct minimisation's end lies further than this from the
// linearised objective where they settled: at a sound end about 1 (oralwt
// 1.05, phenobarb 0.17, theoph 0.03), where oralwt's residual deviation
// started at 0.001 left them 250 apart. A sound end passes the gradient test
// at once, and the revisit, a tenth of theoph's fit, is not run.
constexpr double kRevisitTrigger = 10.0;

bool Stopped() { return saveearlyvars.globalstop != 0; }

void Console(const Record& r) {
  if (myid == 0) r.Write(stdout);
}

// The exit state of the direct minimisation, which the revisit's own
// minimisations (the theta steps) must not replace.
struct ExitState {
  int iexitcode = 0, itrmcd = 0;
  MinimiserEnd end;
  void Save() {
    iexitcode = g.iexitcode;
    itrmcd = g.itrmcdcommon;
    end = LastMinimiserEnd();
  }
  void Restore() const {
    g.iexitcode = iexitcode;
    g.itrmcdcommon = itrmcd;
    NoteMinimiserEnd(end.code, end.gradient, end.tolerance, end.parameter);
  }
};

// What a revisit found: how far the best -LL fell, and the linearised
// objective (the one the fit reports) at the best point.
struct Revisit {
  double drop = 0;
  double atbest = 0;
};

// One linearised iteration from the best point, with the best point's etas
// and a fresh Hessian.
Revisit RevisitFromBest(FoceRun& r) {
  Revisit v;
  double before = 0, after = 0;
  getbestvecx(&before, g.xbestloglike.data(), &r.npack);
  ParametersFromPacked(g.xbestloglike.data());
  resetetatable();
  for (int i = 1; i <= r.npack; ++i) g.xpls(i) = g.xbestloglike(i);
  ExitState exit;
  exit.Save();
  r.count = 0;
  r.bestgap = 1e100;
  r.end = FoceEnd::kNone;
  r.lastendjudged = true;
  foceenginevariables.ilbhess = 0;
  // The revisit is numbered on from the last iteration, but does not count
  // against the run's iteration limit.
  const int loopcounter = g.loopcounter;
  ++g.loopcounter;
  r.lastiteration = g.loopcounter;
  Console(Record().Text("FOCE LB iteration again from the best point").Real(before));
  FoceIteration(r);
  v.atbest = r.fstart;
  if (!Stopped()) FoceLastStepEnd(r);
  exit.Restore();
  g.loopcounter = loopcounter;
  // The direct minimisation may go on from the revisit's point.
  if (r.end != FoceEnd::kConverged) r.end = FoceEnd::kNoProgress;
  getbestvecx(&after, g.xbestloglike.data(), &r.npack);
  ParametersFromPacked(g.xbestloglike.data());
  v.drop = before - after;
  return v;
}

void WarnUnsettled(double drop) {
  JudgeEnd({"",
            "after " + std::to_string(kMaxEndRestarts) +
                " restarts of the direct minimisation from lower points that the linearised "
                "iterations found, they found one lower still (by " +
                fortfmt::CText("%.4g", drop) + " in -LL)",
            ""});
}

// The linearised iterations settled where the fit's reported objective is
// lower than at the result, while the objective with the etas at their
// modes, which the direct minimisation follows, is higher there: the two
// disagree about where the optimum is, and neither point can be called one.
void WarnDisagreement(double settled, double result) {
  JudgeEnd({"",
            "the linearised iterations settled where -LL is " + fortfmt::CText("%.6g", settled) +
                ", below the result's " + fortfmt::CText("%.6g", result) +
                ", but where the objective with the random effects at their modes is higher",
            "Start again from the estimates, start the residual error and omega nearer the "
            "sizes the data suggest, or try another method."});
}

}  // namespace

void FoceRevisitEnd(FoceRun& r) {
  if (r.end != FoceEnd::kConverged && r.end != FoceEnd::kNoProgress) return;
  // A minimisation that stalled is already reported as not converged, and
  // its point may not bear the iterations.
  const MinimiserEnd& end = LastMinimiserEnd();
  if (g.iexitcode < 1 || g.iexitcode > 3 || MinimiserStalled(end.code, end.gradient, end.tolerance))
    return;
  if (r.end == FoceEnd::kConverged && !r.endfailedtest &&
      std::fabs(r.fbest - r.settledlinmix) <= kRevisitTrigger)
    return;
  for (int pass = 1;; ++pass) {
    double best = 0;
    getbestvecx(&best, g.xbestloglike.data(), &r.npack);
    const Revisit v = RevisitFromBest(r);
    if (Stopped()) return;
    const double margin = std::fmax(kRevisitMargin, kRevisitShare * std::fabs(best));
    const double drop = v.drop;
    if (!(drop > margin)) {
      if (v.atbest - r.settledlinmix > kDisagreement) WarnDisagreement(r.settledlinmix, v.atbest);
      return;
    }
    if (myid == 0) {
      const Record note = Record().Text("the linearised iterations found a lower point by").Real(drop);
      note.Write(stdout);
      EngineLog log;
      log.Record(note);
    }
    if (pass > kMaxEndRestarts) {
      WarnUnsettled(drop);
      return;
    }
    FoceMinimiseDirectly(r);
    if (Stopped()) return;
  }
}
