// The per-observable option lists of the predictive check.
#include "modes/PredCheckOptions.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <sstream>

#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"
#include "mutil/MissingValue.h"

namespace {

bool IsPercentChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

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
  return CaseHint(wrong, names, "the model has") + "; " +
         (names.empty() ? std::string(none) : listed + NameList(names));
}

// The text after the last ';' of a ';'-terminated list, blanks dropped: no
// name, which the run would ignore.
std::string Unterminated(const std::string& text) {
  const size_t end = text.rfind(';');
  return Trimmed(end == std::string::npos ? text : text.substr(end + 1));
}

// The problem of text after the last ';' of a ';'-terminated list of the
// option; "" when there is none (or when it is `harmless`, a text whose
// loss changes nothing).
std::string UnterminatedProblem(const char* option, const std::string& text,
                                const std::string& harmless) {
  const size_t end = text.rfind(';');
  const std::string rest = Unterminated(text);
  if (rest.empty() || rest == harmless) return std::string();
  std::string example = "\"" + rest + ";\"";
  if (end != std::string::npos) example = "\"" + text.substr(0, end + 1) + rest + ";\"";
  return std::string(option) + " \"" + text + "\": '" + rest +
         "' has no ';' after it, and every name of the list ends with one (as in " +
         option + " " + example + ")";
}

const char kObservedListed[] = "the model's observed variables are: ";
const char kNoObserved[] = "the model has no observed variables";

}  // namespace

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

std::vector<std::string> ReadObservableNames(const std::string& text) {
  std::vector<std::string> names = str_to_array(text);
  for (std::string& name : names) name = Trimmed(name);
  return names;
}

std::string PredNameProblem(const std::string& text,
                            const PredCkModelNames& model) {
  const std::string value = "/predname \"" + text + "\": ";
  const std::string unterminated = UnterminatedProblem("/predname", text, "");
  if (!unterminated.empty())
    return unterminated +
           WhatWouldMatch(Unterminated(text), model.observed, kObservedListed, kNoObserved);
  for (const std::string& name : ReadObservableNames(text))
    if (Member(name, model.observed) < 0)
      return value + "the model has no observed variable '" + name + "'" +
             WhatWouldMatch(name, model.observed, kObservedListed, kNoObserved);
  return std::string();
}

bool IsBuiltInXVariable(const std::string& name) {
  return name.empty() || name == "t" || name == "TAD" || name == "PRED" || name == "DV";
}

