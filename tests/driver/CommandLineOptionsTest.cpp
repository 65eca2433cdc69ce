// Every option of the command line reaches its run-state field, option
// variable or engine setter with the stated conversion; a numeric value that
// is no number of the option's kind, or lies outside its range, stops the
// parse with a message that names the option, what it expects and the value.
#include <functional>

#include "CommandLineTestSupport.h"

namespace {

// One row of the table: a command line and what must hold once it has been parsed. The check can
// look in two places, the CTarvex object handed to it and the global option variables it reads
// directly, such as iMethod or nMaxIterations.
struct OptionCase {
  // Holds the words after the program name only, because Parse puts argv[0] in front itself.
  std::vector<std::string> words;
  std::function<void(const CTarvex&)> check;
};

// Braces do not keep a comma from splitting macro arguments, so the word list of a row needs its
// own parentheses, as in (W{"/n", "50"}). What follows becomes the lambda body: several statements
// may be joined by semicolons, and the last one gets its semicolon from the macro. The void cast
// is for checks that read only globals and would leave the parameter unused.
#define CASE(words, ...) \
  OptionCase { words, [](const CTarvex& t) { (void)t; __VA_ARGS__; } }
using W = std::vector<std::string>;

// Builds the table on the first call and returns the same one afterwards. Some rows repeat or
// combine options to pin down how they add up: two /xe lists are joined, so "0_5_17" and "3-4_"
// give 0, 5, 17, 3, 4, while for the run mode the later option wins, so /predn before /simn ends
// in mode 3 and the reverse order in mode 2.
const std::vector<OptionCase>& Cases() {
  // Expected iMode values are 1 for /test, 2 for predictive check options such as /predn, 3 for
  // simulation, 4 for plots, and 0 where a row shows that an option leaves the mode alone, as
  // /predcenters does. The value of /ycat loses its outer characters, while /predx keeps its
  // quotes. A /parderd of 0 or -1 does not stop the parse but ends as 1e-5.
  static const std::vector<OptionCase> cases = {
      // Mode and files.
      CASE((W{"/test"}), EXPECT_EQ(t.iMode, 1)),
      CASE((W{"/fixef", "fx.txt"}), EXPECT_EQ(t.sFixefFile, "fx.txt")),
      CASE((W{"/model", "m.so"}), EXPECT_EQ(t.sModelDll, "m.so")),
      CASE((W{"/modeltext", "a.mdl"}), EXPECT_EQ(t.sModelTextFile, "a.mdl")),
      CASE((W{"/out_file", "r.txt"}), EXPECT_EQ(t.sOutFile, "r.txt")),
      CASE((W{"/splus_dump", "s.txt"}), EXPECT_EQ(t.sSplusFile, "s.txt")),
      CASE((W{"/d2", "c2", "d2"}), EXPECT_EQ(t.sColdefsFile2, "c2"); EXPECT_EQ(t.sDataFile2, "d2")),
      CASE((W{"/D3", "c3", "d3"}), EXPECT_EQ(t.sColdefsFile3, "c3"); EXPECT_EQ(t.sDataFile3, "d3")),
      CASE((W{"/d4", "c4", "d4"}), EXPECT_EQ(t.sColdefsFile4, "c4"); EXPECT_EQ(t.sDataFile4, "d4")),
      // Data reading.
      CASE((W{"/sort", "/csv", "/opcodes", "/oldstyleforwardcovariates"}), EXPECT_EQ(t.bSortInput, 1); EXPECT_EQ(t.bStrictCsv, 1); EXPECT_EQ(t.bOpcodes, 1); EXPECT_EQ(t.bOldStyleForwardCovariates, 1)),
      CASE((W{"/logtran", "1"}), EXPECT_EQ(t.iLogTran, 1)),
      // Method, iterations, enablement; names ignore case, "-" works too.
      CASE((W{"/M", "100"}), EXPECT_EQ(iMethod, 100)),
      CASE((W{"/N", "50"}), EXPECT_EQ(nMaxIterations, 50)),
      CASE((W{"-n", "50"}), EXPECT_EQ(nMaxIterations, 50)),
      CASE((W{"/n", "10000"}), EXPECT_EQ(nMaxIterations, 10000)),
      CASE((W{"/n", " 0 "}), EXPECT_EQ(nMaxIterations, 0)),
      CASE((W{"/n", "+12"}), EXPECT_EQ(nMaxIterations, 12)),
      CASE((W{"/e", "12"}), EXPECT_EQ(iEnable, 12)),
      CASE((W{"/xe", "2-3_7"}), EXPECT_EQ(iaEnable, (std::vector<int>{2, 3, 7})); EXPECT_EQ(iaEnableDefined, 1)),
      CASE((W{"/xe", "0_5_17", "/xe", "3-4_"}), EXPECT_EQ(iaEnable, (std::vector<int>{0, 5, 17, 3, 4}))),
      CASE((W{"/xe", ""}), EXPECT_TRUE(iaEnable.empty()); EXPECT_EQ(iaEnableDefined, 1)),
      CASE((W{"/i"}), EXPECT_EQ(bInitialNaivePooledAnalysis, 1)),
      // Standard errors.
      CASE((W{"/sand"}), EXPECT_EQ(t.iStderrMethod, 1)),
      CASE((W{"/fscore"}), EXPECT_EQ(t.iStderrMethod, 2)),
      CASE((W{"/autose"}), EXPECT_EQ(t.iStderrMethod, 3)),
      CASE((W{"/xstderr", "2"}), EXPECT_EQ(t.iStderrDiff, 2)),
      // Sampling engines.
      CASE((W{"/xisample", "500"}), EXPECT_EQ(t.iSample, 500)),
      CASE((W{"/xmapassist", "3"}), EXPECT_EQ(t.iMapAssist, 3)),
      CASE((W{"/xmapnp", "2"}), EXPECT_EQ(t.iMapNP, 2)),
      CASE((W{"/ximpsampdof", "-3"}), EXPECT_EQ(t.iImpSampDof, -3)),
      CASE((W{"/ximpsampdof", "7"}), EXPECT_EQ(t.iImpSampDof, 7)),
      CASE((W{"/xmcpem", "1"}), EXPECT_EQ(t.iMcPem, 1); EXPECT_EQ(t.bRunFromUI, 1)),
      CASE((W{"/xpemrunall", "0"}), EXPECT_EQ(t.iPemRunAll, 0); EXPECT_EQ(t.bRunFromUI, 1)),
      CASE((W{"/xpresample", "4"}), EXPECT_EQ(t.iPresample, 4); EXPECT_EQ(t.bRunFromUI, 1)),
      CASE((W{"/xsirsamp", "7"}), EXPECT_EQ(t.iSirSamp, 7); EXPECT_EQ(t.bRunFromUI, 1)),
      CASE((W{"/xburnin", "9"}), EXPECT_EQ(t.iBurnin, 9); EXPECT_EQ(t.bRunFromUI, 1)),
      CASE((W{"/xnonomegaburn", "1", "/xnoburn", "1"}), EXPECT_EQ(t.iNonOmegaBurn, 1); EXPECT_EQ(t.iNoBurn, 1); EXPECT_EQ(t.bRunFromUI, 0)),
      CASE((W{"/xstartfromsavedposteriors", "1"}), EXPECT_EQ(t.iStartFromSavedPosteriors, 1)),
      CASE((W{"/xaccratio", "0.25"}), EXPECT_EQ(t.dAccRatio, 0.25)),
      CASE((W{"/xscramble", "2"}), EXPECT_EQ(t.iScramble, 2)),
      CASE((W{"/xverbose", "3", "/m", "5"}), EXPECT_EQ(iMethod, 5); EXPECT_EQ(t.iMode, 0)),
      // Predictive check.
      CASE((W{"/predn", "1"}), EXPECT_EQ(nReplicates, 1); EXPECT_EQ(t.iMode, 2)),
      CASE((W{"/predx", "\"WT\""}), EXPECT_EQ(sPCVarX, "\"WT\""); EXPECT_EQ(t.iMode, 2)),
      CASE((W{"/predpc"}), EXPECT_EQ(iPCpc, 1); EXPECT_EQ(t.iMode, 2)),
      CASE((W{"/predvpc", "/predpc"}), EXPECT_EQ(iPCpc, 2)),
      CASE((W{"/predpcadd"}), EXPECT_EQ(iPCpc, 1); EXPECT_EQ(bPCpcAdd, 1); EXPECT_EQ(t.iMode, 2)),
      CASE((W{"/pcpredoutput"}), EXPECT_TRUE(pcPredOut); EXPECT_EQ(t.iMode, 0)),
      CASE((W{"/ycat", "\"0 1 2;\""}), EXPECT_EQ(yCat, "0 1 2;"); EXPECT_EQ(t.iMode, 2)),
      // The first and the last character go, whatever the last one is.
      CASE((W{"/ycat", "\"2 4;x"}), EXPECT_EQ(yCat, "2 4;")),
      CASE((W{"/ycat", "\""}), EXPECT_EQ(yCat, "")),
      CASE((W{"/predname", "\"CObs\""}), EXPECT_EQ(predName, "CObs")),
      CASE((W{"/predbin", "\"predkmeans;\""}), EXPECT_EQ(predBin, "predkmeans;")),
      CASE((W{"/prednobin"}), EXPECT_EQ(iWhichBinOption, 0); EXPECT_EQ(t.iMode, 2)),
      CASE((W{"/prednobin", "/predkmeans"}), EXPECT_EQ(iWhichBinOption, 1)),
      CASE((W{"/predcenters", "1,2"}), EXPECT_EQ(iWhichBinOption, 2); EXPECT_EQ(sBinCenters, "1,2"); EXPECT_EQ(t.iMode, 0)),
      CASE((W{"/predboundaries", "3,4"}), EXPECT_EQ(iWhichBinOption, 3); EXPECT_EQ(sBinBoundaries, "3,4")),
      CASE((W{"/predout", "p.txt"}), EXPECT_EQ(t.sPredOutFile, "p.txt"); EXPECT_EQ(t.iMode, 2)),
      CASE((W{"/pcpi", "\"5-50-95\"", "/pcpe", "\"10-90\""}), EXPECT_EQ(sPredPI, "5-50-95"); EXPECT_EQ(sPredPE, "10-90")),
      CASE((W{"/bql", "\"1\""}), EXPECT_EQ(predBql, "1")),
      CASE((W{"/pcseed", "7"}), EXPECT_EQ(iPCSeed, 7)),
      // Simulation.
      CASE((W{"/simn", "0"}), EXPECT_EQ(nSimPoints, 0); EXPECT_EQ(t.iMode, 3)),
      CASE((W{"/simmax", "48"}), EXPECT_EQ(dSimMax, 48.0)),
      CASE((W{"/simvarx", "X"}), EXPECT_EQ(sSimVarX, "X"); EXPECT_EQ(t.iMode, 3)),
      CASE((W{"/simvar", "C1,C2"}), EXPECT_EQ(saSimVarY, (std::vector<std::string>{"C1", "C2"}))),
      CASE((W{"/simvary", " A , B2 ,C_1 "}), EXPECT_EQ(saSimVarY, (std::vector<std::string>{"A", "B2", "C_1"}))),
      CASE((W{"/simvar", "C1", "/simvar", "/simobs"}), EXPECT_EQ(saSimVarY, (std::vector<std::string>{"C1"})); EXPECT_EQ(bSimObs, 1); EXPECT_EQ(t.iMode, 3)),
      CASE((W{"/simvar"}), EXPECT_EQ(t.iMode, 3); EXPECT_TRUE(saSimVarY.empty())),
      CASE((W{"/simout", "s.txt"}), EXPECT_EQ(t.sSimOutFile, "s.txt")),
      CASE((W{"/predn", "5", "/simn", "10"}), EXPECT_EQ(t.iMode, 3)),
      CASE((W{"/simn", "10", "/predn", "5"}), EXPECT_EQ(t.iMode, 2)),
      // Plot.
      CASE((W{"/plotin", "a"}), EXPECT_EQ(t.sPlotInFile, "a"); EXPECT_EQ(t.iMode, 4)),
      CASE((W{"/plotinascii", "b"}), EXPECT_EQ(t.sPlotInAsciiFile, "b")),
      CASE((W{"/plotout", "c"}), EXPECT_EQ(t.sPlotOutFile, "c"); EXPECT_EQ(t.iMode, 4)),
      // Bootstrap.
      CASE((W{"/boot", "5", "/bootsamp", "3", "/boottry", "2"}), EXPECT_EQ(iBootSeed, 5); EXPECT_EQ(iBootSamp, 3); EXPECT_EQ(iBootTry, 2)),
      CASE((W{"/bstrat", "SEX", "/bstrat2", "WT", "/bstrat3", "AGE"}), EXPECT_EQ(sBootStrat1, "SEX"); EXPECT_EQ(sBootStrat2, "WT"); EXPECT_EQ(sBootStrat3, "AGE")),
      CASE((W{"/bstrat1", "RACE"}), EXPECT_EQ(sBootStrat1, "RACE")),
      // ODE solvers.
      CASE((W{"/o", "3", "/atol", "1e-8", "/rtol", "1e-9", "/nmxstep", "1000"}), EXPECT_EQ(iArgODELevel, 3); EXPECT_EQ(dOdeATol, 1e-8); EXPECT_EQ(dOdeRTol, 1e-9); EXPECT_EQ(nMXSTEP, 1000)),
      // Partial derivatives.
      CASE((W{"/pardern", "4", "/parderd", "0.01"}), EXPECT_EQ(t.nParDerSteps, 4); EXPECT_EQ(t.dParDerDelta, 0.01)),
      CASE((W{"/parderd", "0"}), EXPECT_EQ(t.dParDerDelta, 1e-5)),
      CASE((W{"/parderd", "-1"}), EXPECT_EQ(t.dParDerDelta, 1e-5)),
      // A value that is not an option word is taken as it stands.
      CASE((W{"/fixef", "/m.txt"}), EXPECT_EQ(t.sFixefFile, "/m.txt")),
      CASE((W{"/model", "-m.so"}), EXPECT_EQ(t.sModelDll, "-m.so")),
  };
  return cases;
}

}  // namespace

