// The end probe of the stochastic approximation EM engine (EndProbe.h). Its
// iterations move only the typical values of the random effects, omega and
// the residual error; the other thetas keep what its start-up gave them
// with the random effects held at their modes (two compartments with both
// error terms started a hundred times too large: CMult kept at 0.235,
// twice its optimum, and ReturnCode 1 at -LL 436.4 against 382.2). Its
// likelihood comes from importance sampling, far too dear to evaluate at
// every single move, so the moves are judged by the Laplacian objective of
// the random effects' modes at the estimates (as method 5 fits it); the two
// differ, so a fall counts only beyond kSaemProbeMargin. A theta the
// iterations hold is no better placed at a short move than at a far one
// (CMult at 0.15 lowers -LL by 30 where its far moves, 0.055 and 1, raise
// it), so those thetas also get the slope test along each, and the Newton
// step of them all together (EndProbe.h): shortfalls of a few that the
// start-up left add up where none alone shows (it2sheld, the residual
// deviations started a hundred times too large: 1.2 above the method's
// optimum, 0.77 of it regained by four held thetas moved together).
// The engine cannot go on from a lower point (its iterations would not move
// the theta), so such a point, or a theta on a plateau, makes the end not
// converged.
#include <vector>

#include "engine/EndProbe.h"
#include "engine/EngineGroups.h"
#include "engine/GradientSteps.h"
#include "engine/ThetaBounds.h"
#include "engine/TypicalSizes.h"
#include "engine/EngineArray.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/sampling/SaemEngine.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// A fall of the Laplacian objective under a single move that counts: what
// matters of a fit's -LL, above the difference between that objective's
// changes and the likelihood's near an optimum of both.
constexpr double kSaemProbeMargin = 0.5;

// What the report takes from the final pass, kept while the probe's
// evaluations overwrite it.
struct Kept {
  std::vector<double> etas, etasd, subjects;
  Kept() {
    SaveArray(g.etatable, etas);
    SaveArray(g.etasdtable, etasd);
    SaveArray(g.blupllsub, subjects);
  }
  void Restore() const {
    RestoreArray(g.etatable, etas);
    RestoreArray(g.etasdtable, etasd);
    RestoreArray(g.blupllsub, subjects);
  }
};

// The thetas the iterations hold (from 0), held bounds aside.
std::vector<int> HeldThetas(const SaemRun& r) {
  std::vector<int> list;
  for (int j = 1; j <= g.ntheta; ++j) {
    bool moved = thetaheld(j);
    for (int k : r.moved) moved = moved || k == j;
    if (!moved) list.push_back(j - 1);
  }
  return list;
}

// The slope test along each theta the iterations hold, and along them all
// together, in the minimiser's coordinates: a lower point is a fall (the
// point is not kept).
EndTest SlopeOfHeldThetas(const SaemRun& r, const MoveProbe& m) {
  EndProbe p = SlopeProbeAt(m);
  p.only = HeldThetas(r);
  if (p.only.empty()) return EndTest();
  p.rnoise = minimiser::RelativeNoise(g.ndigitlagl);
  p.noise = gradientsteps::Noise(p.best, p.rnoise);
  p.margin = kSaemProbeMargin;
  std::vector<double> typical(static_cast<std::size_t>(p.n), 1.0);
  for (int i = 0; i < p.n && i < g.ntheta; ++i) typical[i] = ThetaTypicalSize(i + 1, m.x[i]);
  return EndSlopeTestTogether(p, typical.data());
}

}  // namespace

void SaemProbeEnd(SaemRun& r) {
  if (g.iexitcode != 1 || *r.maxiter <= 0) return;
  int n = r.npack;
  const Kept kept;
  const std::vector<double> start = kept.etas;
  auto objective = [n, &start](std::vector<double>& x) mutable {
    for (std::size_t k = 0; k < start.size(); ++k) g.etatable.data()[k] = start[k];
    double f = 0;
    minimiser::Evaluate(fcnlaglthetad2, &n, x.data(), &f);
    return f;
  };
  MoveProbe m;
  m.x.assign(g.xbestloglike.data(), g.xbestloglike.data() + n);
  m.f = objective(m.x);
  m.x0 = FitStart(n);
  m.objective = objective;
  m.margin = kSaemProbeMargin;
  m.where = "SAEM iterations";
  const MoveFinding found = ProbeSingleMoves(m);
  const EndTest slope =
      found.drop > 0 || !found.fault.finding.empty() || found.stopped ? EndTest()
                                                                        : SlopeOfHeldThetas(r, m);
  kept.Restore();
  ParametersFromPacked(g.xbestloglike.data());
  setmainstdev_(&g.sigmalchol);
  if (found.stopped) return;
  if (found.drop > 0) {
    JudgeEnd({PackedParameterName(found.move.at + 1),
              "at its estimates the Laplacian -LL of the random effects' modes falls by " +
                  fortfmt::CText("%.4g", found.drop) + " with " + SingleMoveText(found.move) +
                  ", which SAEM's iterations do not reach",
              "Fit the model with method 3 or 5, or start it there."});
  } else if (!found.fault.finding.empty()) {
    JudgeEnd(found.fault);
  } else if (slope.drop > 0) {
    const bool one = slope.parameter.find(',') == std::string::npos;
    JudgeEnd({slope.parameter,
              "at its estimates the Laplacian -LL of the random effects' modes falls by " +
                  fortfmt::CText("%.4g", slope.drop) + (one ? " along it" : " with them moved together") +
                  ", which SAEM's iterations, holding " + (one ? "it" : "them") +
                  " where its start-up put " + (one ? "it" : "them") + ", do not follow",
              "Fit the model with method 3 or 5."});
  }
}
