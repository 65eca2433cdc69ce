// Runs of the built executable that name one of their inputs (or one of
// their own results) as a file to write, under any name (links that dangle
// too), or a result that cannot take its file: each is refused with status 1
// and one message before anything is written, and every input stays as it
// was. A stream may take several results.
#include <gtest/gtest.h>
#include <sys/stat.h>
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
      // Links to files that do not exist yet: the file a write makes.
      {"/n 0 cols.txt d.csv out.txt dmp.lnk",
       "the dump file 'dmp.lnk' is also the report file 'out.txt'"},
      {"/n 0 cols.txt d.csv out.txt chain.lnk",
       "the dump file 'chain.lnk' is also the report file 'out.txt'"},
      {"/n 0 cols.txt d.csv out.txt sub/up.lnk",
       "the dump file 'sub/up.lnk' is also the report file 'out.txt'"},
      {"/n 0 cols.txt d.csv abs.lnk r.txt",
       "the dump file 'r.txt' is also the report file 'abs.lnk'"},
      {"/simn 2 /simout vif.lnk cols.txt d.csv",
       "the result file 'VIFObs.csv' is also the simulation output file 'vif.lnk'"},
      {"/predn 2 /predout pc.lnk cols.txt d.csv",
       "the predictive-check file 'predcheck0.csv' is also the predictive-check output file "
       "'pc.lnk'"},
  };
  const std::map<std::string, std::string> inputs = Inputs();
  for (const Case& c : cases) {
    datatest::TempDir dir;
    for (const auto& input : inputs) dir.Write(input.first, input.second);
    ASSERT_EQ(symlink("d.csv", dir.Path("soft.csv").c_str()), 0);
    ASSERT_EQ(link(dir.Path("d.csv").c_str(), dir.Path("hard.csv").c_str()), 0);
    // Dangling: relative, chained, from a folder, absolute.
    ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
    for (const auto& l : std::map<std::string, std::string>{{"dmp.lnk", "out.txt"},
                                                            {"chain.lnk", "dmp.lnk"},
                                                            {"sub/up.lnk", "../out.txt"},
                                                            {"abs.lnk", dir.Path("r.txt")},
                                                            {"vif.lnk", "VIFObs.csv"},
                                                            {"pc.lnk", "predcheck0.csv"}})
      ASSERT_EQ(symlink(l.second.c_str(), dir.Path(l.first).c_str()), 0);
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

// A device or a pipe is a stream, written as it stands: it may take any
// number of results.
TEST(RunFileNames, AStreamTakesAnyNumberOfResults) {
  struct Case {
    std::string names, pipe;  // the report and the dump; the shell text after the run
  } cases[] = {{"/dev/null /dev/null", ""},
               {"/dev/stdout /dev/stdout", " | cat > piped.txt"},
               {"/dev/stdout /dev/null", " | cat > piped.txt"}};
  for (const Case& c : cases) {
    datatest::TempDir dir;
    dir.Write("cols.txt", oddid::kCols);
    dir.Write("d.csv", oddid::kData);
    const std::string command = "cd '" + dir.path() + "' && { '" TARVEX_EXE "' /csv /n 0 " +
                                "cols.txt d.csv " + c.names +
                                " 2>stderr.txt; echo $? > status.txt; }" + c.pipe;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadAll(dir.Path("status.txt")), "0\n") << c.names << ReadAll(dir.Path("stderr.txt"));
    if (c.pipe.empty()) continue;
    const std::string piped = ReadAll(dir.Path("piped.txt"));
    EXPECT_NE(piped.find("ReturnCode"), std::string::npos) << c.names;  // the report
    EXPECT_EQ(piped.find("<- structure(") != std::string::npos,
              c.names == "/dev/stdout /dev/stdout")
        << c.names;  // the dump
  }
}

