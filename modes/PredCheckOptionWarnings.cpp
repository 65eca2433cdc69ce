// The values of the predictive check's options that the check would not
// read as written, worded once before it starts.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "driver/RunOptions.h"
#include "driver/Utilities.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"
#include "modes/PredCheckOptions.h"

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
  const std::string rest = TextAfterLastSemicolon(text);
  if (!rest.empty())
    lines.push_back(std::string(option) + " \"" + text + "\": '" + rest +
                    "' has no ';' after it, so it is not read (every element of the list "
                    "ends with one, as in " + option + " \"" + rest + ";\")");
  return str_to_array(text);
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
                      "and predboundaries, so the element '" + TrimmedOfBlanks(element) +
                      "' changes no binning");
    return;
  }
  const std::string list = centres ? "the list of bin centres" : "the list of bin boundaries";
  const std::string problem = BinListProblem(head + list + " '" + second + "'", second, centres);
  if (!problem.empty()) lines.push_back(problem);
  if (!more.empty())
    lines.push_back(head + "'" + TrimmedOfBlanks(more) + "' after " + list + " '" + second +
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
  std::vector<std::string> texts;
  for (double v : values) texts.push_back(PercentText(v));
  return ListedInWords(texts);
}

// The lists of numbers per element, as /pcpi, /pcpe and /ycat write them.
enum class NumberList { kInternal, kExternal, kCategories };

// What an element of a list of numbers gives other than what it writes: no
// number at all (an internal element is then dropped and those after it move
// up; an external one gives no band; a category element makes each value a
// category), text that is no number (reading stops there), a number
// followed by more of its characters, a decimal comma, or a letter among the
// numbers (each separates them, as any character but a digit and "." does:
// 5-5O-95 is 5, 5 and 95). One line per element; `elements` are the
// elements of `text`.
void NumberListProblems(const char* option, const std::string& text,
                        const std::vector<std::string>& elements, NumberList kind,
                        std::vector<std::string>& lines) {
  const bool percents = kind != NumberList::kCategories;
  for (const std::string& element : elements) {
    const std::string e = TrimmedOfBlanks(element);
    if (e.empty() || (kind == NumberList::kExternal && e == "-")) continue;
    NumberRunNotes notes;
    const std::vector<double> values =
        percents ? ReadPercents(element, option, &notes) : ReadNumberRuns(element, &notes);
    const std::string head = std::string(option) + " \"" + text + "\": ";
    const std::string shown = "'" + e + "'";
    const std::string readAs = "the element is read as " + PercentList(values);
    const std::string example = std::string(" (") + (percents ? "percents" : "boundaries") +
                                " are written in digits, as in " + option + " \"" +
                                (percents ? (kind == NumberList::kInternal ? "5-50-95" : "5-95")
                                          : "2 4") +
                                ";\")";
    if (values.empty())
      lines.push_back(head + shown + " holds no number, so " +
                      (kind == NumberList::kInternal
                           ? "it is dropped from the list: no quantile is taken for it, and "
                             "the elements after it move up one place"
                       : kind == NumberList::kExternal
                           ? "no band over the replicates is taken for its variable (- writes "
                             "none)"
                           : "each value of its variable is a category of its own"));
    else if (!notes.unread.empty())
      lines.push_back(head + "'" + notes.unread + "' in " + shown +
                      " is no number, so it and what follows it are not read: " + readAs);
    else if (!notes.partial.empty())
      lines.push_back(head + "'" + notes.partial + "' after the number " +
                      PercentText(notes.partialValue) + " in " + shown + " is not read: " +
                      readAs);
    else if (notes.decimalComma)
      lines.push_back(head + "',' between digits in " + shown + " separates numbers, so " +
                      readAs + " (a decimal fraction is written with a point, as in " + option +
                      " \"" +
                      (kind == NumberList::kInternal   ? "2.5-50-97.5"
                       : kind == NumberList::kExternal ? "2.5-97.5"
                                                       : "0.5 1.5") +
                      ";\")");
    else if (!notes.letter.empty())
      lines.push_back(head + "'" + notes.letter + "' in " + shown +
                      " is no digit, so it separates numbers and " + readAs + example);
  }
}

// The elements of a ';'-separated list that the check drops in silence:
// an empty one before the last ';' (or before text after it) moves the
// elements after it up one place, or shortens the list, so that another
// element than the one written may fall to a variable. `keeps` says what
// keeps an element's place without a value ("" when nothing does).
void EmptyElementProblems(const char* option, const std::string& text, const std::string& keeps,
                          std::vector<std::string>& lines) {
  size_t start = 0;
  int number = 0;
  for (size_t end = text.find(';'); end != std::string::npos; end = text.find(';', start)) {
    ++number;
    // Only empty elements after it: the list is one element shorter, and a
    // list of one element applies to every variable.
    const bool after = text.find_first_not_of("; \t", end + 1) != std::string::npos;
    if (TrimmedOfBlanks(text.substr(start, end - start)).empty())
      lines.push_back(std::string(option) + " \"" + text + "\": its element " +
                      std::to_string(number) + " is empty, so it is dropped and " +
                      (after ? "the elements after it move up one place"
                             : "the list is one element shorter") +
                      keeps);
    start = end + 1;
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
  NumberListProblems("/ycat", yCat, TerminatedElements("/ycat", yCat, lines),
                     NumberList::kCategories, lines);
  EmptyElementProblems("/pcpi", sPredPI, "", lines);
  NumberListProblems("/pcpi", sPredPI, SplitPredCkList(sPredPI), NumberList::kInternal, lines);
  EmptyElementProblems("/pcpe", sPredPE, " (- keeps the place of a variable without a band)",
                       lines);
  NumberListProblems("/pcpe", sPredPE, SplitPredCkList(sPredPE), NumberList::kExternal, lines);
  EmptyElementProblems("/bql", predBql, " (0 keeps the place of a variable, off)", lines);
  for (const std::string& element : SplitPredCkList(predBql)) {
    const std::string e = TrimmedOfBlanks(element);
    if (!e.empty() && e != "0" && e != "1")
      lines.push_back("/bql \"" + predBql + "\": '" + e +
                      "' is neither 1 (on) nor 0 (off), so it is read as off: no "
                      "below-quantification-limit statistics for its variable");
  }
  return lines;
}
