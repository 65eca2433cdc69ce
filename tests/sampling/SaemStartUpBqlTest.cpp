// SAEM's evaluation at the initial estimates (/m 8 /n 0) on the two subjects
// of docs/examples/bql, six quantified concentrations for four random
// effects: its passes re-estimate the residual deviation from the chains'
// random effects, and that estimate falls towards 0. It is held above the
// deviation's lower bound, where the fixed-effect fit that follows can map
// it; below, that fit turned it into a NaN, and the run ended with status 1
// naming a subject that could not be evaluated at it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

using testtext::ReadAll;

std::string Copy(const std::string& name) {
  return ReadAll(std::string(TARVEX_SOURCE_DIR) + "/docs/examples/bql/" + name);
}

TEST(SaemStartUpBql, EvaluationKeepsEveryThetaFinite) {
  datatest::TempDir dir;
  dir.Write("cols.txt", Copy("cols.txt"));
  dir.Write("data.csv", Copy("data.csv"));
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE
                              "' /m 8 /n 0 cols.txt data.csv out.txt >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  const std::string err = ReadAll(dir.Path("stderr.txt"));
  ASSERT_EQ(WEXITSTATUS(raw), 0) << err;
  EXPECT_EQ(err.find("Subject"), std::string::npos) << err;
  EXPECT_EQ(ReadAll(dir.Path("stdout.txt")).find("NaN"), std::string::npos);
  const std::string out = ReadAll(dir.Path("out.txt"));
  EXPECT_NE(out.find("ReturnCode = 0\n"), std::string::npos) << out;
  // Every theta of the report is a finite number; CEps (theta 7) stays above
  // its lower bound of 0.001.
  for (int k = 0; k < 8; ++k) {
    const std::string key = "theta[" + std::to_string(k) + "] = ";
    const std::size_t at = out.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    const double v = std::strtod(out.c_str() + at + key.size(), nullptr);
    EXPECT_TRUE(std::isfinite(v)) << key << v;
    if (k == 7) {
      EXPECT_GT(v, 0.001);
    }
  }
}

}  // namespace
