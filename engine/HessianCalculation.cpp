// The Hessian-based covariance of the estimates: the engine's population
// objective is differenced at the base point xbase, the Hessian inverted
// through its Cholesky factor and carried to external coordinates.
#include <string>
#include <vector>

#include "engine/EngineMpi.h"
#include "engine/HessianSteps.h"
#include "engine/Lapack.h"
#include "engine/StandardErrors.h"
#include "engine/StdErrSupport.h"
#include "engine/ThetaBounds.h"

using namespace stderrsupport;
using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

// infohess: -5 for an entry outside (-1e60, 1e60), LAPACK's status of the
// factorisation and inversion otherwise. The thetas held at their values
// take no part: the covariance is that of the others.
int InvertHessian(int nvar) {
  for (int i = 1; i <= nvar; ++i)
    for (int j = 1; j <= i; ++j)
      if (!isgoodr8(&se.hesscovparam_int(i, j))) return -5;
  int info = 0;
  const int ld = g.hessiandimension;
  if (nvar < 1) return 0;
  const std::vector<int> held = thetaswithoutstderr();
  isolatethetas(held, se.hesscovparam_int.data(), ld, nvar);
  dpotrf_("L", &nvar, se.hesscovparam_int.data(), &ld, &info, 1);
  if (info == 0) dpotri_("L", &nvar, se.hesscovparam_int.data(), &ld, &info, 1);
  if (info == 0) clearthetas(held, se.hesscovparam_int.data(), ld, nvar);
  return info;
}

void Difference(MinObjective fcn, int nvar, int n, double* x, double* f0,
                double* block) {
  const int nn = nvar;
  std::vector<double> work((std::size_t)(n > nvar ? n : nvar) + 1, 0.0);
  int nv = nvar;
  const std::string label =
      g.iflagstderr == 1 ? "central difference, step size for std err = "
                         : "forward difference, step size for std err = ";
  if (FirstProcess()) {
    Record().Text(label).Real(g.tolstderr).Write(stdout);
    for (int i = 1; i <= nn; ++i) Record().Int(i).Real(x[i - 1]).Real(*f0).Write(stdout);
  }
  if (g.iflagstderr == 1)
    dd2fdcen(&nv, x, fcn, block, se.typxbase.data(), work.data(), &g.tolstderr);
  else
    dd2fdfor(&nv, x, fcn, f0, block, se.typxbase.data(), se.xtemp.data(), work.data(),
             &g.tolstderr);
}

}  // namespace

void hesscalculationdiff(const char* enginename, MinObjective fcn, int* nvar, int* n) {
  const int nv = *nvar, H = g.hessiandimension;
  std::vector<double> solution(se.xbase.data(), se.xbase.data() + nv);
  Fresh(se.xtemp, "xtemp", H);
  if (FirstProcess()) {
    Record().Text("Attempting ").Text(EngineName15(enginename)).Text(" standard error computation")
        .Write(stdout);
    Record().Write(stdout);
  }
  double f0 = 0;
  int nn = nv;
  hessiansteps::ClearNotedSteps();
  fcn(&nn, solution.data(), &f0);
  if (!Stopped() && (g.iflagstderr == 1 || g.iflagstderr == 2)) {
    if (H == nv) {
      Difference(fcn, nv, *n, solution.data(), &f0, se.hesscovparam_int.data());
    } else {
      // The nvar x nvar block as a matrix of its own, copied back after.
      std::vector<double> block((std::size_t)nv * nv + 1, 0.0);
      for (int j = 1; j <= nv; ++j)
        for (int i = 1; i <= nv; ++i)
          block[(std::size_t)(i - 1) + (std::size_t)(j - 1) * nv] = se.hesscovparam_int(i, j);
      Difference(fcn, nv, *n, solution.data(), &f0, block.data());
      for (int j = 1; j <= nv; ++j)
        for (int i = 1; i <= nv; ++i)
          se.hesscovparam_int(i, j) = block[(std::size_t)(i - 1) + (std::size_t)(j - 1) * nv];
    }
  }
  se.xtemp.release("xtemp");
}

namespace {

// The engine's population objective for the standard errors: its name in the
// messages, its dimension, and the vector at which it is evaluated once more
// afterwards to leave the engine's state there (none for the naive pooled
// engine). FO's etas are 0 at every point; FOCE's are estimated at each one.
struct EngineObjective {
  const char* name = nullptr;
  MinObjective fcn = nullptr;
  int nvar = 0;
  double* closing = nullptr;
};

EngineObjective ObjectiveOfEngine() {
  switch (g.idengine) {
    case 3:
    case 4: {
      const MinObjective fcn = g.idengine == 3 && stderrobjectives.conditionalhessian != nullptr
                                   ? stderrobjectives.conditionalhessian
                                   : stderrobjectives.firstorder;
      return {"FOCE/FO", fcn, g.npackglobal, se.xbase.data()};
    }
    case 5:
      return {"LAGL", stderrobjectives.laplacian, g.npackglobal, g.xbestloglike.data()};
    case 6:
      return {"Naive Pooled", stderrobjectives.naivepooled, g.ntheta, nullptr};
    default:
      return EngineObjective();
  }
}

void Closing(const EngineObjective& o) {
  if (Stopped() || o.closing == nullptr) return;
  int nvar = o.nvar;
  double f = 0;
  o.fcn(&nvar, o.closing, &f);
}

}  // namespace

void hessiancalculation(double* /*stderrtable*/, int* n) {
  const EngineObjective o = ObjectiveOfEngine();
  int nvar = o.nvar;
  if (o.fcn != nullptr) {
    hesscalculationdiff(o.name, o.fcn, &nvar, n);
    Closing(o);
  }
  EngineBarrier();
  if (Stopped()) return;
  // An engine without a Hessian objective has nothing to invert.
  g.infohess = o.fcn != nullptr && nvar > 0 ? InvertHessian(nvar) : -5;
  if (g.infohess == 0) {
    warnstderrsteps(hessiansteps::NotedSteps());
    MirrorLower(se.hesscovparam_int, nvar);
    int ld = g.hessiandimension;
    int_to_ext(se.hesscovparam_int.data(), se.hesscovparam_ext.data(), &ld, &nvar);
    MirrorLower(se.hesscovparam_ext, nvar);
  } else {
    ClearBlock(se.hesscovparam_int, nvar);
  }
  PackExternal(g.x.data());
}

void ChooseScoreStepScales() {
  const EngineObjective o = ObjectiveOfEngine();
  if (o.fcn != nullptr && o.nvar > 0 && (g.iflagstderr == 1 || g.iflagstderr == 2)) {
    int nvar = o.nvar;
    const std::size_t m = (std::size_t)nvar;
    std::vector<double> x(se.xbase.data(), se.xbase.data() + m), wk(m), fplus(m), fminus(m);
    double f0 = 0;
    o.fcn(&nvar, x.data(), &f0);
    if (!Stopped())
      ChooseCentralHessianSteps(&nvar, x.data(), o.fcn, &f0, se.typxbase.data(), &g.tolstderr,
                                wk.data(), fplus.data(), fminus.data());
    // These steps only floor the scores' own: nothing is said of them.
    hessiansteps::ClearNotedSteps();
    Closing(o);
  }
  EngineBarrier();
}
