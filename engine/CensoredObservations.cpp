// Which methods count censored observations, and the eta objective of a
// subject that has some.
#include "engine/CensoredObservations.h"

#include <cmath>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/SubjectFailure.h"

bool censoredcountedby(int method, int focehess, int norderagq, int gaussian) {
  if (gaussian != 1) return true;
  switch (method) {
    case 1:
    case 6:
    case 100:
      return true;
    case 5:
      return focehess != 1 || norderagq > 1;
    default:
      return false;
  }
}

bool censoredcounted() {
  const GlobalVariables& g = global_variables;
  return censoredcountedby(g.imethod, g.iflagfocehess, g.norderagq, allowgaussianfit_());
}

bool censoredcountedatstart() {
  const GlobalVariables& g = global_variables;
  // readflags: the first-order conditional Hessian and one quadrature node.
  const int focehess = g.iflagfocehessset == 1 ? g.iflagfocehess : 1;
  const int norderagq = g.iflagnorderagqset == 1 ? g.norderagq : 1;
  return censoredcountedby(g.imethod, focehess, norderagq, allowgaussianfit_());
}

int censoredobservationcount() { return global_variables.ncensoredtotal; }

namespace {

bool HasCensored(int s) {
  const GlobalVariables& g = global_variables;
  return s >= 1 && g.ncensored.has(s) && g.ncensored(s) > 0;
}

}  // namespace

bool subjectcensoredcounted(int s) { return HasCensored(s) && censoredcounted(); }

bool subjectevaluated(int s) {
  const GlobalVariables& g = global_variables;
  return g.newsub(s + 1) > g.newsub(s) || subjectcensoredcounted(s);
}

bool subjectcensoredleftout(int s) { return HasCensored(s) && !censoredcounted(); }

void censoredsubjectobjective(int* n, double* eta, double* f, double* grad) {
  GlobalVariables& g = global_variables;
  const bool ran = TrialModelRun(g.izub, [&] {
    if (grad)
      fcndfdeta_(n, eta, f, grad);
    else
      fcneta_(n, eta, f);
  });
  if (!ran) {
    *f = kRejectedPoint;
    if (grad)
      for (int i = 0; i < *n; ++i) grad[i] = std::nan("");
    return;
  }
  // The model's objective carries the prior for every method that counts
  // censored observations; should it not, the prior is added here, so that
  // the value is always the joint density's.
  if (etaobjectivehasprior_() != 0 || g.leneta < 1) return;
  int ld = g.leneta;
  double lp = 0, logdet = 0;
  logfnorm(n, eta, g.omegalchol.data(), &ld, &lp, &logdet);
  *f -= lp;
  if (!grad) return;
  static std::vector<double> gprior;
  if (gprior.size() < static_cast<std::size_t>(*n)) gprior.resize(*n);
  // logfnormgrad leaves its output as it is for an unset factor: start from 0.
  for (int i = 0; i < *n; ++i) gprior[i] = 0;
  logfnormgrad(n, eta, g.omegalchol.data(), &ld, gprior.data());
  for (int i = 0; i < *n; ++i) grad[i] += gprior[i];
}
