// One option of the command line and the words of its value: the rows of
// the option table, and the options read by their own code (/d1 to /d4,
// /simvar, /xverbose, /pstrat and its older forms).
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/CommandLine.h"
#include "driver/CommandLineOptions.h"
#include "driver/ListOptionValues.h"
#include "driver/OptionTable.h"
#include "driver/PredCheckStrat.h"
#include "driver/RunOptions.h"
#include "driver/SettingsGiven.h"
#include "driver/Tarvex.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"

namespace {

// A word that names an option ("/" or "-" and an option name), unless it
// is the path of an existing file.
bool IsOptionWord(const char* word) {
  if (word[0] != '/' && word[0] != '-') return false;
  if (!IsOptionName(word + 1)) return false;
  struct stat st;
  return !(word[0] == '/' && stat(word, &st) == 0);
}

// The setting an option's value goes into, by which a repeat is known: an
// option's own name, or the one it shares with another (the report and the
// dump with the file names of the synopsis); empty for /xe, whose values add
// up rather than replace each other.
std::string SettingKey(const char* name) {
  static const char* const kShared[][2] = {
      {"out_file", "report"}, {"splus_dump", "dump"}, {"bstrat1", "bstrat"},
      {"simvary", "simvar"},  {"xe", ""}};
  for (const auto& shared : kShared)
    if (strcasecmp(name, shared[0]) == 0) return shared[1];
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

void NoteGiven(const char* name, const std::string& words, const std::string& value, int i) {
  const std::string key = SettingKey(name);
  if (!key.empty()) NoteSettingGiven(key, words, value, SourceOfWord(i));
}

// " (a no-break space (U+00A0) is no part of an option's name ...)" for the
// first character beyond ASCII of an unrecognised option word (a control
// byte shows as its escape); "" when there is none.
std::string ForeignCharacterNote(const char* word) {
  const std::string w = word;
  for (size_t k = 0; k < w.size(); ++k) {
    if (static_cast<unsigned char>(w[k]) < 0x80) continue;
    return " (" + CharacterInWords(w, k) +
           " is no part of an option's name; an option and its value are words of their own, "
           "separated by blanks)";
  }
  return std::string();
}

// No value follows: the words end, or the next one is an option (a word
// that is no option, "-x" among them, is the value, and read as one).
bool NextWordIsOption(int argc, char** argv, int i) {
  return i + 1 >= argc || IsOptionWord(argv[i + 1]);
}

}  // namespace

int ParseOption(CTarvex& t, ParseFlags& flags, int argc, char** argv, int& i) {
  char* word = argv[i];
  char* name = word + 1;

  if (std::strcmp(name, "?") == 0 || strcasecmp(name, "help") == 0) {
    PrintUsage();
    flags.helpRequested = true;
    return 0;
  }

  // /d1 .. /d4: column definitions and data file of one dataset.
  static const struct {
    const char* name;
    std::string CTarvex::*coldefs;
    std::string CTarvex::*data;
  } kDatasets[] = {
      {"d1", &CTarvex::sColdefsFile1, &CTarvex::sDataFile1},
      {"d2", &CTarvex::sColdefsFile2, &CTarvex::sDataFile2},
      {"d3", &CTarvex::sColdefsFile3, &CTarvex::sDataFile3},
      {"d4", &CTarvex::sColdefsFile4, &CTarvex::sDataFile4},
  };
  for (const auto& d : kDatasets) {
    if (strcasecmp(name, d.name) != 0) continue;
    if (i + 2 >= argc || IsOptionWord(argv[i + 1]) || IsOptionWord(argv[i + 2])) {
      RefuseWord("Expected column definitions file and data file");
      return 0;
    }
    if (!argv[i + 1][0] || !argv[i + 2][0]) {
      RefuseWord("option " + VisibleText(word) +
                 " expects a column definitions file and a data file, got '" +
                 VisibleText(argv[i + 1]) + "' and '" + VisibleText(argv[i + 2]) + "'");
      return 0;
    }
    t.*d.coldefs = argv[i + 1];
    t.*d.data = argv[i + 2];
    NoteGiven(name, std::string(word) + " " + argv[i + 1] + " " + argv[i + 2],
              std::string(argv[i + 1]) + '\n' + argv[i + 2], i);
    i += 3;
    return 1;
  }

  // Simulation variables: the value is optional; a following option word (or
  // none at all) means no value.
  if (strcasecmp(name, "simvarx") == 0 || strcasecmp(name, "simvar") == 0 ||
      strcasecmp(name, "simvary") == 0) {
    t.iMode = 3;
    if (!NextWordIsOption(argc, argv, i)) {
      if (strcasecmp(name, "simvarx") == 0)
        sSimVarX = argv[i + 1];
      else if (!Apply(ReadSimVarList(word, argv[i + 1]), saSimVarY))
        return 0;
      NoteGiven(name, std::string(word) + " " + argv[i + 1], argv[i + 1], i);
      ++i;
    }
    ++i;
    return 1;
  }

  if (strcasecmp(name, "xverbose") == 0) {
    i += (i + 1 < argc) ? 2 : 1;
    return 1;
  }

  // Predictive-check stratification.
  if (strcasecmp(name, "pstrat") == 0) {
    int remaining = argc - i;
    char** words = argv + i;
    if (!ParseNewStrat(remaining, words)) return 0;
    const int at = i;
    i = static_cast<int>(words - argv) + 1;
    std::string value;
    for (int k = at + 1; k < i; ++k) value += (k > at + 1 ? " " : "") + std::string(argv[k]);
    NoteGiven(name, std::string(word) + " " + value, value, at);
    return 1;
  }
  static const char* const kOldStrat[] = {"pstrat1", "pstrat2", "pstrat3"};
  for (const char* old : kOldStrat) {
    int remaining = argc - i;
    char** words = argv + i;
    std::string value;
    int r = ParseStrat(old, name, remaining, words, value);
    if (r == 2) continue;
    if (r == 1) return 0;
    const std::string problem = CovariateNameProblem(word, value);
    if (!problem.empty()) {
      RefuseWord(problem);
      return 0;
    }
    commonStrats.push_back(value);
    i = static_cast<int>(words - argv) + 1;
    return 1;
  }

  const OptionRow* row = FindOptionRow(name);
  if (!row) {
    // A control character is shown as an escape, as every message that
    // shows a text read does: printed raw, a terminal may act on it. A
    // character no option's name holds is named: shown alone, a no-break
    // space or a dash of a word processor looks like what was meant.
    RefuseWord("Unrecognized option " + VisibleText(word) + ForeignCharacterNote(word));
    return 0;
  }
  if (row->value == Value::None) {
    row->apply(t, flags, word, nullptr);
    t.optionsGiven[row->name] = "";
    ++i;
    return 1;
  }
  // A value that is itself an option was left out: the option after it is
  // not taken for the value.
  if (i + 1 >= argc || IsOptionWord(argv[i + 1])) {
    RefuseWord(row->missing);
    return 0;
  }
  if (!row->number.Accepts(argv[i + 1])) {
    RefuseWord("option " + VisibleText(word) + " expects " +
               row->number.DescribeFor(argv[i + 1]) + ", got '" + VisibleText(argv[i + 1]) +
               "'");
    return 0;
  }
  if (row->value == Value::File && !argv[i + 1][0]) {
    RefuseWord("option " + VisibleText(word) + " expects a file name, got ''");
    return 0;
  }
  if (!row->apply(t, flags, word, argv[i + 1])) return 0;
  t.optionsGiven[row->name] = argv[i + 1];
  NoteGiven(row->name, std::string(word) + " " + argv[i + 1], argv[i + 1], i);
  i += 2;
  return 1;
}
