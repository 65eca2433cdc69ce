// The explanation, on the standard error stream, of residuals in the report
// that are not finite numbers: a run that ends with status 0 must not leave
// "nan" in its report without a word of why.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/Utilities.h"
#include "engine/GlobalVariables.h"
#include "output/TextReportParts.h"

namespace text_report {

namespace {

// Why a column holds no finite value; maxObs is the largest observation
// count of the subjects concerned.
std::string Reason(const char* column, int maxObs) {
  const std::string name = column;
  if (name == "PCWRES" || name == "CdfPCWRES") {
    const int nrep = global_variables.nrep_pcwres;
    if (nrep > 0 && nrep <= maxObs)
      return "/xpcwresnrep " + std::to_string(nrep) +
             " gives too few simulations for a subject with " + std::to_string(maxObs) +
             " observations, whose simulated covariance is then not positive definite; "
             "ask for more than " + std::to_string(maxObs);
    return "the simulated covariance of the subject's observations is not positive "
           "definite (see the engine log)";
  }
  if (name == "WRES" || name == "CWRES")
    return std::string("the first-order linearisation ") +
           (name == "WRES" ? "at zero random effects" : "at the subject's random effects") +
           " gives no usable covariance of the subject's observations (predictions or "
           "their derivatives too large to handle, or a covariance that is not positive "
           "definite)";
  if (name == "Weight")
    return "the variance function of the observation is 0 or not finite";
  if (name == "PRED" || name == "IPRED")
    return "the model's prediction is not a finite number there";
  return "the model's prediction, variance function or residual error is not finite "
         "there";
}

}  // namespace

void ExplainNonFiniteResiduals(const std::string& report, const std::vector<int>& counts,
                               const std::vector<NamedColumn>& columns) {
  for (const NamedColumn& column : columns) {
    const std::vector<double>& v = *column.values;
    size_t bad = 0, j = 0;
    int subjects = 0, first = -1, maxObs = 0;
    for (size_t s = 0; s < counts.size(); ++s) {
      bool hit = false;
      for (int k = 0; k < counts[s] && j < v.size(); ++k, ++j) {
        if (std::isfinite(v[j])) continue;
        ++bad;
        hit = true;
      }
      if (!hit) continue;
      ++subjects;
      if (first < 0) first = static_cast<int>(s);
      maxObs = std::max(maxObs, counts[s]);
    }
    if (bad == 0) continue;
    std::fprintf(stderr,
                 "Warning: \"%s\": %s is not a finite number for %zu of %zu observations "
                 "(%d subject%s, the first \"%s\"): %s.\n",
                 VisibleText(report).c_str(), column.name, bad, v.size(), subjects,
                 subjects == 1 ? "" : "s", SubjectIdText(first, 4).c_str(),
                 Reason(column.name, maxObs).c_str());
  }
}

}  // namespace text_report