// A row passes when the parse succeeds, prints nothing on standard error and satisfies its own
// check. These are non-fatal expectations, so a wrong row is reported and the loop still goes on
// to the rest.
TEST_F(CommandLineTest, EveryOptionReachesItsSetting) {
  for (const OptionCase& c : Cases()) {
    // Options land in globals that outlive a parse, so without this a row would see what earlier
    // rows left behind. The /pcpredoutput row, for example, expects mode 0 right after the
    // /predpcadd row has set mode 2.
    ResetState();
    // The rows share the same assertion lines, so a failure message would not tell which row it
    // came from without the words attached here.
    SCOPED_TRACE(WordsShown(c.words));
    ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.err, "");
    // Has to come after the parse and go through state again, since ResetState puts a new object
    // there for every row.
    c.check(*state);
  }
}

// The fixture has replaced the engine's setters with recorders, so this sees which setter an
// option calls and the number that arrives, without running the engine. Option and setter names
// differ, as with /xlameth and setmethodlagl, and the map below fixes the pairing.
TEST_F(CommandLineTest, EngineOptionsReachTheFrameworkSetters) {
  ParseResult r = Parse({"/anagrad", "1", "/xnp", "3", "/xrestart", "1",
                         "/xnorderagq", "5", "/xfocehess", "0", "/xlameth", "2",
                         "/xlandig", "8", "/xlatol", "0.001", "/xblmeth", "3",
                         "/xblndig", "11", "/xbltol", "0.002",
                         "/xpcwresnrep", "20"});
  // Fatal on purpose: after a stopped parse the comparison of the recorded values would only add
  // noise.
  ASSERT_EQ(r.ok, 1);
  // Twelve options are given and twelve setters are expected. /xfocehess is given 0, which still
  // has to leave an entry, because a setter that was called with 0 differs from one that was not
  // called. The two tolerances go through float first: 0.001f widened to double is about
  // 0.00100000004749745.
  const std::map<std::string, double> expected = {
      {"setanagrad", 1},     {"setnp", 3},
      {"setrestart", 1},     {"setnorderagq", 5},
      {"setfocehess", 0},    {"setmethodlagl", 2},
      {"setndigitlagl", 8},  {"settolstderr", static_cast<double>(0.001f)},
      {"setmethodblup", 3},  {"setndigitblup", 11},
      {"settolmodlinz", static_cast<double>(0.002f)},
      {"setpcwresnrep", 20}};
  // Comparing whole maps catches a missing call, a wrong value and also a call to a setter that no
  // option here asked for.
  EXPECT_EQ(setterValues, expected);
  // /anagrad has two destinations, the engine setter checked above and this global, and both have
  // to agree.
  EXPECT_EQ(bUseAnagrad, 1);
  // The tolerance is the single-precision value, not 0.001 itself.
  EXPECT_NE(setterValues["settolstderr"], 0.001);
}

