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
// as /predname CObs), or a name that is no observed variable of the model
// (names are case-sensitive). The text names the value and the model's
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

// The text without the blanks and tabs around it.
std::string TrimmedOfBlanks(const std::string& text);
// The text after the last ';' of a ';'-terminated list, blanks dropped: no
// element, which the check would not read.
std::string TextAfterLastSemicolon(const std::string& text);

// The elements of a ';'-separated list: split at every ';', empty elements
// dropped (PredCkOptionWarnings says so of one before the last ';').
std::vector<std::string> SplitPredCkList(const std::string& text);

// What ReadNumberRuns read otherwise than the element writes: the first
// letter among the numbers (which separates them), whether a comma stands
// between two digits (a decimal comma, which separates them too), the first
// run of digits and '.' that is no number (where reading stopped), and the
// rest of the first run read only in part (".5" of "5.5.5", read as 5.5).
struct NumberRunNotes {
  std::string letter;
  bool decimalComma = false;
  std::string unread;
  std::string partial;
  double partialValue = 0;
};
// The numbers of one element of /pcpi, /pcpe or /ycat: every character other
// than a digit or '.' separates numbers (5-50-95 gives 5, 50 and 95); reading
// stops at the first text that is no number. With percentsOf (the option), a
// number outside 0 to 100 ends the run through a CModelException naming the
// option. With notes, what was not read as written is noted there.
std::vector<double> ReadNumberRuns(const std::string& element, NumberRunNotes* notes = nullptr,
                                   const char* percentsOf = nullptr);
// The percents of one element of /pcpi or /pcpe (option).
std::vector<double> ReadPercents(const std::string& element, const char* option,
                                 NumberRunNotes* notes = nullptr);
// /pcpi: one list per element; an element without a number is dropped (the
// later ones move up).
std::vector<std::vector<double>> ReadInternalPercents(const std::string& text);
// /pcpe: one list per element, each keeping its place; "-" is an empty list.
std::vector<std::vector<double>> ReadExternalPercents(const std::string& text);
// /bql: per element, whether it is "1" (blanks around it ignored).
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

// The values of /predcenters, /predboundaries (the one in force), /predbin,
// /ycat, /pcpi, /pcpe and /bql that the check would not read as written, one
// line each (without "Warning: "; modes/PredCheckOptionWarnings.cpp): a list
// of bin centres or boundaries that holds no number or text after its
// numbers, a /predbin element whose first word is no binning, a /ycat, /pcpi
// or /pcpe element without a number, with text that is no number, with a
// decimal comma or with a letter among its numbers, an empty /pcpi, /pcpe or
// /bql element (dropped, so that those after it move up), a /bql element
// that is neither 1 nor 0, and text after the last ';' of /predbin or /ycat.
std::vector<std::string> PredCkOptionWarnings();

// A /predbin element: its first word (letter case ignored) "prednobin",
// "predkmeans", "predcenters" or "predboundaries" sets the binning method
// (iWhichBinOption 0 to 3), and for the last two the second word becomes
// the centre or boundary list (empty when absent). Any other element leaves
// the method as it is.
void ApplyBinningSetting(const std::string& element);
