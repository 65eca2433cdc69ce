// The defaults and rules the engine start applies to the settings, and the
// settings block on the console of the first process.
#include <cstdio>

#include "engine/ApproximationWarning.h"
#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSettings.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"

namespace {
GlobalVariables& g = global_variables;
}

namespace {

void PrintSetting(int value, const char* label) {
  fortfmt::Record().Int(value).Text(label).Write(stdout);
}

// The settings block of the first process.
void PrintSettingsBlock(int allowGaussian, int odeLevel) {
  std::fputs("\n", stdout);
  fortfmt::Record().Text("READFLAGS").Write(stdout);
  fortfmt::Record().Text("environmental flags and variables").Write(stdout);
  PrintSetting(g.iflagnp, " iflagnp ");
  PrintSetting(g.iflagrestart, " iflagrestart");
  PrintSetting(g.norderagq, " norderAGQ");
  PrintSetting(g.iflagfocehess, " iflagfocehess");
  PrintSetting(allowGaussian, " Allow Gaussian Fit");
  PrintSetting(g.methodblup, " METHODblup");
  PrintSetting(g.ndigitblup, " NDIGITblup");
  PrintSetting(g.methodlagl, " METHODlagl");
  PrintSetting(g.ndigitlagl, " NDIGITlagl");
  PrintSetting(g.iflagiexp, " iflagIEXP");
  fortfmt::Record().Real(g.tolmodlinz).Text(" tolmodlinz").Write(stdout);
  PrintSetting(g.nrep_pcwres, " nrep_pcwres");
  PrintSetting(g.nsample, " Nsample");
  PrintSetting(g.nburn, " Nburn");
  PrintSetting(g.iflaganagrad, " iflaganagrad");
  PrintSetting(odeLevel, " iodelevelused");
  std::fflush(stdout);
}

}  // namespace

void readflags() {
  // 1. Defaults of the settings the driver did not set.
  if (g.iflagnpset != 1) g.iflagnp = 0;
  if (g.iflaganagradset != 1) g.iflaganagrad = 0;
  if (g.iflagrestartset != 1) g.iflagrestart = 0;
  if (g.iflagnorderagqset != 1) g.norderagq = 1;
  if (g.iflagfocehessset != 1) g.iflagfocehess = 1;
  if (g.iflagstderrset != 1) g.iflagstderr = 0;
  if (g.iflagpcwresnrepset != 1) g.nrep_pcwres = 0;
  // 2.-6. Optimiser methods and accuracy digits.
  g.methodblup = 1;
  g.methodlagl = 1;
  if (g.iflagndigitblupset != 1 || g.ndigitblup <= 0) g.ndigitblup = 13;
  if (g.iflagndigitlaglset != 1) g.ndigitlagl = 7;
  if (g.ndigitblup == 13 && g.ndigitlagl == 7) {
    // Stiff and switching solvers integrate less accurately: ask for fewer
    // digits of the objectives they feed.
    int level = 0;
    getodelevelused_(&level);
    if (level == 1 || level == 2 || level == 4 || level == 5) {
      g.ndigitlagl = 6;
      g.ndigitblup = 10;
    }
  }
  if (g.idengine == 6) g.ndigitlagl = 13;
  // 7.-8.
  g.iflagiexp = 1;
  if (g.iflagtolmodlinzset != 1) g.tolmodlinz = TOLMODLINZ_DEFAULT;
  if (g.iflagtolstderrset != 1)
    g.tolstderr = g.idengine == 6 ? TOLSTDERR_DEFAULT_NAIVE_POOLED : TOLSTDERR_DEFAULT;
  if (g.iflagnburnset != 1) g.nburn = 200;
  if (g.iflagnsampleset != 1) g.nsample = 500;
  // 9. The first-order engines use neither quadrature nor the numerical
  // Hessian.
  if (g.idengine == 3 || g.idengine == 4) {
    g.iflagfocehess = 1;
    g.norderagq = 1;
  }
  // 10.-11.
  const int allowGaussian = allowgaussianfit_();
  if (myid == 0) {
    int level = 0;
    getodelevelused_(&level);
    PrintSettingsBlock(allowGaussian, level);
  }
  EngineBarrier();
  // 12. The first-order conditional Hessian needs the Gaussian likelihood.
  // A run of method 5 says what it fits by when that is not what was asked.
  if (allowGaussian != 1) {
    if (myid == 0) {
      fortfmt::Record().Text("iflagfocehess NA - reset to 0, myid=").Int(myid).Write(stdout);
    }
    const std::string note =
        g.imethod == 5 ? approximationwarning(g.imethodasked, g.iflagfocehess, g.norderagq) : "";
    if (!note.empty()) EngineWarning(note);
    g.iflagfocehess = 0;
  }
  // 13. Quadrature belongs to the Laplacian engine only.
  if (g.idengine != 5) {
    g.norderagq = 1;
    if (myid == 0) {
      fortfmt::Record().Text("NorderAGQ not applicable to this engine ").Int(g.idengine)
          .Write(stdout);
    }
  }
  std::fflush(stdout);
}
