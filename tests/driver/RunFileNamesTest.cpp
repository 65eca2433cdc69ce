// Runs of the built executable that name one of their inputs (or one of
// their own results) as a file to write, or a folder that does not exist:
// each is refused with status 1 and one message before anything is written,
// and every input stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "tests/driver/OddIdRun.h"

namespace {

using oddid::ReadAll;

// The inputs every case finds: the column definitions and the data under
// their own names and under names the run writes, a fixed-effect file, a
// flag file and a plot request under theirs, and a soft and a hard link to
// the data.
std::map<std::string, std::string> Inputs() {
  const std::string cols = oddid::kCols, data = oddid::kData;
  const std::string fixef = "# no overrides\n", plot = "0 1 C 2 0 1 0\n";
  return {{"cols.txt", cols},         {"dmp.txt", cols},
          {"d.csv", data},            {"doses.csv", data},
          {"IdEta.txt", data},        {"dat2.txt", data},
          {"dat3.txt", data},         {"progress.txt", data},
          {"tarvex7engine.log", data}, {"fixef.txt", fixef},
          {"iniest.csv", fixef},      {"fort.27", fixef},
          {"flags.txt", "/n 0\n"},    {"plot.txt", plot},
          {"IniCovr.txt", plot}};
}

// Runs TARVEX7 with /csv and the arguments (shell words) in the directory,
// its output streams in stdout.txt and stderr.txt.
oddid::Run RunWith(const datatest::TempDir& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' /csv " + arguments +
                              " >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(dir.Path("stderr.txt"))};
}

TEST(RunFileNames, AFileToWriteThatTheRunReadsOrWritesElsewhereIsRefused) {
  struct Case {
    std::string arguments, message;
  } cases[] = {
      // The dump over the column definitions, which it embeds.
      {"/n 0 cols.txt d.csv out.txt cols.txt",
       "the dump file 'cols.txt' is also the column-definition file"},
      {"/n 0 /splus_dump cols.txt cols.txt d.csv",
       "the dump file 'cols.txt' is also the column-definition file"},
      {"/n 0 dmp.txt d.csv", "the dump file 'dmp.txt' is also the column-definition file"},
      // The report or the dump over an input.
      {"/n 0 cols.txt d.csv d.csv", "the report file 'd.csv' is also the data file"},
      {"/n 0 /fixef fixef.txt cols.txt d.csv out.txt fixef.txt",
       "the dump file 'fixef.txt' is also the fixed-effect override file"},
      {"@flags.txt cols.txt d.csv flags.txt", "the report file 'flags.txt' is also the flag file"},
      {"/n 0 cols.txt d.csv r.txt r.txt", "the dump file 'r.txt' is also the report file"},
      // The files of the other modes.
      {"/simn 2 /simout d.csv cols.txt d.csv",
       "the simulation output file 'd.csv' is also the data file"},
      {"/simn 2 /simout cols.txt cols.txt d.csv",
       "the simulation output file 'cols.txt' is also the column-definition file"},
      {"/predn 2 /predout d.csv cols.txt d.csv",
       "the predictive-check output file 'd.csv' is also the data file"},
      {"/plotinascii plot.txt /plotout cols.txt cols.txt d.csv",
       "the plot output file 'cols.txt' is also the column-definition file"},
      {"/plotinascii plot.txt /plotout plot.txt cols.txt d.csv",
       "the plot output file 'plot.txt' is also the plot request file"},
      // Inputs under the names of files the run writes.
      {"/n 0 cols.txt doses.csv", "the result file 'doses.csv' is also the data file"},
      {"/n 0 cols.txt IdEta.txt", "the result file 'IdEta.txt' is also the data file"},
      {"/predn 2 cols.txt dat2.txt",
       "the predictive-check output file 'dat2.txt' is also the data file"},
      {"/simn 2 cols.txt dat3.txt", "the simulation output file 'dat3.txt' is also the data file"},
      {"/n 0 /fixef iniest.csv cols.txt d.csv",
       "the result file 'iniest.csv' is also the fixed-effect override file"},
      {"/plotinascii IniCovr.txt /plotout p.bin cols.txt d.csv",
       "the start-up record file 'IniCovr.txt' is also the plot request file"},
      {"/n 0 cols.txt progress.txt", "the progress file 'progress.txt' is also the data file"},
      {"/n 0 cols.txt tarvex7engine.log",
       "the engine log 'tarvex7engine.log' is also the data file"},
      // Removed at start in every mode, the test mode too.
      {"/test /fixef fort.27 cols.txt d.csv",
       "the solver message file 'fort.27' is also the fixed-effect override file"},
      // Other names of an input.
      {"/n 0 cols.txt d.csv soft.csv", "the report file 'soft.csv' is also the data file 'd.csv'"},
      {"/n 0 cols.txt d.csv out.txt hard.csv",
       "the dump file 'hard.csv' is also the data file 'd.csv'"},
  };
  const std::map<std::string, std::string> inputs = Inputs();
  for (const Case& c : cases) {
    datatest::TempDir dir;
    for (const auto& input : inputs) dir.Write(input.first, input.second);
    ASSERT_EQ(symlink("d.csv", dir.Path("soft.csv").c_str()), 0);
    ASSERT_EQ(link(dir.Path("d.csv").c_str(), dir.Path("hard.csv").c_str()), 0);
    for (const char* stream : {"stdout.txt", "stderr.txt"}) dir.Write(stream, "");
    const std::set<std::string> before = dir.Names();
    const oddid::Run r = RunWith(dir, c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err.rfind("Error: " + c.message + "\n", 0), 0u) << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.err.find("Error: ", 1), std::string::npos) << "one message: " << r.err;
    // Nothing written, nothing removed, no input touched.
    EXPECT_EQ(dir.Names(), before) << c.arguments;
    for (const auto& input : inputs)
      EXPECT_EQ(ReadAll(dir.Path(input.first)), input.second) << c.arguments << " " << input.first;
  }
}

