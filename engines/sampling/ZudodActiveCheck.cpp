// Whether ZUDOD's step over its SIR draws brought its active thetas (those
// no regression moves: bare and mixratio-like) to the maximum of the
// likelihood. That step optimises the thetas with every random effect held
// at a draw from its posterior: a theta that moves a parameter which carries
// a random effect (a covariate exponent on clearance, say) is then held
// almost where it is, since the random effect absorbed its current value, so
// the iterations creep or stall while the convergence test sees no trend.
//
// After the iterations every subject is integrated once more at the final
// estimates, and its posterior mean of the derivative of its objective by
// each active theta is its marginal score (Fisher's identity). The sum over
// the subjects is the slope of the log-likelihood, and divided by the root
// of the sum of squares (the empirical information) it says about how many
// standard errors away the maximum lies. Beyond kScoreLimit, and where the
// log-likelihood does rise toward the maximum as that slope says (reweighting
// the same samples), the theta is named in a warning and the ReturnCode
// becomes 8: the fit is not converged.
//
// A slope of 0 is no maximum where the theta ran off to where the
// likelihood no longer depends on it: emax.csv from tvE0 = 800 ended
// converged with tvlEC50 at 43, an EC50 where the drug has no effect, 541
// LL below the optimum. So each active theta also gets the far moves of the
// end probe (EndProbe.h), over the same samples; where the log-likelihood
// changes by no more than kNoDependence one way, the end is not converged
// (JudgeEnd, naming it). The samples of the end say little of the
// likelihood far from it, so the probe looks for no lower point there.
#include <cmath>
#include <string>
#include <vector>

#include "driver/Utilities.h"
#include "engine/CensoredObservations.h"
#include "engine/EndProbe.h"
#include "engine/EndVerdict.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/ZudodRun.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

// A score statistic beyond this is no sampling accident at the maximum (one
// fit in some hundreds per theta would reach 3 by chance).
constexpr double kScoreLimit = 3.0;

std::vector<int> ActiveThetas() {
  std::vector<int> list;
  for (int m = 1; m <= g.ntheta; ++m)
    if (z.itypetheta(m) == 1 || z.itypetheta(m) == 2) list.push_back(m);
  return list;
}

std::string Name(int theta) { return TrimmedText(g.fixedeffectnames(theta)); }

// Per theta of the list, the slope of the log-likelihood at the current
// estimates (the sum of the subjects' marginal scores; the derivative of
// minus the log-likelihood, as the objective's) and the sum of their
// squares; and minus the change of the log-likelihood at each of the moves
// (their thetas among the list), from the same integration of each subject;
// false after a stop request.
bool Scores(const std::vector<int>& thetas, const std::vector<SingleMove>& moves,
            std::vector<double>& slope, std::vector<double>& squares,
            std::vector<double>& moved) {
  const std::size_t m = thetas.size();
  slope.assign(m, 0.0);
  squares.assign(m, 0.0);
  moved.assign(moves.size(), 0.0);
  std::vector<double> score, change, kept, steps;
  std::vector<std::size_t> which;
  for (int s = 1; s <= g.nsub; ++s) {
    if (!subjectevaluated(s)) continue;
    if (!ZudodIntegrateAtEstimates(s)) return false;
    if (!posteriorscore(s, g.nsampset, z.dsample2.data(), z.wtcond2.data(), thetas, score))
      return false;
    for (std::size_t k = 0; k < m; ++k) {
      slope[k] += score[k];
      squares[k] += score[k] * score[k];
      steps.clear();
      which.clear();
      for (std::size_t j = 0; j < moves.size(); ++j)
        if (moves[j].at + 1 == thetas[k]) {
          steps.push_back(moves[j].value - moves[j].from);
          which.push_back(j);
        }
      if (steps.empty()) continue;
      if (!likelihoodshift(s, g.nsampset, z.dsample2.data(), z.wtcond2.data(), thetas[k], steps,
                           change, kept))
        return false;
      for (std::size_t j = 0; j < which.size(); ++j) moved[which[j]] -= change[j];
    }
  }
  return true;
}

