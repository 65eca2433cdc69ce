// The one verdict on a fit's end and the one wording of its warning.
#include "engine/EndVerdict.h"

#include <algorithm>

#include "engine/EngineFramework.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"

std::string PackedParameterName(int k) {
  const GlobalVariables& g = global_variables;
  std::string name;
  // Element access is unchecked, so k is tested against the table's size before the read; a blank
  // entry trims to empty and also gets the numbered name.
  if (g.parametersnames.created() && k >= 1 && k <= g.parametersnames.size())
    name = TrimmedText(g.parametersnames(k));
  return name.empty() ? "parameter " + std::to_string(k) : name;
}

std::string NotConvergedWarning(const EndFault& fault) {
  const std::string advice = fault.advice.empty()
                                 ? "Start again from the estimates, or try another method."
                                 : fault.advice;
  return "The estimation did not converge (ReturnCode = " + std::to_string(kNotConvergedCode) +
         ")" + (fault.parameter.empty() ? "" : " in " + fault.parameter) + ": " + fault.finding +
         "; " + (fault.state.empty() ? "the estimates are not at an optimum" : fault.state) +
         ". " + advice;
}

namespace {
// Not reset between fits, so an old value stays until the next fit's first fault is judged.
int judged = 0;
}  // namespace

int CodeBeforeVerdict() { return judged; }

void JudgeEnd(const EndFault& fault) {
  GlobalVariables& g = global_variables;
  // An end at the iteration limit (code 4), for instance, returns here with nothing changed or
  // warned.
  if (!JudgedCode(g.iexitcode)) return;
  const std::string text = NotConvergedWarning(fault);
  // A fault found again (a check repeated after a restart) is said once.
  if (g.iexitcode == kNotConvergedCode &&
      std::find(g.enginewarnings.begin(), g.enginewarnings.end(), text) != g.enginewarnings.end())
    return;
  // Must precede the overwrite below: a first fault at code 2 stores 2 and sets 9, and a second
  // fault arrives with 9 and leaves the 2 in place.
  if (g.iexitcode != kNotConvergedCode) judged = g.iexitcode;
  g.iexitcode = kNotConvergedCode;
  g.itrmcdcommon = kNotConvergedCode;
  EngineWarning(text);
}

void WarnLowerPointsAfterRestarts(const char* where, double drop) {
  // The empty parameter drops the " in ..." part; empty state and advice bring in the default
  // phrases.
  JudgeEnd({"",
            "after its minimiser ended, -LL fell by " + fortfmt::CText("%.4g", drop) + " " +
                where + ", and it went on falling after " + std::to_string(kMaxEndRestarts) +
                " restarts from such points",
            ""});
}
