/*
 * Composes a warning sentence from three pieces: the approximation asked for, a shared middle
 * phrase and the one that runs instead.
 */
#include "engine/ApproximationWarning.h"

#include "engine/MethodNames.h"

namespace {

const char kOwnLikelihood[] =
    " needs a Gaussian likelihood, and this model's likelihood is its own: it is fitted by "
    "method 5 with ";

}  // namespace

// Method 0 is treated as 5; for these, only focehessAsked 1 with norderagq at most 1 yields text.
std::string approximationwarning(int methodAsked, int focehessAsked, int norderagq) {
  const bool quadrature = norderagq > 1;
  if (methodAsked == 5 || methodAsked == 0) {
    if (focehessAsked != 1 || quadrature) return std::string();
    return std::string("method 5's FOCE-ELS approximation") + kOwnLikelihood +
           "the Laplace approximation (as with /xfocehess 0).";
  }
  const std::string asked =
      "method " + std::to_string(methodAsked) + " (" + methodshortname(methodAsked) + ")";
  // Only the node count decides here, whatever focehessAsked is: method 3 with norderagq 5 reports
  // 5 nodes.
  const std::string run =
      quadrature ? "adaptive Gauss-Hermite quadrature (" + std::to_string(norderagq) +
                       " nodes per random effect)"
                 : std::string("the Laplace approximation (as /m 5 /xfocehess 0)");
  return asked + kOwnLikelihood + run + ".";
}
