// The per-observable option lists of the predictive check.
#include "modes/PredCheckOptions.h"

#include <strings.h>

#include <cstdio>

#include "data/ReadData.h"
#include "driver/ListOptionValues.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"

namespace {

// "A, B, C".
std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// " (names are case-sensitive: <who> 'Name')" for the first of the names
// that differs from the wrong one only in letter case; "" when none does.
std::string CaseHint(const std::string& wrong, const std::vector<std::string>& names,
                     const char* who) {
  // An exact match gives no hint. PredXProblem relies on this: an observed variable can be spelled
  // correctly there and still be refused, and it then gets a different hint.
  for (const std::string& name : names)
    if (name != wrong && strcasecmp(name.c_str(), wrong.c_str()) == 0)
      return std::string(" (names are case-sensitive: ") + who + " '" + name + "')";
  return std::string();
}

// The part of a message that names what would have matched: a name that
// differs from the wrong one only in letter case, then the whole list.
std::string WhatWouldMatch(const std::string& wrong,
                           const std::vector<std::string>& names,
                           const char* listed, const char* none) {
  // The hint may be empty, but the list of names or the sentence for an empty list follows in
  // either case.
  return CaseHint(wrong, names, "the model has") + "; " +
         (names.empty() ? std::string(none) : listed + NameList(names));
}

// The problem of text after the last ';' of a ';'-terminated list of the
// option; "" when there is none (or when it is `harmless`, a text whose
// loss changes nothing).
std::string UnterminatedProblem(const char* option, const std::string& text,
                                const std::string& harmless) {
  const size_t end = text.rfind(';');
  const std::string rest = TextAfterLastSemicolon(text);
  // Blanks after the last ';' count as nothing, because the rest has been trimmed; "A; " is
  // therefore accepted.
  if (rest.empty() || rest == harmless) return std::string();
  std::string example = "\"" + rest + ";\"";
  // The example repeats the user's own text with the missing ';' added: "A;B" is answered with
  // "A;B;", and a lone "A" with "A;".
  if (end != std::string::npos) example = "\"" + text.substr(0, end + 1) + rest + ";\"";
  return std::string(option) + " \"" + text + "\": '" + rest +
         "' has no ';' after it, and every name of the list ends with one (as in " +
         option + " " + example + ")";
}

const char kObservedListed[] = "the model's observed variables are: ";
const char kNoObserved[] = "the model has no observed variables";

}  // namespace

// Strips blanks and tabs at both ends only, so " a b " gives "a b"; a text of nothing else gives
// an empty string.
std::string TrimmedOfBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// "A;B" gives "B", "A;" gives an empty string, and a text without any ';' is returned whole.
std::string TextAfterLastSemicolon(const std::string& text) {
  const size_t end = text.rfind(';');
  return TrimmedOfBlanks(end == std::string::npos ? text : text.substr(end + 1));
}

// One call fills every list it is handed, so the compartments, counts and limits need somewhere to
// go although only the covariates and observed variables are returned.
PredCkModelNames ModelNamesForPredCk() {
  PredCkModelNames names;
  ModelNameList compartments;
  ModelNameCounts covCounts, cmtCounts, obsCounts;
  std::vector<double> limits;
  tarvex.rd1.GetModelCovariatesCompartmentsAndObservations(
      names.covariates, covCounts, compartments, cmtCounts, names.observed,
      limits, obsCounts);
  return names;
}

// Trims each name in place, so the number and order of the elements stay as str_to_array gave
// them; PerVariableListProblem depends on that number.
std::vector<std::string> ReadObservableNames(const std::string& text) {
  std::vector<std::string> names = str_to_array(text);
  for (std::string& name : names) name = TrimmedOfBlanks(name);
  return names;
}

// Returns the message for the first problem found, or an empty string when there is none. The
// missing ';' is looked for before any name is compared with the model.
std::string PredNameProblem(const std::string& text,
                            const PredCkModelNames& model) {
  const std::string value = "/predname \"" + text + "\": ";
  const std::string unterminated = UnterminatedProblem("/predname", text, "");
  if (!unterminated.empty())
    return unterminated +
           WhatWouldMatch(TextAfterLastSemicolon(text), model.observed, kObservedListed,
                          kNoObserved);
  std::vector<std::string> seen;
  for (const std::string& name : ReadObservableNames(text)) {
    // Member gives a negative result for a name that is not in the list; the comparison with the
    // model comes before the one with the names already seen.
    if (Member(name, model.observed) < 0)
      return value + "the model has no observed variable '" + name + "'" +
             WhatWouldMatch(name, model.observed, kObservedListed, kNoObserved);
    if (Member(name, seen) >= 0)
      return value + "'" + name + "' is named twice, so its observations would be checked, "
             "and written to the per-observation file, twice; name each observed variable once";
    seen.push_back(name);
  }
  return std::string();
}

// A list may have no element, one, or exactly nModelObs. With three observed variables, a list of
// two elements is refused, and so is one of four. Only the first list at fault is reported.
std::string PerVariableListProblem(const PredCkModelNames& model, int nModelObs) {
  // Every list is read here, before the first count is compared. The readers of /bql, /pcpi and
  // /pcpe throw on text they cannot read, so such a text ends the call with an exception rather
  // than a returned message.
  const struct {
    const char* option;
    const std::string& text;
    size_t count;
  } lists[] = {
      {"/predx", sPCVarX, ReadObservableNames(sPCVarX).size()},
      {"/predbin", predBin, str_to_array(predBin).size()},
      {"/ycat", yCat, str_to_array(yCat).size()},
      {"/bql", predBql, ReadBqlSwitches(predBql).size()},
      {"/pcpi", sPredPI, ReadInternalPercents(sPredPI).size()},
      {"/pcpe", sPredPE, ReadExternalPercents(sPredPE).size()},
  };
  for (const auto& list : lists) {
    if (list.count <= 1 || static_cast<int>(list.count) == nModelObs) continue;
    return std::string(list.option) + " \"" + list.text + "\": its " +
           std::to_string(list.count) + " elements are neither one for every observed variable "
           "nor one for each of the model's " + std::to_string(nModelObs) +
           (model.observed.empty() ? std::string()
                                   : " (" + ListedInWords(model.observed) + ")") +
           ", so the check would read the first alone and drop the others";
  }
  return std::string();
}

