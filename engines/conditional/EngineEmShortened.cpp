// The iterated two-stage engine after a rejected iteration: back to the best
// point, with the etas settled there, and a step half as long as the last
// one along the way the rejected full iteration went.
//
// The fixed-effect step minimises a linearisation about the etas of its
// start, which holds near that start only. From a poor start it can end far
// off, where the model is much worse than the linearisation says: every
// theta of a two-compartment model a third of its value went to e^18, -LL
// from 1163 to 47031. An iteration that went on from such a point met a
// plateau there (1404.6 six times over) or a point where the model cannot be
// evaluated at all, and a fit whose iterations were all rejected was
// reported converged at its start. Halving the step from the best point
// instead, as a Gauss-Newton iteration does, comes back towards where the
// linearisation holds.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EndProbe.h"
#include "engine/EndVerdict.h"
#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineEmRun.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/conditional/PackedParameters.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// Negates each column of the factor packed in `to` whose diagonal element
// has the sign opposite to the one in `from` (L L' stays as it is), so that
// no point between the two has a factor with a zero on its diagonal.
void AlignFactorSigns(const double* from, double* to) {
  if (g.leneta <= 0) return;
  int ne = g.leneta, np = 0;
  std::vector<double> theta(g.ntheta > 0 ? g.ntheta : 1), lfrom((std::size_t)ne * ne),
      lto((std::size_t)ne * ne);
  double sigma = 0;
  unpackparameters1_(theta.data(), lfrom.data(), &sigma, const_cast<double*>(from), &ne);
  unpackparameters1_(theta.data(), lto.data(), &sigma, to, &ne);
  bool flipped = false;
  for (int j = 0; j < ne; ++j) {
    if (!(lfrom[j + j * ne] * lto[j + j * ne] < 0)) continue;
    for (int i = j; i < ne; ++i) lto[i + j * ne] = -lto[i + j * ne];
    flipped = true;
  }
  if (flipped) packparameters1_(theta.data(), lto.data(), &sigma, to, &ne, &np);
}

std::string ShareText(double share) {
  return "1/" + std::to_string(std::lround(1.0 / share));
}

}  // namespace

void EmKeepWay(EmRun& r, double* current) {
  // The best point from the store, whose eta tables stay where they are: the
  // next iteration may go on from the rejected one's.
  std::vector<double> best((std::size_t)r.npack);
  for (int i = 1; i <= r.npack; ++i) best[(std::size_t)i - 1] = g.vecsavebest(i);
  AlignFactorSigns(best.data(), current);
  r.from = MinimiserCoordinates(best.data(), r.npack);
  const std::vector<double> to = MinimiserCoordinates(current, r.npack);
  r.way.assign(r.from.size(), 0.0);
  for (std::size_t i = 0; i < to.size(); ++i) r.way[i] = to[i] - r.from[i];
  r.fullstep = g.loopcounter;
}

void EmBackToBest(EmRun& r) {
  getbestvecx(&r.bestll, g.xbestloglike.data(), &r.npack);
  ParametersFromPacked(g.xbestloglike.data());
  r.f = r.bestll;
  r.share *= 0.5;
  const std::string text = "The next iteration goes back to the best point and takes " +
                           ShareText(r.share) + " of the step of iteration " +
                           std::to_string(r.fullstep);
  Console(fortfmt::Record().Text(text));
  if (myid == 0) EngineLog().Line(text);
}

void EmShortenedPoint(const EmRun& r, double* x) {
  for (std::size_t i = 0; i < r.from.size(); ++i) x[i] = r.from[i] + r.share * r.way[i];
  int nt = g.ntheta < r.npack ? g.ntheta : r.npack;
  boundmapinv(&nt, x, x);
}

void EmJudgeEndAtStart(const EmRun& r) {
  if (EmLeftStart(r)) return;
  JudgeEnd({"",
            "no iteration lowered -LL below that of its start (" +
                fortfmt::CText("%.10g", r.bestll) + "): the step of iteration " +
                std::to_string(r.fullstep) + " and each shorter one down to " +
                ShareText(r.share) + " of it ended higher",
            "Try other initial estimates, or another method."});
}
