// The options of the command line: for each, its name, whether it takes a
// value, the message when the value is missing, and what it sets.
#include "driver/CommandLineOptions.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "driver/CommandLine.h"
#include "driver/ListOptionValues.h"
#include "driver/OptionTable.h"
#include "driver/PredCheckStrat.h"
#include "driver/ProgramListing.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"

namespace {

// A list of the predictive check goes into its setting as written (the
// check reads it again, and says what it reads otherwise than meant) once
// its reader can read it whole.
template <class T>
bool Stored(const ListRead<T>& read, std::string& to, const std::string& value) {
  // The check comes before the assignment, so a refused list leaves the setting as an earlier
  // option or the default had it. RefuseWord prints the reason with the flag file and line the
  // word came from, if any.
  if (!read.problem.empty()) {
    RefuseWord(read.problem);
    return false;
  }
  // What is kept is the user's text and not the parsed list, so the later reader has to accept the
  // same syntax as the reader that checked it here.
  to = value;
  return true;
}

// A value that names a covariate.
bool StoredName(const char* option, std::string& to, const std::string& value) {
  // An empty problem text means the name is acceptable. As in Stored, a refused name never reaches
  // the setting.
  const std::string problem = CovariateNameProblem(option, value);
  if (!problem.empty()) {
    RefuseWord(problem);
    return false;
  }
  to = value;
  return true;
}

// The LAGL and BLUP tolerances are held in single precision: a positive
// number below its range would be read as 0.
bool SinglePrecisionHolds(const char* option, const char* value, double& d) {
  // A value such as 1e-50 is a positive double and so meets the tolerance rule, but it becomes 0
  // in single precision and is refused here. d is written even then, so the callers return before
  // handing it to an engine setter.
  d = SinglePrecisionTolerance(value);
  if (d > 0) return true;
  RefuseWord("option " + VisibleText(option) + " expects a number greater than 0, got '" +
             VisibleText(value) + "', which the setting, a single-precision number, holds as 0 "
             "(it holds numbers from about 1.4e-45)");
  return false;
}

// /m: the number of a method of the listing.
bool AppliedMethod(const char* option, const char* value) {
  long long n = 0;
  // The order matters: n has a meaning only once ReadWholeNumber succeeds, and the range test
  // works on the long long. Narrowing to int first could turn a huge number into a valid method
  // number.
  if (!ReadWholeNumber(value, n) || !IsMethodNumber(n)) {
    RefuseWord("option " + VisibleText(option) + " expects a method number, got '" +
               VisibleText(value) + "': " + VisibleText(option) + " takes " + MethodChoices());
    return false;
  }
  // The cast loses nothing, since only numbers that IsMethodNumber accepts get this far.
  iMethod = static_cast<int>(n);
  return true;
}

// /xe adds to the list of the /xe before it.
bool ApplyEnableList(const char* option, const char* text) {
  // The numbers are read into a local list first, so a list that fails halfway adds nothing to
  // iaEnable and leaves iaEnableDefined alone.
  std::vector<int> more;
  if (!Apply(ReadEnableList(option, text), more)) return false;
  // Set by any list that could be read, so later code can tell a given /xe from none without
  // looking at the size of iaEnable.
  iaEnableDefined = 1;
  // Appending keeps the order of the command line and drops no duplicates: a first /xe read as 1
  // and 2 and a second read as 2 and 5 leave 1, 2, 2, 5.
  iaEnable.insert(iaEnable.end(), more.begin(), more.end());
  return true;
}

// For options without a range to check: switches, file names and words. They carry a default
// NumberRule, and the body takes the value as it comes.
#define ROW(name, value, missing, body)                               \
  NUM(name, value, NumberRule(), missing, body)
// The lambda captures nothing, so a body can use just t (the run state), f (the flags of this
// parse), w (the option, for messages), v (its value) and globals. A body that falls through
// accepts the option; one that returns false refuses it. A body with several assignments separated
// by commas needs parentheses around it, because braces do not stop the preprocessor from
// splitting macro arguments at commas. Bodies that call an engine setter pass the address of a
// local, which is valid only during that call.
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
// For real values the row writes its rule out in full, since bounds alone do not say whether an
// end of the range is itself allowed.
#define REAL(name, rule, missing, body) NUM(name, Value::Word, rule, missing, body)
// This constant and kTolerance must stay above kOptions, whose rows use them: objects in one
// source file are initialised in the order of their definition.
const double kAll = NumberRule::kNone;  // no bound
// The LAGL and BLUP tolerances are held in single precision, which holds
// no number above 3.4e38.
const NumberRule kTolerance = NumberRule::Real(0, 1e38, true);

// Bodies act in the order of the command line, so for a plain setting the last option wins: predn
// 100 followed by simn 50 leaves iMode at 3, with nReplicates still 100. iPCpc is different:
// predpc and predpcadd raise it only from 0 to 1, so predvpc's 2 survives in either order. Two
// rows replace or ignore values instead of refusing them: pcseed keeps the old seed for 0 or less,
// and parderd turns 0 or less into 1e-5. In list rows the last operand of the comma expression is
// the verdict.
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
    LIST("m", "Expected method number\n", AppliedMethod(w, v)),
    WHOLE("n", 0, kMaxIterations, "Expected iteration count\n",
        nMaxIterations = OptionInt(v)),
    WHOLE("e", -kAll, kAll, "Expected Fixed Effect Enablement Flag\n",
        iEnable = OptionInt(v)),
    LIST("xe", "Expected Fixed Effect Enablement Flag\n", ApplyEnableList(w, v)),
    ROW("i", Value::None, nullptr, bInitialNaivePooledAnalysis = 1),
    // Engine settings handed to the estimation framework.
    WHOLE("anagrad", 0, 1, "Expected 1 or 0 to allow analytic gradients\n",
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
    NUM("xlatol", Value::Word, kTolerance, "Expected LAGL tolerance\n", {
          double d = 0;
          if (!SinglePrecisionHolds(w, v, d)) return false;
          engineSetters.settolstderr(&d);
        }),
    WHOLE("xblmeth", 1, 3,
        "Expected BLUP Method, 1, 2, or 3 (usually 1)\n",
        { int n = OptionInt(v); engineSetters.setmethodblup(&n); }),
    WHOLE("xblndig", 1, 15, "Expected BLUP nDigit\n",
        { int n = OptionInt(v); engineSetters.setndigitblup(&n); }),
    NUM("xbltol", Value::Word, kTolerance, "Expected BLUP tolerance\n", {
          double d = 0;
          if (!SinglePrecisionHolds(w, v, d)) return false;
          engineSetters.settolmodlinz(&d);
        }),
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
    WHOLE("xmcpem", 0, 1, "Expected xmcpem 0 or 1\n",
        (t.iMcPem = OptionInt(v) != 0 ? 1 : 0, t.bRunFromUI = 1)),
    WHOLE("xpemrunall", 0, 1, "Expected xpemrunall 0 or 1\n",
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
    LIST("ycat", "Expected category information \n",
        (t.iMode = 2, Stored(ReadCategoryLists(w, OptionUnquoted(v)), yCat, OptionUnquoted(v)))),
    ROW("predname", Value::Word, "Expected observation names \n",
        (t.iMode = 2, predName = OptionUnquoted(v))),
    LIST("predbin", "Expected binning information \n",
        (t.iMode = 2, Stored(ReadBinningList(w, OptionUnquoted(v)), predBin, OptionUnquoted(v)))),
    ROW("prednobin", Value::None, nullptr,
        (t.iMode = 2, iWhichBinOption = 0)),
    ROW("predkmeans", Value::None, nullptr, iWhichBinOption = 1),
    LIST("predcenters", "Expected numerical bin centers\n",
        (iWhichBinOption = 2, Stored(ReadBinNumbers(w, v), sBinCenters, v))),
    LIST("predboundaries", "Expected numerical bin boundaries\n",
        (iWhichBinOption = 3, Stored(ReadBinNumbers(w, v), sBinBoundaries, v))),
    ROW("predout", Value::File, "Expected prediction output file name\n",
        (t.iMode = 2, t.sPredOutFile = v)),
    LIST("pcpi", "Expected predcheck internal percentiles \n",
        Stored(ReadPercentLists(w, OptionUnquoted(v), false), sPredPI, OptionUnquoted(v))),
    LIST("pcpe", "Expected predcheck external percentiles \n",
        Stored(ReadPercentLists(w, OptionUnquoted(v), true), sPredPE, OptionUnquoted(v))),
    LIST("bql", "Expected bql information\n",
        Stored(ReadBqlList(w, OptionUnquoted(v)), predBql, OptionUnquoted(v))),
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
    LIST("bstrat", "Expected bootstrap stratification covariate\n",
        StoredName(w, sBootStrat1, v)),
    LIST("bstrat1", "Expected bootstrap stratification covariate\n",
        StoredName(w, sBootStrat1, v)),
    LIST("bstrat2", "Expected bootstrap stratification covariate\n",
        StoredName(w, sBootStrat2, v)),
    LIST("bstrat3", "Expected bootstrap stratification covariate\n",
        StoredName(w, sBootStrat3, v)),
    // ODE solvers.
    WHOLE("o", 1, 10, "Expected ODE level\n", iArgODELevel = OptionInt(v)),
    REAL("atol", NumberRule::Real(0), "Expected ODE atol\n", dOdeATol = OptionReal(v)),
    // A relative error of 1 or more is no tolerance.
    REAL("rtol", NumberRule::Real(0, 1, true, true), "Expected ODE rtol\n",
         dOdeRTol = OptionReal(v)),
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

// Options whose words are read by their own code (ParseOption).
const char* const kSpecialOptionNames[] = {
    "help", "d1", "d2", "d3", "d4", "simvarx", "simvar", "simvary",
    "xverbose", "pstrat", "pstrat1", "pstrat2", "pstrat3"};

}  // namespace

// Returns a pointer into the constant table, valid for the whole run and not to be freed. The name
// comes without its option sign and must not be null, as strcasecmp reads it.
const OptionRow* FindOptionRow(const char* name) {
  // Whole names are compared, ignoring case: AUTOSE finds autoSE, but bstra finds nothing and
  // bstrat never stands for bstrat1. The first match is returned, so a second row whose name
  // differs only in case would never be reached.
  for (const OptionRow& row : kOptions)
    if (strcasecmp(row.name, name) == 0) return &row;
  // Null does not yet mean an unknown option: names such as d1 or pstrat have no row, because
  // ParseOption reads their words itself. IsOptionName tells the two cases apart.
  return nullptr;
}

// Answers for both kinds of option, those with a row and those ParseOption reads itself. The help
// sign "?" stands in neither list and is tested by hand here, as it is added by hand in
// OptionNames.
bool IsOptionName(const char* name) {
  if (std::strcmp(name, "?") == 0 || FindOptionRow(name)) return true;
  // A new option with its own reading code must be added to kSpecialOptionNames, or this function
  // would call it unknown and OptionNames would leave it out.
  for (const char* special : kSpecialOptionNames)
    if (strcasecmp(special, name) == 0) return true;
  return false;
}

// Null covers three cases: an unknown name, an option read by its own code, and a row whose rule
// is kAny. For xscramble the result is the rule for whole numbers from 0 to 2. The pointer leads
// into the table, so the caller must not free it.
const NumberRule* OptionNumberRule(const char* name) {
  // The row is tested before its rule is looked at, since names without a row give null here.
  const OptionRow* row = FindOptionRow(name);
  return row && row->number.kind != NumberRule::kAny ? &row->number : nullptr;
}

// The list is built anew on each call and belongs to the caller. It starts with "?", then follows
// the table's order and ends with the specially read names, unsorted and with capitals as in the
// table, such as autoSE. It draws on the same sources as IsOptionName, so each name returned here
// is accepted there.
std::vector<std::string> OptionNames() {
  std::vector<std::string> names{"?"};
  for (const OptionRow& row : kOptions) names.push_back(row.name);
  for (const char* special : kSpecialOptionNames) names.push_back(special);
  return names;
}

