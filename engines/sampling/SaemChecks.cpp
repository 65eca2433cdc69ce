// Whether a fit of the stochastic approximation EM engine can be trusted. Its
// iterations move only the typical values of the random effects (the thetas
// of the regression), omega and a Gaussian model's residual-error standard
// deviations, and its estimates are the plain averages of the iterations
// from the first. So it warns of the thetas that keep their start-up values,
// and at the end its return code says whether the iterations had settled
// (the estimates of the last tenth of them scatter about the averages),
// whether the likelihood did not fall from where the iterations started and
// whether each error term was updated from its own observations. Every
// process computes the same judgement; the first one prints the warnings.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "driver/Random.h"
#include "driver/Utilities.h"
#include "engine/EngineArray.h"
#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engine/ThetaBounds.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// The -LL at the end may exceed the one where the iterations started by this
// much before the fit counts as made worse: the sampling error of averaged
// estimates and of two importance-sampling estimates, far below what a fit
// that went wrong loses.
constexpr double kLikelihoodSlack = 1.0;

// The estimates the iterations average, in a fixed order: the thetas of the
// regression (theta > 0), then omega's lower triangle where the model's
// structure keeps an element (theta 0, row and col).
struct Tracked {
  int theta = 0, row = 0, col = 0;
};

std::vector<Tracked> TrackedEstimates(const SaemRun& r) {
  std::vector<Tracked> list;
  const int nt = g.ntheta;
  const bool gaussian = allowgaussianfit_() == 1;
  for (int j : r.moved)
    if (!(gaussian && j == nt)) list.push_back({j, 0, 0});
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = j; i <= g.leneta; ++i)
      if (g.omegamask(i, j) != 0) list.push_back({0, i, j});
  return list;
}

double Current(const Tracked& t) { return t.theta ? g.theta(t.theta) : g.omega(t.row, t.col); }

double Average(const SaemRun& r, const Tracked& t) {
  if (t.theta) return r.thetasave[t.theta - 1];
  return r.omegasave[(t.row - 1) + static_cast<std::size_t>(t.col - 1) * g.leneta];
}

std::string Name(const Tracked& t) {
  if (t.theta) return TrimmedText(g.fixedeffectnames(t.theta));
  return "omega(" + TrimmedText(g.randomeffectnames(t.row)) + "," +
         TrimmedText(g.randomeffectnames(t.col)) + ")";
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

const char kUntrusted[] = "The SAEM estimates cannot be trusted (ReturnCode = 8): ";

// The iterations of the last tenth: those after maxiter - maxiter/10.
int TenthLength(const SaemRun& r) { return *r.maxiter / 10; }

// The estimates whose last tenth lie away from their average by more than
// twice their spread there; empty when every one scatters about it. When the
// fit also ended above the -LL of its start (worse), the estimates drift away
// from a better fit, which more iterations do not mend: the remedy named is
// then another start or method, not a larger /n.
std::string Unsettled(const SaemRun& r, bool worse) {
  const std::vector<Tracked> list = TrackedEstimates(r);
  const int count = r.tenthcount;
  std::vector<std::string> names, details;
  for (std::size_t k = 0; k < list.size() && k < r.tenthmean.size(); ++k) {
    const double mean = r.tenthmean[k];
    const double spread = std::sqrt(r.tenthm2[k] / (count - 1));
    const double average = Average(r, list[k]);
    const double gap = std::fabs(mean - average);
    // A value the iterations did not move differs from its average only by
    // the rounding of the running average.
    const double rounding = 1e-9 * std::fmax(std::fabs(mean), std::fabs(average));
    if (gap <= rounding || gap <= 2 * spread) continue;
    names.push_back(Name(list[k]));
    details.push_back(Name(list[k]) + ": average " + Number(average) + ", last tenth " +
                      Number(mean) + ", spread " + Number(spread));
  }
  if (names.empty()) return "";
  const bool one = names.size() == 1;
  std::string text = "in the last tenth of its " + std::to_string(*r.maxiter) + " iterations " +
                     ListedInWords(names) + (one ? " lies away from its average" : " lie away from their averages") +
                     " over all the iterations (the estimate" + (one ? "" : "s") +
                     " reported) by more than twice " + (one ? "its" : "their") +
                     " spread there, so the iterations had not settled (";
  for (std::size_t i = 0; i < details.size(); ++i) text += (i ? "; " : "") + details[i];
  if (worse)
    return text + "), and as their -LL ended above that of their start (below), they drift "
                  "away from a better fit, which raising /n does not mend. Start from better "
                  "initial estimates, or try another method.";
  return text + "). Raise /n, or start from better initial estimates.";
}

void ConsoleAndLog(const Record& line) {
  SaemConsole(line);
  if (myid == 0) {
    EngineLog log(false, true);
    log.Record(line);
  }
}

// The log-likelihood by importance sampling at the current estimates: 2000
// points per subject, about its envelope. False when stop.txt ended it.
bool ImportanceLikelihood(SaemRun& r, double* ll) {
  *ll = 0;
  for (int s = 1; s <= g.nsub; ++s) {
    // stop.txt, as the iterations look for it (the watcher is off once the
    // start-up's passes end): the pass takes as long as the final one, so a
    // request ends the fit as one in the start-up does.
    if (StartUpStoppedBy(stopfileexists_())) return false;
    SaemSubjectEnvelope(r.scaleburn3[s - 1], s);
    int nsamp = 2000;
    double subject = 0;
    fgintll(&s, &nsamp, r.dsample2.data(), r.wtcond2.data(), &subject);
    *ll += subject;
  }
  return true;
}

}  // namespace