// The fractions of a standard error by which a theta is moved toward the
// maximum to see whether the log-likelihood rises as its slope says; the
// largest whose moved posteriors the samples still cover is used.
constexpr double kFractions[] = {1.0, 0.5, 0.25, 0.125};
constexpr int kNFractions = 4;
// The least effective size of every subject's reweighted samples, as a
// fraction of their own, at which the change of the log-likelihood is
// believed.
constexpr double kCovered = 0.3;

// Per theta of the list and fraction, the change of the log-likelihood when
// the theta moves by that fraction of its step (the others held), and the
// least kept fraction of a subject's samples (likelihoodshift); false after
// a stop request.
bool Gains(const std::vector<int>& thetas, const std::vector<double>& steps,
           std::vector<double>& gain, std::vector<double>& covered) {
  const std::size_t m = thetas.size();
  gain.assign(m * kNFractions, 0.0);
  covered.assign(m * kNFractions, 1.0);
  std::vector<double> moves(kNFractions), change, kept;
  for (int s = 1; s <= g.nsub; ++s) {
    if (!subjectevaluated(s)) continue;
    if (!ZudodIntegrateAtEstimates(s)) return false;
    for (std::size_t k = 0; k < m; ++k) {
      for (int f = 0; f < kNFractions; ++f) moves[f] = kFractions[f] * steps[k];
      if (!likelihoodshift(s, g.nsampset, z.dsample2.data(), z.wtcond2.data(), thetas[k], moves,
                           change, kept))
        return false;
      for (int f = 0; f < kNFractions; ++f) {
        gain[k * kNFractions + f] += change[f];
        covered[k * kNFractions + f] = std::fmin(covered[k * kNFractions + f], kept[f]);
      }
    }
  }
  return true;
}

// A theta the iterations left away from the maximum: its score statistic
// beyond kScoreLimit, and the log-likelihood rising toward the maximum at
// least half as much as a quadratic one with that slope would, at the
// largest fraction of a standard error whose moved posteriors the samples
// cover (a maximum at a kink of the likelihood, a lag time at a sampling
// time say, has a slope there but falls on the far side of the kink). When
// no fraction is covered the slope alone decides.
struct Stranded {
  int theta;
  double statistic, step;  // step: one standard error toward the maximum
  double fraction, gain;   // fraction 0: no change of the likelihood believed
};

// The active thetas left away from the maximum; false after a stop request.
bool FindStranded(const std::vector<int>& active, const std::vector<double>& start,
                  std::vector<Stranded>& stranded, EndFault* plateau) {
  std::vector<double> slope, squares;
  // The run-off check: the probe's far moves of the active thetas, over the
  // samples of the subjects' one integration that also gives their scores.
  MoveProbe probe;
  probe.x.assign(g.theta.data(), g.theta.data() + g.ntheta);
  // From the start, a theta that ran far from it is also moved halfway back
  // (its far moves can both land where the likelihood changes, beyond a
  // plateau's end); the move back at the start looks for no lower point here.
  if (start.size() == probe.x.size()) probe.x0 = start;
  for (int j : active) probe.only.push_back(j - 1);
  probe.lower = false;
  probe.batch = [&](const std::vector<SingleMove>& moves, std::vector<double>& f) {
    return Scores(active, moves, slope, squares, f);
  };
  probe.where = "ZUDOD iterations";
  const MoveFinding found = ProbeSingleMoves(probe);
  if (found.stopped) return false;
  if (!found.fault.finding.empty()) {
    *plateau = found.fault;
    return true;
  }
  // No move was made (every active theta at its bounds' limits): the scores
  // alone.
  std::vector<double> none;
  if (slope.size() != active.size() && !Scores(active, {}, slope, squares, none)) return false;
  fortfmt::Record line;
  line.Text("score statistics of the active thetas=");
  std::vector<int> far;
  std::vector<double> statistic, steps;
  for (std::size_t k = 0; k < active.size(); ++k) {
    const double z = squares[k] > 0 ? slope[k] / std::sqrt(squares[k]) : 0.0;
    line.Real(z);
    if (!(std::fabs(z) > kScoreLimit)) continue;
    // One standard error (1/sqrt(squares)) up the slope of the
    // log-likelihood, which falls as the objective's derivative rises.
    const double step = -(slope[k] > 0 ? 1.0 : -1.0) / std::sqrt(squares[k]);
    // A bound within that step: the maximum within the bounds lies at the
    // bound, where the iterations hold the theta.
    const double x = g.theta(active[k]);
    if (thetawithinbounds(active[k], x + step) != x + step) continue;
    far.push_back(active[k]);
    statistic.push_back(z);
    steps.push_back(step);
  }
  ZudodConsole(line);
  if (far.empty()) return true;
  std::vector<double> gain, covered;
  if (!Gains(far, steps, gain, covered)) return false;
  for (std::size_t k = 0; k < far.size(); ++k) {
    fortfmt::Record gains;
    gains.Text("theta").Int(far[k]).Text(" log-likelihood gains and coverage at 1, 1/2, 1/4, 1/8 "
                                         "standard errors toward the maximum=");
    Stranded t{far[k], statistic[k], steps[k], 0.0, 0.0};
    bool decided = false, left = true;
    for (int f = 0; f < kNFractions; ++f) {
      const double change = gain[k * kNFractions + f], cover = covered[k * kNFractions + f];
      gains.Real(change).Real(cover);
      if (decided || !(cover >= kCovered)) continue;
      decided = true;
      const double x = kFractions[f], quadratic = x * std::fabs(statistic[k]) - 0.5 * x * x;
      left = change >= 0.5 * quadratic;
      t.fraction = x;
      t.gain = change;
    }
    ZudodConsole(gains);
    if (left) stranded.push_back(t);
  }
  return true;
}

}  // namespace

