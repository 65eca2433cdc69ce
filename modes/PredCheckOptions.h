#pragma once
// The per-observable option lists of the predictive check (driver/
// RunOptions.h): the observed variables of /predname and the checks of the
// names it and /pstrat give, the BQL switches of /bql, the internal and
// external percent lists of /pcpi and /pcpe, the choice of an observable's
// element, and the binning setting of a /predbin element.
#include <functional>
#include <map>
#include <string>
#include <vector>

// The names a check can be asked for: the model's observed variables and
// its covariates, in the model's order.
struct PredCkModelNames {
  std::vector<std::string> observed;
  std::vector<std::string> covariates;
};
PredCkModelNames ModelNamesForPredCk();

// /predname (and /predx): the ';'-terminated names of the observed variables
// to check (or the x axes), in order, blanks around each name dropped; text
// after the last ';' is no name (PredNameProblem and PredXProblem refuse it).
std::vector<std::string> ReadObservableNames(const std::string& text);

// What is wrong with a /predname value, as the text of one error line, or
// "" when nothing is: text after its last ';' (a name without its ';', such
// as /predname CObs), a name that is no observed variable of the model
// (names are case-sensitive), or a name given twice (whose observations
// would be checked, and written, twice). The text names the value and the model's
// observed variables. An empty value is no mistake here: the check then
// writes only the header lines (and the simulation tables).
std::string PredNameProblem(const std::string& text,
                            const PredCkModelNames& model);
// The x-axis names of /predx that the binning takes without asking the
// model: "" and "t" (time), "TAD", "PRED" and "DV".
bool IsBuiltInXVariable(const std::string& name);
// What is wrong with a /predx value, as for PredNameProblem: text after its
// last ';' other than the default "t" (such as /predx TAD, which the run
// would ignore), or a name that is neither built in nor a model variable
// (isModelVariable; which would put every observation at x = 0). Names are
// read as /predname's, blanks around them dropped. The text names the value,
// a name that differs only in letter case, and what the x axis can be.
std::string PredXProblem(const std::string& text, const PredCkModelNames& model,
                         const std::function<bool(const std::string&)>& isModelVariable);
// What is wrong with the stratification of /pstrat (or /pstrat1 to
// /pstrat3), as for PredNameProblem: a covariate name that is no covariate
// of the model (which would leave every subject outside every stratum), or
// the name before ':' of a group that is no observed variable of the model
// (whose group would never apply).
std::string PredStratProblem(
    const std::vector<std::string>& common,
    const std::map<std::string, std::vector<std::string>>& individual,
    const PredCkModelNames& model);

// What is wrong with the per-variable lists (/predx, /predbin, /ycat, /bql,
// /pcpi, /pcpe), as the text of one error line, or "" when nothing is: a
// list whose number of elements is neither 1 (one for every observed
// variable) nor nModelObs (one for each, in turn): the check would read its
// first element alone and drop the others.
std::string PerVariableListProblem(const PredCkModelNames& model, int nModelObs);

// The text without the blanks and tabs around it.
std::string TrimmedOfBlanks(const std::string& text);
// The text after the last ';' of a ';'-terminated list, blanks dropped: no
// element, which the check would not read.
std::string TextAfterLastSemicolon(const std::string& text);

// The lists of /pcpi (internal: one per element), /pcpe (external: one per
// element, "-" an empty one) and /bql (per element, whether it is "1"), as
// driver/ListOptionValues.h reads them; a value the reader cannot read whole
// (which the command line refuses) ends the run through a CModelException
// with the reader's line.
std::vector<std::vector<double>> ReadInternalPercents(const std::string& text);
std::vector<std::vector<double>> ReadExternalPercents(const std::string& text);
std::vector<bool> ReadBqlSwitches(const std::string& text);

// The element of a per-observable list for the observable at position pos
// of /predname: element pos when the list has exactly one element per
// observed variable of the model (nModelObs), otherwise the first; null for
// an empty list.
template <class T>
const T* ElementForObservable(const std::vector<T>& list, size_t pos,
                              int nModelObs) {
  if (list.empty()) return nullptr;
  if (static_cast<int>(list.size()) == nModelObs && pos < list.size())
    return &list[pos];
  return &list[0];
}

// The elements of /ycat, /pcpi and /pcpe that the check reads by their
// grammar but maybe not as meant, one line each (without "Warning: "): a
// comma between digits (a decimal comma) and a letter among the numbers,
// each of which separates numbers.
std::vector<std::string> PredCkOptionWarnings();

// A /predbin element: its first word (letter case ignored) "prednobin",
// "predkmeans", "predcenters" or "predboundaries" sets the binning method
// (iWhichBinOption 0 to 3), and for the last two the second word becomes
// the centre or boundary list. An element without words leaves the method
// as it is; one the reader cannot read whole ends the run as the lists
// above do.
void ApplyBinningSetting(const std::string& element);