// A result that cannot take its file, found before anything is written:
// its folder does not exist, a folder or a file the user may not write stands
// in its place, its name is empty, its links go round.
TEST(RunFileNames, AResultThatCannotTakeItsFileEndsTheRunBeforeTheWork) {
  const std::string fit = "/m 3 /n 5 cols.txt d.csv", sim = "/simn 4 /simmax 24 /simvar C ",
                    plot = "/plotinascii plot.txt ";
  struct Case {
    std::string setup, arguments, statements, message;
  } cases[] = {
      {"", fit + " missing/out.txt", "",
       "cannot write in the folder 'missing' of the report file 'missing/out.txt': No such file "
       "or directory"},
      {"", fit + " out.txt missing/dmp.txt", "",
       "cannot write in the folder 'missing' of the dump file 'missing/dmp.txt': No such file or "
       "directory"},
      {"", fit, "table(file=\"missing/t.csv\", covr(WT))\n",
       "cannot write in the folder 'missing' of the table file 'missing/t.csv': No such file or "
       "directory"},
      {"", sim + "/simout missing/dat3.txt cols.txt d.csv", "",
       "cannot write in the folder 'missing' of the simulation output file 'missing/dat3.txt': "
       "No such file or directory"},
      // A file in the place of the folder.
      {"", fit + " d.csv/out.txt", "",
       "cannot write in the folder 'd.csv' of the report file 'd.csv/out.txt': Not a directory"},
      // A folder in the place of the result, in every mode.
      {"mkdir out.txt", fit, "", "Unable to open file 'out.txt' for writing: Is a directory"},
      {"mkdir dmp.txt", fit, "", "Unable to open file 'dmp.txt' for writing: Is a directory"},
      {"mkdir t.csv", fit, "table(file=\"t.csv\", covr(WT))\n",
       "Unable to open file 't.csv' for writing: Is a directory"},
      {"mkdir sub && ln -s sub r.txt", fit + " r.txt", "",
       "Unable to open file 'r.txt' for writing: Is a directory"},
      {"mkdir dat3.txt", sim + "cols.txt d.csv", "",
       "Unable to open file 'dat3.txt' for writing: Is a directory"},
      {"mkdir s.csv", sim + "cols.txt d.csv", "simtbl(file=\"s.csv\", C)\n",
       "Unable to open file 's.csv' for writing: Is a directory"},
      // The lock file of a bootstrap record, checked with the records.
      {"mkdir .out.csv.lock", "/boot 1 " + fit, "",
       "cannot use the lock file '.out.csv.lock' of 'out.csv': Is a directory"},
      {"mkdir .BootSubj.csv.lock", "/boot 1 " + fit, "",
       "cannot use the lock file '.BootSubj.csv.lock' of 'BootSubj.csv': Is a directory"},
      {"mkdir sub && ln -s sub/rep.bin r.bin && mkdir sub/.rep.bin.lock", "/boot 1 " + fit + " r.txt",
       "", "/sub/.rep.bin.lock' of 'r.bin': Is a directory"},
      // Running records too: the engine log and the progress file.
      {"mkdir tarvex7engine.log", fit, "",
       "Unable to open file 'tarvex7engine.log' for writing: Is a directory"},
      {"mkdir progress.txt", fit, "",
       "Unable to open file 'progress.txt' for writing: Is a directory"},
      {"mkdir predcheck1.csv", "/predn 2 cols.txt d.csv", "",
       "Unable to open file 'predcheck1.csv' for writing: Is a directory"},
      // The plot mode in its own words.
      {"mkdir p.bin", plot + "/plotout p.bin cols.txt d.csv", "",
       "Failed to open output file 'p.bin'"},
      // No name.
      {"", fit, "table(file=\"\", covr(WT))\n",
       "a table(...) statement of the column-definition file 'cols.txt' has an empty file name "
       "(file = \"\")"},
      {"", sim + "cols.txt d.csv", "simtbl(file=\"\", C)\n",
       "a simtbl(...) statement of the column-definition file 'cols.txt' has an empty file name "
       "(file = \"\")"},
      // An empty name is refused with the option, before anything is read.
      {"", sim + "/simout '' cols.txt d.csv", "",
       "option /simout expects a file name, got ''"},
      {"", "/predn 2 /predout '' cols.txt d.csv", "",
       "option /predout expects a file name, got ''"},
      {"", plot + "cols.txt d.csv", "",
       "Failed to open output file '': the plot output file has no name (a plot run needs "
       "/plotout file)"},
      // Links: one that goes round, one into a folder that does not exist.
      {"ln -s loop.txt loop.txt", fit + " loop.txt", "",
       "Unable to open file 'loop.txt' for writing: Too many levels of symbolic links"},
      {"ln -s missing/r.txt r.lnk", fit + " r.lnk", "",
       "/missing' of the report file 'r.lnk': No such file or directory"},
  };
  for (const Case& c : cases) {
    datatest::TempDir dir;
    dir.Write("cols.txt", std::string(oddid::kCols) + c.statements);
    dir.Write("d.csv", oddid::kData);
    dir.Write("plot.txt", "0 1 C 2 0 1 0\n");
    for (const char* stream : {"stdout.txt", "stderr.txt"}) dir.Write(stream, "");
    if (!c.setup.empty()) {
      ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.setup).c_str()), 0) << c.setup;
    }
    const std::set<std::string> before = dir.Names();
    const oddid::Run r = RunWith(dir, c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << c.arguments << "\n" << r.err;
    // The work never started: no start-up records, no engine files.
    EXPECT_EQ(dir.Names(), before) << c.arguments;
  }
}

}  // namespace