// The comparison is case-sensitive, so "tad" is not accepted here and PredXProblem answers it with
// a hint. An empty name passes as built in, which lets an empty list element through.
bool IsBuiltInXVariable(const std::string& name) {
  return name.empty() || name == "t" || name == "TAD" || name == "PRED" || name == "DV";
}

std::string PredXProblem(const std::string& text, const PredCkModelNames& model,
                         const std::function<bool(const std::string&)>& isModelVariable) {
  // The default value "t" has no ';' and stands for time, as no list does.
  const std::string unterminated = UnterminatedProblem("/predx", text, "t");
  if (!unterminated.empty()) return unterminated;
  for (const std::string& name : ReadObservableNames(text)) {
    // The function object is tested before it is called, because calling an empty one throws.
    // Without one, only the built-in names are accepted.
    if (IsBuiltInXVariable(name) || (isModelVariable && isModelVariable(name))) continue;
    // The hints are tried in order and the first that fits is kept: built-in names, then
    // covariates, then observed variables. For example, "pred" is pointed to 'PRED' before the
    // model's own names are searched.
    std::string hint = CaseHint(name, {"t", "TAD", "PRED", "DV"}, "/predx takes");
    if (hint.empty()) hint = CaseHint(name, model.covariates, "the model has");
    if (hint.empty()) hint = CaseHint(name, model.observed, "the model has");
    // An observed variable has no value of its own: its observations are DV.
    if (hint.empty() && Member(name, model.observed) >= 0)
      hint = " (the observed values of " + name + " are DV)";
    std::string known;
    if (!model.covariates.empty()) known = " (its covariates: " + NameList(model.covariates) + ")";
    return "/predx \"" + text + "\": '" + name +
           "' is no variable of the model, so every observation would be put at "
           "x = 0" + hint +
           "; the x axis can be t (time), TAD (time after the last dose), PRED "
           "(population prediction), DV (observed value) or a variable of the "
           "model" + known;
  }
  return std::string();
}

// Checks the common covariates first, then each observed variable's own group in the map's sorted
// order, and returns the first problem or an empty string.
std::string PredStratProblem(
    const std::vector<std::string>& common,
    const std::map<std::string, std::vector<std::string>>& individual,
    const PredCkModelNames& model) {
  // Serves both the common and the individual lists, so that an unknown covariate is worded alike
  // in each; an empty result means the name is known.
  auto covariateProblem = [&model](const std::string& name) {
    if (Member(name, model.covariates) >= 0) return std::string();
    return "/pstrat: '" + name +
           "' is no covariate of the model, so no subject would fall in its "
           "strata" +
           WhatWouldMatch(name, model.covariates, "the model's covariates are: ",
                          "the model has no covariates");
  };
  for (const std::string& name : common)
    if (std::string problem = covariateProblem(name); !problem.empty())
      return problem;
  for (const auto& group : individual) {
    // The group's observed variable is checked before its covariates, so a wrong group name is
    // reported even when the covariates in it are wrong too.
    if (Member(group.first, model.observed) < 0)
      return "/pstrat: '" + group.first + ":[...]' names no observed variable of "
             "the model, so its covariates would stratify nothing" +
             WhatWouldMatch(group.first, model.observed, kObservedListed, kNoObserved);
    for (const std::string& name : group.second)
      if (std::string problem = covariateProblem(name); !problem.empty())
        return problem;
  }
  return std::string();
}

namespace {

// The items of a list read whole; the reader's line ends the run otherwise.
template <class T>
std::vector<T> ItemsOrRefused(const ListRead<T>& read) {
  // A problem of any kind discards the whole list; no items read before it are passed on.
  if (!read.problem.empty()) ThrowModelException(read.problem);
  // Returned by value because the callers hand in a temporary ListRead: ApplyBinningSetting loops
  // over the result after that temporary is gone.
  return read.items;
}

}  // namespace

// Passes the same flag as PredCkOptionWarnings does for /pcpi, so the values used here and the
// notes given there come from the same reading of the text.
std::vector<std::vector<double>> ReadInternalPercents(const std::string& text) {
  return ItemsOrRefused(ReadPercentLists("/pcpi", text, false));
}

std::vector<std::vector<double>> ReadExternalPercents(const std::string& text) {
  return ItemsOrRefused(ReadPercentLists("/pcpe", text, true));
}

// The size of the result is what PerVariableListProblem compares with the number of observed
// variables.
std::vector<bool> ReadBqlSwitches(const std::string& text) {
  return ItemsOrRefused(ReadBqlList("/bql", text));
}

// Takes one element without its ';', which is added for the list reader. A refused element throws
// before any setting is changed.
void ApplyBinningSetting(const std::string& element) {
  for (const BinningSetting& b : ItemsOrRefused(ReadBinningList("/predbin", element + ";"))) {
    // A negative method leaves the current binning settings as they are.
    if (b.method < 0) continue;
    iWhichBinOption = b.method;
    // Only methods 2 and 3 bring a list. The list of the other method keeps its earlier value, so
    // iWhichBinOption has to be consulted to know which one applies.
    if (b.method == 2) sBinCenters = b.list;
    if (b.method == 3) sBinBoundaries = b.list;
  }
}
