// The linearised (Lindstrom-Bates / first-order) population objective: each
// subject's Laplace approximation of minus its log marginal likelihood from
// its linearisation in eta, about its current etas, with a Newton-step
// correction for etas that are not the exact conditional mode. The etas are
// not re-estimated here. Subject l is evaluated by the process whose rank is
// l mod numprocs; the contributions are summed in subject order, so the value
// does not depend on the number of processes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/CensoredObservations.h"
#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"
#include "engine/OmegaHelpers.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/PackedParameters.h"

namespace {

constexpr double kLn2Pi = 1.8378770664093453;

// Per-subject contributions and their sum over the processes (nsub each),
// the subject's eta gradient (leneta), the bounded copy of the minimiser's
// vector; grown once and reused.
std::vector<double> contrib, gradblupobj, boundedcopy;

// The last evaluations that ended with every subject's term with every eta
// at zero (the first-order engine's): packed vector, objective and the
// subjects' terms combined over the processes, in a ring long enough for a
// difference gradient's evaluations after the point it is taken at.
struct HeldEvaluation {
  std::vector<double> x, terms;
  double f = 0;
};
std::vector<HeldEvaluation> held;
std::size_t nextheld = 0;

bool EveryEtaZero() {
  const EngineArray<double>& t = global_variables.etatable;
  for (long long i = 1; i <= t.size(); ++i)
    if (t(i) != 0.0) return false;
  return true;
}

// The Newton correction is taken in full for the first-order engine; the
// other engines take 0.999 of it (a deliberate damping of the correction).
double CorrectionFactor() { return global_variables.idengine == 4 ? 1.0 : 0.999; }

// Whether the Newton correction c q / 2 of subject izub's bracket exceeds
// what its terms allow, as it does when the value is not a number. With the
// closed form of a Gaussian model, term123 is its normalising terms plus A =
// (z + eta' omega^-1 eta) / 2, z the weighted residual sum of squares, and
// g and H are the gradient and Hessian in eta of that very quadratic
// (linearised about the etas, with the weights of z): A - q / 2 is its
// minimum, a sum of squares and never below 0, so A - c q / 2 >= (1 - c) A.
// A correction above A is then rounding error of q, which grows with H's
// condition: far from where the subject was linearised (a step that moves a
// volume tenfold, gradients of 1e19 on an H near singular) a correction of
// 1.2150e18 against A = 1.2132e18 made the subject's term -6e14 and the
// population objective -4e14, which a minimiser takes as its best point and
// nothing afterwards can undo. Such a point is rejected, as one where the
// model cannot be evaluated. The first-order engine's terms (at eta = 0)
// and the model's own likelihood of a subject with censored observations
// are not of this form, and are not tested.
bool BelowItsTerms(double prior, double correction) {
  GlobalVariables& g = global_variables;
  if (g.idengine == 4 || allowgaussianfit_() != 1 || subjectcensoredcounted(g.izub)) return false;
  return !(correction <= 0.5 * (g.zscoresub + prior));
}

void Relinearise(bool engineOneToo) {
  GlobalVariables& g = global_variables;
  if (g.iflagrelin != 1) return;
  int zero = 0, one = 1;
  if (g.idengine == 4)
    modlinz(&one, &zero);
  else if (g.idengine == 3 || g.idengine == 2 || (engineOneToo && g.idengine == 1))
    modlinz(&zero, &zero);
}

// Subject izub's bracket from its stored expansion: ld + term123 - c q / 2,
// with ld = ln det(H) / 2 and q = g' H^-1 g. False on a stop request (when
// checked).
bool SubjectTerm(bool checkStop, double* term) {
  GlobalVariables& g = global_variables;
  updatef0f1f2();
  if (checkStop && stoprequested_()) return false;
  int ne = g.leneta, ld = ne > 0 ? ne : 1, info = 0;
  // A failed factorisation is not tested: the logarithm of a non-positive
  // pivot makes the value non-finite, which the callers' range checks reject.
  dpotrf_("L", &ne, g.focehess.data(), &ld, &info, 1);
  double logdet = 0;
  for (int k = 1; k <= ne; ++k) logdet += std::log(g.focehess(k, k));
  dpotri_("L", &ne, g.focehess.data(), &ld, &info, 1);
  for (int j = 1; j <= ne; ++j)
    for (int i = j + 1; i <= ne; ++i) {
      g.focehess(j, i) = g.focehess(i, j);
      g.omegainv(j, i) = g.omegainv(i, j);
    }
  if (gradblupobj.size() < static_cast<std::size_t>(ne) + 1) gradblupobj.resize(ne + 1);
  double prior = 0;  // eta' omega^-1 eta
  for (int k = 1; k <= ne; ++k) {
    double s = 0;
    for (int m = 1; m <= ne; ++m) s += g.omegainv(m, k) * g.eta(m);
    prior += s * g.eta(k);
    gradblupobj[k - 1] = s + g.phigradv2(k);
  }
  const double q = quadform(g.focehess.data(), &ld, gradblupobj.data(), &ne);
  const double correction = 0.5 * q * CorrectionFactor();
  *term = BelowItsTerms(prior, correction) ? kRejectedPoint
                                           : logdet + g.term123 - correction;
  return true;
}

// Selects subject l with its etas of etatable.
void SelectSubject(int l) {
  GlobalVariables& g = global_variables;
  g.izub = l;
  int isub = l - 1;
  setisub_(&isub);
  for (int k = 1; k <= g.leneta; ++k) g.eta(k) = g.etatable(k, l);
  setmainstdev_(&g.sigmalchol);
  seteta_(g.eta.data());
}

// This process's subjects' terms as fcnthetad2s2one gives them, from the
// brackets of an evaluation combined over the processes (nsub of them); the
// other subjects' and those without observations 0.
void OwnTerms(const double* combined, std::vector<double>* terms) {
  GlobalVariables& g = global_variables;
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  terms->assign(g.nsub > 0 ? g.nsub : 0, 0.0);
  for (int s = 1; s <= g.nsub; ++s) {
    if (s % procs != myid || g.newsub(s + 1) == g.newsub(s)) continue;
    (*terms)[(std::size_t)s - 1] = combined[(std::size_t)s - 1] - g.leneta * 0.5 * kLn2Pi;
  }
}

}  // namespace

