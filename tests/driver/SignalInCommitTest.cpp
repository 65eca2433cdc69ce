// A terminating signal that lands while a set of results is moved into place
// (between two of its renames, fixed by a preloaded rename rather than by
// timing) ends the run only once the whole set is in place: a bootstrap
// replicate's records and BootSubj.csv each hold one more replicate, a
// simulation's or predictive check's files are all new. So it is whether
// the signal reaches the thread that renames or another thread of the
// process (one that a library started). The run still dies of the signal
// and leaves no temporary or lock file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"
#include "tests/driver/RunProcess.h"

namespace {

using runprocess::CountReplicates;
using runprocess::HiddenFiles;
using runprocess::KilledBy;
using runprocess::Replicates;
using runprocess::ResultsOf;
using runprocess::Start;
using runprocess::StartTheoph;
using runprocess::WaitFor;
using runprocess::WriteExample;
using testtext::ReadAll;

struct Delivery {
  int signal;
  bool bystander;  // sent to a helper thread rather than the renaming one
};

const Delivery kDeliveries[] = {{SIGTERM, false}, {SIGTERM, true}, {SIGINT, true},
                                {SIGQUIT, false}, {SIGUSR1, true}, {SIGHUP, true}};

// The environment that delivers d right after the rename to name.
std::vector<std::string> SignalAtRename(const std::string& name, const Delivery& d) {
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + RENAME_SIGNAL_PRELOAD,
                                  "SIGNAL_AT_RENAME=" + name,
                                  "SIGNAL_AT_RENAME_NUMBER=" + std::to_string(d.signal)};
  if (d.bystander) env.push_back("SIGNAL_AT_RENAME_BYSTANDER=1");
  return env;
}

// out.bin is renamed second of the four (after out.bin.txt, before out.csv
// and BootSubj.csv): the signal lands inside the set.
TEST(SignalInCommit, ABootstrapReplicateExtendsEveryRecordOrNone) {
  const std::string replicate = " /n 0 cols.txt data.csv out.txt";
  for (const Delivery& d : kDeliveries) {
    SCOPED_TRACE(testing::Message() << d.signal << (d.bystander ? " to a helper thread" : ""));
    datatest::TempDir dir;
    WriteExample(dir);
    ASSERT_EQ(WaitFor(Start(dir, "/boot 1 /bootsamp 1" + replicate)), 0)
        << ReadAll(dir.Path("stderr.txt"));
    // A lock that is free at once is taken without a word.
    EXPECT_EQ(ReadAll(dir.Path("stderr.txt")), "");
    const size_t record = ReadAll(dir.Path("out.bin")).size();
    ASSERT_GT(record, 0u);

    const int status =
        WaitFor(Start(dir, "/boot 2 /bootsamp 2" + replicate, SignalAtRename("out.bin", d)));
    EXPECT_TRUE(KilledBy(status, d.signal)) << status << "\n" << ReadAll(dir.Path("stderr.txt"));
    const Replicates r = CountReplicates(dir, record);
    EXPECT_EQ(r.subjects, 2);
    EXPECT_EQ(r.text, 2);
    EXPECT_EQ(r.table, 2);
    EXPECT_EQ(r.binary, 2.0);
    EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
  }
}

// A simulation's output with its table, and a predictive check's eight files
// with its table: the signal lands after the first of the set is renamed.
TEST(SignalInCommit, ASimulationOrPredictiveCheckReplacesAllItsFilesOrNone) {
  const std::string earlier = "the result of an earlier run\n";
  const std::string table = "simtbl(file=\"sim.csv\", time(seq(0, 24, 1)), C)\n";
  struct Case {
    std::string arguments, first;
    std::vector<std::string> results;
  } cases[] = {
      {"/simn 2 /simmax 24 /simvar C cols.txt data.csv", "dat3.txt", {"dat3.txt", "sim.csv"}},
      {"/predn 5 /predname CObs; cols.txt data.csv",
       "dat2.txt",
       {"dat2.txt", "predcheck0.csv", "predcheck1.csv", "predcheck2.csv", "sim.csv"}},
  };
  for (const Case& c : cases) {
    for (const Delivery& d : {kDeliveries[0], kDeliveries[1]}) {
      SCOPED_TRACE(testing::Message() << c.arguments << ", " << d.signal
                                      << (d.bystander ? " to a helper thread" : ""));
      datatest::TempDir dir;
      WriteExample(dir, table);
      for (const std::string& result : c.results) dir.Write(result, earlier);
      const int status = WaitFor(Start(dir, c.arguments, SignalAtRename(c.first, d)));
      EXPECT_TRUE(KilledBy(status, d.signal))
          << status << "\n" << ReadAll(dir.Path("stderr.txt"));
      for (const std::string& result : c.results) {
        const std::string text = ReadAll(dir.Path(result));
        EXPECT_TRUE(text != earlier && !text.empty()) << result << " was not replaced";
      }
      EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
    }
  }
}

// A fit's results, from the start-up records to the report, take their
// names together at its end, after its standard errors: a signal that lands
// when the run is accepted (the engine log takes its name, right after the
// start-up records did on an earlier build) leaves every result of the run
// before; one that lands while they take their names (a start-up record's,
// LLbysub.dat's, which an earlier build renamed before the standard errors,
// or the report's) ends the run once all are in place.
TEST(SignalInCommit, AFitReplacesEveryResultOrNone) {
  const std::string arguments = "/m 5 /xstderr 1 cols.txt data.csv out.txt";
  auto start = [&arguments](const datatest::TempDir& dir, const std::vector<std::string>& env) {
    return StartTheoph(dir, arguments, env);
  };
  datatest::TempDir whole;
  ASSERT_EQ(WaitFor(start(whole, {})), 0) << ReadAll(whole.Path("stderr.txt"));
  const std::vector<std::string> results = ResultsOf(whole);
  for (const char* name : {"IniCovr.txt", "LLbysub.dat", "bluptable.dat", "std_errors.asc",
                           "out.txt", "dmp.txt", "IdEta.txt", "EtaEta.txt"})
    ASSERT_NE(std::find(results.begin(), results.end(), name), results.end()) << name;

  const std::string earlier = "the result of an earlier run\n";
  const struct {
    const char* renamed;
    bool replaced;  // every result replaced, else none
  } cases[] = {{"tarvex7engine.log", false},
               {"IniCovr.txt", true},
               {"LLbysub.dat", true},
               {"out.txt", true}};
  for (const auto& c : cases) {
    for (const Delivery& d : {kDeliveries[0], kDeliveries[2]}) {
      SCOPED_TRACE(testing::Message() << c.renamed << ", " << d.signal
                                      << (d.bystander ? " to a helper thread" : ""));
      datatest::TempDir dir;
      for (const std::string& result : results) dir.Write(result, earlier);
      const int status = WaitFor(start(dir, SignalAtRename(c.renamed, d)));
      EXPECT_TRUE(KilledBy(status, d.signal))
          << status << "\n" << ReadAll(dir.Path("stderr.txt"));
      std::vector<std::string> replaced, kept;
      for (const std::string& result : results)
        (ReadAll(dir.Path(result)) == earlier ? kept : replaced).push_back(result);
      if (c.replaced)
        EXPECT_EQ(kept, std::vector<std::string>());
      else
        EXPECT_EQ(replaced, std::vector<std::string>());
      EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>());
    }
  }
}

}  // namespace
