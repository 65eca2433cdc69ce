// The bundled example fitted with the default method (the Lindstrom-Bates
// engine) through the executable of this build: the -LL falls below its
// initial value, and a user's stop request ends the run in order with exit
// code 6.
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

// stop.txt present from the start: the watcher, switched on at the start of
// the first iteration, sees it; the engine restores its best point, skips the standard
// errors and ends normally with exit code 6.
TEST(ExampleDefaultFit, StopRequestEndsWithExitCodeSix) {
  datatest::TempDir dir;
  dir.Write("stop.txt", "");
  RunExample(dir, "");
  const std::string out = ReadAll(dir.Path("stdout.txt"));
  EXPECT_NE(out.find("Normal exit from FOCE LB engine"), std::string::npos) << out;
  EXPECT_EQ(After(out, "Exit code="), 6.0);
  EXPECT_FALSE(std::isnan(After(out, "best FOCELogLike, ELS=")));
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  EXPECT_NE(log.find("MANUAL STOP"), std::string::npos);
}

}  // namespace
