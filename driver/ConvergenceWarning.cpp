// The warning of an estimation that ended without converging. The engines'
// return codes: 0 evaluation only, 1 to 3 converged (1 also SAEM's checked
// fit), 4 (or -4) an iteration limit (/n, or method 5's limit of restarts
// of its minimiser), 6 a stop request, 7 a failed line
// search, 8 SAEM estimates that cannot be trusted, 9 an end that its
// method's check found to be no optimum (for 8 and 9 the engine has warned
// why, engine/EndVerdict.h), any
// other value (minus the last optimiser code) a fit that stopped
// making progress.
#include "driver/ConvergenceWarning.h"

#include <cstdio>

std::string ConvergenceWarning(int returnCode, int iterationLimit,
                               const IterationLimitEnd& end) {
  char line[700];
  switch (returnCode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 8:
    case 9:
      return "";
    case 4:
    case -4:
      if (end.majorCap > 0) {
        std::snprintf(line, sizeof line,
                      "Warning: The estimation stopped at method 5's limit of %d restarts of "
                      "its minimiser, after %d iterations, below its iteration limit (/n %d), "
                      "before it converged (ReturnCode = %d); raising /n will not help. Each "
                      "restart lowered the objective only a little: start again from its "
                      "estimates (its fixed effects in a /fixef file; its omega and residual "
                      "error, which /fixef does not set, in the model's source), %sor try "
                      "another method.\n",
                      end.majorCap, end.iterations, iterationLimit, returnCode,
                      end.solverTolerances
                          ? "tighten the ODE solver's tolerances (/rtol, /atol), "
                          : "");
        break;
      }
      std::snprintf(line, sizeof line,
                    "Warning: The estimation reached its iteration limit (/n %d) before it "
                    "converged (ReturnCode = %d); raise /n, or start again from its estimates.\n",
                    iterationLimit, returnCode);
      break;
    case 6:
      std::snprintf(line, sizeof line,
                    "Warning: The estimation was stopped on request (stop.txt) before it "
                    "converged (ReturnCode = 6); its estimates are those it had reached (SAEM: "
                    "the averages of its iterations), without standard errors.\n");
      break;
    case 7:
      std::snprintf(line, sizeof line,
                    "Warning: The estimation did not converge: its line search found no better "
                    "point (ReturnCode = 7); check the model and its initial estimates, or try "
                    "another method.\n");
      break;
    default:
      std::snprintf(line, sizeof line,
                    "Warning: The estimation did not converge: it stopped making progress "
                    "(ReturnCode = %d); check the model and its initial estimates, or try "
                    "another method.\n",
                    returnCode);
      break;
  }
  return line;
}

void WarnIfNotConverged(int returnCode, int iterationLimit, const IterationLimitEnd& end) {
  const std::string line = ConvergenceWarning(returnCode, iterationLimit, end);
  if (line.empty()) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