TEST(RunFileNames, ADeviceTakesAnyNumberOfResults) {
  datatest::TempDir dir;
  dir.Write("cols.txt", oddid::kCols);
  dir.Write("d.csv", oddid::kData);
  const oddid::Run r = RunWith(dir, "/n 0 cols.txt d.csv /dev/null /dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(RunFileNames, AFolderThatCannotTakeAResultEndsTheRunBeforeTheWork) {
  struct Case {
    std::string arguments, statements, message;
  } cases[] = {
      {"/m 3 /n 5 cols.txt d.csv missing/out.txt", "",
       "the folder 'missing' of the report file 'missing/out.txt'"},
      {"/m 3 /n 5 cols.txt d.csv out.txt missing/dmp.txt", "",
       "the folder 'missing' of the dump file 'missing/dmp.txt'"},
      {"/m 3 /n 5 cols.txt d.csv", "table(file=\"missing/t.csv\", covr(WT))\n",
       "the folder 'missing' of the table file 'missing/t.csv'"},
      {"/simn 4 /simmax 24 /simvar C /simout missing/dat3.txt cols.txt d.csv", "",
       "the folder 'missing' of the simulation output file 'missing/dat3.txt'"},
      // A file in the place of the folder.
      {"/m 3 /n 5 cols.txt d.csv d.csv/out.txt", "",
       "the folder 'd.csv' of the report file 'd.csv/out.txt': Not a directory"},
  };
  for (const Case& c : cases) {
    datatest::TempDir dir;
    dir.Write("cols.txt", std::string(oddid::kCols) + c.statements);
    dir.Write("d.csv", oddid::kData);
    const oddid::Run r = RunWith(dir, c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err.rfind("Error: cannot write in " + c.message, 0), 0u)
        << c.arguments << "\n" << r.err;
    // The work never started: no start-up records, no engine files.
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"cols.txt", "d.csv", "stdout.txt", "stderr.txt"}))
        << c.arguments;
  }
}

}  // namespace
