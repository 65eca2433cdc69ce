// The bundled example fitted with the default method (the Lindstrom-Bates
// engine) through the executable of this build: the -LL falls below its
// initial value, and a user's stop request ends the run of every method in
// order with exit code 6.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/data/DataTestUtil.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int RunExample(const datatest::TempDir& dir, const std::string& arguments) {
  const std::string example = TARVEX_SOURCE_DIR "/examples/";
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' " + arguments +
                              " '" + example + "cols.txt' '" + example +
                              "data.csv' out.txt >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

double After(const std::string& text, const std::string& key) {
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + key.size(), nullptr);
}

TEST(ExampleDefaultFit, MinusLogLikelihoodFallsBelowTheInitialOne) {
  datatest::TempDir dir;
  RunExample(dir, "/n 3");
  const std::string out = ReadAll(dir.Path("stdout.txt"));
  const double initial = After(out, "initial -LL = ");
  const double final = After(out, "best FOCELogLike, ELS=");
  ASSERT_FALSE(std::isnan(initial)) << out;
  ASSERT_FALSE(std::isnan(final)) << out;
  EXPECT_LT(final, initial - 100.0);
  EXPECT_NE(out.find("Normal exit from FOCE LB engine"), std::string::npos);
  EXPECT_NE(ReadAll(dir.Path("LLbysub.dat")).size(), 0u);
}

int Count(const std::string& text, const std::string& key) {
  int n = 0;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
  return n;
}

// stop.txt present from the start: the watcher, on from the engine's start,
// sees it at its first look, so every method ends in its start-up (however
// small the study, which makes the stop deterministic): status 0, ReturnCode
// 6, the initial estimates with their likelihood not computed in the report,
// the dump's logLik and LLTable alike, one notice that says where the stop
// was seen and what follows, and the same in the report's and the log's
// warning, and no standard errors of any kind. Method 5 with quadrature
// states its points before the stop.
TEST(ExampleDefaultFit, StopFileAtTheStartEndsEveryMethodInItsStartUp) {
  for (const char* method : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
    SCOPED_TRACE(method);
    datatest::TempDir dir;
    dir.Write("stop.txt", "");
    const std::string words = std::string("/m ") + method + " /n 50" +
                              (std::string(method) == "5" ? " /xnorderagq 3" : "");
    ASSERT_EQ(RunExample(dir, words), 0) << ReadAll(dir.Path("stderr.txt"));
    const std::string out = ReadAll(dir.Path("stdout.txt"));
    const std::string report = ReadAll(dir.Path("out.txt"));
    const std::string dump = ReadAll(dir.Path("dmp.txt"));
    const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
    EXPECT_NE(report.find("ReturnCode = 6\n"), std::string::npos) << report;
    EXPECT_NE(report.find("LogLikelihood = (not computed: the fit was stopped on request)"),
              std::string::npos);
    EXPECT_NE(dump.find("\"logLik\" = c(NA)"), std::string::npos);
    EXPECT_NE(dump.find("\"LL\" = c(NA, NA"), std::string::npos);
    EXPECT_EQ(Count(out, "Requested early stop"), 1) << out;
    EXPECT_NE(out.find("Stop request seen during the start-up: the fit ends at its initial "
                       "estimates"),
              std::string::npos);
    const std::string warning = "The fit was stopped on request (stop.txt) during the start-up";
    EXPECT_NE(report.find("# Warning: " + warning), std::string::npos);
    EXPECT_NE(log.find(warning), std::string::npos);
    EXPECT_NE(log.find("MANUAL STOP"), std::string::npos);
    // Method 6's variance inflation factors, a standard error of sorts, are
    // not computed either: no VIFParm.csv or VIFObs.csv.
    for (const char* vif : {"VIFParm.csv", "VIFObs.csv"})
      EXPECT_FALSE(std::ifstream(dir.Path(vif)).good()) << vif;
    if (std::string(method) == "5") {
      const std::size_t points = out.find("Quadrature points per subject =");
      EXPECT_LT(points, out.find("Requested early stop"));
    }
  }
}

}  // namespace
