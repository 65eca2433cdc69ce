// The options of the command line: for each, its name, whether it takes a
// value, the message when the value is missing, and what it sets.
#include "driver/CommandLineOptions.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/CommandLine.h"
#include "driver/ListOptionValues.h"
#include "driver/PredCheckStrat.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"

int OptionInt(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double OptionReal(const char* text) { return std::strtod(text, nullptr); }

std::string OptionUnquoted(const char* text) {
  std::string value(text);
  if (!value.empty() && value.front() == '"') {
    // The first and the last character go, whatever the last one is; a lone
    // quote is both.
    return value.size() >= 2 ? value.substr(1, value.size() - 2)
                             : std::string();
  }
  return value;
}

double SinglePrecisionTolerance(const char* text) {
  float f = -1.0f;
  if (std::sscanf(text, "%f", &f) != 1) f = -1.0f;
  return static_cast<double>(f);
}

namespace {

// A list read whole goes into its setting; one that is not stops the parse
// with the reader's line.
template <class T>
bool Apply(const ListRead<T>& read, std::vector<T>& to) {
  if (!read.problem.empty()) {
    std::fprintf(stderr, "Error: %s\n", read.problem.c_str());
    return false;
  }
  to = read.items;
  return true;
}

// /xe adds to the list of the /xe before it.
bool ApplyEnableList(const char* option, const char* text) {
  std::vector<int> more;
  if (!Apply(ReadEnableList(option, text), more)) return false;
  iaEnableDefined = 1;
  iaEnable.insert(iaEnable.end(), more.begin(), more.end());
  return true;
}

// File: a word that names a file, which may not be empty: an empty name
// (a script's empty variable) would write no report, or read no file, in
// silence.
enum class Value { None, Word, File };

struct OptionRow {
  const char* name;
  Value value;
  NumberRule number;    // what a numeric value must be; kAny for text
  const char* missing;  // message when the value word is missing
  // Sets what the option sets (w: the option word as written, v: its
  // value); false after an error line, when the value cannot be read whole.
  bool (*apply)(CTarvex& t, ParseFlags& f, const char* w, const char* v);
};

#define ROW(name, value, missing, body)                               \
  NUM(name, value, NumberRule(), missing, body)
#define NUM(name, value, rule, missing, body)                         \
  {name, value, rule, missing,                                        \
   [](CTarvex & t, ParseFlags & f, const char* w, const char* v) {    \
     (void)t; (void)f; (void)w; (void)v;                              \
     body;                                                            \
     return true;                                                     \
   }}
// A list option: body reads the value whole and says whether it could.
#define LIST(name, missing, body)                                     \
  {name, Value::Word, NumberRule(), missing,                          \
   [](CTarvex & t, ParseFlags & f, const char* w, const char* v) {    \
     (void)t; (void)f;                                                \
     return body;                                                     \
   }}
// Whole-number and real-valued options: the value is checked against the
// rule before the option's body runs.
#define WHOLE(name, lo, hi, missing, body) \
  NUM(name, Value::Word, NumberRule::Whole(lo, hi), missing, body)
#define REAL(name, rule, missing, body) NUM(name, Value::Word, rule, missing, body)
const double kAll = NumberRule::kNone;  // no bound

const OptionRow kOptions[] = {
    // Mode.
    ROW("test", Value::None, nullptr, t.iMode = 1),
    // Files.
    ROW("fixef", Value::File,
        "Expected file of initial estimates for fixed effects\n",
        t.sFixefFile = v),
    ROW("model", Value::Word, "Expected model dll file name\n",
        t.sModelDll = v),
    ROW("modeltext", Value::File, "Expected model text file name\n",
        t.sModelTextFile = v),
    ROW("out_file", Value::File, "Expected output file\n",
        (t.sOutFile = v, f.outFileGiven = true)),
    ROW("splus_dump", Value::File, "Expected file name\n",
        (t.sSplusFile = v, f.splusFileGiven = true)),
    // Data reading.
    ROW("sort", Value::None, nullptr, t.bSortInput = 1),
    ROW("csv", Value::None, nullptr, t.bStrictCsv = 1),
    ROW("opcodes", Value::None, nullptr, t.bOpcodes = 1),
    WHOLE("logtran", 0, 1, "Expected logtran 0 or 1\n",
        t.iLogTran = OptionInt(v)),
    ROW("oldstyleforwardcovariates", Value::None, nullptr,
        t.bOldStyleForwardCovariates = 1),
    // Method, iterations and fixed effects.
    WHOLE("m", -kAll, kAll, "Expected method number\n", iMethod = OptionInt(v)),
    WHOLE("n", 0, kMaxIterations, "Expected iteration count\n",
        nMaxIterations = OptionInt(v)),
    WHOLE("e", -kAll, kAll, "Expected Fixed Effect Enablement Flag\n",
        iEnable = OptionInt(v)),
    LIST("xe", "Expected Fixed Effect Enablement Flag\n", ApplyEnableList(w, v)),
    ROW("i", Value::None, nullptr, bInitialNaivePooledAnalysis = 1),
    // Engine settings handed to the estimation framework.
    WHOLE("anagrad", -kAll, kAll, "Expected 1 or 0 to allow analytic gradients\n",
        {
          int n = OptionInt(v);
          engineSetters.setanagrad(&n);
          bUseAnagrad = (n == 1) ? 1 : 0;
        }),
    WHOLE("xnp", 0, kMaxNonparametricPasses, "Expected number of nonparametric generations\n",
        { int n = OptionInt(v); engineSetters.setnp(&n); }),
    WHOLE("xrestart", 0, 1,
        "Expected 0 or 1 to restart from logrestart.asc\n",
        { int n = OptionInt(v); engineSetters.setrestart(&n); }),
    WHOLE("xnorderagq", 0, kMaxQuadratureOrder,
        "Expected number of AGQ points on each axis\n",
        { int n = OptionInt(v); engineSetters.setnorderagq(&n); }),
    WHOLE("xfocehess", 0, 1,
        "Expected 0 for numerical hessian, 1 for foce\n",
        { int n = OptionInt(v); engineSetters.setfocehess(&n); }),
    WHOLE("xlameth", 1, 3,
        "Expected LAGL Method, 1, 2, or 3 (usually 1)\n",
        { int n = OptionInt(v); engineSetters.setmethodlagl(&n); }),
    WHOLE("xlandig", 1, 15, "Expected LAGL nDigit\n",
        { int n = OptionInt(v); engineSetters.setndigitlagl(&n); }),
    REAL("xlatol", NumberRule::Real(0, kAll, true), "Expected LAGL tolerance\n",
        { double d = SinglePrecisionTolerance(v); engineSetters.settolstderr(&d); }),
    WHOLE("xblmeth", 1, 3,
        "Expected BLUP Method, 1, 2, or 3 (usually 1)\n",
        { int n = OptionInt(v); engineSetters.setmethodblup(&n); }),
    WHOLE("xblndig", 1, 15, "Expected BLUP nDigit\n",
        { int n = OptionInt(v); engineSetters.setndigitblup(&n); }),
    REAL("xbltol", NumberRule::Real(0, kAll, true), "Expected BLUP tolerance\n",
        { double d = SinglePrecisionTolerance(v); engineSetters.settolmodlinz(&d); }),
    WHOLE("xpcwresnrep", 0, kAll,
        "Expected number of reps for PCWRES computation\n",
        { int n = OptionInt(v); engineSetters.setpcwresnrep(&n); }),
    // Standard errors.
    ROW("sand", Value::None, nullptr, t.iStderrMethod = 1),
    ROW("fscore", Value::None, nullptr, t.iStderrMethod = 2),
    ROW("autoSE", Value::None, nullptr, t.iStderrMethod = 3),
    WHOLE("xstderr", 0, 2,
        "Expected 0=none, 1=central diff, 2=forward diff\n",
        t.iStderrDiff = OptionInt(v)),
    // Sampling engines.
    // ZUDOD cannot integrate a subject over no sample at all.
    WHOLE("xisample", 1, kMaxSamples, "Expected number of samples for ZUDOD\n",
        t.iSample = OptionInt(v)),
    WHOLE("xmapassist", 0, kAll, "Expected xmapassist 0 or 1\n",
        t.iMapAssist = OptionInt(v)),
    WHOLE("xmapnp", 0, kMaxMapNpPasses, "Expected xmapnp 0 or more\n",
        t.iMapNP = OptionInt(v)),
    WHOLE("ximpsampdof", -3, 30, "Importance sampling control (-3 to 30)\n",
        t.iImpSampDof = OptionInt(v)),
    WHOLE("xmcpem", -kAll, kAll, "Expected xmcpem 0 or 1\n",
        (t.iMcPem = OptionInt(v) != 0 ? 1 : 0, t.bRunFromUI = 1)),
    WHOLE("xpemrunall", -kAll, kAll, "Expected xpemrunall 0 or 1\n",
        (t.iPemRunAll = OptionInt(v) != 0 ? 1 : 0, t.bRunFromUI = 1)),
    WHOLE("xpresample", 0, kMaxSamples, "Expected xpresample 0 or 1\n",
        (t.iPresample = OptionInt(v), t.bRunFromUI = 1)),
    WHOLE("xsirsamp", 0, kMaxSamples, "Expected number of SIR samples\n",
        (t.iSirSamp = OptionInt(v), t.bRunFromUI = 1)),
    WHOLE("xburnin", 0, kMaxSamples, "Expected number of burn-in samples\n",
        (t.iBurnin = OptionInt(v), t.bRunFromUI = 1)),
    WHOLE("xnonomegaburn", 0, 1, "Expected xnonomegaburn 0 or 1\n",
        t.iNonOmegaBurn = OptionInt(v)),
    WHOLE("xnoburn", 0, 1, "Expected xnoburn 0 or 1\n",
        t.iNoBurn = OptionInt(v)),
    WHOLE("xstartfromsavedposteriors", 0, 1,
        "Expected xstartfromsavedposteriors 0 or 1\n",
        t.iStartFromSavedPosteriors = OptionInt(v)),
    // The envelope is widened by accratio^(-1/n): 0 widens it without end.
    REAL("xaccratio", NumberRule::Real(0, 1, true), "Expected acceptance ratio\n",
        t.dAccRatio = OptionReal(v)),
    WHOLE("xscramble", 0, 2, "Expected scramble option\n",
        t.iScramble = OptionInt(v)),
    // Predictive check.
    WHOLE("predn", 1, kMaxIterations, "Expected replicate count\n",
        (t.iMode = 2, nReplicates = OptionInt(v))),
    ROW("predx", Value::Word, "Expected x-axis var name\n",
        (t.iMode = 2, sPCVarX = v)),
    ROW("predpc", Value::None, nullptr,
        (t.iMode = 2, iPCpc = iPCpc ? iPCpc : 1)),
    ROW("predpcadd", Value::None, nullptr,
        (t.iMode = 2, bPCpcAdd = 1, iPCpc = iPCpc ? iPCpc : 1)),
    ROW("predvpc", Value::None, nullptr, (t.iMode = 2, iPCpc = 2)),
    ROW("pcpredoutput", Value::None, nullptr, pcPredOut = true),
    ROW("ycat", Value::Word, "Expected category information \n",
        (t.iMode = 2, yCat = OptionUnquoted(v))),
    ROW("predname", Value::Word, "Expected observation names \n",
        (t.iMode = 2, predName = OptionUnquoted(v))),
    ROW("predbin", Value::Word, "Expected binning information \n",
        (t.iMode = 2, predBin = OptionUnquoted(v))),
    ROW("prednobin", Value::None, nullptr,
        (t.iMode = 2, iWhichBinOption = 0)),
    ROW("predkmeans", Value::None, nullptr, iWhichBinOption = 1),
    ROW("predcenters", Value::Word, "Expected numerical bin centers\n",
        (iWhichBinOption = 2, sBinCenters = v)),
    ROW("predboundaries", Value::Word, "Expected numerical bin boundaries\n",
        (iWhichBinOption = 3, sBinBoundaries = v)),
    ROW("predout", Value::File, "Expected prediction output file name\n",
        (t.iMode = 2, t.sPredOutFile = v)),
    ROW("pcpi", Value::Word, "Expected predcheck internal percentiles \n",
        sPredPI = OptionUnquoted(v)),
    ROW("pcpe", Value::Word, "Expected predcheck external percentiles \n",
        sPredPE = OptionUnquoted(v)),
    ROW("bql", Value::Word, "Expected bql information\n",
        predBql = OptionUnquoted(v)),
    WHOLE("pcseed", -kAll, kAll, "Expected PC seed\n",
        {
          int n = OptionInt(v);
          if (n > 0) iPCSeed = n;
        }),
    // Simulation.
    WHOLE("simn", 0, kMaxSamples, "Expected number of simulation points\n",
        (t.iMode = 3, nSimPoints = OptionInt(v))),
    REAL("simmax", NumberRule::Real(), "Expected max value of ivar for simulation\n",
        (t.iMode = 3, dSimMax = OptionReal(v))),
    ROW("simobs", Value::None, nullptr, (t.iMode = 3, bSimObs = 1)),
    ROW("simout", Value::File, "Expected sim output file name\n",
        (t.iMode = 3, t.sSimOutFile = v)),
    // Plot.
    ROW("plotin", Value::File, "Expected plotting input file name\n",
        (t.iMode = 4, t.sPlotInFile = v)),
    ROW("plotinascii", Value::File, "Expected plotting input file name\n",
        (t.iMode = 4, t.sPlotInAsciiFile = v)),
    ROW("plotout", Value::File, "Expected plotting output file name\n",
        (t.iMode = 4, t.sPlotOutFile = v)),
    // Bootstrap.
    // A negative seed would run a plain fit in place of the replicate asked
    // for: refused like any value out of range.
    WHOLE("boot", 0, kAll, "Expected bootstrap seed\n",
        iBootSeed = OptionInt(v)),
    WHOLE("bootsamp", -kAll, kAll, "Expected bootstrap sample #\n",
        iBootSamp = OptionInt(v)),
    WHOLE("boottry", -kAll, kAll, "Expected bootstrap try #\n",
        iBootTry = OptionInt(v)),
    ROW("bstrat", Value::Word, "Expected bootstrap stratification covariate\n",
        sBootStrat1 = v),
    ROW("bstrat1", Value::Word,
        "Expected bootstrap stratification covariate\n", sBootStrat1 = v),
    ROW("bstrat2", Value::Word,
        "Expected bootstrap stratification covariate\n", sBootStrat2 = v),
    ROW("bstrat3", Value::Word,
        "Expected bootstrap stratification covariate\n", sBootStrat3 = v),
    // ODE solvers.
    WHOLE("o", 1, 10, "Expected ODE level\n", iArgODELevel = OptionInt(v)),
    REAL("atol", NumberRule::Real(0), "Expected ODE atol\n", dOdeATol = OptionReal(v)),
    REAL("rtol", NumberRule::Real(0, kAll, true), "Expected ODE rtol\n", dOdeRTol = OptionReal(v)),
    WHOLE("nmxstep", 0, kAll, "Expected ODE iterations\n",
        nMXSTEP = OptionInt(v)),
    // Partial-derivative output.
    WHOLE("pardern", 0, kMaxParDerSteps, "Expected partial derivative # steps\n",
        t.nParDerSteps = OptionInt(v)),
    REAL("parderd", NumberRule::Real(), "Expected partial derivative delta\n",
        {
          double d = OptionReal(v);
          t.dParDerDelta = d > 0.0 ? d : 1e-5;
        }),
};
#undef ROW

// Options whose words are read by their own code below.
const char* const kSpecialOptions[] = {
    "help", "d1", "d2", "d3", "d4", "simvarx", "simvar", "simvary",
    "xverbose", "pstrat", "pstrat1", "pstrat2", "pstrat3"};

const OptionRow* FindRow(const char* name) {
  for (const OptionRow& row : kOptions)
    if (strcasecmp(row.name, name) == 0) return &row;
  return nullptr;
}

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

bool NextWordIsOption(int argc, char** argv, int i) {
  return i + 1 >= argc || argv[i + 1][0] == '/' || argv[i + 1][0] == '-';
}

}  // namespace

bool IsOptionName(const char* name) {
  if (std::strcmp(name, "?") == 0 || FindRow(name)) return true;
  for (const char* special : kSpecialOptions)
    if (strcasecmp(special, name) == 0) return true;
  return false;
}

std::vector<std::string> OptionNames() {
  std::vector<std::string> names{"?"};
  for (const OptionRow& row : kOptions) names.push_back(row.name);
  for (const char* special : kSpecialOptions) names.push_back(special);
  return names;
}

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
      std::fprintf(stderr,
                   "Error: Expected column definitions file and data file\n");
      return 0;
    }
    if (!argv[i + 1][0] || !argv[i + 2][0]) {
      std::fprintf(stderr,
                   "Error: option %s expects a column definitions file and a data file, got "
                   "'%s' and '%s'\n",
                   VisibleText(word).c_str(), VisibleText(argv[i + 1]).c_str(),
                   VisibleText(argv[i + 2]).c_str());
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
    commonStrats.push_back(value);
    i = static_cast<int>(words - argv) + 1;
    return 1;
  }

  const OptionRow* row = FindRow(name);
  if (!row) {
    // A control character is shown as an escape, as every message that
    // shows a text read does: printed raw, a terminal may act on it.
    std::fprintf(stderr, "Error: Unrecognized option %s\n", VisibleText(word).c_str());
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
    std::fprintf(stderr, "Error: %s", row->missing);
    return 0;
  }
  if (!row->number.Accepts(argv[i + 1])) {
    std::fprintf(stderr, "Error: option %s expects %s, got '%s'\n", VisibleText(word).c_str(),
                 row->number.DescribeFor(argv[i + 1]).c_str(), VisibleText(argv[i + 1]).c_str());
    return 0;
  }
  if (row->value == Value::File && !argv[i + 1][0]) {
    std::fprintf(stderr, "Error: option %s expects a file name, got ''\n",
                 VisibleText(word).c_str());
    return 0;
  }
  if (!row->apply(t, flags, word, argv[i + 1])) return 0;
  t.optionsGiven[row->name] = argv[i + 1];
  NoteGiven(row->name, std::string(word) + " " + argv[i + 1], argv[i + 1], i);
  i += 2;
  return 1;
}
