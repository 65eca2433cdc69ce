// Every list option over its grammar rather than a list of cases: into a
// value each reads whole, the table puts stray text (a number, a word, ';',
// an empty element, a decimal comma, characters no name may hold) after the
// first item, after the first separator and at the end, and checks that each
// value is read as written or said: refused (the options the parser reads,
// and the names the predictive check looks up in the model) or warned (the
// predictive check's lists, which it reads as it goes on). Read as written
// means: the words and numbers of the value are those read, and a list whose
// elements belong to the observed variables in turn has as many elements as
// the value writes; a decimal comma is said wherever a comma does not
// separate the list's numbers by its grammar.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

#include <strings.h>

#include "CommandLineTestSupport.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"
#include "modes/PredCheckCategories.h"
#include "modes/PredCheckOptions.h"
#include "tests/ModelExceptionText.h"

namespace {

// How an option says that it cannot read a value.
enum class Says {
  kParseRefuses,   // the parse fails with an error line
  kModelRefuses,   // the predictive check refuses its names before it runs
  kCheckWarns,     // the predictive check warns and runs on
};

// What reading a value gave: whether it was said, and the elements read,
// each as the words and numbers it holds.
struct Outcome {
  bool said = false;
  bool parsed = true;
  std::vector<std::string> elements;
};

struct ListOption {
  const char* option;
  // A value read whole; '|' marks where stray text goes (not part of it).
  const char* value;
  Says says;
  char separator;        // between elements (0: none): doubled, an empty one
  bool perVariable;      // its elements are the observed variables' in turn
  bool commaSeparates;   // ',' separates its numbers by the grammar
  std::function<Outcome()> read;  // after the parse of "option value"
};

const PredCkModelNames kModel = {{"CObs", "EObs"}, {"WT", "SEX"}};

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Joined(const std::vector<double>& values) {
  std::string out;
  for (double v : values) out += (out.empty() ? "" : " ") + Number(v);
  return out;
}

Outcome Warned() { return {!PredCkOptionWarnings().empty(), true, {}}; }

Outcome Percents(const std::vector<std::vector<double>>& lists) {
  Outcome o = Warned();
  for (const auto& list : lists) o.elements.push_back(Joined(list));
  return o;
}

Outcome BinNumbers(const std::string& text) {
  Outcome o = Warned();
  for (double v : ReadBinNumberList(text)) o.elements.push_back(Number(v));
  return o;
}

// The binning each /predbin element sets: its method, and the numbers read
// of its list.
Outcome Binnings() {
  Outcome o = Warned();
  for (const std::string& element : str_to_array(predBin)) {
    std::istringstream words(element);
    std::string first, second;
    words >> first >> second;
    std::string read;
    for (const char* method : {"prednobin", "predkmeans", "predcenters", "predboundaries"})
      if (strcasecmp(first.c_str(), method) == 0)
        read = first + " " + Joined(ReadBinNumberList(second));
    o.elements.push_back(read);
  }
  return o;
}

Outcome Names(const std::vector<std::string>& names, const std::string& problem) {
  return {!problem.empty(), true, names};
}

const std::vector<ListOption>& Options() {
  static const std::vector<ListOption> options = {
      {"/xe", "0|_|5|", Says::kParseRefuses, '_', false, false,
       [] {
         Outcome o;
         for (int e : iaEnable) o.elements.push_back(std::to_string(e));
         return o;
       }},
      {"/simvar", "C|,|Ke|", Says::kParseRefuses, ',', false, true,
       [] { return Outcome{false, true, saSimVarY}; }},
      {"/pstrat", "[WT| |SEX]|", Says::kParseRefuses, ' ', false, false,
       [] { return Outcome{false, true, commonStrats}; }},
      {"/pstrat", "WT|", Says::kParseRefuses, 0, false, false,
       [] { return Outcome{false, true, commonStrats}; }},
      {"/predname", "CObs|;|EObs;|", Says::kModelRefuses, ';', true, false,
       [] { return Names(ReadObservableNames(predName), PredNameProblem(predName, kModel)); }},
      {"/predx", "t|;|TAD;|", Says::kModelRefuses, ';', true, false,
       [] {
         return Names(ReadObservableNames(sPCVarX), PredXProblem(sPCVarX, kModel, nullptr));
       }},
      {"/pcpi", "5|-50-95;|10-90;|", Says::kCheckWarns, ';', true, false,
       [] { return Percents(ReadInternalPercents(sPredPI)); }},
      {"/pcpe", "5|-95;|-;|", Says::kCheckWarns, ';', true, false,
       [] { return Percents(ReadExternalPercents(sPredPE)); }},
      {"/bql", "1|;|0;|", Says::kCheckWarns, ';', true, false,
       [] {
         Outcome o = Warned();
         for (bool on : ReadBqlSwitches(predBql)) o.elements.push_back(on ? "1" : "0");
         return o;
       }},
      {"/ycat", "2| 4;|1;|", Says::kCheckWarns, ';', true, false,
       [] {
         Outcome o = Warned();
         for (const std::string& element : str_to_array(yCat)) {
           const std::set<double> b = ReadCategoryBoundaries(element);
           o.elements.push_back(Joined(std::vector<double>(b.begin(), b.end())));
         }
         return o;
       }},
      {"/predbin", "predkmeans|;|predcenters 1,2,4;|", Says::kCheckWarns, ';', true, true,
       Binnings},
      {"/predcenters", "1|,|2,4|", Says::kCheckWarns, ',', false, true,
       [] { return BinNumbers(sBinCenters); }},
      {"/predboundaries", "2|,|6,12|", Says::kCheckWarns, ',', false, true,
       [] { return BinNumbers(sBinBoundaries); }},
  };
  return options;
}

// The words and numbers of a text (runs of letters, digits and '.'; '_'
// separates the numbers of /xe, and no value here holds one in a name),
// numbers as %g writes them, sorted.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  auto isTokenChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.';
  };
  while (i < text.size()) {
    if (!isTokenChar(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && isTokenChar(text[end])) ++end;
    std::string token = text.substr(i, end - i);
    char* rest = nullptr;
    const double v = std::strtod(token.c_str(), &rest);
    if (rest && !*rest && std::isdigit(static_cast<unsigned char>(token[0]))) token = Number(v);
    tokens.push_back(token);
    i = end;
  }
  std::sort(tokens.begin(), tokens.end());
  return tokens;
}

