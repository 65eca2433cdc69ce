#include "driver/CensoredWarning.h"

#include <cstdio>

#include "driver/TarvexOptimizationProcess.h"
#include "engine/CensoredObservations.h"
#include "engine/MethodNames.h"

namespace {

const char kCountedBy[] =
    "they are counted by methods 1 (ZUDOD), 5 with /xfocehess 0 (Laplace) or with "
    "/xnorderagq 2 or more (adaptive quadrature), 6 (naive pooled) and 100";

}  // namespace

std::string CensoredWarning(int method, bool counted, bool bySubject, int censored,
                            int unevaluated, int subjects) {
  char line[600];
  if (!counted && censored > 0) {
    std::snprintf(line, sizeof line,
                  "Warning: method %d (%s) leaves the %d censored observations (below the "
                  "quantification limit) out of its likelihood; %s.\n",
                  method, methodshortname(method), censored, kCountedBy);
    return line;
  }
  if (counted && bySubject && unevaluated > 0) {
    std::snprintf(line, sizeof line,
                  "Warning: %d of the %d censored observations (below the quantification "
                  "limit) are left out: they belong to %d subject%s without a quantified "
                  "observation, which method %d skips.\n",
                  unevaluated, censored, subjects, subjects == 1 ? "" : "s", method);
    return line;
  }
  return std::string();
}

void WarnOfCensoredObservations(int method, bool bySubject) {
  if (!IsFirstProcess()) return;
  int censored = 0, unevaluated = 0, subjects = 0;
  getcensoredcounts(&censored, &unevaluated, &subjects);
  const std::string line = CensoredWarning(method, censoredcountedatstart(), bySubject,
                                           censored, unevaluated, subjects);
  if (line.empty()) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
