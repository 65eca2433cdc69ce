#pragma once
// Shared set-up of the tests of the sampling engines' M-step routines that
// need no data: the engine arrays of a small run, ZUDOD's posterior factors,
// one process, and a scratch working directory for the engine log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSizing.h"
#include "engine/GlobalVariables.h"
#include "tests/data/DataTestUtil.h"

namespace samplingtest {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines of text that contain the word.
inline int CountLines(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.find(word) != std::string::npos;
  return n;
}

class SmallRun : public ::testing::Test {
 protected:
  // leneta random effects, ntheta thetas, nsub subjects with the given
  // observation counts (nsub = their number).
  void Make(int leneta, int ntheta, const std::vector<int>& observations) {
    GlobalVariables& g = global_variables;
    g.totalobsnumber = 0;
    for (int n : observations) g.totalobsnumber += n;
    int ne = leneta, nt = ntheta, ns = static_cast<int>(observations.size());
    int hd = nt + ne * (ne + 1) / 2;
    allocateglobalarrays(&hd, &ne, &nt, &ns);
    g.modeljacob.create("modeljacob", 1, 1);
    g.newsub.create("newsub", ns + 1);
    g.newsub(1) = 1;
    for (int i = 1; i <= ns; ++i) g.newsub(i + 1) = g.newsub(i) + observations[i - 1];
    zudodlocalvariables.choleskyfactor.create("choleskyfactor", ne, ne, ns);
    g.numprocs = 1;
    myid = 0;
  }
  void SetUp() override {
    char buf[4096];
    oldDir_ = getcwd(buf, sizeof buf) ? buf : ".";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    GlobalVariables& g = global_variables;
    if (g.theta.created()) cleanmemory();
    if (g.newsub.created()) g.newsub.release("newsub");
    ZudodLocalVariables& z = zudodlocalvariables;
    if (z.choleskyfactor.created()) z.choleskyfactor.release("choleskyfactor");
    g.numprocs = 1;
    myid = 0;
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
  }
  std::string LogText() const { return ReadText(dir_.path() + "/tarvex7engine.log"); }

  datatest::TempDir dir_;
  std::string oldDir_;
};

}  // namespace samplingtest
