// The estimation driver's branches and the built-in sampler, each run in a
// child process (the driver ends a run whose result writers are not all in
// this build with status 1) inside a fresh directory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "driver/Random.h"
#include "driver/TarvexOptimization.h"
#include "tests/estim/EstimTestSupport.h"

using namespace estim_test;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DriverTest : public EstimRun {
 protected:
  void SetUp() override {
    EstimRun::SetUp();
    if (IsSkipped()) return;
    dOdeRTol = 1e-6;
    dOdeATol = 1e-6;
    if (tarvex.nIds == 0) {
      // The data input starts the table with its sentinel entry.
      tarvex.InsertSubjectAt("\x7f\x7f\x7f\x7f", 0);
      tarvex.InternSubjectIdString("1");
      tarvex.InternSubjectIdString("2");
    }
  }
  fs::path NewDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() /
                 ("tarvex_estim_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(d);
    fs::create_directories(d);
    dirs.push_back(d);
    return d;
  }
  void TearDown() override {
    for (const fs::path& d : dirs) fs::remove_all(d);
    EstimRun::TearDown();
  }
  // Runs the driver in the directory; a model exception is printed and
  // ends the child with status 7.
  static void RunIn(const fs::path& dir) {
    if (::chdir(dir.c_str()) != 0) std::exit(9);
    SetRandomSeed(1);
    TarvexOptimization optimization(tarvex, tarvex);
    try {
      optimization.RunOptimization();
    } catch (const CModelException* e) {
      std::fprintf(stderr, "Model Exception: %s\n", e->GetErrorMessage());
      std::exit(7);
    }
    std::exit(0);
  }
  std::vector<fs::path> dirs;
};

// Data without an observation leave nothing to fit: the run ends with an
// error naming the data file, before anything is written (the progress
// file of the run before stays).
TEST_F(DriverTest, NoObservationsEndWithAnErrorBeforeAnythingIsWritten) {
  w = StreamWriter();
  w.FirstSubject(0);
  w.Op(CLR_RESET).Covariate("WT", 70).Init1().Bolus("Aa", 100).Row();
  w.End();
  bytes.assign(w.Bytes().begin(), w.Bytes().end());
  bytes.resize(bytes.size() + 16, 0);
  tarvex.stream1.byteBuf = tarvex.stream2.byteBuf = bytes.data();
  tarvex.stream1.nBytes = tarvex.stream2.nBytes = static_cast<int>(w.Size());
  nid5 = 1;
  tarvex.nParamCount = static_cast<int>(params.size());
  tarvex.GetSubjectSpecificArrays();
  const fs::path dir = NewDir("noobs");
  std::ofstream(dir / "progress.txt") << "(nSubj = 9)\n(nObs = 99)\n";
  iMethod = 42;  // no engine runs, so no method check either
  const std::string savedData = tarvex.sDataFile1;
  tarvex.sDataFile1 = "study 7.csv";
  EXPECT_EXIT(RunIn(dir), testing::ExitedWithCode(1),
              "Error: No observation to fit in data file 'study 7.csv' \\(1 "
              "subjects\\)\\.\n");
  tarvex.sDataFile1 = savedData;
  EXPECT_EQ(ReadText(dir / "progress.txt"), "(nSubj = 9)\n(nObs = 99)\n");
}

TEST_F(DriverTest, UnknownMethodIsRefused) {
  UseSubjects({1, 2});
  iMethod = 42;
  EXPECT_EXIT(RunIn(NewDir("m42")), testing::ExitedWithCode(7),
              "Model Exception: Unimplemented Modeling Algorithm: /m 42 names no method; /m "
              "takes 1 \\(ZUDOD\\), .*, 100 \\(Markov-chain sampler\\)\n");
}

TEST_F(DriverTest, EngineMethodsReachTheirEngine) {
  UseSubjects({1});
  iMethod = 1;
  const fs::path dir = NewDir("m1");
  EXPECT_EXIT(RunIn(dir), testing::ExitedWithCode(0), "");
  EXPECT_NE(ReadText(dir / "tarvex7engine.log").find("ZUDOD"), std::string::npos);
  EXPECT_FALSE(ReadText(dir / "histLL.asc").empty());
}

// Method 100: five pass files of nid5 x nEta5 lines, "%3s, %7g" with the id
// text, the same on every run with the same seed.
TEST_F(DriverTest, SamplerWritesFivePassFilesReproducibly) {
  UseSubjects({1, 2});
  iMethod = 100;
  const fs::path a = NewDir("mcmc_a"), b = NewDir("mcmc_b");
  EXPECT_EXIT(RunIn(a), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(RunIn(b), testing::ExitedWithCode(0), "");
  for (int pass = 0; pass < 5; ++pass) {
    char name[32];
    std::snprintf(name, sizeof name, "EtaStacked%03d.csv", pass);
    const std::string text = ReadText(a / name);
    EXPECT_EQ(text, ReadText(b / name)) << name;
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      const std::string id = count < 4 ? "  1, " : "  2, ";
      EXPECT_EQ(line.substr(0, 5), id) << name << ": " << line;
      const double v = std::stod(line.substr(5));
      EXPECT_LT(std::fabs(v), 3.0) << name << ": " << line;
      ++count;
    }
    EXPECT_EQ(count, 2 * 4) << name;
  }
  EXPECT_FALSE(fs::exists(a / "EtaStacked005.csv"));
}

// In an MPI job that runs no engine, only the first process writes result
// files; the others end the driver quietly.
TEST_F(DriverTest, OnlyTheFirstProcessWritesWhenNoEngineRuns) {
  UseSubjects({1, 2});
  iMethod = 100;
  const fs::path dir = NewDir("rank1");
  EXPECT_EXIT(
      {
        ::setenv("OMPI_COMM_WORLD_RANK", "1", 1);
        RunIn(dir);
      },
      testing::ExitedWithCode(0), "");
  // The engine's flag files ("*.asc", read by the sizing call in every
  // process) are not results.
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().extension(), ".asc") << e.path().filename();
}

}  // namespace
