// The options of the command line: for each, its name, whether it takes a
// value, the message when the value is missing, and what it sets.
#include "driver/CommandLineOptions.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/TextScan.h"
#include "driver/CommandLine.h"
#include "driver/PredCheckStrat.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"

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

namespace {

// A real read the way the LAGL and BLUP tolerances are: "%f" into a
// single-precision number that starts at -1.0, then widened.
double SinglePrecisionTolerance(const char* text) {
  float f = -1.0f;
  if (std::sscanf(text, "%f", &f) != 1) f = -1.0f;
  return static_cast<double>(f);
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// The /xe list: runs of "_" and "-" are skipped, each run of digits is one
// fixed-effect number; any other character ends the list.
void ParseEnableList(const char* text) {
  iaEnableDefined = 1;
  const char* p = text;
  for (;;) {
    while (*p == '_' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) break;
    long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      if (n < INT_MAX / 10) n = n * 10 + (*p - '0');
      else n = INT_MAX;
      ++p;
    }
    iaEnable.push_back(static_cast<int>(std::min<long>(n, INT_MAX)));
  }
}

// The /simvar list: identifiers (a letter, then letters and digits; blanks
// before each are skipped) separated by commas.
void ParseSimVarList(char* text) {
  saSimVarY.clear();
  std::string id;
  while (ParseId(text, id)) {
    saSimVarY.push_back(id);
    if (!ParseChar(text, ',')) break;
  }
}

enum class Value { None, Word };

struct OptionRow {
  const char* name;
  Value value;
  const char* missing;  // message when the value word is missing
  void (*apply)(CTarvex& t, ParseFlags& f, const char* v);
};

#define ROW(name, value, missing, body)                               \
  {name, value, missing,                                              \
   [](CTarvex & t, ParseFlags & f, const char* v) {                   \
     (void)t; (void)f; (void)v;                                       \
     body;                                                            \
   }}

const OptionRow kOptions[] = {
    // Mode.
    ROW("test", Value::None, nullptr, t.iMode = 1),
    // Files.
    ROW("fixef", Value::Word,
        "Expected file of initial estimates for fixed effects\n",
        t.sFixefFile = v),
    ROW("model", Value::Word, "Expected model dll file name\n",
        t.sModelDll = v),
    ROW("modeltext", Value::Word, "Expected model text file name\n",
        t.sModelTextFile = v),
    ROW("out_file", Value::Word, "Expected output file\n",
        (t.sOutFile = v, f.outFileGiven = true)),
    ROW("splus_dump", Value::Word, "Expected file name\n",
        (t.sSplusFile = v, f.splusFileGiven = true)),
    // Data reading.
    ROW("sort", Value::None, nullptr, t.bSortInput = 1),
    ROW("csv", Value::None, nullptr, t.bStrictCsv = 1),
    ROW("opcodes", Value::None, nullptr, t.bOpcodes = 1),
    ROW("logtran", Value::Word, "Expected logtran 0 or 1\n",
        t.iLogTran = OptionInt(v)),
    ROW("oldstyleforwardcovariates", Value::None, nullptr,
        t.bOldStyleForwardCovariates = 1),
    // Method, iterations and fixed effects.
    ROW("m", Value::Word, "Expected method number\n", iMethod = OptionInt(v)),
    ROW("n", Value::Word, "Expected iteration count\n",
        nMaxIterations = Clamp(OptionInt(v), 0, 10000)),
    ROW("e", Value::Word, "Expected Fixed Effect Enablement Flag\n",
        iEnable = OptionInt(v)),
    ROW("xe", Value::Word, "Expected Fixed Effect Enablement Flag\n",
        ParseEnableList(v)),
    ROW("i", Value::None, nullptr, bInitialNaivePooledAnalysis = 1),
    // Engine settings handed to the estimation framework.
    ROW("anagrad", Value::Word, "Expected 1 or 0 to allow analytic gradients\n",
        {
          int n = OptionInt(v);
          engineSetters.setanagrad(&n);
          bUseAnagrad = (n == 1) ? 1 : 0;
        }),
    ROW("xnp", Value::Word, "Expected number of nonparametric generations\n",
        { int n = OptionInt(v); engineSetters.setnp(&n); }),
    ROW("xrestart", Value::Word,
        "Expected 0 or 1 to restart from logrestart.asc\n",
        { int n = OptionInt(v); engineSetters.setrestart(&n); }),
    ROW("xnorderagq", Value::Word,
        "Expected number of AGQ points on each axis\n",
        { int n = OptionInt(v); engineSetters.setnorderagq(&n); }),
    ROW("xfocehess", Value::Word,
        "Expected 0 for numerical hessian, 1 for foce\n",
        { int n = OptionInt(v); engineSetters.setfocehess(&n); }),
    ROW("xlameth", Value::Word,
        "Expected LAGL Method, 1, 2, or 3 (usually 1)\n",
        { int n = OptionInt(v); engineSetters.setmethodlagl(&n); }),
    ROW("xlandig", Value::Word, "Expected LAGL nDigit\n",
        { int n = OptionInt(v); engineSetters.setndigitlagl(&n); }),
    ROW("xlatol", Value::Word, "Expected LAGL tolerance\n",
        { double d = SinglePrecisionTolerance(v); engineSetters.settolstderr(&d); }),
    ROW("xblmeth", Value::Word,
        "Expected BLUP Method, 1, 2, or 3 (usually 1)\n",
        { int n = OptionInt(v); engineSetters.setmethodblup(&n); }),
    ROW("xblndig", Value::Word, "Expected BLUP nDigit\n",
        { int n = OptionInt(v); engineSetters.setndigitblup(&n); }),
    ROW("xbltol", Value::Word, "Expected BLUP tolerance\n",
        { double d = SinglePrecisionTolerance(v); engineSetters.settolmodlinz(&d); }),
    ROW("xpcwresnrep", Value::Word,
        "Expected number of reps for PCWRES computation\n",
        { int n = OptionInt(v); engineSetters.setpcwresnrep(&n); }),
    // Standard errors.
    ROW("sand", Value::None, nullptr, t.iStderrMethod = 1),
    ROW("fscore", Value::None, nullptr, t.iStderrMethod = 2),
    ROW("autoSE", Value::None, nullptr, t.iStderrMethod = 3),
    ROW("xstderr", Value::Word,
        "Expected 0=none, 1=central diff, 2=forward diff\n",
        t.iStderrDiff = OptionInt(v)),
    // Sampling engines.
    ROW("xisample", Value::Word, "Expected number of samples for ZUDOD\n",
        t.iSample = OptionInt(v)),
    ROW("xmapassist", Value::Word, "Expected xmapassist 0 or 1\n",
        t.iMapAssist = OptionInt(v)),
    ROW("xmapnp", Value::Word, "Expected xmapnp 0 or more\n",
        t.iMapNP = OptionInt(v)),
    ROW("ximpsampdof", Value::Word, "Importance sampling control (-3 to 30)\n",
        t.iImpSampDof = Clamp(OptionInt(v), -3, 30)),
    ROW("xmcpem", Value::Word, "Expected xmcpem 0 or 1\n",
        (t.iMcPem = OptionInt(v) != 0 ? 1 : 0, t.bRunFromUI = 1)),
    ROW("xpemrunall", Value::Word, "Expected xpemrunall 0 or 1\n",
        (t.iPemRunAll = OptionInt(v) != 0 ? 1 : 0, t.bRunFromUI = 1)),
    ROW("xpresample", Value::Word, "Expected xpresample 0 or 1\n",
        (t.iPresample = OptionInt(v), t.bRunFromUI = 1)),
    ROW("xsirsamp", Value::Word, "Expected number of SIR samples\n",
        (t.iSirSamp = OptionInt(v), t.bRunFromUI = 1)),
    ROW("xburnin", Value::Word, "Expected number of burn-in samples\n",
        (t.iBurnin = OptionInt(v), t.bRunFromUI = 1)),
    ROW("xnonomegaburn", Value::Word, "Expected xnonomegaburn 0 or 1\n",
        t.iNonOmegaBurn = OptionInt(v)),
    ROW("xnoburn", Value::Word, "Expected xnoburn 0 or 1\n",
        t.iNoBurn = OptionInt(v)),
    ROW("xstartfromsavedposteriors", Value::Word,
        "Expected xstartfromsavedposteriors 0 or 1\n",
        t.iStartFromSavedPosteriors = OptionInt(v)),
    ROW("xaccratio", Value::Word, "Expected acceptance ratio\n",
        t.dAccRatio = OptionReal(v)),
    ROW("xscramble", Value::Word, "Expected scramble option\n",
        t.iScramble = OptionInt(v)),
    // Predictive check.
    ROW("predn", Value::Word, "Expected replicate count\n",
        (t.iMode = 2, nReplicates = Clamp(OptionInt(v), 1, 10000))),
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
    ROW("predout", Value::Word, "Expected prediction output file name\n",
        (t.iMode = 2, t.sPredOutFile = v)),
    ROW("pcpi", Value::Word, "Expected predcheck internal percentiles \n",
        sPredPI = OptionUnquoted(v)),
    ROW("pcpe", Value::Word, "Expected predcheck external percentiles \n",
        sPredPE = OptionUnquoted(v)),
    ROW("bql", Value::Word, "Expected bql information\n",
        predBql = OptionUnquoted(v)),
    ROW("pcseed", Value::Word, "Expected PC seed\n",
        {
          int n = OptionInt(v);
          if (n > 0) iPCSeed = n;
        }),
    // Simulation.
    ROW("simn", Value::Word, "Expected number of simulation points\n",
        (t.iMode = 3, nSimPoints = std::max(OptionInt(v), 0))),
    ROW("simmax", Value::Word, "Expected max value of ivar for simulation\n",
        (t.iMode = 3, dSimMax = OptionReal(v))),
    ROW("simobs", Value::None, nullptr, (t.iMode = 3, bSimObs = 1)),
    ROW("simout", Value::Word, "Expected sim output file name\n",
        (t.iMode = 3, t.sSimOutFile = v)),
    // Plot.
    ROW("plotin", Value::Word, "Expected plotting input file name\n",
        (t.iMode = 4, t.sPlotInFile = v)),
    ROW("plotinascii", Value::Word, "Expected plotting input file name\n",
        (t.iMode = 4, t.sPlotInAsciiFile = v)),
    ROW("plotout", Value::Word, "Expected plotting output file name\n",
        (t.iMode = 4, t.sPlotOutFile = v)),
    // Bootstrap.
    ROW("boot", Value::Word, "Expected bootstrap seed\n",
        iBootSeed = OptionInt(v)),
    ROW("bootsamp", Value::Word, "Expected bootstrap sample #\n",
        iBootSamp = OptionInt(v)),
    ROW("boottry", Value::Word, "Expected bootstrap try #\n",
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
    ROW("o", Value::Word, "Expected ODE level\n", iArgODELevel = OptionInt(v)),
    ROW("atol", Value::Word, "Expected ODE atol\n", dOdeATol = OptionReal(v)),
    ROW("rtol", Value::Word, "Expected ODE rtol\n", dOdeRTol = OptionReal(v)),
    ROW("nmxstep", Value::Word, "Expected ODE iterations\n",
        nMXSTEP = OptionInt(v)),
    // Partial-derivative output.
    ROW("pardern", Value::Word, "Expected partial derivative # steps\n",
        t.nParDerSteps = OptionInt(v)),
    ROW("parderd", Value::Word, "Expected partial derivative delta\n",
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
    if (i + 2 >= argc) {
      std::fprintf(stderr,
                   "Expected column definitions file and data file\n");
      return 0;
    }
    t.*d.coldefs = argv[i + 1];
    t.*d.data = argv[i + 2];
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
      else
        ParseSimVarList(argv[i + 1]);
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
    i = static_cast<int>(words - argv) + 1;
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
    std::fprintf(stderr, "Unrecognized option %s\n", word);
    return 0;
  }
  if (row->value == Value::None) {
    row->apply(t, flags, nullptr);
    ++i;
    return 1;
  }
  if (i + 1 >= argc) {
    std::fputs(row->missing, stderr);
    return 0;
  }
  row->apply(t, flags, argv[i + 1]);
  i += 2;
  return 1;
}
