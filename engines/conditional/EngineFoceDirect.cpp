// The Lindstrom-Bates engine after its linearised iterations. The theta step
// minimises the objective linearised about the etas of its start, with the
// etas and their Jacobian held. Far from that linearisation its minimum can
// lie where the objective, with the etas settled at the new point, is higher
// than at the start; and where the iterations settle the gradient of the
// objective is not zero, as it also carries the change of the Jacobian with
// the parameters. So the objective itself is minimised from the best point
// the iterations visited, by the quasi-Newton minimiser with the etas
// re-estimated at every point (as the Laplacian engine does with its
// FOCE-ELS objective, which at the etas' modes is this one).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/DataScales.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoceRun.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/FreshModes.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ThetaStep.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"
#include "engines/conditional/FirstProcessConsole.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// The run's iteration limit bounds the linearised iterations; the direct
// minimisation that finishes their work gets at least this many quasi-Newton
// iterations of its own, so that a fit whose linearised iterations ended
// early still reaches the optimum under the default limit (from where they
// stop, a model of six subjects and seven parameters takes about 25).
constexpr int kDirectIterations = 50;

// A restart from a lower point that an end check found counts against
// kMaxEndRestarts only when that point was lower by less than this: larger
// falls are progress (emax from tvE0 = 800 fell by 1.4, 50, 1.4, 0.05, 0.13
// and 0.63 on its way to the optimum, each restarted minimisation stopping
// short on its first, poor Hessian), small ones a fit that keeps creeping.
// Past kMaxEndRestarts times kProgressRestarts restarts in all the fit ends
// not converged whatever it gained.
constexpr double kProgressDrop = 1.0;
constexpr int kProgressRestarts = 4;



const char* Reason(FoceEnd end) {
  switch (end) {
    case FoceEnd::kConverged:
      return "the gap closed";
    case FoceEnd::kNoProgress:
      return "the gap failed to close";
    default:
      return "";
  }
}

// One direct minimisation from the store's best point; its termination
// code (0 after a stop request). The first measures the data scales of the
// minimiser's typical sizes there, at the point the iterations reached
// rather than at a start that may have been far.
int MinimiseOnce(FoceRun& r, bool first) {
  double best = 0;
  getbestvecx(&best, g.xbestloglike.data(), &r.npack);
  ParametersFromPacked(g.xbestloglike.data());
  foceenginevariables.ilbdirect = 1;
  if (first) MeasureDataScales();
  int limit = std::max(*r.maxiter, kDirectIterations);
  const int itrmcd = MinimiseSettledObjective(r.npack, -best, &limit);
  foceenginevariables.ilbdirect = 0;
  return itrmcd;
}

void LogDirectEnd(FoceRun& r, int itrmcd) {
  if (myid != 0) return;
  const Record end = Record().Text("direct minimisation ITRMCD =").Int(itrmcd).Text(" -LL =")
                         .Real(r.fbest);
  end.Write(stdout);
  EngineLog log;
  log.Record(end);
}

}  // namespace

bool SettledObjective(FoceRun& r, double* x, double* f) {
  fcnlaglthetad2(&r.npack, x, f);
  if (Stopped()) return false;
  EtaStabilisation etas;
  if (!StabiliseEtas(true, &etas)) return false;
  *f = etas.last;
  int ieng = 0;
  putbestvecx(f, x, &r.npack, &ieng);
  return true;
}

void FoceLastStepEnd(FoceRun& r) {
  if (r.lastendjudged) return;
  std::vector<double> x = r.lastend;
  double f = 0;
  if (!SettledObjective(r, x.data(), &f)) return;
  r.lastendjudged = true;
  Console(Record().Text("objective at the last theta step's end =").Real(f));
}

void FoceMinimiseDirectly(FoceRun& r) {
  if (r.end == FoceEnd::kLimit) {
    // No more minimisation, but the objective reported is the one at the
    // estimates.
    FreshModesDrop(r.npack);
    getbestvecx(&r.fbest, g.xbestloglike.data(), &r.npack);
    return;
  }
  if (r.end != FoceEnd::kConverged && r.end != FoceEnd::kNoProgress) return;
  double best = 0;
  getbestvecx(&best, g.xbestloglike.data(), &r.npack);
  if (myid == 0) {
    const Record head = Record().Text("FOCE LB iterations ended: ").Text(Reason(r.end));
    const Record from = Record().Text("direct minimisation of the objective from").Real(best);
    head.Write(stdout);
    from.Write(stdout);
    EngineLog log;
    log.Record(head);
    log.Record(from);
  }
  initlaglvariables(&g.hessiandimension);
  // A converged end is checked by searching every subject's etas afresh,
  // and then by the gradient test: when either finds a lower point, the
  // minimisation goes on from there.
  for (int restarts = 0, creeping = 0;; ++restarts) {
    const int itrmcd = MinimiseOnce(r, restarts == 0);
    if (Stopped()) break;
    const char* where = "when every subject's random effects were searched afresh";
    StopPhaseScope phase(kStopInEndCheck);
    double drop = FreshModesDrop(r.npack);
    if (Stopped()) break;
    EndTest test;
    if (drop <= 0 && ConvergedCode(itrmcd)) {
      where = "along the parameter whose gradient by central differences promised most, or "
              "with one parameter moved alone";
      test = FoceEndGradientTest(r);
      drop = test.drop;
      r.endfailedtest = r.endfailedtest || drop > 0 || test.unkept || !test.fault.finding.empty();
      if (Stopped()) break;
    }
    getbestvecx(&r.fbest, g.xbestloglike.data(), &r.npack);
    g.itrmcdcommon = itrmcd;
    g.iexitcode = itrmcd;
    LogDirectEnd(r, itrmcd);
    if (!test.fault.finding.empty()) {
      JudgeEnd(test.fault);
      break;
    }
    if (drop <= 0 || !ConvergedCode(itrmcd)) break;
    if (drop < kProgressDrop) ++creeping;
    if (creeping > kMaxEndRestarts || restarts >= kMaxEndRestarts * kProgressRestarts) {
      if (test.move.empty())
        WarnLowerPointsAfterRestarts(where, drop);
      else
        WarnSingleMoveAfterRestarts(test.parameter, test.move, drop);
      break;
    }
    Console(Record().Text("direct minimisation again, from the lower point"));
  }
  freelaglvariables();
  EngineBarrier();
}
