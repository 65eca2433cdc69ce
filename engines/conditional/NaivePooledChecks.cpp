// The naive pooled engine's checks and reports of one iteration: the
// zero-observation stop, the fatal non-finite objective, the anomaly warning,
// the convergence test and the console block.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/OmegaHelpers.h"
#include "engines/conditional/NaivePooledRun.h"

using fortfmt::Record;

namespace {
// The limit on a change of the objective (a double constant).
constexpr double kObjTolerance = 0.001;
}  // namespace

const char kNaivePooledName[21] = "Naive Pooled        ";

// Other processes return at once, so callers need no test of myid of their own. The flush after
// each record makes progress visible while a long optimisation runs, even when stdout is buffered.
void NpConsole(const std::string& line) {
  if (myid != 0) return;
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

double NaivePooledCpuSeconds() { return (double)std::clock() / CLOCKS_PER_SEC; }

// Only ever raises ifail and otherwise leaves it as it was, so a 1 set by exitcheck just before in
// NpStartUp survives. The barrier is reached only on the zero-observation path, so every process
// must hold the same nobstotal.
void checkzeroobservation(int* ifail) {
  GlobalVariables& g = global_variables;
  if (allowgaussianfit_() != 1 || g.nobstotal != 0) return;
  g.itrmcdcommon = 0;
  if (myid == 0) {
    EngineLog log;
    log.Empty();
    log.Line("WARNING! - # observations = 0");
    log.Line("Possibly observations are not mapped");
    log.Line("No observations found, no optimization attempted");
    log.Empty();
  }
  EngineBarrier();
  *ifail = 1;
}

void iffunctionvalueok(double* obj) {
  if (isgoodr8(obj) == 1) return;
  GlobalVariables& g = global_variables;
  if (myid == 0) {
    NpConsole(Record().Text("Naive pooled fatal error return from estflattheta").Str());
    NpConsole(Record().Text("Out of range Optimal objective value=").Real(*obj).Str());
    EngineLog log;
    log.Record(Record().Text("Naive pooled fatal error in estflattheta"));
    log.Record(Record().Text("Out of range Optimal objective value=").Real(*obj));
  }
  EngineBarrier();
  // The code is set before the throw because nothing after the throw runs. A termination code of
  // 3, for example, is reported as -3.
  g.iexitcode = -g.itrmcdcommon;
  throwmodelexception_();
}

// Only warns and sets the exit code. It has to run before convergencecheck, which makes the same
// comparison but then overwrites obj with objold, after which the difference would be 0 and no
// warning would appear.
void newoptimalvaluecheck(double* obj, double* objold) {
  GlobalVariables& g = global_variables;
  if (*obj - *objold > kObjTolerance) {
    if (myid == 0) {
      EngineLog log;
      log.Empty();
      log.Line("Warning : New OBJ value significantly");
      log.Line("worse than that found on previous main");
      log.Line("iteration - anomalous early");
      log.Line("termination with previous estimates");
    }
    g.iexitcode = -g.itrmcdcommon;
  }
  EngineBarrier();
}

// With objold 500, an obj of 500.002 is anomalous and rolled back, 500.0005 and 499.9995 both
// count as converged, and 499.5 asks for another iteration. ifail is written only in the anomalous
// case.
void convergencecheck(double* obj, double* objold, int* iconv, int* ifail) {
  GlobalVariables& g = global_variables;
  if (*obj - *objold > kObjTolerance) {
    // Back to the best vector of the previous iteration, and the thetas with
    // it, so that the reported objective and estimates belong together.
    for (int i = 1; i <= g.hessiandimension; ++i) g.xpls(i) = g.xbestloglike(i);
    // The thetas are the first ntheta entries of the packed vector, so they can be read straight
    // from its front.
    for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = g.xbestloglike(i);
    settheta_(g.theta.data());
    *obj = *objold;
    *iconv = 0;
    g.iexitcode = -g.itrmcdcommon;
    NpConsole(Record().Text("New obj value significantly worse than old").Str());
    NpConsole(Record().Text("terminating with old value").Str());
    EngineBarrier();
    *ifail = 1;
    return;
  }
  if (std::fabs(*objold - *obj) <= kObjTolerance) {
    *iconv = 3;
    // A converged end keeps the optimiser's termination code with its sign, while the anomalous
    // end above negates it.
    g.iexitcode = g.itrmcdcommon;
  } else {
    *iconv = 1;
  }
}

void outputnaivepooled(double* value) {
  GlobalVariables& g = global_variables;
  if (myid == 0) {
    NpConsole(Record().Text("-Loglikelihood=").Str());
    NpConsole(fortfmt::FixedField(*value, 14, 3));
    NpConsole(Record().Text("-2*Loglikelihood=").Str());
    // The value passed in is -LL, so it is only doubled here: 620.14 prints as 1240.280.
    NpConsole(fortfmt::FixedField(2 * *value, 14, 3));
    if (allowgaussianfit_() == 1) {
      NpConsole(Record().Text(" ELSOBJ=").Str());
      NpConsole(fortfmt::FixedField(elsnmobj(value, &g.nobstotal), 14, 3));
    }
    NpConsole("");
  }
  EngineBarrier();
}

void standarderrornp(int* /*n*/, double* stderrtable) {
  GlobalVariables& g = global_variables;
  const double start = NaivePooledCpuSeconds();
  // Set ahead of the call, so -1 remains unless the standard-error run stores another result.
  g.infohess = -1;
  int nx = g.hessiandimension;
  stderrhess(&g.ntheta, g.xbestloglike.data(), &nx, stderrtable);
  g.tstderrrun = NaivePooledCpuSeconds() - start;
}
