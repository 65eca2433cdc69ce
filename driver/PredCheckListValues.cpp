// The predictive check's list options, read whole or refused: the bin
// centres and boundaries, the binnings per variable, the percent lists, the
// BQL switches and the category boundaries.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/TextScan.h"
#include "driver/ListOptionValues.h"
#include "driver/OptionValues.h"
#include "driver/Utilities.h"

namespace {

bool IsRunChar(char c) { return IsNumeric(c) || c == '.'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The head of a refusal: the option and its value as written.
std::string Head(const char* option, const std::string& text) {
  return "option " + VisibleText(option) + " \"" + VisibleText(text) + "\": ";
}

std::string Quoted(const std::string& text) { return "'" + VisibleText(text) + "'"; }

// The pieces of a list at every ';': each piece before a ';', and the text
// after the last one.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end = text.find(';'); end != std::string::npos; end = text.find(';', start)) {
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The elements of a ';'-separated list (/pcpi, /pcpe, /bql): every piece,
// the last one only when it holds more than blanks. An empty element before
// a ';' is refused (the reason, or ""): dropped, it would move the elements
// after it to other variables. `keeps` says what keeps a variable's place.
std::vector<std::string> SeparatedElements(const std::string& text, const char* keeps,
                                           std::string& problem) {
  std::vector<std::string> pieces = Pieces(text);
  if (Trimmed(pieces.back()).empty()) pieces.pop_back();
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (!Trimmed(pieces[k]).empty()) continue;
    problem = "its element " + std::to_string(k + 1) +
              " is empty, and an empty element is no list of its variable: the elements after "
              "it would fall to other variables" + keeps;
    break;
  }
  return pieces;
}

// The elements of a ';'-terminated list (/ycat, /predbin): every piece
// before a ';'; text after the last one ends no element and is refused.
std::vector<std::string> TerminatedElements(const std::string& text, const char* option,
                                            std::string& problem) {
  std::vector<std::string> pieces = Pieces(text);
  const std::string rest = Trimmed(pieces.back());
  pieces.pop_back();
  if (!rest.empty())
    problem = Quoted(rest) + " has no ';' after it, so it ends no element and is not read " +
              "(every element of the list ends with one, as in " + option + " \"" +
              VisibleText(rest) + ";\")";
  return pieces;
}

// The numbers of one element of /pcpi, /pcpe or /ycat: every longest run
// of digits and '.' is one number, every other character separates them
// (5-50-95). A run that is no number ('.', '5..5') is refused; so, with
// `unsigned`, is a '-' right before a number that it does not follow ('-2',
// as against 1-3), which would be read as the number without its sign.
struct NumberRuns {
  std::vector<double> values;
  std::string problem;
  std::string letter;         // the first letter among the numbers
  bool decimalComma = false;  // a ',' between two digits
};
NumberRuns ReadNumberRuns(const std::string& element, bool isUnsigned) {
  NumberRuns read;
  const size_t n = element.size();
  for (size_t i = 0; i < n;) {
    if (!IsRunChar(element[i])) {
      const char c = element[i];
      if (read.letter.empty() && IsAlpha(c)) read.letter = std::string(1, c);
      if (c == ',' && i > 0 && IsNumeric(element[i - 1]) && i + 1 < n &&
          IsNumeric(element[i + 1]))
        read.decimalComma = true;
      ++i;
      continue;
    }
    size_t end = i;
    int points = 0, digits = 0;
    for (; end < n && IsRunChar(element[end]); ++end)
      (element[end] == '.' ? points : digits)++;
    const std::string run = element.substr(i, end - i);
    const double value = std::strtod(run.c_str(), nullptr);
    if (points > 1 || digits == 0 || !std::isfinite(value)) {
      read.problem = Quoted(run) + " in " + Quoted(element) + " is no number";
      return read;
    }
    if (isUnsigned && i > 0 && element[i - 1] == '-' && (i < 2 || !IsRunChar(element[i - 2]))) {
      read.problem = Quoted("-" + run) + " in " + Quoted(element) +
                     " is negative, and a boundary cannot be: '-' only separates boundaries, as "
                     "in 1-3";
      return read;
    }
    read.values.push_back(value);
    i = end;
  }
  return read;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// "5, 50 and 95".
std::string NumberList(const std::vector<double>& values) {
  std::vector<std::string> texts;
  for (double v : values) texts.push_back(Number(v));
  return ListedInWords(texts);
}

// The lists of numbers per element, as /pcpi, /pcpe and /ycat write them.
enum class Numbers { kInternal, kExternal, kCategories };

// The warning lines of numbers the grammar reads, but maybe not as meant:
// a decimal comma and a letter (an O typed for a 0) separate numbers.
void NoteRuns(const char* option, const std::string& text, const std::string& element,
              const NumberRuns& read, Numbers kind, std::vector<std::string>& notes) {
  const std::string head = std::string(option) + " \"" + text + "\": ";
  const std::string readAs = "the element is read as " + NumberList(read.values);
  const std::string shown = "'" + Trimmed(element) + "'";
  const bool percents = kind != Numbers::kCategories;
  if (read.decimalComma)
    notes.push_back(head + "',' between digits in " + shown + " separates numbers, so " +
                    readAs + " (a decimal fraction is written with a point, as in " + option +
                    " \"" +
                    (kind == Numbers::kInternal   ? "2.5-50-97.5"
                     : kind == Numbers::kExternal ? "2.5-97.5"
                                                  : "0.5 1.5") +
                    ";\")");
  else if (!read.letter.empty())
    notes.push_back(head + "'" + read.letter + "' in " + shown +
                    " is no digit, so it separates numbers and " + readAs + " (" +
                    (percents ? "percents" : "boundaries") + " are written in digits, as in " +
                    option + " \"" +
                    (kind == Numbers::kInternal   ? "5-50-95"
                     : kind == Numbers::kExternal ? "5-95"
                                                  : "2 4") +
                    ";\")");
}

// The numbers of a comma-separated list into `items`, or what is not read
// ("" when all of it is).
std::string BinNumbersProblem(const std::string& text, std::vector<double>& items) {
  if (Trimmed(text).empty()) return "it holds no number";
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(',', start);
    const std::string item = text.substr(start, end == std::string::npos ? end : end - start);
    double value = 0;
    if (Trimmed(item).empty())
      return "an empty item " +
             (items.empty() ? std::string("before the first comma")
                            : "after " + NumberList(items)) +
             " holds no number";
    if (!ReadRealNumber(item.c_str(), value)) return Quoted(Trimmed(item)) + " is no number";
    items.push_back(value);
    if (end == std::string::npos) return std::string();
    start = end + 1;
  }
}

}  // namespace

