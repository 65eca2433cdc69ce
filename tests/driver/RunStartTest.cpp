// The provisional start of a run: the start-up records wait beside their
// files and the solver files of the run before are set aside, until the
// run is accepted; a process that ends before (an error exit, a signal)
// leaves the files of the run before as they were, but for a solver file
// it wrote itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "driver/ResultFile.h"
#include "driver/RunStart.h"
#include "driver/TemporaryFiles.h"
#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"

namespace {

using testtext::ReadAll;

void WriteFile(const char* name, const char* text) {
  if (std::FILE* f = std::fopen(name, "w")) {
    std::fputs(text, f);
    std::fclose(f);
  }
}

TEST(RunStart, NothingOfTheRunBeforeIsReplacedUntilTheRunIsAccepted) {
  struct Case {
    const char* ending;
    bool accepted;     // AcceptRun before the end
    bool writesFort;   // the run writes a fort.27 of its own
    int signal;        // the end: a signal, or 0 for exit(1)
    const char* iniCovr;
    const char* fort27;
    const char* errors;  // integration_errors.txt
  } cases[] = {
      {"an error exit before the acceptance", false, false, 0, "old\n", "old\n", "old\n"},
      {"SIGTERM before the acceptance", false, false, SIGTERM, "old\n", "old\n", "old\n"},
      {"an error exit after solver messages", false, true, 0, "old\n", "new\n", "old\n"},
      {"SIGINT after solver messages", false, true, SIGINT, "old\n", "new\n", "old\n"},
      {"an error exit after the acceptance", true, false, 0, "new\n", nullptr, nullptr},
      {"SIGTERM after the acceptance", true, true, SIGTERM, "new\n", "new\n", nullptr},
  };
  for (const Case& c : cases) {
    datatest::TempDir dir;
    for (const char* name : {"IniCovr.txt", "fort.27", "integration_errors.txt"})
      dir.Write(name, "old\n");
    EXPECT_EXIT(
        {
          if (chdir(dir.path().c_str()) != 0) std::exit(3);
          RemoveTemporaryFilesAtEveryEnd();
          BeginRunStart();
          ResultFile record("IniCovr.txt", ResultFile::Staged);
          std::fputs("new\n", record.fp());
          record.Finish();
          HoldUntilAccepted(record);
          SetAsideEarlierSolverFiles();
          if (ReadAll("IniCovr.txt") != "old\n" || ReadAll("fort.27") != "") std::exit(4);
          if (c.writesFort) WriteFile("fort.27", "new\n");
          if (c.accepted) AcceptRun();
          if (c.signal) std::raise(c.signal);
          std::exit(1);
        },
        [&c](int status) {
          return c.signal ? WIFSIGNALED(status) && WTERMSIG(status) == c.signal
                          : WIFEXITED(status) && WEXITSTATUS(status) == 1;
        },
        "")
        << c.ending;
    EXPECT_EQ(ReadAll(dir.Path("IniCovr.txt")), c.iniCovr) << c.ending;
    std::set<std::string> names = {"IniCovr.txt"};
    if (c.fort27) {
      EXPECT_EQ(ReadAll(dir.Path("fort.27")), c.fort27) << c.ending;
      names.insert("fort.27");
    }
    if (c.errors) {
      EXPECT_EQ(ReadAll(dir.Path("integration_errors.txt")), c.errors) << c.ending;
      names.insert("integration_errors.txt");
    }
    // Nothing else: no file set aside or waiting is left.
    EXPECT_EQ(dir.Names(), names) << c.ending;
  }
}

}  // namespace