std::string PredXProblem(const std::string& text, const PredCkModelNames& model,
                         const std::function<bool(const std::string&)>& isModelVariable) {
  // The default value "t" has no ';' and stands for time, as no list does.
  const std::string unterminated = UnterminatedProblem("/predx", text, "t");
  if (!unterminated.empty()) return unterminated;
  for (const std::string& name : ReadObservableNames(text)) {
    if (IsBuiltInXVariable(name) || (isModelVariable && isModelVariable(name))) continue;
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

std::string PredStratProblem(
    const std::vector<std::string>& common,
    const std::map<std::string, std::vector<std::string>>& individual,
    const PredCkModelNames& model) {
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

std::vector<std::string> SplitPredCkList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<double> ReadPercents(const std::string& element, const char* option,
                                 PercentNotes* notes) {
  std::vector<double> out;
  size_t i = 0;
  while (i < element.size()) {
    if (!IsPercentChar(element[i])) {
      if (notes && notes->letter.empty() && std::isalpha(static_cast<unsigned char>(element[i])))
        notes->letter = element.substr(i, 1);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < element.size() && IsPercentChar(element[end])) ++end;
    const std::string token = element.substr(i, end - i);
    const char* p = token.c_str();
    double value = 0;
    if (!SeeNum(p, value, false) || value == MISSING_VALUE) {
      if (notes) notes->unread = token;
      break;
    }
    if (!(value >= 0 && value <= 100))
      ThrowModelException(std::string(option) + ": the percent " + token +
                          " is outside 0 to 100");
    if (notes && *p && notes->partial.empty()) {
      notes->partial = p;
      notes->partialValue = value;
    }
    out.push_back(value);
    i = end;
  }
  return out;
}

std::vector<std::vector<double>> ReadInternalPercents(const std::string& text) {
  std::vector<std::vector<double>> out;
  for (const std::string& element : SplitPredCkList(text)) {
    std::vector<double> percents = ReadPercents(element, "/pcpi");
    if (!percents.empty()) out.push_back(std::move(percents));
  }
  return out;
}

std::vector<std::vector<double>> ReadExternalPercents(const std::string& text) {
  std::vector<std::vector<double>> out;
  for (const std::string& element : SplitPredCkList(text))
    out.push_back(element == "-" ? std::vector<double>()
                                 : ReadPercents(element, "/pcpe"));
  return out;
}

std::vector<bool> ReadBqlSwitches(const std::string& text) {
  std::vector<bool> out;
  for (const std::string& element : SplitPredCkList(text))
    out.push_back(Trimmed(element) == "1");
  return out;
}

namespace {

// What a bin list given as text would do that it does not say: hold no
// number (given centres form no bins, given boundaries one), or hold text
// after the numbers that is not read. `what` names the text ("/predcenters
// 'x'"); `centres` tells the two lists apart. "" when it is read whole.
std::string BinListProblem(const std::string& what, const std::string& text, bool centres) {
  std::string unread;
  const std::vector<double> numbers = ReadBinNumberList(text, &unread);
  if (numbers.empty())
    return what + " holds no number, so " +
           (centres ? "the binning forms no bins and the observations take part in no "
                      "binned statistic"
                    : "the binning puts every observation of a variable in one bin");
  if (unread.empty()) return std::string();
  char last[32];
  std::snprintf(last, sizeof last, "%g", numbers.back());
  return what + ": '" + unread + "' after the number " + last +
         " is not read (the numbers of the list are separated by commas, as in 1,2,4)";
}

// The elements of a ';'-terminated list, and a warning for text after its
// last ';', which is not read.
std::vector<std::string> TerminatedElements(const char* option, const std::string& text,
                                            std::vector<std::string>& lines) {
  const std::string rest = Unterminated(text);
  if (!rest.empty())
    lines.push_back(std::string(option) + " \"" + text + "\": '" + rest +
                    "' has no ';' after it, so it is not read (every element of the list "
                    "ends with one, as in " + option + " \"" + rest + ";\")");
  return str_to_array(text);
}

bool HoldsDigit(const std::string& text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

void BinningElementProblems(const std::string& element, const std::string& value,
                            std::vector<std::string>& lines) {
  std::istringstream words(element);
  std::string first, second, more;
  if (!(words >> first)) return;
  words >> second;
  std::getline(words >> std::ws, more);
  const std::string head = "/predbin \"" + value + "\": ";
  const bool centres = strcasecmp(first.c_str(), "predcenters") == 0;
  const bool boundaries = strcasecmp(first.c_str(), "predboundaries") == 0;
  if (!centres && !boundaries) {
    if (strcasecmp(first.c_str(), "prednobin") != 0 &&
        strcasecmp(first.c_str(), "predkmeans") != 0)
      lines.push_back(head + "'" + first + "' is none of prednobin, predkmeans, predcenters "
                      "and predboundaries, so the element '" + Trimmed(element) +
                      "' changes no binning");
    return;
  }
  const std::string list = centres ? "the list of bin centres" : "the list of bin boundaries";
  const std::string problem = BinListProblem(head + list + " '" + second + "'", second, centres);
  if (!problem.empty()) lines.push_back(problem);
  if (!more.empty())
    lines.push_back(head + "'" + Trimmed(more) + "' after " + list + " '" + second +
                    "' is not read (the list is one word: its numbers are separated by "
                    "commas without blanks, as in " + first + " 1,2,4)");
}

std::string PercentText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// "5, 50 and 95".
std::string PercentList(const std::vector<double>& values) {
  std::string out;
  for (size_t k = 0; k < values.size(); ++k)
    out += (k == 0 ? "" : k + 1 == values.size() ? " and " : ", ") + PercentText(values[k]);
  return out;
}

// What an element of /pcpi (`internal`) or /pcpe gives other than what it
// writes: no number at all (an internal element is then dropped and those
// after it move up; an external one gives no band), text that is no number
// (reading stops there), a number followed by more of its characters, or a
// letter among the numbers (which separates them, as any character but a
// digit and "." does: 5-5O-95 is 5, 5 and 95). One line per element.
void PercentListProblems(const char* option, const std::string& text, bool internal,
                         std::vector<std::string>& lines) {
  for (const std::string& element : SplitPredCkList(text)) {
    const std::string e = Trimmed(element);
    if (e.empty() || (!internal && e == "-")) continue;
    PercentNotes notes;
    const std::vector<double> values = ReadPercents(element, option, &notes);
    const std::string head = std::string(option) + " \"" + text + "\": ";
    const std::string shown = "'" + e + "'";
    const std::string readAs = "the element is read as " + PercentList(values);
    if (values.empty())
      lines.push_back(head + shown + " holds no number, so " +
                      (internal ? "it is dropped from the list: no quantile is taken for it, "
                                  "and the elements after it move up one place"
                                : "no band over the replicates is taken for its variable (- "
                                  "writes none)"));
    else if (!notes.unread.empty())
      lines.push_back(head + "'" + notes.unread + "' in " + shown +
                      " is no number, so it and what follows it are not read: " + readAs);
    else if (!notes.partial.empty())
      lines.push_back(head + "'" + notes.partial + "' after the number " +
                      PercentText(notes.partialValue) + " in " + shown + " is not read: " +
                      readAs);
    else if (!notes.letter.empty())
      lines.push_back(head + "'" + notes.letter + "' in " + shown +
                      " is no digit, so it separates numbers and " + readAs +
                      " (percents are written in digits, as in " + option +
                      (internal ? " \"5-50-95;\")" : " \"5-95;\")"));
  }
}

}  // namespace

std::vector<std::string> PredCkOptionWarnings() {
  std::vector<std::string> lines;
  std::string problem;
  if (iWhichBinOption == 2)
    problem = BinListProblem("/predcenters '" + sBinCenters + "'", sBinCenters, true);
  if (iWhichBinOption == 3)
    problem = BinListProblem("/predboundaries '" + sBinBoundaries + "'", sBinBoundaries, false);
  if (!problem.empty()) lines.push_back(problem);
  for (const std::string& element : TerminatedElements("/predbin", predBin, lines))
    BinningElementProblems(element, predBin, lines);
  for (const std::string& element : TerminatedElements("/ycat", yCat, lines))
    if (!Trimmed(element).empty() && !HoldsDigit(element))
      lines.push_back("/ycat \"" + yCat + "\": '" + Trimmed(element) +
                      "' holds no number, so each value of its variable is a category of "
                      "its own");
  PercentListProblems("/pcpi", sPredPI, true, lines);
  PercentListProblems("/pcpe", sPredPE, false, lines);
  for (const std::string& element : SplitPredCkList(predBql)) {
    const std::string e = Trimmed(element);
    if (!e.empty() && e != "0" && e != "1")
      lines.push_back("/bql \"" + predBql + "\": '" + e +
                      "' is neither 1 (on) nor 0 (off), so it is read as off: no "
                      "below-quantification-limit statistics for its variable");
  }
  return lines;
}

void ApplyBinningSetting(const std::string& element) {
  std::istringstream words(element);
  std::string first, second;
  if (!(words >> first)) return;
  words >> second;
  static const char* const kMethods[] = {"prednobin", "predkmeans",
                                         "predcenters", "predboundaries"};
  for (int method = 0; method < 4; ++method) {
    if (strcasecmp(first.c_str(), kMethods[method]) != 0) continue;
    iWhichBinOption = method;
    if (method == 2) sBinCenters = second;
    if (method == 3) sBinBoundaries = second;
    return;
  }
}