ListRead<double> ReadBinNumbers(const char* option, const std::string& text) {
  ListRead<double> read;
  const std::string problem = BinNumbersProblem(text, read.items);
  if (problem.empty()) return read;
  read.items.clear();
  const char* what = strcasecmp(option + 1, "predcenters") == 0      ? "the bin centres"
                     : strcasecmp(option + 1, "predboundaries") == 0 ? "the bin boundaries"
                                                                      : "the bin numbers";
  read.problem = (Trimmed(text).empty()
                      ? "option " + VisibleText(option) + " expects a list of numbers, got '" +
                            VisibleText(text) + "'"
                      : Head(option, text) + problem) +
                 "; " + what + " are numbers separated by commas, as in " + option + " 1,2,4";
  return read;
}

ListRead<std::vector<double>> ReadPercentLists(const char* option, const std::string& text,
                                               bool external) {
  ListRead<std::vector<double>> read;
  std::string problem;
  const std::vector<std::string> elements = SeparatedElements(
      text, external ? " (- keeps the place of a variable without a band)" : "", problem);
  for (size_t k = 0; k < elements.size() && problem.empty(); ++k) {
    const std::string e = Trimmed(elements[k]);
    if (external && e == "-") {
      read.items.emplace_back();
      continue;
    }
    const NumberRuns runs = ReadNumberRuns(elements[k], false);
    if (!runs.problem.empty()) {
      problem = runs.problem;
    } else if (runs.values.empty()) {
      problem = "its element " + std::to_string(k + 1) + ", " + Quoted(e) + ", holds no number" +
                (external ? " (- gives a variable no band)" : "");
    } else {
      for (double v : runs.values)
        if (!(v >= 0 && v <= 100) && problem.empty())
          problem = "the percent " + Number(v) + " in " + Quoted(e) + " is outside 0 to 100";
    }
    if (!problem.empty()) break;
    NoteRuns(option, text, elements[k], runs, external ? Numbers::kExternal : Numbers::kInternal,
             read.notes);
    read.items.push_back(runs.values);
  }
  if (!problem.empty()) {
    read.items.clear();
    read.notes.clear();
    read.problem = Head(option, text) + problem + "; percents are written as in " + option +
                   " \"" + (external ? "5-95;-;" : "5-50-95;10-90;") + "\"";
  }
  return read;
}

