// Every character of the table tests/CharacterSet.h at every place of what a
// user writes to the command line's readers: at every token boundary of the
// value of every list option (before and after each element and each
// separator), and at every place of a flag file (before, inside and after
// each word, inside and around its quotes). Each case is either refused,
// naming the option (or the flag file and the line) and what is not read,
// or read as the unchanged text is read, or read as written (the character
// taken into its element or word, as the option's grammar or a shell would
// take it) without a warning. A case read otherwise is a value the run
// would change in silence, or beside a warning, and fails the test.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CommandLineTestSupport.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"
#include "modes/PredCheckCategories.h"
#include "modes/PredCheckOptions.h"
#include "tests/CharacterSet.h"
#include "tests/ModelExceptionText.h"

namespace {

const PredCkModelNames kModel = {{"CObs", "EObs"}, {"WT", "SEX"}};

// What a list option's value was read as, element by element, each element
// as its words and numbers; or the refusal that the check makes once it
// knows the model's names ("" when none).
struct Reading {
  std::vector<std::vector<std::string>> elements;
  std::string refusal;
};

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::vector<std::string> Numbers(const std::vector<double>& values) {
  std::vector<std::string> out;
  for (double v : values) out.push_back(Number(v));
  return out;
}

Reading OneElement(const std::vector<std::string>& items, std::string refusal = "") {
  return Reading{{items}, refusal};
}

Reading NumberLists(const std::vector<std::vector<double>>& lists) {
  Reading r;
  for (const auto& list : lists) r.elements.push_back(Numbers(list));
  return r;
}

Reading Names(const std::vector<std::string>& names, const std::string& refusal) {
  Reading r;
  for (const std::string& name : names)
    r.elements.push_back(name.empty() ? std::vector<std::string>()
                                      : std::vector<std::string>{name});
  r.refusal = refusal;
  return r;
}

// How a list option writes its value, for the reading a value written so
// is meant to have: which characters make up its words and numbers, whether
// a '-' before a number that follows no word or number is its sign, and
// the character that ends or separates its elements (0: one element).
struct Grammar {
  const char* wordChars;  // beside letters and digits
  bool signs;
  char separator;
};

struct ListOption {
  const char* option;
  const char* value;  // read whole
  Grammar grammar;
  std::function<Reading()> read;  // after the parse of "option value"
};

const std::vector<ListOption>& Options() {
  static const std::vector<ListOption> options = {
      {"/xe",
       "0_5",
       {"", false, 0},
       [] {
         std::vector<std::string> items;
         for (int e : iaEnable) items.push_back(std::to_string(e));
         return OneElement(items);
       }},
      {"/simvar", "C,Ke", {"_", false, 0}, [] { return OneElement(saSimVarY); }},
      {"/pstrat",
       "[WT SEX]",
       {"_", false, 0},
       [] {
         return OneElement(commonStrats, PredStratProblem(commonStrats, individualStrats, kModel));
       }},
      {"/pstrat",
       "WT",
       {"_", false, 0},
       [] {
         return OneElement(commonStrats, PredStratProblem(commonStrats, individualStrats, kModel));
       }},
      {"/pstrat1",
       "SEX",
       {"_", false, 0},
       [] {
         return OneElement(commonStrats, PredStratProblem(commonStrats, individualStrats, kModel));
       }},
      {"/bstrat", "WT", {"_", false, 0}, [] { return OneElement({sBootStrat1}); }},
      {"/predname",
       "CObs;EObs;",
       {"_", false, ';'},
       [] { return Names(ReadObservableNames(predName), PredNameProblem(predName, kModel)); }},
      {"/predx",
       "t;TAD;",
       {"_", false, ';'},
       [] { return Names(ReadObservableNames(sPCVarX), PredXProblem(sPCVarX, kModel, nullptr)); }},
      {"/pcpi",
       "5-50-95;10-90;",
       {".", false, ';'},
       [] { return NumberLists(ReadInternalPercents(sPredPI)); }},
      {"/pcpe",
       "5-95;-;",
       {".", false, ';'},
       [] { return NumberLists(ReadExternalPercents(sPredPE)); }},
      {"/bql",
       "1;0;",
       {".", false, ';'},
       [] {
         Reading r;
         for (bool on : ReadBqlSwitches(predBql)) r.elements.push_back({on ? "1" : "0"});
         return r;
       }},
      {"/ycat",
       "2 4;1;",
       {".", false, ';'},
       [] {
         Reading r;
         for (const std::string& element : str_to_array(yCat)) {
           const std::set<double> b = ReadCategoryBoundaries(element);
           r.elements.push_back(Numbers(std::vector<double>(b.begin(), b.end())));
         }
         return r;
       }},
      {"/predbin",
       "predkmeans;predcenters 1,2,4;",
       {".", true, ';'},
       [] {
         Reading r;
         for (const std::string& element : str_to_array(predBin)) {
           iWhichBinOption = -1;
           sBinCenters.clear();
           ApplyBinningSetting(element);
           std::vector<std::string> items;
           if (iWhichBinOption == 1) items.push_back("predkmeans");
           if (iWhichBinOption == 2) {
             items.push_back("predcenters");
             for (const std::string& n : Numbers(ReadBinNumberList("/predcenters", sBinCenters)))
               items.push_back(n);
           }
           r.elements.push_back(items);
         }
         return r;
       }},
      {"/predcenters",
       "1,2,4",
       {".", true, 0},
       [] { return OneElement(Numbers(ReadBinNumberList("/predcenters", sBinCenters))); }},
      {"/predboundaries",
       "2,6,12",
       {".", true, 0},
       [] { return OneElement(Numbers(ReadBinNumberList("/predboundaries", sBinBoundaries))); }},
  };
  return options;
}

bool IsWordChar(char c, const Grammar& g) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c != 0 && std::strchr(g.wordChars, c));
}

