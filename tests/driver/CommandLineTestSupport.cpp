/*
 * Runs the driver's command line parse inside a test, with the engine's setters swapped for
 * recorders. SetUp installs the recorders, Parse feeds words to the current state object and
 * returns the result with the text from standard error, and the test then reads the state, the
 * option globals and setterValues. Since the globals outlive a parse, independent parses within
 * one test need ResetState between them. The remaining helpers turn run state and words into text
 * and provide a temporary directory that lives as long as its object.
 */
#include "CommandLineTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Last value per setter, keyed by setter name; a missing key means no call since the last clear.
std::map<std::string, double> setterValues;

namespace {

// The name serves only as the key, and the value is copied out of the pointer during the call.
#define RECORD_INT(name) \
  [](const int* v) { setterValues[#name] = *v; }
#define RECORD_REAL(name) \
  [](const double* v) { setterValues[#name] = *v; }

// Filled by position, so the order must match the members of EngineSetterTable; two swapped
// integer entries would still compile and record under the wrong name.
const EngineSetterTable kRecorders = {
    RECORD_INT(setanagrad),    RECORD_INT(setnp),
    RECORD_INT(setrestart),    RECORD_INT(setnorderagq),
    RECORD_INT(setfocehess),   RECORD_INT(setmethodlagl),
    RECORD_INT(setndigitlagl), RECORD_REAL(settolstderr),
    RECORD_INT(setmethodblup), RECORD_INT(setndigitblup),
    RECORD_REAL(settolmodlinz), RECORD_INT(setpcwresnrep),
    RECORD_INT(setstderr),     RECORD_INT(setwhichstderr),
};

}  // namespace

void CommandLineTest::SetUp() {
  saved_ = engineSetters;
  engineSetters = kRecorders;
  ResetState();
}

// Leaves engineSetters alone, so the recorders stay installed. References to the old state object
// are invalid afterwards.
void CommandLineTest::ResetState() {
  ResetRunOptions();
  setterValues.clear();
  state.reset(new CTarvex());
}

void CommandLineTest::TearDown() {
  // Puts back the table saved in SetUp, so later tests do not call the recorders.
  engineSetters = saved_;
  ResetRunOptions();
}

// Gives each word its own writable, terminated buffer, so an empty word arrives as a real empty
// argument.
ParseResult CommandLineTest::Parse(const std::vector<std::string>& words) {
  std::vector<std::vector<char>> storage;
  storage.push_back({'T', 'A', 'R', 'V', 'E', 'X', '7', '\0'});
  for (const std::string& w : words) {
    storage.emplace_back(w.begin(), w.end());
    storage.back().push_back('\0');
  }
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  // Ends argv the way main receives it; the count comes from storage and leaves this entry out.
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  int ok = state->ProcessCommandLineArgs(static_cast<int>(storage.size()),
                                         argv.data());
  return {ok, testing::internal::GetCapturedStderr()};
}

std::string RunStateDump(const CTarvex& t) {
  std::ostringstream o;
  // Seventeen digits tell any two different doubles apart, such as 0.001 and the widened 0.001f.
  o.precision(17);
  // Brackets keep one entry "a b" distinct from two entries "a" and "b".
  auto strings = [&o](const char* name, const std::vector<std::string>& list) {
    o << name << "=";
    for (const std::string& s : list) o << "[" << s << "]";
    o << "\n";
  };
  o << "mode=" << t.iMode << " dll=" << t.sModelDll << " text=" << t.sModelTextFile << "\n"
    << "d1=" << t.sColdefsFile1 << "|" << t.sDataFile1 << " d2=" << t.sColdefsFile2 << "|"
    << t.sDataFile2 << " d3=" << t.sColdefsFile3 << "|" << t.sDataFile3
    << " d4=" << t.sColdefsFile4 << "|" << t.sDataFile4 << " fixef=" << t.sFixefFile << "\n"
    << "files=" << t.sOutFile << "|" << t.sSplusFile << "|" << t.sSimOutFile << "|"
    << t.sPredOutFile << "|" << t.sPlotInFile << "|" << t.sPlotInAsciiFile << "|"
    << t.sPlotOutFile << "\n"
    << "flags=" << t.bOpcodes << t.bSortInput << t.bStrictCsv << " se=" << t.iStderrDiff << ","
    << t.iStderrMethod << " zudod=" << t.iSample << "," << t.iMapAssist << "," << t.iMapNP << ","
    << t.iImpSampDof << "," << t.bRunFromUI << "," << t.iMcPem << "," << t.iPemRunAll << ","
    << t.iPresample << "," << t.iSirSamp << "," << t.iBurnin << "," << t.iNonOmegaBurn << ","
    << t.iNoBurn << "," << t.iStartFromSavedPosteriors << "," << t.dAccRatio << ","
    << t.iScramble << " parder=" << t.nParDerSteps << "," << t.dParDerDelta
    << " logtran=" << t.iLogTran << " oldfwd=" << t.bOldStyleForwardCovariates << "\n"
    << "n=" << nMaxIterations << " m=" << iMethod << " e=" << iEnable << " xe=" << iaEnableDefined
    << ":";
  for (int e : iaEnable) o << e << ",";
  o << " i=" << bInitialNaivePooledAnalysis << " o=" << iArgODELevel << " atol=" << dOdeATol
    << " rtol=" << dOdeRTol << " mxstep=" << nMXSTEP << " anagrad=" << bUseAnagrad << "\n"
    << "boot=" << iBootSeed << "," << iBootSamp << "," << iBootTry << "," << sBootStrat1 << ","
    << sBootStrat2 << "," << sBootStrat3 << "\n"
    << "pc=" << iPCSeed << "," << nReplicates << "," << sPCVarX << "," << iPCpc << "," << bPCpcAdd
    << "," << pcPredOut << " ycat=" << yCat << " name=" << predName << " bin=" << predBin << ","
    << iWhichBinOption << "," << sBinCenters << "," << sBinBoundaries << " bql=" << predBql
    << " pi=" << sPredPI << " pe=" << sPredPE << "\n"
    << "sim=" << nSimPoints << "," << dSimMax << "," << sSimVarX << "," << bSimObs << "\n";
  strings("simvar", saSimVarY);
  strings("strat", commonStrats);
  for (const auto& group : individualStrats) strings(group.first.c_str(), group.second);
  for (const auto& setter : setterValues) o << setter.first << "=" << setter.second << " ";
  o << "\n";
  for (const auto& given : t.optionsGiven) o << given.first << "=" << given.second << " ";
  return o.str();
}

// The quotes make an empty word visible: /n with "" shows as '/n' ''.
std::string WordsShown(const std::vector<std::string>& words) {
  std::string shown;
  for (const std::string& w : words) shown += "'" + w + "' ";
  return shown;
}

TempDir::TempDir() {
  // Has to be a writable array, because mkdtemp fills in the X characters in place.
  char pattern[] = "/tmp/tarvex-driver-XXXXXX";
  char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  path_ = dir;
}

TempDir::~TempDir() {
  std::string command = "rm -rf '" + path_ + "'";
  // A failed removal is ignored and does not fail the test.
  if (std::system(command.c_str()) != 0) {
  }
}

std::string TempDir::Write(const std::string& name,
                           const std::string& text) const {
  std::string file = path_ + "/" + name;
  // Binary mode keeps line ends as given, and the temporary stream closes at the end of this
  // statement, before the path is returned.
  std::ofstream(file, std::ios::binary) << text;
  return file;
}