ListRead<bool> ReadBqlList(const char* option, const std::string& text) {
  ListRead<bool> read;
  std::string problem;
  const std::vector<std::string> elements =
      SeparatedElements(text, " (0 keeps the place of a variable, off)", problem);
  for (size_t k = 0; k < elements.size() && problem.empty(); ++k) {
    const std::string e = Trimmed(elements[k]);
    if (e == "1" || e == "0")
      read.items.push_back(e == "1");
    else
      problem = "its element " + std::to_string(k + 1) + ", " + Quoted(e) +
                ", is neither 1 (on) nor 0 (off)";
  }
  if (!problem.empty()) {
    read.items.clear();
    read.problem = Head(option, text) + problem + "; the switches are written as in " + option +
                   " \"1;0;\"";
  }
  return read;
}

ListRead<std::vector<double>> ReadCategoryLists(const char* option, const std::string& text) {
  ListRead<std::vector<double>> read;
  std::string problem;
  const std::vector<std::string> elements = TerminatedElements(text, option, problem);
  for (size_t k = 0; k < elements.size() && problem.empty(); ++k) {
    const NumberRuns runs = ReadNumberRuns(elements[k], true);
    if (!runs.problem.empty())
      problem = runs.problem;
    else if (runs.values.empty() && !Trimmed(elements[k]).empty())
      problem = "its element " + std::to_string(k + 1) + ", " + Quoted(Trimmed(elements[k])) +
                ", holds no number (an empty element gives its variable one category per value)";
    if (!problem.empty()) break;
    NoteRuns(option, text, elements[k], runs, Numbers::kCategories, read.notes);
    read.items.push_back(runs.values);
  }
  if (!problem.empty()) {
    read.items.clear();
    read.notes.clear();
    read.problem = Head(option, text) + problem +
                   "; the boundaries are written as in " + option + " \"2 4;\"";
  }
  return read;
}

ListRead<BinningSetting> ReadBinningList(const char* option, const std::string& text) {
  ListRead<BinningSetting> read;
  std::string problem;
  const std::vector<std::string> elements = TerminatedElements(text, option, problem);
  static const char* const kMethods[] = {"prednobin", "predkmeans", "predcenters",
                                         "predboundaries"};
  for (size_t k = 0; k < elements.size() && problem.empty(); ++k) {
    std::vector<std::string> words;
    const std::string& e = elements[k];
    for (size_t i = 0; i < e.size();) {
      if (IsSpace(e[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < e.size() && !IsSpace(e[end])) ++end;
      words.push_back(e.substr(i, end - i));
      i = end;
    }
    BinningSetting setting;
    if (!words.empty()) {
      for (int m = 0; m < 4; ++m)
        if (strcasecmp(words[0].c_str(), kMethods[m]) == 0) setting.method = m;
      const bool listed = setting.method >= 2;
      if (setting.method < 0) {
        problem = Quoted(words[0]) +
                  " is none of prednobin, predkmeans, predcenters and predboundaries";
      } else if (words.size() > (listed ? 2u : 1u)) {
        problem = Quoted(words[listed ? 2 : 1]) + " after " + Quoted(words[0]) +
                  (listed ? " and its list" : "") + " is not read" +
                  (listed ? " (the list is one word: its numbers are separated by commas "
                            "without blanks, as in " + words[0] + " 1,2,4)"
                          : "");
      } else if (listed) {
        setting.list = words.size() > 1 ? words[1] : std::string();
        std::vector<double> numbers;
        const std::string reason = BinNumbersProblem(setting.list, numbers);
        if (!reason.empty())
          problem = "the list of " + words[0] + " " + Quoted(setting.list) + ": " + reason;
      }
    }
    if (!problem.empty()) break;
    read.items.push_back(setting);
  }
  if (!problem.empty()) {
    read.items.clear();
    read.problem = Head(option, text) + problem + "; a binning is written as in " + option +
                   " \"predcenters 1,2,4;predkmeans;\"";
  }
  return read;
}