void SaemWarnHeldThetas(SaemRun& r) {
  const int nt = g.ntheta;
  std::vector<bool> moves(nt + 1, false);
  for (int m = 1; m <= r.nbasetheta - r.nextraeta; ++m) {
    const int j = r.iseqtheta[m - 1];
    if (j >= 1 && j <= nt) moves[j] = true;
  }
  std::vector<std::string> movedToo{"omega"};
  for (int j : SaemResidualThetas(saemenginevariables.terms)) {
    moves[j] = true;
    movedToo.push_back(TrimmedText(g.fixedeffectnames(j)));
  }
  r.moved.clear();
  std::vector<std::string> names, values;
  for (int j = 1; j <= nt; ++j) {
    if (moves[j]) {
      r.moved.push_back(j);
      continue;
    }
    // A theta held at its value by equal bounds is kept by request.
    if (thetaheld(j)) continue;
    names.push_back(TrimmedText(g.fixedeffectnames(j)));
    values.push_back(Number(g.theta(j)));
  }
  if (names.empty()) return;
  const bool one = names.size() == 1;
  const std::string also = movedToo.size() == 1 ? " and omega" : ", " + ListedInWords(movedToo);
  EngineWarning("SAEM keeps " + ListedInWords(names) + " at the value" + (one ? "" : "s") +
                " its start-up gave " + (one ? "it (" : "them (") + ListedInWords(values) +
                "): its iterations move only the typical values of the random effects" + also +
                ", and its start-up fits the other thetas with the random effects "
                "held at their modes, which does not give maximum-likelihood estimates; "
                "methods 3 and 5 estimate " + (one ? "it." : "them."));
}

void SaemStartLikelihood(SaemRun& r) {
  const double t = ProcessorSeconds();
  SaemStartImportancePoints();
  double ll = 0;
  if (!ImportanceLikelihood(r, &ll)) return;
  r.llstart = r.llinitial = ll;
  r.tstartll = ProcessorSeconds() - t;
  ConsoleAndLog(Record().Text("start of the iterations -LL=").Real(-ll).Text(" Npoint=")
                    .Int(2000));
  if (r.startkept) return;
  // The likelihood of the initial estimates too, of the same kind as the
  // end's, when the start-up moved away from them: the end is judged against
  // both. Its points go on from those of the pass above (restarting them
  // would scramble the final pass's differently), and the generator that the
  // chains draw from is put back after it, so every result is as without it.
  int generator[kDran3StateSize];
  dran3get(generator);
  EstimatesPoint here;
  here.Take(0);
  r.initial.Put();
  const bool done = ImportanceLikelihood(r, &r.llinitial);
  here.Put();
  dran3set(generator);
  if (done)
    ConsoleAndLog(Record().Text("initial estimates -LL=").Real(-r.llinitial).Text(" Npoint=")
                      .Int(2000));
}

