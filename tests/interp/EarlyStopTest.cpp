// Early stop through "stop.txt" and the progress file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "driver/EarlyStop.h"
#include "data/DataBuffer.h"
#include "driver/Progress.h"
#include "driver/Tarvex.h"
#include "tests/interp/InterpTestSupport.h"

using namespace interp_test;
namespace fs = std::filesystem;

namespace {

// Runs the test in a fresh working directory.
class InTempDir : public ::testing::Test {
 protected:
  fs::path old, dir;
  void SetUp() override {
    old = fs::current_path();
    char tmpl[] = "/tmp/interp_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::current_path(dir);
  }
  void TearDown() override {
    if (IsStopOn()) StopOff();
    fs::current_path(old);
    fs::remove_all(dir);
  }
  static std::string Read(const char* name) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

using EarlyStopTest = InTempDir;
using ProgressTest = InTempDir;

bool WaitForStop(double seconds) {
  auto until = std::chrono::steady_clock::now() +
               std::chrono::duration<double>(seconds);
  while (!StopRequested() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return StopRequested();
}

TEST_F(EarlyStopTest, StopFileAbandonsSubjectsWithOneNotice) {
  ModelHarness harness;
  harness.Set(Params());
  StreamWriter w;
  w.FirstSubject(0).Covariate("WT", 70).Bolus("Aa", 1).Row();
  const size_t second = w.Size();
  w.Id(5, 1).Covariate("WT", 70).Bolus("Aa", 1).Row();
  w.End();

  CheckForStop();  // nothing requested: returns
  StopOn();
  EXPECT_TRUE(IsStopOn());
  std::ofstream("stop.txt") << "";
  ASSERT_TRUE(WaitForStop(5.0));

  testing::internal::CaptureStdout();
  for (int id5 : {0, 1}) {
    const unsigned char* start =
        id5 == 0 ? SubjectStart(w) : w.At(second + kIdRecordSize);
    const unsigned char* p = start;
    int nObs = 0, ok = 1;
    double ll = 0, scratch = 0;
    LLOneSubject(0, &nObs, &p, Sid(id5), &ok, &ll, &scratch);
    EXPECT_EQ(p, start);  // abandoned before its first instruction
    EXPECT_EQ(ll, 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nRequested early stop\n");
  EXPECT_TRUE(fs::exists("stop.txt"));  // never deleted by the system

  StopOff();
  EXPECT_FALSE(StopRequested());
  EXPECT_FALSE(IsStopOn());
  CheckForStop();  // the request is forgotten once the watcher is off
}

// A stop.txt there before the watcher starts is seen by StopOn itself, so an
// engine's first pass is stopped whatever the timing of the watcher thread.
TEST_F(EarlyStopTest, StopFileThereAtTheStartIsSeenByStopOn) {
  std::ofstream("stop.txt") << "";
  StopOn();
  EXPECT_TRUE(StopRequested());
  StopOff();
  EXPECT_FALSE(StopRequested());
}

// The stop.txt passed over (the request that ended SAEM's iterations, while
// its final pass runs) stops nothing, at StopOn's look or after; the same
// file touched again (another modification time) does, and so does any once
// it is forgotten.
TEST_F(EarlyStopTest, PassedOverStopFileStopsNothingUntilTouchedAgain) {
  std::ofstream("stop.txt") << "";
  PassOverStopFileAsItIs();
  EXPECT_FALSE(NewStopFileExists());
  StopOn();
  EXPECT_FALSE(StopRequested());
  StopOff();
  const struct timespec touched[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "stop.txt", touched, 0), 0);
  EXPECT_TRUE(NewStopFileExists());
  StopOn();
  EXPECT_TRUE(StopRequested());
  StopOff();
  PassOverStopFileAsItIs();
  EXPECT_FALSE(NewStopFileExists());
  ForgetPassedOverStopFile();
  EXPECT_TRUE(NewStopFileExists());
}

TEST_F(EarlyStopTest, StopOffReturnsWithinAboutASecond) {
  StopOn();
  auto t0 = std::chrono::steady_clock::now();
  StopOff();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
                 .count();
  EXPECT_LT(s, 2.5);
  EXPECT_FALSE(StopRequested());
  EXPECT_FALSE(IsStopOn());
  // The bridge forwards see the same state.
  EXPECT_EQ(isstopon_(), 0);
  EXPECT_EQ(stoprequested_(), 0);
}

TEST_F(EarlyStopTest, StopNowAlwaysThrows) {
  testing::internal::CaptureStdout();
  EXPECT_THROW(StopNow(), EarlyStopException);
  EXPECT_THROW(CheckForStop(), EarlyStopException);
  EXPECT_TRUE(StopRequested());
  testing::internal::GetCapturedStdout();
  StopOff();  // forgets the request
  EXPECT_FALSE(StopRequested());
}

TEST_F(ProgressTest, IterationBlocksListTheFixedEffects) {
  ModelHarness harness;
  harness.Set(Params());
  std::ofstream("progress.txt") << "(nSubj = 2)\n(nObs = 5)\n";
  int iteration = 3;
  double ll = 12.5;
  reportprogress_(&iteration, &ll, nullptr);
  iteration = 4;
  ll = 1e5;
  reportprogress_(&iteration, &ll, nullptr);
  const std::string fixef =
      "\t(CMultStdev = 0.1)\n\t(tvVmax = 300)\n\t(tvKm = 20)\n\t(tvV = 40)\n"
      "\t(tvKa = 1.1)\n\t(K12 = 0.5)\n\t(K21 = 0.3)\n";
  EXPECT_EQ(Read("progress.txt"),
            "(nSubj = 2)\n(nObs = 5)\n"
            "(Iteration = 3\n\t(LL = 12.5)\n" + fixef + "\t)\n"
            "(Iteration = 4\n\t(LL = 100000)\n" + fixef + "\t)\n");
}

// The engines hand over the thetas of the point they report, in the user's
// units: those are written, whatever the model's parameter vector holds (a
// trial point, or a minimiser's own coordinates), and the vector is left as
// it was.
TEST_F(ProgressTest, IterationBlocksWriteTheThetasGiven) {
  ModelHarness harness;
  harness.Set(Params());
  // The run's parameter vector is the one the model reads.
  double* const runVector = args[0];
  args[0] = harness.fix;
  const std::vector<int> mapping = iaTheta2FixefErr;
  const int nTheta = GetNTheta();
  iaTheta2FixefErr.resize(nTheta);
  for (int i = 0; i < nTheta; ++i) iaTheta2FixefErr[i] = i;
  const std::vector<double> before(args[0], args[0] + nTheta);
  const std::vector<double> theta = {0.25, 5286.44, 2897.75, 57.2, 1.5, 0.7, 0.4, 0.6};
  ASSERT_EQ(static_cast<int>(theta.size()), nTheta);
  std::ofstream("progress.txt") << "";
  int iteration = 1;
  double ll = -61803.176;
  reportprogress_(&iteration, &ll, theta.data());
  const std::vector<double> after(args[0], args[0] + nTheta);
  iaTheta2FixefErr = mapping;
  args[0] = runVector;
  EXPECT_EQ(Read("progress.txt"),
            "(Iteration = 1\n\t(LL = -61803.176)\n\t(CMultStdev = 0.25)\n\t(tvVmax = 5286.44)\n"
            "\t(tvKm = 2897.75)\n\t(tvV = 57.2)\n\t(tvKa = 1.5)\n\t(K12 = 0.7)\n\t(K21 = 0.4)\n\t)\n");
  EXPECT_EQ(after, before);
}

TEST_F(ProgressTest, StartWritesTheCountsOfStreamOneAfresh) {
  StreamWriter w;
  w.FirstSubject(0).Op(CLR_RESET).Init1().Advance(1).Obs("CObs", 1);
  w.Observations({{"CObs", 2}, {"CObs", 0.1, true}});
  w.Id(5, 1).Op(CLR_RESET).Init1().Advance(4).Obs("CObs", 1).End();
  std::vector<unsigned char> bytes = w.Bytes();
  tarvex.stream1.byteBuf = bytes.data();
  tarvex.stream1.nBytes = static_cast<int>(bytes.size());
  std::ofstream("progress.txt") << "(Iteration = 9\n";
  startprogress_();
  tarvex.stream1.byteBuf = nullptr;
  tarvex.stream1.nBytes = 0;
  EXPECT_EQ(Read("progress.txt"), "(nSubj = 2)\n(nObs = 3)\n");
}

TEST_F(ProgressTest, UnwritableProgressFileIsSkipped) {
  fs::create_directory("progress.txt");  // cannot be opened as a file
  int iteration = 1;
  double ll = 1;
  reportprogress_(&iteration, &ll, nullptr);
  startprogress_();
  EXPECT_TRUE(fs::is_directory("progress.txt"));
}

}  // namespace
