// Requested standard errors that could not be computed say so where the
// user looks, not only in the engine log and the console's engine lines: one
// warning on the standard error stream, repeated in the engine log and in
// the report's first lines (EngineWarning). It names what failed and why,
// and which standard errors the run reports instead, if any.
#include <string>
#include <vector>

#include "engine/EngineArray.h"
#include "engine/EngineFramework.h"
#include "engine/StandardErrors.h"
#include "engine/StdErrSupport.h"
#include "engine/ThetaBounds.h"

using namespace stderrsupport;

namespace {

GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

// The name of packed parameter k (from 1), or its number when there is none.
std::string ParameterName(int k) {
  std::string name;
  if (g.parametersnames.created() && k >= 1 && k <= g.parametersnames.size())
    name = TrimmedText(g.parametersnames(k));
  return name.empty() ? "number " + std::to_string(k) : name;
}

std::string HessianFailure() {
  if (g.infohess == -5)
    return "the Hessian of -LL holds values that are not numbers (the objective cannot be "
           "evaluated everywhere near the estimates)";
  if (g.infohess > 0)
    return "the Hessian of -LL at the estimates is not positive definite (its Cholesky "
           "factorisation failed at the parameter " +
           ParameterName(g.infohess) +
           "): the estimates may not be at a minimum, or the data do not determine that "
           "parameter";
  return "the Hessian of -LL could not be formed";
}

std::string ScoreFailure() {
  if (se.infoscore > 0)
    return "the subjects' scores do not determine every parameter (the information matrix of "
           "the scores is not positive definite at the parameter " +
           ParameterName(se.infoscore) + ")";
  return "the information matrix of the subjects' scores could not be formed";
}

}  // namespace

void warnstderrfailure() {
  const int kind = g.iflagwhichstderr;
  const bool hessian = kind != 2, score = kind != 0;
  const bool hessFailed = hessian && g.infohess != 0, scoreFailed = score && se.infoscore != 0;
  if (!hessFailed && !scoreFailed) return;
  std::string text = "Standard errors: ";
  if (hessFailed) text += HessianFailure();
  if (hessFailed && scoreFailed) text += "; and ";
  if (scoreFailed) text += ScoreFailure();
  if (kind == 3 && hessFailed != scoreFailed)
    text += hessFailed ? ". The standard errors reported are the scores' (/fscore) alone."
                       : ". The standard errors reported are the Hessian's alone.";
  else
    text += ". No standard errors are reported (varFix, stdOmega5 and the covariances of the "
            "dump are left out).";
  EngineWarning(text);
}

void warnstderrsteps(const std::vector<int>& entries) {
  if (entries.empty()) return;
  std::string names;
  for (std::size_t k = 0; k < entries.size(); ++k)
    names += (k == 0 ? "" : k + 1 == entries.size() ? " and " : ", ") + ParameterName(entries[k]);
  const bool one = entries.size() == 1;
  EngineWarning("Standard errors: the " + std::string(one ? "standard error" : "standard errors") +
                " of " + names + (one ? " comes" : " come") +
                " from a difference step outside its target: no step tried changed -LL by "
                "the amount aimed at (the objective failed, barely changed or changed too "
                "much near the estimates, or the step of a variance's factor reached past "
                "0), so " + (one ? "it is" : "they are") +
                " less sure than the others; compare with the other difference scheme "
                "(/xstderr 1 or 2) or the sandwich (/sand), and check that the fit is at an "
                "optimum.");
}

void warnstderrbound(const std::vector<int>& tight) {
  if (tight.empty()) return;
  EngineWarning("Standard errors were not computed: " + atboundtext(tight) +
                ", and no standard errors can be computed at such a point. " + kAtBoundAdvice);
}