// The elements a per-variable list writes: its ';'-separated parts, the
// last one only when it holds anything.
size_t WrittenElements(const std::string& text) {
  size_t count = std::count(text.begin(), text.end(), ';') + 1;
  const size_t last = text.rfind(';');
  const std::string tail = last == std::string::npos ? text : text.substr(last + 1);
  if (tail.find_first_not_of(" \t") == std::string::npos) --count;
  return count;
}

// The value with stray text at its k-th mark, the marks removed.
std::string WithStray(const std::string& marked, size_t k, const std::string& stray) {
  std::string out;
  size_t mark = 0;
  for (char c : marked) {
    if (c != '|') {
      out += c;
      continue;
    }
    if (mark++ == k) out += stray;
  }
  return out;
}

}  // namespace

class ListOptionGrammarTest : public CommandLineTest {
 protected:
  Outcome ReadValue(const ListOption& o, const std::string& value, std::string& err) {
    ResetState();
    const ParseResult r = Parse({o.option, value});
    err = r.err;
    if (!r.ok) return Outcome{true, false, {}};
    // A percent outside 0 to 100 ends the check before it runs.
    Outcome read;
    const std::string refused = ExceptionText([&] { read = o.read(); });
    if (refused != "<no exception>") return Outcome{o.says == Says::kCheckWarns, true, {}};
    return read;
  }
};

TEST_F(ListOptionGrammarTest, StrayTextIsReadAsWrittenOrSaid) {
  const std::string emptyElement = "(empty element)";
  const std::vector<std::string> strays = {"7", "Zq", ";", emptyElement, "2,5", "#", "[",
                                           "\xC2\xB5"};
  int variants = 0;
  for (const ListOption& o : Options()) {
    const std::string marked = o.value;
    const size_t marks = std::count(marked.begin(), marked.end(), '|');
    std::string err;
    const std::string base = WithStray(marked, marks, "");
    const Outcome read = ReadValue(o, base, err);
    ASSERT_FALSE(read.said) << o.option << " \"" << base << "\": " << err;
    for (size_t k = 0; k < marks; ++k) {
      for (const std::string& s : strays) {
        if (s == emptyElement && !o.separator) continue;
        const std::string stray = s == emptyElement ? std::string(1, o.separator) : s;
        const std::string value = WithStray(marked, k, stray);
        SCOPED_TRACE(std::string(o.option) + " \"" + value + "\"");
        ++variants;
        const Outcome got = ReadValue(o, value, err);
        if (got.said) {
          // Said the option's way: refused by the parser, or by the check,
          // or warned while the parse goes on.
          EXPECT_EQ(!got.parsed, o.says == Says::kParseRefuses) << err;
          if (!got.parsed) EXPECT_EQ(err.rfind("Error: option " + std::string(o.option), 0) == 0 ||
                                         err.rfind("Error: /pstrat", 0) == 0 ||
                                         err.rfind("Error: pstrat syntax error", 0) == 0,
                                     true)
                               << err;
          continue;
        }
        std::string readText;
        for (const std::string& e : got.elements) readText += e + " ";
        EXPECT_EQ(Tokens(readText), Tokens(value)) << "read: " << readText;
        if (o.perVariable) EXPECT_EQ(got.elements.size(), WrittenElements(value)) << readText;
        EXPECT_FALSE(s == "2,5" && !o.commaSeparates) << "a decimal comma, read as " << readText;
      }
    }
  }
  EXPECT_GT(variants, 250);
}