// The value as written, by its grammar: per element, its words and numbers
// (a number as strtod reads it), in order; a trailing element of blanks is
// none.
std::vector<std::vector<std::string>> Written(const std::string& value, const Grammar& g) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end; g.separator && (end = value.find(g.separator, start)) != std::string::npos;
       start = end + 1)
    pieces.push_back(value.substr(start, end - start));
  const std::string last = value.substr(start);
  if (!g.separator || last.find_first_not_of(" \t") != std::string::npos) pieces.push_back(last);
  std::vector<std::vector<std::string>> out;
  for (const std::string& piece : pieces) {
    std::vector<std::string> items;
    for (size_t i = 0; i < piece.size();) {
      const bool sign = g.signs && piece[i] == '-' && i + 1 < piece.size() &&
                        (std::isdigit((unsigned char)piece[i + 1]) || piece[i + 1] == '.') &&
                        (i == 0 || !IsWordChar(piece[i - 1], g));
      if (!sign && !IsWordChar(piece[i], g)) {
        ++i;
        continue;
      }
      size_t end = i + 1;
      while (end < piece.size() && IsWordChar(piece[end], g)) ++end;
      std::string token = piece.substr(i, end - i);
      char* rest = nullptr;
      const double v = std::strtod(token.c_str(), &rest);
      if (rest && !*rest && token.find_first_of("0123456789") != std::string::npos)
        token = Number(v);
      items.push_back(token);
      i = end;
    }
    out.push_back(items);
  }
  return out;
}

// Where a value is cut into tokens: runs of letters and digits, and every
// other byte alone; the places are the ends of each token.
std::vector<size_t> TokenBoundaries(const std::string& value) {
  std::vector<size_t> places{0};
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 1; i <= value.size(); ++i)
    if (i == value.size() || !alnum(value[i]) || !alnum(value[i - 1])) places.push_back(i);
  return places;
}

// The elements, the items of each in ascending order (the category
// boundaries are read so).
std::string Shown(const std::vector<std::vector<std::string>>& elements) {
  std::string out;
  for (std::vector<std::string> e : elements) {
    std::sort(e.begin(), e.end());
    out += "[";
    for (const std::string& item : e) out += item + " ";
    out += "]";
  }
  return out;
}

