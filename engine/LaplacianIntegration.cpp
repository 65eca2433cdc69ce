// What the Laplacian engine integrates each subject's likelihood by, in the
// engine log, and for adaptive quadrature the points per subject on the
// console with a warning of their cost above a thousand: stated before the
// start-up's first evaluation, which can take long on a large study.
#include <cstdio>
#include <string>

#include "engine/AdaptiveQuadrature.h"
#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// Adaptive quadrature runs each subject's model at nodes^(random effects)
// points for every evaluation of the objective, besides the search for the
// subject's mode that FOCE-ELS and the Laplace approximation make as well;
// past this many points the run warns of the cost.
constexpr long long kQuadratureWarnPoints = 1000;

}  // namespace

void StateLaplacianIntegration() {
  // A grid too large ends the run in every process alike, here.
  const long long points = g.norderagq > 1 ? agqgridpoints(g.norderagq, g.leneta) : 0;
  if (myid != 0) return;
  {
    EngineLog log;
    log.Empty();
    log.Line(g.iflagfocehess == 1 ? "FOCE Hessian approximation used"
                                  : "LAPLACE Hessian approximation used");
    if (g.norderagq > 1) {
      log.Line(" with Adaptive Gaussian Quadrature");
      log.Record(Record().Text(" Number of AGQ nodes/axis = ").Int(g.norderagq));
      log.Line(" Quadrature points per subject = " + std::to_string(points) + " (" +
               std::to_string(g.norderagq) + " nodes to the power of " +
               std::to_string(g.leneta) + " random effects)");
    }
  }
  if (g.norderagq <= 1) return;
  Record().Text("Quadrature points per subject =").Int(static_cast<int>(points)).Write(stdout);
  std::fflush(stdout);
  if (points <= kQuadratureWarnPoints) return;
  EngineWarning("adaptive quadrature with /xnorderagq " + std::to_string(g.norderagq) + " and " +
                std::to_string(g.leneta) + " random effects integrates each subject's likelihood "
                "over " + std::to_string(g.norderagq) + "^" + std::to_string(g.leneta) + " = " +
                std::to_string(points) + " points, each a run of the subject's model, at every "
                "evaluation of the objective: the fit takes many times as long as FOCE-ELS or "
                "the Laplace approximation (/xfocehess 0). Fewer nodes cost less: /xnorderagq " +
                std::to_string(g.norderagq - 1) + " takes " +
                std::to_string(agqgridpoints(g.norderagq - 1, g.leneta)) + ".");
}

