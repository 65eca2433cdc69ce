/*
 * Turns a solver's return code into the explanation that reaches the user. The same number means
 * different things to different solvers, so the ODE level picks the code table and the code then
 * picks the text within it. StepLimitInForce resolves the run's step setting to the number quoted
 * in some of those texts. FailIntegration combines the two itself, while getodeerrordescription_
 * does so for the level in iODELevelUsed and copies the result into a caller's fixed-size buffer.
 */
#include "eval/ODEErrorDescription.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"

namespace {

// maxSteps has to be the resolved limit, not the raw setting: with a raw 0 the text for -1 would
// say that the ODE max step is 0.
std::string OdepackText(int rc, int maxSteps) {
  switch (rc) {
    case -7:
      return "The length of rwork and/or iwork was too small to proceed,\n"
             "but the integration was successful as far as t.\n"
             "This happens when lsoda chooses to switch methods\n"
             "but lrw and/or liw is too small for the new method.";
    case -6:
      return "ewt(i) became zero for some i during the integration.\n"
             "Pure relative error control (atol(i)<<0.0) was requested\n"
             "on a variable which has now vanished.\n"
             "The integration was successful as far as t.";
    case -5:
      return "There were repeated convergence test failures on one attempted step,\n"
             "before completing the requested task, but the integration was successful\n"
             "as far as t. This may be caused by an inaccurate jacobian matrix.";
    case -4:
      return "There were repeated error test failures on one attempted step,\n"
             "before completing the requested task, but the integration was successful\n"
             "as far as t. The problem may have a singularity,\n"
             "or the input may be inappropriate.";
    case -3:
      return "Illegal input was detected, before taking any integration steps.\n"
             "If the solver detects an infinite loop of calls to the solver\n"
             "with illegal input, it will cause the run to stop.";
    case -2:
      return "Too much accuracy was requested for the precision of the machine being used.\n"
             "This was detected before completing the requested task,\n"
             "but the integration was successful as far as t.";
    case -1:
      return "An excessive amount of work (more than mxstep steps)\n"
             "was done on this call, before completing the requested task,\n"
             "but the integration was otherwise successful as far as t.\n"
             "ODE max step is " + std::to_string(maxSteps) + ".\n"
             "The user may increase mxstep to avoid this error.";
    default:
      return "Current error code is not listed in LSODA/LSODE guideline.";
  }
}

// The limit quoted here counts right-hand-side evaluations, not steps; RungeKuttaVerner reckons
// seven more evaluations for a step.
std::string VernerText(int rc, int maxSteps) {
  switch (rc) {
    case -1:
      return "The allowed maximum number of fcn evaluations\n"
             "has been exceeded (ODE max step is predefined as " +
             std::to_string(maxSteps) + ").";
    case -2:
      return "The value of hmin  is  greater  than  hmax,\n"
             "which probably  means  that the requested tol\n"
             "(which is used in the calculation of hmin) is too small.";
    case -3:
      return "The solver was unable  to  satisfy  the  error requirement\n"
             "with a particular step-size that is less than or equal to hmin,\n"
             "which may mean that tol is too small.";
    // An input the solver refused leaves IND at 1 or 2, which has no text here; RungeKuttaVerner
    // supplies its own reason for that case.
    default:
      return "Current error code is not listed in DVERK guideline.";
  }
}

std::string DormandPrinceText(int rc, int maxSteps) {
  switch (rc) {
    case -1: return "Input is not consistent.\n";
    case -2:
      return "Larger maximal number of allowed steps is needed\n"
             "(ODE max step is " + std::to_string(maxSteps) + "; /nmxstep raises it).";
    case -3: return "Step size becomes too small.\n";
    case -4: return "Problem is probably stiff (interrupted)\n";
    default: return "Current error code is not listed in DOPRI procedure.";
  }
}

}  // namespace

std::string OdeErrorDescription(int level, int rc, int maxSteps) {
  switch (level) {
    case 1:
    case 2:
    case 4:
    case 5:
      return OdepackText(rc, maxSteps);
    case 3:
      return VernerText(rc, maxSteps);
    case 7:
      return DormandPrinceText(rc, maxSteps);
    default:
      // Level 6 has no table because MatrixExponentialStep brings its own reason. FailIntegration
      // leaves the explanation out when the text is empty.
      return std::string();
  }
}

// The result is quoted in messages and not handed to the solvers, so it must agree with what they
// do with nMXSTEP. Level 5 gives 5000 for a setting of 0 and 2000 for a setting of 2000.
int StepLimitInForce(int level, int nmxstep) {
  if (nmxstep > 0) return nmxstep;
  switch (level) {
    case 1:
    case 2:
    case 4:
    case 5:
      return 5000;  // the LSODE and LSODA default for a limit of 0
    case 7:
      return 100000;  // the Dormand-Prince default
    default:
      return kDefaultMaxSteps;
  }
}

void getodeerrordescription_(int* rc, char* buf, int* len) {
  // Tested before the casts below, where a negative length would become a huge size_t.
  if (*len <= 0) return;
  const std::string text =
      OdeErrorDescription(iODELevelUsed, *rc, StepLimitInForce(iODELevelUsed, nMXSTEP));
  // A text as long as the buffer or longer leaves no terminator, so readers must bound their
  // search by the length. A 40-character text is followed by 2008 zero bytes in a buffer of 2048,
  // but is cut to 32 characters in a buffer of 32.
  const size_t n = std::min(text.size(), static_cast<size_t>(*len));
  std::memcpy(buf, text.data(), n);
  std::memset(buf + n, '\0', static_cast<size_t>(*len) - n);
}
