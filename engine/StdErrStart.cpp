// The start of the standard-error step: the estimates as the engine left
// them, the engine's state at its final vector, the bound test and the base
// point of the differences.
#include <cmath>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/StandardErrors.h"
#include "engine/StdErrSupport.h"
#include "engine/ThetaBounds.h"
#include "engine/TypicalSizes.h"

using namespace stderrsupport;
using fortfmt::Layout;
using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

// One tight theta's warning block on the console and in the log.
void TightWarning(int i) {
  EngineLog log(false, true);
  Console(Free("Warning: parameter value near bound"));
  log.Empty();
  log.Line(Free("Warning - following parameter value near bound"));
  log.Line(Free("No standard error computation possible"));
  Console(Free("No standard error computation possible"));
  log.Empty();
  const std::string heading = Free("   i      Bound low      Parameter (i)    Bound high");
  Console(heading);
  log.Line(heading);
  const std::string row = Layout("(i5,3e16.4)")
                              .Int(i)
                              .Real(g.thetalo(i))
                              .Real(g.theta(i))
                              .Real(g.thetahi(i))
                              .Str();
  Console(row);
  log.Line(row);
}

}  // namespace

void restore(double* x, int* n) {
  double f = 0;
  switch (g.idengine) {
    case 6:
      for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = x[i - 1];
      settheta_(Storage(g.theta));
      if (allowgaussianfit_() == 1 && g.ntheta > 0) {
        const double s = g.theta(g.ntheta);
        g.sigmalchol = std::fabs(s);
        g.sigmasq = s * s;
      }
      break;
    case 3:
    case 4:
      stderrobjectives.firstorder(n, x, &f);
      break;
    case 5:
      stderrobjectives.laplacian(n, x, &f);
      break;
    default:
      break;
  }
}

// A held theta (equal bounds) is not at a bound here: it has no standard
// error of its own, and the others' are computed without it.
void checktight(int* itight) {
  const std::vector<int> tight = thetasatbound();
  *itight = tight.empty() ? 0 : 1;
  if (FirstProcess())
    for (int i : tight) TightWarning(i);
  warnstderrbound(tight);
  if (*itight == 1) g.stderrbound = 1;
}

void stderrinitialization(int* info, double* stderrtable, double* x, int* /*nx*/, int* n) {
  const int H = g.hessiandimension, np = g.npackglobal;
  Fresh(se.typxbase, "typxbase", H);
  Fresh(se.xparam_ext, "xparam_ext", np);
  Fresh(se.xparam_int, "xparam_int", np);
  PackInternal(Storage(se.xparam_int));
  PackExternal(Storage(se.xparam_ext));
  restore(x, n);
  if (Stopped()) *info = 1;
  if (FirstProcess()) {
    EngineLog log(false, true);
    log.Empty();
    log.Line(Free("Starting std error computation"));
  }
  EngineBarrier();
  int itight = 0;
  checktight(&itight);
  if (itight == 1) {
    if (FirstProcess()) {
      Console(Free("Std errors computation voided by"));
      Console(Free("one or more parameter values at a bound"));
      EngineLog log(false, true);
      log.Line(Free("Std errors aborted"));
      log.Line(Free("One or more parameter values at a bound"));
    }
    if (np > 0) stderrtable[0] = -2.0;
    *info = 1;
  } else {
    PackInternal(se.xbase.data());
    PackExternal(se.xbase_ext.data());
    TypicalMagnitudes(se.typxbase.data());
    // Forward differences: a theta near 0 starts its steps at its typical
    // size, not at its magnitude. From sleepstudy's intercept fitted at
    // 1e-6 or 2e-8, steps of 1e-8 or 2e-10 could not grow in their few
    // retries to where the objective's change stands above its noise: the
    // standard error came out 22 % short, or the Hessian not positive
    // definite. (Central differences, whose first steps are confirmed by a
    // grown one, keep theirs; a theta with no data scale, such as a Gaussian
    // fit's residual deviation, keeps its magnitude.)
    for (int i = 1; g.iflagstderr == 2 && i <= g.ntheta && i <= H; ++i)
      if (ThetaDataScale(i) > 0) se.typxbase(i) = ThetaTypicalSize(i, se.typxbase(i));
  }
  EngineBarrier();
}
