/*
 * Keeps the wording of the warning apart from its printing: WarnOfCensoredObservations takes the
 * counts from the engine, hands them to CensoredWarning and prints the result, where an empty
 * string means silence. The engine must have its counts ready before that call.
 */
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

std::string CensoredWarning(int method, bool counted, int censored) {
  if (counted || censored <= 0) return std::string();
  char line[600];
  // A text beyond 599 characters would be cut, losing its line end.
  std::snprintf(line, sizeof line,
                "Warning: method %d (%s) leaves the %d censored observations (below the "
                "quantification limit) out of its likelihood; %s.\n",
                method, methodshortname(method), censored, kCountedBy);
  return line;
}

void WarnOfCensoredObservations(int method) {
  if (!IsFirstProcess()) return;
  const std::string line =
      CensoredWarning(method, censoredcountedatstart(), censoredobservationcount());
  if (line.empty()) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
