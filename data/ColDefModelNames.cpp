// Names of the model that the column-definition statements use (observed
// variables, covariates, dose points): the model's lists and the messages
// for a name it does not have.
#include <strings.h>

#include <string>
#include <vector>

#include "data/ColDefParserInternal.h"
#include "data/ReadData.h"
#include "driver/Utilities.h"

namespace coldef {

ModelNames ReadModelNames() {
  ModelNames m;
  ModelNameCounts covCounts, cmtCounts, obsCounts;
  std::vector<double> limits;
  CReadData::GetModelCovariatesCompartmentsAndObservations(
      m.covariates, covCounts, m.dosePoints, cmtCounts, m.observables, limits, obsCounts);
  return m;
}

std::string NotAModelName(const std::string& what, const std::string& name,
                          const char* kind, const char* kinds,
                          const std::vector<std::string>& names) {
  std::string hint, all;
  for (const std::string& n : names) {
    all += (all.empty() ? "" : ", ") + n;
    if (hint.empty() && n != name && strcasecmp(n.c_str(), name.c_str()) == 0)
      hint = "names are case-sensitive: the model has " + n + "; ";
  }
  return what + " names " + name + ", which is not " + kind + " of the model (" + hint +
         "its " + kinds + ": " + (all.empty() ? "none" : all) + ")";
}

namespace {

// Stores the message for the first use whose name is none of the names.
bool CheckModelNames(CReadData& rd, const std::vector<ModelNameUse>& uses, const char* kind,
                     const char* kinds, const std::vector<std::string>& names) {
  // A syntax error already stored (a row filter's) is the one reported.
  if (uses.empty() || rd.IsErrSet()) return true;
  for (const ModelNameUse& use : uses) {
    if (Member(use.name, names) >= 0) continue;
    rd.SetErrAt(use.at, NotAModelName(use.what, use.name, kind, kinds, names));
    return false;
  }
  return true;
}

}  // namespace

bool CheckObservables(CReadData& rd, const std::vector<ModelNameUse>& uses) {
  return CheckModelNames(rd, uses, "an observable", "observables",
                         ReadModelNames().observables);
}

bool CheckDosePoint(CReadData& rd, const ModelNameUse& use) {
  return CheckModelNames(rd, {use}, "a dose point", "dose points", ReadModelNames().dosePoints);
}

bool IsCaseOnlyMatch(const std::string& name, const std::vector<std::string>& names) {
  if (Member(name, names) >= 0) return false;
  for (const std::string& n : names)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return true;
  return false;
}

bool RefuseCaseOnlyMatch(CReadData& rd, const ModelNameUse& use, const char* kind,
                         const char* kinds, const std::vector<std::string>& names) {
  if (!IsCaseOnlyMatch(use.name, names)) return true;
  rd.SetErrAt(use.at, NotAModelName(use.what, use.name, kind, kinds, names));
  return false;
}

}  // namespace coldef