// Whether a refusal names the option (/pstrat for /pstrat1 too, whose
// covariates the check of the model's names refuses as /pstrat's; an error
// of "/pstrat" may begin "pstrat syntax error") and shows what it does not
// read: the value as written, the character in words, or the character
// itself (in the name that holds it).
bool NamesThePlace(const std::string& err, std::string option, const std::string& value,
                   const charset::Character& c) {
  if (std::isdigit(static_cast<unsigned char>(option.back()))) option.pop_back();
  const bool optionNamed = err.find(option) != std::string::npos ||
                           err.find(option.substr(1) + " syntax error") != std::string::npos;
  const bool visible = c.bytes.size() == 1 && c.bytes[0] > ' ' && c.bytes[0] < 127;
  const bool shown = err.find(VisibleText(value)) != std::string::npos ||
                     err.find(CharacterInWords(c.bytes, 0)) != std::string::npos ||
                     (visible && err.find(c.bytes) != std::string::npos);
  return optionNamed && shown;
}

}  // namespace

class CharacterPlacesTest : public CommandLineTest {
 protected:
  // Parses "option value"; reads the option's lists as the run would.
  // refused: the parse, or the check of the names, or the reading itself
  // refuses; err: its line.
  Reading ReadValue(const ListOption& o, const std::string& value, bool& refused, std::string& err,
                    std::string& warnings) {
    ResetState();
    const ParseResult r = Parse({o.option, value});
    err = r.err;
    refused = !r.ok;
    if (refused) return {};
    Reading read;
    const std::string thrown = ExceptionText([&] { read = o.read(); });
    warnings = r.err;
    for (const std::string& line : PredCkOptionWarnings()) warnings += line + "\n";
    if (thrown != "<no exception>") {
      refused = true;
      err = thrown;
    } else if (!read.refusal.empty()) {
      refused = true;
      err = VisibleText(read.refusal);
    } else if (const std::string problem = PerVariableListProblem(kModel, 2); !problem.empty()) {
      refused = true;
      err = VisibleText(problem);
    }
    return read;
  }
};

TEST_F(CharacterPlacesTest, EveryCharacterAtEveryPlaceOfAListOptionIsReadAsWrittenOrRefused) {
  const std::vector<charset::Character> characters = charset::All();
  int cases = 0;
  std::map<std::string, int> outcomes;
  for (const ListOption& o : Options()) {
    bool refused = false;
    std::string err, warnings;
    const Reading base = ReadValue(o, o.value, refused, err, warnings);
    ASSERT_FALSE(refused) << o.option << " " << o.value << ": " << err;
    ASSERT_EQ(warnings, "") << o.option << " " << o.value;
    ASSERT_EQ(base.elements, Written(o.value, o.grammar)) << o.option << " " << o.value;
    for (size_t place : TokenBoundaries(o.value)) {
      for (const charset::Character& c : characters) {
        const std::string value =
            std::string(o.value).substr(0, place) + c.bytes + std::string(o.value).substr(place);
        SCOPED_TRACE(std::string(o.option) + " \"" + VisibleText(value) + "\" (" + c.name + ")");
        ++cases;
        const Reading read = ReadValue(o, value, refused, err, warnings);
        if (refused) {
          ++outcomes["refused"];
          EXPECT_TRUE(NamesThePlace(err, o.option, value, c)) << err;
          continue;
        }
        if (Shown(read.elements) == Shown(base.elements)) {
          ++outcomes["read as the unchanged value"];
          continue;
        }
        ++outcomes["read as written"];
        EXPECT_EQ(Shown(read.elements), Shown(Written(value, o.grammar)))
            << "read otherwise than both the unchanged value and the value as written";
        EXPECT_EQ(warnings, "") << "a warning beside a reading that differs";
      }
    }
  }
  for (const auto& outcome : outcomes)
    std::printf("%s: %d\n", outcome.first.c_str(), outcome.second);
  EXPECT_GT(cases, 7000);
}

namespace {

// A word of the flag file below: where it stands, and whether it is quoted.
struct FlagWord {
  size_t begin, end;  // the bytes of the word, its quotes included
  int line;
  bool quoted;
};

// The words of a flag file without quotes inside words, as a shell cuts
// them (blanks, tabs and line ends separate; a quoted word keeps its
// blanks).
std::vector<FlagWord> FlagWords(const std::string& text) {
  std::vector<FlagWord> words;
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') ++line;
    if (std::strchr(" \t\n", text[i])) {
      ++i;
      continue;
    }
    const bool quoted = text[i] == '"';
    const size_t end = quoted ? text.find('"', i + 1) + 1 : text.find_first_of(" \t\n", i);
    words.push_back({i, end, line, quoted});
    i = end;
  }
  return words;
}