// The lists the parser reads itself, refused with what was read and what
// was not: /simvar "C;Ke" simulated C alone, /simvar 1C nothing (and the
// check that /simmax is given was skipped), /xe 3x4 switched on 3 alone,
// /pstrat WT,SEX stratified by WT alone, and a "#" in a bracketed /pstrat
// dropped the rest as a comment, each in silence.
TEST_F(CommandLineTest, ListsTheParserReadsAreReadWholeOrRefused) {
  const char kNames[] =
      "; the variables are separated by commas, as in /simvar C,Ke, each a name of letters, "
      "digits and '_' that begins with a letter\n";
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"/simvar", "C;Ke"},
       std::string("Error: option /simvar \"C;Ke\": ';Ke' after C is not read, so the run would "
                   "simulate C alone") + kNames},
      {{"/simvar", "C,,Ke"},
       std::string("Error: option /simvar \"C,,Ke\": ',,Ke' after C is not read, so the run "
                   "would simulate C alone") + kNames},
      {{"/simvar", "C Ke"},
       std::string("Error: option /simvar \"C Ke\": 'Ke' after C is not read, so the run would "
                   "simulate C alone") + kNames},
      {{"/simvar", "1C"},
       std::string("Error: option /simvar \"1C\": '1C' is no variable name, so the run would "
                   "simulate nothing") + kNames},
      {{"/simvar", "C,Ke,"},
       std::string("Error: option /simvar \"C,Ke,\": ',' after C and Ke is followed by no name") +
           kNames},
      {{"/SIMVARY", "C,K\x01"},
       "Error: option /SIMVARY \"C,K\\x01\": '\\x01' after C and K is not read, so the run "
       "would simulate C and K alone; the variables are separated by commas, as in /SIMVARY "
       "C,Ke, each a name of letters, digits and '_' that begins with a letter\n"},
      {{"/simvar", ""}, "Error: option /simvar expects a list of variable names, got ''\n"},
      {{"/xe", "3x4"},
       "Error: option /xe \"3x4\": 'x4' after 3 is not read, so the run would switch on fixed "
       "effect 3 alone; the numbers of the fixed effects are separated by '_' or '-', as in /xe "
       "0_5\n"},
      {{"/xe", "0_5,7"},
       "Error: option /xe \"0_5,7\": ',7' after 0 and 5 is not read, so the run would switch on "
       "fixed effects 0 and 5 alone; the numbers of the fixed effects are separated by '_' or "
       "'-', as in /xe 0_5\n"},
      {{"/xe", "abc"},
       "Error: option /xe \"abc\": 'abc' is no fixed-effect number, so the run would switch on "
       "none; the numbers of the fixed effects are separated by '_' or '-', as in /xe 0_5\n"},
      {{"/pstrat", "WT,SEX"},
       "Error: /pstrat \"WT,SEX\": ',SEX' after the covariate WT is not read; several "
       "covariates are written in brackets, as in /pstrat \"[WT SEX]\"\n"},
      {{"/pstrat", "[WT #SEX]"},
       "Error: /pstrat \"[WT #SEX]\": '#' is no part of a stratification, which holds covariate "
       "names (letters, digits and '_'), blanks, ':' and brackets, as in /pstrat \"[WT "
       "CObs:[SEX]]\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WordsShown(c.words));
    ResetState();
    const ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(saSimVarY.empty());
    EXPECT_TRUE(iaEnable.empty());
    EXPECT_TRUE(commonStrats.empty());
  }
}