void fcnthetad2s2(int* /*n*/, double* x, double* f) {
  GlobalVariables& g = global_variables;
  ParametersFromPacked(x);
  int ns = g.nsub > 0 ? g.nsub : 0;
  if (contrib.size() < 2 * static_cast<std::size_t>(ns) + 1) contrib.resize(2 * ns + 1);
  double* mine = contrib.data();
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  int localstop = 0;
  for (int l = 1; l <= ns; ++l) {
    mine[l - 1] = 0.0;
    if (l % procs != myid) continue;
    g.nobs = g.newsub(l + 1) - g.newsub(l);
    if (g.nobs == 0) continue;
    SelectSubject(l);
    Relinearise(true);
    localstop = stoprequested_() ? 1 : 0;
    if (localstop) continue;
    double term = 0;
    if (!SubjectTerm(true, &term)) {
      localstop = 1;
      continue;
    }
    mine[l - 1] = term;
  }
  checkforstopsum(&localstop, mine, &ns);
  *f = 0.0;
  if (saveearlyvars.globalstop != 0) return;
  kahansum(mine, &ns, f);
  *f -= g.nsubactive * g.leneta * 0.5 * kLn2Pi;
  if (!EveryEtaZero()) return;
  const int np = g.npackglobal > 0 ? g.npackglobal : 0;
  if (held.size() != 2 * static_cast<std::size_t>(np) + 2) {
    held.assign(2 * static_cast<std::size_t>(np) + 2, HeldEvaluation());
    nextheld = 0;
  }
  HeldEvaluation& e = held[nextheld];
  nextheld = (nextheld + 1) % held.size();
  e.x.assign(x, x + np);
  e.terms.assign(mine, mine + ns);
  e.f = *f;
}

bool HeldFirstOrderTerms(const double* x, std::vector<double>* terms, double* f) {
  GlobalVariables& g = global_variables;
  const std::size_t np = g.npackglobal > 0 ? g.npackglobal : 0;
  if (!EveryEtaZero()) return false;
  const HeldEvaluation* found = nullptr;
  for (const HeldEvaluation& e : held)
    if (e.x.size() == np && std::equal(e.x.begin(), e.x.end(), x)) found = &e;
  if (!found || found->terms.size() != static_cast<std::size_t>(g.nsub > 0 ? g.nsub : 0))
    return false;
  OwnTerms(found->terms.data(), terms);
  if (f) *f = found->f;
  return true;
}

void LastLinearisedTerms(std::vector<double>* terms) { OwnTerms(contrib.data(), terms); }

void fcnthetad2s2y(int* n, double* y, double* f) {
  GlobalVariables& g = global_variables;
  const int np = g.npackglobal;
  if (boundedcopy.size() < static_cast<std::size_t>(np) + 1) boundedcopy.resize(np + 1);
  for (int i = 0; i < np; ++i) boundedcopy[i] = y[i];
  int nt = g.ntheta;
  boundmapinv(&nt, boundedcopy.data(), y);
  fcnthetad2s2(n, boundedcopy.data(), f);
}

void fcnthetad2s2one(int* isub, double* f) {
  GlobalVariables& g = global_variables;
  settheta_(g.theta.data());
  SelectSubject(*isub);
  Relinearise(false);
  g.nobs = g.newsub(*isub + 1) - g.newsub(*isub);
  double term = 0;
  SubjectTerm(false, &term);
  *f = term - g.leneta * 0.5 * kLn2Pi;
}