// Covers the zero value of /anagrad, which must switch the global off as well, and then a parse
// that has nothing to hand to the engine.
TEST_F(CommandLineTest, SetterConversionEdges) {
  ASSERT_EQ(Parse({"/anagrad", "0"}).ok, 1);
  EXPECT_EQ(setterValues["setanagrad"], 0);
  EXPECT_EQ(bUseAnagrad, 0);
  // Options not given call no setter.
  setterValues.clear();
  // Runs on the same state object as the parse above, with only the recordings emptied, so an
  // entry found afterwards could come from this parse alone.
  ASSERT_EQ(Parse({"/m", "4"}).ok, 1);
  EXPECT_TRUE(setterValues.empty());
}

// The standard error options are first kept in the run state and reach the setters through
// SetStderrProperties. The two values differ, 1 from /xstderr and 2 from /fscore, so that swapped
// setters would be noticed.
TEST_F(CommandLineTest, StandardErrorSettingsGoToTheFramework) {
  ASSERT_EQ(Parse({"/xstderr", "1", "/fscore"}).ok, 1);
  // Must follow the parse, because it passes on the settings the parse has stored.
  state->SetStderrProperties();
  EXPECT_EQ(setterValues["setstderr"], 1);
  EXPECT_EQ(setterValues["setwhichstderr"], 2);
  EXPECT_EQ(state->GetStderrProperties(), 1);
}

