// The estimation driver refuses random effects above the subject level for
// every engine method and leaves them to the built-in sampler (method 100).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "data/DataBuffer.h"
#include "driver/Mcmc.h"
#include "driver/ModelException.h"
#include "driver/Random.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "tests/engine/StubModel.h"
#include "tests/interp/StreamWriter.h"

namespace fs = std::filesystem;

namespace {

class MultiLevelDriver : public testing::Test {
 protected:
  void SetUp() override {
    stubModel.multiLevelRanef = 1;
    // One level-3 group of two subjects, one observation each.
    w.Id(1, -1).Id(2, -1).Id(3, 0).Id(4, -1).Id(5, 0);
    w.Obs("CObs", 1.0).Row();
    w.Id(5, 1);
    w.Obs("CObs", 2.0).Row();
    w.End();
    bytes.assign(w.Bytes().begin(), w.Bytes().end());
    bytes.resize(bytes.size() + 16, 0);
    tarvex.stream1.byteBuf = tarvex.stream2.byteBuf = bytes.data();
    tarvex.stream1.nBytes = tarvex.stream2.nBytes = static_cast<int>(w.Size());
    params.assign(300, 0.0);
    args[0] = params.data();
    tarvex.nParamCount = 300;
    CheckOmega5Allocated(2);
    nid5 = 2;
    nEta3 = 1;
    nEta5 = 2;
    tarvex.GetSubjectSpecificArrays();
    iaTheta2FixefErr = {0, 1, 2};
    iaFixefErr2Theta = {0, 1, 2};
    dir = fs::temp_directory_path() /
          ("tarvex_estim_ml_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the driver in a child: status 7 and the message for a model
  // exception.
  void Run() {
    if (::chdir(dir.c_str()) != 0) std::exit(9);
    TarvexOptimization optimization(tarvex, tarvex);
    try {
      optimization.RunOptimization();
    } catch (const CModelException* e) {
      std::fprintf(stderr, "Model Exception: %s\n", e->GetErrorMessage());
      std::exit(7);
    }
    std::exit(0);
  }

  StreamWriter w;
  std::vector<unsigned char> bytes;
  std::vector<double> params;
  fs::path dir;
};

TEST_F(MultiLevelDriver, EngineMethodsRefuseRandomEffectsAboveTheSubject) {
  ASSERT_EQ(subjects[0].rows[2], subjects[1].rows[2]);  // one level-3 group
  for (int method : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    iMethod = method;
    EXPECT_EXIT(Run(), testing::ExitedWithCode(7),
                "Model Exception: Model has multi-level random effects. "
                "Requires MCMC method.\n")
        << "method " << method;
  }
}

TEST_F(MultiLevelDriver, SamplerAcceptsThem) {
  iMethod = 100;
  EXPECT_EXIT(Run(), testing::ExitedWithCode(0), "");
  for (int pass = 0; pass < 5; ++pass) {
    char name[32];
    std::snprintf(name, sizeof name, "EtaStacked%03d.csv", pass);
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
}

// The sampler moves each subject's level-5 row where the random-effect
// layout keeps it, and nothing else: not the level-3 row between the fixed
// effects and the first subject, whatever nThetaMinusSigma is.
TEST_F(MultiLevelDriver, SamplerMovesTheSubjectRowsOfTheLayout) {
  nThetaMinusSigma = 3;  // initial values 0: proposal scale 0, never moved
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  SetRandomSeed(5);
  RunBuiltInSampler();
  fs::current_path(cwd);
  EXPECT_EQ(params[0], 0);
  EXPECT_EQ(params[3], 0);  // the group's level-3 row
  ASSERT_EQ(subjects[0].rows[4], params.data() + 4);
  ASSERT_EQ(subjects[1].rows[4], params.data() + 6);
  for (int k = 4; k < 8; ++k) EXPECT_NE(params[k], 0) << k;
  for (size_t k = 8; k < params.size(); ++k) EXPECT_EQ(params[k], 0) << k;
  nThetaMinusSigma = 0;
}

}  // namespace