// The words of the flag file with character c put at byte `place`, as the
// command line would take them: c joins the word it touches (inside the
// quotes of a quoted word, into its text), and a blank or tab between two
// characters of a word cuts it in two. False where a shell would join c
// to a quoted word from outside it, which a flag file refuses.
bool WordsWith(const std::string& text, size_t place, const std::string& c,
               std::vector<std::string>& out) {
  out.clear();
  const bool separator = c == " " || c == "\t" || c == "\r";
  bool placed = separator;
  std::vector<std::pair<size_t, std::string>> words;  // by where each begins
  for (const FlagWord& w : FlagWords(text)) {
    std::string word = text.substr(w.begin, w.end - w.begin);
    if (w.quoted) word = word.substr(1, word.size() - 2);
    const bool inside = place > w.begin && place < w.end;
    const bool touches = place == w.begin || place == w.end;
    if (w.quoted && touches && !separator) return false;
    if (inside || (touches && !w.quoted && !placed)) {
      const size_t at = place - w.begin - (w.quoted ? 1 : 0);
      if (!separator || w.quoted) {
        word.insert(at, c);
      } else if (at > 0 && at < word.size()) {
        words.push_back({w.begin, word.substr(0, at)});
        word = word.substr(at);
      }
      placed = true;
    }
    words.push_back({w.begin, word});
  }
  // Touching no word, c is a word of its own.
  if (!placed) words.push_back({place, c});
  std::stable_sort(words.begin(), words.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& w : words) out.push_back(w.second);
  return true;
}

}  // namespace

TEST_F(CharacterPlacesTest, EveryCharacterAtEveryPlaceOfAFlagFileIsReadAsWrittenOrRefused) {
  TempDir dir;
  const std::string text =
      "/m 4 /n 0\n/out_file \"my out.txt\" /fixef inits.csv\n/pcpi \"5-95;\" cols.txt data.csv\n";
  const std::string path = dir.Write("run.flags", text);
  ASSERT_EQ(Parse({"@" + path}).ok, 1);
  const std::string base = RunStateDump(*state);
  const std::vector<charset::Character> characters = charset::All();
  std::map<std::string, int> outcomes;
  int cases = 0;
  for (size_t place = 0; place <= text.size(); ++place) {
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + place, '\n'));
    const size_t lineStart = place == 0 ? 0 : text.rfind('\n', place - 1) + 1;
    for (const charset::Character& c : characters) {
      const std::string altered = text.substr(0, place) + c.bytes + text.substr(place);
      SCOPED_TRACE(
          "line " + std::to_string(line) + ": '" +
          VisibleText(altered.substr(lineStart, altered.find('\n', lineStart) - lineStart)) +
          "' (" + c.name + " at byte " + std::to_string(place) + ")");
      ++cases;
      dir.Write("run.flags", altered);
      ResetState();
      const ParseResult r = Parse({"@" + path});
      if (!r.ok) {
        ++outcomes["refused"];
        const std::string where = "flag file '" + path + "', line ";
        const bool named =
            r.err.find(where + std::to_string(line)) != std::string::npos ||
            (c.bytes == "\r" && r.err.find(where + std::to_string(line + 1)) != std::string::npos);
        EXPECT_TRUE(named) << r.err;
        continue;
      }
      const std::string got = RunStateDump(*state);
      if (got == base) {
        ++outcomes["read as the unchanged file"];
        continue;
      }
      ++outcomes["read as written"];
      std::vector<std::string> words;
      ASSERT_TRUE(WordsWith(text, place, c.bytes, words)) << "accepted: " << r.err;
      ResetState();
      const ParseResult asWritten = Parse(words);
      EXPECT_EQ(asWritten.ok, 1) << "the command line refuses " << WordsShown(words) << ": "
                                 << asWritten.err;
      EXPECT_EQ(got, RunStateDump(*state)) << "the command line " << WordsShown(words);
      EXPECT_EQ(r.err, asWritten.err);
    }
  }
  for (const auto& outcome : outcomes)
    std::printf("%s: %d\n", outcome.first.c_str(), outcome.second);
  EXPECT_GT(cases, 5000);
}