// Each row must make the parse return 0 and explain itself on standard error. The rows sit on both
// sides of a limit where that matters: /rtol refuses exactly 1 because its upper bound is
// exclusive, while the /xaccratio message allows 1 and the row uses 1.5.
TEST_F(CommandLineTest, NumericValuesOfTheWrongKindOrRangeStopTheParse) {
  const struct {
    std::vector<std::string> words;
    // Looked up as a part of the output, so a row may give the full line or just the piece it is
    // about. The first row spells out the whole /n message, and later /n rows need only their
    // "got" part.
    const char* message;
  } cases[] = {
      {{"/n", "abc"},
       "Error: option /n expects a whole number from 0 to 10000, got 'abc'\n"},
      {{"/n", ""}, "Error: option /n expects a whole number from 0 to 10000, got ''\n"},
      {{"/n", "nan"}, "got 'nan'"},
      {{"/n", "1.5"}, "got '1.5'"},
      {{"/n", "1e9"}, "got '1e9'"},
      {{"/n", "20000"}, "got '20000'"},
      {{"/n", "-3"}, "got '-3'"},
      {{"/n", " 42xyz"}, "got ' 42xyz'"},
      // A control character is shown as an escape, not printed raw.
      {{"/n", "4\x04"}, "got '4\\x04'\n"},
      {{"/N", "99999999999999999999"}, "option /N expects"},
      // A missing value does not take the file name that follows.
      {{"/n", "cols.txt", "data.txt"}, "got 'cols.txt'"},
      {{"/o", "abc"}, "option /o expects a whole number from 1 to 10, got 'abc'"},
      {{"/xstderr", "yes"}, "option /xstderr expects a whole number from 0 to 2, got 'yes'"},
      {{"/logtran", "2"}, "option /logtran expects 0 or 1, got '2'"},
      {{"/m", "FOCE"}, "option /m expects a method number, got 'FOCE': /m takes 1 (ZUDOD), "},
      // A whole number beyond an int is told as out of range.
      {{"/boot", "3000000000"},
       "option /boot expects a whole number from 0 to 2147483647, got '3000000000'"},
      {{"/m", "2147483648"}, "option /m expects a method number, got '2147483648'"},
      // A method the listing does not have: refused before anything is read
      // (it was found only as an estimation started, and a check or a
      // simulation ran with it).
      {{"/m", "0"}, "option /m expects a method number, got '0'"},
      {{"/M", "10"}, "option /M expects a method number, got '10': /M takes 1 (ZUDOD), "},
      {{"/m", "-4"}, "got '-4'"},
      // 0 or 1: -1, 2 and the largest int acted as 1.
      {{"/anagrad", "-1"}, "option /anagrad expects 0 or 1, got '-1'"},
      {{"/anagrad", "2"}, "option /anagrad expects 0 or 1, got '2'"},
      {{"/anagrad", "2147483647"}, "option /anagrad expects 0 or 1, got '2147483647'"},
      {{"/xmcpem", "2"}, "option /xmcpem expects 0 or 1, got '2'"},
      {{"/xpemrunall", "-1"}, "option /xpemrunall expects 0 or 1, got '-1'"},
      // A relative error of 1 or more is no tolerance: /rtol 1e6 ran and
      // reported another -LL.
      {{"/rtol", "1e6"}, "option /rtol expects a number greater than 0 and less than 1, got '1e6'"},
      {{"/rtol", "1"}, "got '1'"},
      // The single-precision tolerances: a number they hold as 0 or as an
      // infinity.
      {{"/xlatol", "1e-50"},
       "option /xlatol expects a number greater than 0, got '1e-50', which the setting, a "
       "single-precision number, holds as 0"},
      {{"/xbltol", "1e39"}, "option /xbltol expects a number greater than 0 and at most 1e+38, "
                            "got '1e39'"},
      {{"/e", " -99999999999999999999 "},
       "option /e expects a whole number from -2147483648 to 2147483647, got ' "
       "-99999999999999999999 '"},
      // A negative seed would run a plain fit in place of the replicate.
      {{"/boot", "-3"}, "option /boot expects a whole number of at least 0, got '-3'"},
      {{"/boot", "-1"}, "got '-1'"},
      {{"/ximpsampdof", "-10"}, "from -3 to 30, got '-10'"},
      {{"/predn", "0"}, "from 1 to 10000, got '0'"},
      {{"/simn", "-4"}, "from 0 to 100000, got '-4'"},
      {{"/xlatol", "abc"}, "option /xlatol expects a number greater than 0 and at most 1e+38, "
                           "got 'abc'"},
      {{"/xbltol", "0"}, "option /xbltol expects a number greater than 0 and at most 1e+38, got "
                         "'0'"},
      {{"/xaccratio", "1.5"}, "expects a number greater than 0 and at most 1, got '1.5'"},
      // ZUDOD's envelope is widened by the ratio to the power -1/n: 0 made
      // every sample infinite.
      {{"/xaccratio", "0"}, "option /xaccratio expects a number greater than 0 and at most 1, "
                            "got '0'"},
      {{"/atol", "inf"}, "option /atol expects a number of at least 0, got 'inf'"},
      {{"/rtol", "0x1p-3"}, "got '0x1p-3'"},
      {{"/simmax", "12h"}, "option /simmax expects a number, got '12h'"},
      // The counts that had no upper limit.
      {{"/xnp", "1001"}, "option /xnp expects a whole number from 0 to 1000, got '1001'"},
      {{"/xmapnp", "5000"}, "option /xmapnp expects a whole number from 0 to 1000"},
      {{"/xnorderagq", "101"}, "option /xnorderagq expects a whole number from 0 to 100"},
      {{"/xpresample", "2147483648"},
       "option /xpresample expects a whole number from 0 to 100000, got '2147483648'"},
      {{"/pardern", "1000"}, "option /pardern expects a whole number from 0 to 999"},
      // ZUDOD cannot integrate over no sample: 0 crashed the run.
      {{"/xisample", "0"}, "option /xisample expects a whole number from 1 to 100000, got '0'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WordsShown(c.words));
    // A parse that stops may already have stored options that came before the bad one, so each row
    // starts from a clean state.
    ResetState();
    const ParseResult r = Parse(c.words);
    EXPECT_EQ(r.ok, 0);
    // Streams the real output into the failure, since a failed search alone would show only two
    // positions and not the text that was printed.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The largest counts are accepted.
  ResetState();
  // Counterpart of the rows above: 1000 passes for /xnp where 1001 is refused, and 100 passes for
  // /xnorderagq where 101 is refused. /xisample stands at its lowest value instead, 1, next to the
  // refused 0.
  EXPECT_EQ(Parse({"/xnp", "1000", "/xmapnp", "1000", "/xnorderagq", "100",
                   "/xpresample", "100000", "/pardern", "999", "/xisample", "1"})
                .ok,
            1);
  // Checks that the largest values are stored as given and not just accepted.
  EXPECT_EQ(state->iPresample, 100000);
  EXPECT_EQ(state->nParDerSteps, 999);
  ResetState();
  // Values just inside their limits: method 9 where 10 is refused, 0.999 below the exclusive 1,
  // and 1e-30, which is tiny but still nonzero in single precision, unlike the refused 1e-50.
  EXPECT_EQ(Parse({"/m", "9", "/anagrad", "1", "/rtol", "0.999", "/xlatol", "1e-30"}).ok, 1);
  EXPECT_EQ(iMethod, 9);
}

// When the next word is itself an option, the value counts as missing and the option's own
// "Expected ..." message appears. Only real option words have this effect: the table above accepts
// "/m.txt" as a file name for /fixef.
TEST_F(CommandLineTest, AnOptionWordIsNotTakenForTheValueBeforeIt) {
  const ParseResult r = Parse({"/fixef", "/m", "4"});
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "Error: Expected file of initial estimates for fixed effects\n");
  ResetState();
  // The dash form counts as an option word too. The message is the one for a missing value and not
  // "got '-m'", so the check for an option word comes before the number is converted; "-3" after
  // /n, in contrast, is read as a value and refused for its range.
  EXPECT_EQ(Parse({"/n", "-m", "4"}).err, "Error: Expected iteration count\n");
}
