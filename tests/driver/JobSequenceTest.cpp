// The two layers of error handling of the job sequence, the subject-level
// model exception and the error exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "CommandLineTestSupport.h"
#include "tests/TestText.h"
#include "MUtil.h"
#include "ModelAPI.h"
#include "driver/RunOptions.h"
#include "driver/JobSequence.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"

namespace {

// Runs the whole process body on the words, in a scratch directory, and
// exits with its status (for death tests: the child runs it).
[[noreturn]] void RunInScratch(const std::vector<std::string>& words,
                               const std::string& dir) {
  if (chdir(dir.c_str()) != 0) std::abort();
  std::vector<std::string> all = {"TARVEX7"};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : all) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  std::exit(RunProcess(static_cast<int>(all.size()), argv.data()));
}

void ThrowBoom() { ThrowModelException("boom at seeding"); }
void ThrowInt() { throw 42; }
void ThrowBadAlloc() { throw std::bad_alloc(); }
void ThrowLengthError() { std::vector<double>(std::size_t(1) << 61); }

}  // namespace

TEST(JobSequenceDeathTest, ModelExceptionFromSeedingOnEndsThroughErrorExit) {
  TempDir dir;
  jobAfterSeedingHook = ThrowBoom;
  EXPECT_EXIT(RunInScratch({"/test", "a", "b"}, dir.path()),
              testing::ExitedWithCode(1),
              "^Error: Model Exception: boom at seeding\n"
              "TarvexErrorExit: close files and exit\\(1\\)\n$");
  jobAfterSeedingHook = nullptr;
}

TEST(JobSequenceDeathTest, OtherExceptionsReachTheCatchAll) {
  TempDir dir;
  jobAfterSeedingHook = ThrowInt;
  EXPECT_EXIT(RunInScratch({"/test", "a", "b"}, dir.path()),
              testing::ExitedWithCode(1), "^something went wrong$");
  jobAfterSeedingHook = nullptr;
}

// An allocation that failed says so, rather than "something went wrong".
TEST(JobSequenceDeathTest, AFailedAllocationThatReachesTheCatchAllIsNamed) {
  TempDir dir;
  jobAfterSeedingHook = ThrowBadAlloc;
  EXPECT_EXIT(RunInScratch({"/test", "a", "b"}, dir.path()), testing::ExitedWithCode(1),
              "^Error: out of memory: an allocation the run needs could not be made \\(the "
              "data and the model ask for more memory than the machine can give\\)\n$");
  jobAfterSeedingHook = ThrowLengthError;
  EXPECT_EXIT(RunInScratch({"/test", "a", "b"}, dir.path()), testing::ExitedWithCode(1),
              "^Error: out of memory: the run asked for an array longer than any this machine "
              "can hold\n$");
  jobAfterSeedingHook = nullptr;
}

TEST(JobSequenceDeathTest, ModelExceptionBeforeSeedingReachesTheCatchAll) {
  // The standard-error settings are handed over before the data are read;
  // an exception raised there is outside the guarded part.
  TempDir dir;
  EngineSetterTable saved = engineSetters;
  engineSetters.setstderr = [](const int*) {
    ThrowModelException("raised too early");
  };
  EXPECT_EXIT(RunInScratch({"/test", "a", "b"}, dir.path()),
              testing::ExitedWithCode(1), "^something went wrong$");
  engineSetters = saved;
}

TEST(JobSequenceDeathTest, SolverFilesOfAnEarlierRunAreSetAsideAtStart) {
  TempDir dir;
  dir.Write("fort.27", "old\n");
  dir.Write("integration_errors.txt", "old\n");
  dir.Write("other.txt", "keep\n");
  // The run then ends at a service that is not built (or later), either way
  // after the solver files went out of the way, and before the run was
  // accepted: they are back as they were.
  jobAfterSeedingHook = [] {
    bool gone = access("fort.27", F_OK) != 0 &&
                access("integration_errors.txt", F_OK) != 0 &&
                access("other.txt", F_OK) == 0;
    std::exit(gone ? 7 : 8);
  };
  EXPECT_EXIT(RunInScratch({"/test", "a", "b"}, dir.path()),
              testing::ExitedWithCode(7), "");
  jobAfterSeedingHook = nullptr;
  EXPECT_EQ(testtext::ReadAll(dir.path() + "/fort.27"), "old\n");
  EXPECT_EQ(testtext::ReadAll(dir.path() + "/integration_errors.txt"), "old\n");
}

TEST(SubjectModelException, RaisedOnlyWhenTheModelStoredAMessage) {
  tarvex.InsertSubjectAt("", 0);
  tarvex.InsertSubjectAt("ID 7", 1);
  ClearErrorMsg();
  ThrowSubjectModelException(1);  // no message: nothing happens

  SetErrorMsg("negative volume");
  try {
    ThrowSubjectModelException(1);
    FAIL() << "no exception";
  } catch (const CModelException* e) {
    EXPECT_STREQ(e->GetErrorMessage(), "Subject \"ID 7\": negative volume");
  }
  try {
    ThrowSubjectModelException(0);
    FAIL() << "no exception";
  } catch (const CModelException* e) {
    EXPECT_STREQ(e->GetErrorMessage(), "Subject \"\": negative volume");
  }
  ClearErrorMsg();
}

TEST(ModelExceptionText, EmptyTextReportsUnknown) {
  try {
    ThrowModelException(std::string());
  } catch (const CModelException* e) {
    EXPECT_STREQ(e->GetErrorMessage(), "Unknown model exception");
  }
}

TEST(ErrorExitDeathTest, ExitsWithStatusOneAfterOneLine) {
  EXPECT_EXIT(TarvexErrorExit(), testing::ExitedWithCode(1),
              "^TarvexErrorExit: close files and exit\\(1\\)\n$");
}

TEST(GaussianFlag, ByModeAndMethodForAModelThatAllowsAGaussianFit) {
  // The model of this build allows a Gaussian fit.
  ASSERT_EQ(AllowGaussianFit(), 1);
  CTarvex t;
  const std::pair<int, int> cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 0},
                                       {6, 0}, {7, 0}, {8, 1}, {9, 1},
                                       {100, 0}};
  for (const auto& c : cases) {
    ResetRunOptions();
    iMethod = c.first;
    EXPECT_EQ(ChooseGaussianFlag(t), c.second) << c.first;
    EXPECT_EQ(iMethod, c.first);
  }
  for (int mode : {1, 2, 3, 4}) {
    t.iMode = mode;
    EXPECT_EQ(ChooseGaussianFlag(t), -1);
  }
  ResetRunOptions();
}
