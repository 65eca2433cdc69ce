// ZUDOD's end probe of its variances (EndProbe.h). An EM method cannot leave
// a variance that collapsed toward 0: each subject's posterior of that
// random effect collapses with it, and the next omega is estimated from
// those posteriors. it2sheld from omega at its least (nlEC50's variance at
// 1e-5) ended converged with that variance still 1.3e-5, 97 LL above the
// optimum, where its standard deviation at half its data scale lowers -LL by
// 33. So at a converged end each residual-error term and each random
// effect's standard deviation is moved to the fractions of its data scale
// (the end probe's scale moves), judged first by the Laplacian objective of
// the random effects' modes (one pass over the subjects each); the move that
// lowers that most by more than kZudodProbeMargin is then evaluated, with
// the end, by the method's own -LL, importance sampling from posteriors
// started at the modes there as the fit's start does, and a fall of more
// than the margin makes the end not converged (JudgeEnd, naming the
// parameter). A sound end pays a pass over the subjects per move.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/DataScales.h"
#include "engine/EndProbe.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "engine/OmegaHelpers.h"
#include "engine/TypicalSizes.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/sampling/ZudodRun.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

// A fall of -LL by importance sampling that counts: well above the noise of
// two integrations at nearby points.
constexpr double kZudodProbeMargin = 0.5;

// The packed positions (from 0) of the residual-error terms and of the
// diagonal of omega's factor.
std::vector<int> ScalePositions() {
  std::vector<int> list;
  for (int i : ResidualErrorThetas()) list.push_back(i - 1);
  for (int at : FactorDiagonalPositions())
    if (at >= 0) list.push_back(at);
  return list;
}

std::vector<double> PackedEstimates() {
  int ld = g.leneta > 0 ? g.leneta : 1, np = g.npackglobal;
  std::vector<double> x(static_cast<std::size_t>(np) + 1, 0.0);
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x.data(), &ld, &np);
  x.resize(static_cast<std::size_t>(g.npackglobal));
  return x;
}

void SetParameters(std::vector<double>& x) {
  ParametersFromPacked(x.data());
  settheta_(g.theta.data());
  setmainstdev_(&g.sigmalchol);
}

// -LL at x by importance sampling, as the fit's start takes it: the modes
// at x, each subject's posterior started from its mode, one E step. NaN
// after a stop request.
double ImportanceObjective(std::vector<double>& x) {
  SetParameters(x);
  int mode = 1;
  double f = 0;
  g.ibluphess = 0;
  estblups(&mode, &f);
  g.ibluphess = 1;
  if (ProbeStopped()) return std::numeric_limits<double>::quiet_NaN();
  globalblups2();
  for (int s = 1; s <= g.nsub; ++s)
    for (int k = 1; k <= g.leneta; ++k) z.eta_mean2(k, s) = g.etatable(k, s);
  map_initialization();
  z.acclike = 0;
  z.epsfac = 0;
  z.isampcnt = 0;
  mainsubjectloopzudod();
  if (ProbeStopped()) return std::numeric_limits<double>::quiet_NaN();
  return -z.acclike;
}

// What the probe's integrations overwrite beyond the iterate: the eta table
// and the accumulators of an E step.
struct Kept {
  ZudodIterate iterate;
  std::vector<double> etas, musub, scatter, omegasub;
  double epsfac = 0;
  int isampcnt = 0;
  Kept() {
    saverestorevalues(&iterate);
    SaveArray(g.etatable, etas);
    SaveArray(z.xmusubnewall, musub);
    SaveArray(z.scatterall, scatter);
    SaveArray(z.omegasubmean, omegasub);
    epsfac = z.epsfac;
    isampcnt = z.isampcnt;
  }
  void Restore() const {
    loadrestorevalues(&iterate);
    RestoreArray(g.etatable, etas);
    RestoreArray(z.xmusubnewall, musub);
    RestoreArray(z.scatterall, scatter);
    RestoreArray(z.omegasubmean, omegasub);
    z.epsfac = epsfac;
    z.isampcnt = isampcnt;
    updatedecomp();
    settheta_(g.theta.data());
    setmainstdev_(&g.sigmalchol);
  }
};

}  // namespace

void zudodprobeend(ZudodRun& r) {
  if (*r.maxiter == 0 || g.iexitcode != 1) return;
  MoveProbe m;
  m.x = PackedEstimates();
  m.only = ScalePositions();
  if (m.only.empty() || m.x.empty()) return;
  const Kept kept;
  const int n = static_cast<int>(m.x.size());
  m.objective = [n, &kept](std::vector<double>& x) {
    RestoreArray(g.etatable, kept.etas);
    double f = 0;
    int nn = n;
    minimiser::Evaluate(fcnlaglthetad2, &nn, x.data(), &f);
    return f;
  };
  m.f = m.objective(m.x);
  m.margin = kZudodProbeMargin;
  m.where = "ZUDOD iterations";
  const MoveFinding found = ProbeSingleMoves(m);
  double fend = 0, fmoved = 0;
  if (found.drop > 0 && !found.stopped) {
    std::vector<double> end = m.x, moved = found.x;
    fend = ImportanceObjective(end);
    if (!ProbeStopped()) fmoved = ImportanceObjective(moved);
  }
  kept.Restore();
  if (found.drop <= 0 || ProbeStopped() || !(fmoved < fend - kZudodProbeMargin)) return;
  JudgeEnd({PackedParameterName(found.move.at + 1),
            "moving " + SingleMoveText(found.move) + " alone lowers -LL by importance sampling "
                "by " + fortfmt::CText("%.4g", fend - fmoved) + " (from " +
                fortfmt::CText("%.6g", fend) + " to " + fortfmt::CText("%.6g", fmoved) +
                "), where the EM iterations, whose posteriors follow it, do not go",
            "Start it nearer the size the data suggest, or fit the model with method 3 or 5."});
}