void SaemFollowIteration(SaemRun& r, int k) {
  const int length = TenthLength(r);
  if (length < 2 || k <= *r.maxiter - length) return;
  const std::vector<Tracked> list = TrackedEstimates(r);
  if (r.tenthcount == 0) {
    r.tenthmean.assign(list.size(), 0.0);
    r.tenthm2.assign(list.size(), 0.0);
  }
  const int n = ++r.tenthcount;
  for (std::size_t q = 0; q < list.size(); ++q) {
    const double x = Current(list[q]);
    const double delta = x - r.tenthmean[q];
    r.tenthmean[q] += delta / n;
    r.tenthm2[q] += delta * (x - r.tenthmean[q]);
  }
}

void SaemJudgeFit(SaemRun& r) {
  if (*r.maxiter <= 0 || r.stopped) return;
  // Above the -LL of the initial estimates, or of where the iterations
  // started (the same point when the start-up kept the initial estimates).
  const bool finite = std::isfinite(r.llhires);
  const bool aboveInitial = finite && r.llhires < r.llinitial - kLikelihoodSlack;
  const bool aboveStart = finite && !r.startkept && r.llhires < r.llstart - kLikelihoodSlack;
  std::vector<std::string> reasons;
  if (TenthLength(r) < 2) {
    reasons.push_back("its " + std::to_string(*r.maxiter) +
                      " iterations are too few to check that the estimates settled (that "
                      "takes 20 or more, a real fit some hundreds). Raise /n.");
  } else {
    const std::string unsettled = Unsettled(r, aboveInitial || aboveStart);
    if (!unsettled.empty()) reasons.push_back(unsettled);
  }
  for (const std::string& why : saemenginevariables.terms.unusable)
    reasons.push_back("its residual-error update cannot keep the error terms apart: " + why +
                      ". Those observations were pooled with " +
                      saemenginevariables.terms.name[saemenginevariables.terms.mainSlot] +
                      "'s. Fit the model by method 3 or 5, or give it the correction factor "
                      "the engines expect (include/ModelAPI/Observations.h).");
  if (!finite)
    reasons.push_back("their -LL is not a finite number. Check the model and its initial "
                      "estimates, or try another method.");
  if (aboveInitial)
    reasons.push_back("their -LL, " + Number(-r.llhires) + ", is above the -LL of the initial "
                      "estimates, " + Number(-r.llinitial) +
                      (r.startkept ? ", where its iterations started" : "") +
                      " (both by importance sampling): the fit ended worse than it started. "
                      "Check the model and its initial estimates, or try another method.");
  if (aboveStart)
    reasons.push_back("their -LL, " + Number(-r.llhires) +
                      ", is above the -LL where its iterations started, " +
                      Number(-r.llstart) +
                      " (both by importance sampling): the iterations made the fit worse. "
                      "Check the model and its initial estimates, or try another method.");
  // The code decides whether the end is probed (collective): every process
  // reaches the same verdict, from likelihoods that each computes over every
  // subject at the same estimates and the same random effects (the start's
  // point, and the final pass's modes, gathered from their owners).
  g.iexitcode = reasons.empty() ? 1 : 8;
  for (const std::string& why : reasons) EngineWarning(kUntrusted + why);
}

void SaemWarnEvaluationEstimates(const std::vector<double>& initial) {
  std::string moved;
  for (int j = 1; j <= g.ntheta && j <= static_cast<int>(initial.size()); ++j) {
    const double was = initial[j - 1], now = g.theta(j);
    if (std::fabs(now - was) <= 1e-9 * std::fmax(std::fabs(now), std::fabs(was))) continue;
    moved += (moved.empty() ? "" : "; ") + TrimmedText(g.fixedeffectnames(j)) + " " +
             Number(now) + ", initially " + Number(was);
  }
  if (moved.empty()) return;
  EngineWarning("SAEM with /n 0 runs no iterations, but its start-up and its evaluation-only "
                "passes fit the thetas anew, with the random effects held at their modes and "
                "at the chains' samples: the estimates reported are theirs, not the model's "
                "initial estimates (" + moved + "), and so is the -LL; methods 3 and 5 with "
                "/n 0 evaluate the initial estimates.");
}
