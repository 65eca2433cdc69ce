// The defaults and rules the engine start applies to the settings, and the
// settings block on the console of the first process.
#include <cstdio>
#include <string>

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

// The settings of "tarvexflags.asc" that the engine start can replace: each
// with the option that keeps a record's value in force and its set flag
// (null: the engine sets it whatever the file holds), and its value, an int
// or a tolerance (a double compared in single precision, as its option
// reads it).
struct Replaced {
  const char* setting;
  const char* option;
  const int* setFlag;
  const int* intValue;
  const double* realValue;
};

const Replaced kReplaced[] = {
    {"iflagnp", "/xnp", &g.iflagnpset, &g.iflagnp, nullptr},
    {"iflagrestart", "/xrestart", &g.iflagrestartset, &g.iflagrestart, nullptr},
    {"norderagq", "/xnorderagq", &g.iflagnorderagqset, &g.norderagq, nullptr},
    {"iflagfocehess", "/xfocehess", &g.iflagfocehessset, &g.iflagfocehess, nullptr},
    {"iflagstderr", "/xstderr", &g.iflagstderrset, &g.iflagstderr, nullptr},
    {"methodblup", nullptr, nullptr, &g.methodblup, nullptr},
    {"ndigitblup", "/xblndig", &g.iflagndigitblupset, &g.ndigitblup, nullptr},
    {"methodlagl", nullptr, nullptr, &g.methodlagl, nullptr},
    {"ndigitlagl", "/xlandig", &g.iflagndigitlaglset, &g.ndigitlagl, nullptr},
    {"tolmodlinz", "/xbltol", &g.iflagtolmodlinzset, nullptr, &g.tolmodlinz},
    {"iflagiexp", nullptr, nullptr, &g.iflagiexp, nullptr},
    {"tolstderr", "/xlatol", &g.iflagtolstderrset, nullptr, &g.tolstderr},
    {"nrep_pcwres", "/xpcwresnrep", &g.iflagpcwresnrepset, &g.nrep_pcwres, nullptr},
};

// A record of "tarvexflags.asc" sets its setting only for the engine start
// to replace it by the engine's own value unless the command line gave the
// setting's option too (and methodblup, methodlagl and iflagiexp whatever
// it gave): each value so dropped is said, with its line, once the defaults
// are in place.
void WarnOfFlagFileValuesReplaced() {
  for (const Replaced& r : kReplaced) {
    const FlagFileSetting* s = flagfilesetting(r.setting);
    if (!s || (r.setFlag && *r.setFlag == 1)) continue;
    const double now = r.intValue ? *r.intValue : *r.realValue;
    const bool same = r.realValue ? (float)now == (float)s->value : now == s->value;
    if (same) continue;
    // A tolerance shown as its option reads it: in single precision.
    const char* format = r.realValue ? "%.7g" : "%.15g";
    const std::string head = "engine flag file '" + s->file + "', line " +
                             std::to_string(s->line) + ": record " + std::to_string(s->record) +
                             " sets " + r.setting + " " + fortfmt::CText(format, s->value) +
                             ", which is not used: ";
    const std::string value = fortfmt::CText(format, now);
    if (r.option)
      EngineWarning(head + "a record takes the place of an engine setting only when the "
                           "command line gives its option (" + r.option +
                    ") too, and this one does not, so " + r.setting + " is the engine's own " +
                    value + ".");
    else
      EngineWarning(head + "the engine sets " + r.setting + " to " + value +
                    " whatever the file holds.");
  }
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
  WarnOfFlagFileValuesReplaced();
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