void zudodcheckactivethetas(ZudodRun& r) {
  // After the end probe's fault (kNotConvergedCode) the check still runs:
  // what it finds is said beside that fault.
  const bool judged = g.iexitcode == kNotConvergedCode;
  if (*r.maxiter == 0 || (g.iexitcode != 1 && g.iexitcode != 4 && !judged)) return;
  const std::vector<int> active = ActiveThetas();
  if (active.empty()) return;
  std::vector<Stranded> stranded;
  EndFault plateau;
  const bool done = FindStranded(active, r.startTheta, stranded, &plateau);
  // The integrations leave the model at their last subject and trial thetas.
  settheta_(g.theta.data());
  setmainstdev_(&g.sigmalchol);
  if (done && !plateau.finding.empty()) {
    plateau.advice = "Start it nearer the size the data suggest, or fit the model with method 3 "
                     "or 5.";
    JudgeEnd(plateau);
    return;
  }
  if (!done || stranded.empty()) return;
  std::vector<std::string> list, names;
  for (const Stranded& t : stranded) {
    const double x = g.theta(t.theta);
    names.push_back(Name(t.theta));
    std::string item = Name(t.theta) + " (" + fortfmt::CText("%.6g", x) + ", from " +
            fortfmt::CText("%.6g", r.startTheta[t.theta - 1]) + " at the start: the slope of the log-likelihood there puts the maximum about " +
            fortfmt::CText("%.1f", std::fabs(t.statistic)) + " standard errors " +
            (t.step > 0 ? "above" : "below") + " it";
    if (t.fraction > 0)
      item += ", and the log-likelihood is " + fortfmt::CText("%.2f", t.gain) + " higher at " +
              fortfmt::CText("%.6g", x + t.fraction * t.step);
    list.push_back(item + ")");
  }
  const std::string finding = "its " + std::to_string(g.loopcounter - 1) + " iterations left " +
                              ListedInWords(list) + " short of the maximum of the likelihood";
  const std::string advice =
      "ZUDOD moves a theta that no random effect "
      "carries by optimising it with the random effects held at draws from their posteriors: "
      "each iteration takes it only part of the way, and a theta that shifts a parameter "
      "carrying a random effect (a covariate effect on it, say) hardly moves at all, since the "
      "random effect absorbs the shift. Raise /n; put such a covariate effect in that random "
      "effect's row of the C matrix, where the regression step estimates it "
      "(docs/other-models.md); or fit the model with method 3 or 5.";
  // An end already judged keeps its code; the thetas left short are said
  // beside the fault found first.
  if (judged) return JudgeEnd({ListedInWords(names), finding, advice});
  g.iexitcode = 8;
  EngineWarning("ZUDOD's estimates cannot be trusted (ReturnCode = 8): " + finding + ". " + advice);
}
