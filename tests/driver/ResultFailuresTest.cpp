// Runs of the built executable whose result files cannot be written, whose
// tables name the run's own files, or that fail after opening their tables:
// each ends with status 1 and a message naming the file, and no input or
// existing table is touched.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/driver/OddIdRun.h"

namespace {

using oddid::ReadAll;
using oddid::RunIn;

// The names in the directory that begin with a dot (temporary files).
std::string HiddenFiles(const datatest::TempDir& dir) {
  std::string hidden;
  if (DIR* d = opendir(dir.path().c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name[0] == '.' && name != "." && name != "..") hidden += name + " ";
    }
    closedir(d);
  }
  return hidden;
}

TEST(ResultFailures, AFileThatCannotBeWrittenEndsTheRunNamingIt) {
  struct Case {
    std::string tables, arguments, prefix, message;
  } cases[] = {
      {"", "/m 100 cols.txt d.csv missing/out.txt", "",
       "cannot write in the folder 'missing' of the report file 'missing/out.txt': No such file "
       "or directory"},
      {"", "/m 100 cols.txt d.csv /dev/full", "", "'/dev/full': No space left on device"},
      {"", "/m 100 cols.txt d.csv out.txt /dev/full", "", "'/dev/full': No space left on device"},
      {"table(file=\"/dev/full\", covr(WT), V)\n", "/m 100 cols.txt d.csv out.txt", "",
       "'/dev/full': No space left on device"},
      // A file-size limit of 1 kB: the first file that outgrows it.
      {"", "/m 100 cols.txt d.csv out.txt", "ulimit -f 1;", "File too large"},
      // A folder where a derived file or an engine file would go.
      {"", "/m 100 cols.txt d.csv out.txt", "mkdir doses.csv;", "Unable to open file 'doses.csv' for writing: Is a directory"},
      {"", "/m 4 cols.txt d.csv out.txt", "mkdir bluptable.dat;",
       "Unable to open file 'bluptable.dat' for writing: Is a directory"},
      // A file asked for that cannot be made: the steps of two reset blocks
      // outgrow the points kept for one run (a count beyond any run's is
      // refused with the option values).
      {"reset(TIME, 12)\n", "/m 100 /pardern 999 cols.txt d.csv out.txt", "",
       "\"ParDer.csv\" is not written"},
      {"", "/m 100 /pardern 2147483648 cols.txt d.csv out.txt", "",
       "Error: option /pardern expects a whole number from 0 to 999, got '2147483648'"},
  };
  for (const Case& c : cases) {
    datatest::TempDir dir;
    const oddid::Run r = RunIn(dir, c.tables, c.arguments, c.prefix);
    EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.err.find("Error: "), 0u) << r.err;
    EXPECT_EQ(HiddenFiles(dir), "") << c.arguments;
    for (const char* folder : {"doses.csv", "bluptable.dat"}) rmdir(dir.Path(folder).c_str());
  }
}

// A result file the user may not write is refused before the work starts,
// and stays as it was.
TEST(ResultFailures, AReadOnlyResultIsRefusedBeforeTheWork) {
  // Whoever runs the test: root writes a read-only file, so the run drops to
  // an unprivileged user then.
  std::string prefix;
  if (geteuid() == 0) {
    if (std::system("setpriv --help > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "running as root without setpriv";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  struct Case {
    std::string file, tables, arguments;
  } cases[] = {
      {"out.txt", "", "/m 100 cols.txt d.csv out.txt"},
      {"dmp.txt", "", "/m 100 cols.txt d.csv out.txt"},
      {"t.csv", "table(file=\"t.csv\", covr(WT))\n", "/m 100 cols.txt d.csv out.txt"},
      {"dat3.txt", "", "/simn 4 /simmax 24 /simvar C cols.txt d.csv"},
  };
  for (const Case& c : cases) {
    datatest::TempDir dir;
    chmod(dir.path().c_str(), 0777);
    const std::string earlier = "the result of an earlier run\n";
    dir.Write(c.file, earlier);
    chmod(dir.Path(c.file).c_str(), 0444);
    for (const char* name : {"stdout.txt", "stderr.txt", "d.csv", "cols.txt"}) {
      dir.Write(name, "");
      chmod(dir.Path(name).c_str(), 0666);
    }
    const std::set<std::string> before = dir.Names();
    const oddid::Run r = RunIn(dir, c.tables, c.arguments, prefix);
    EXPECT_EQ(r.status, 1) << c.file << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("Error: Unable to open file '" + c.file +
                              "' for writing: Permission denied\n",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(ReadAll(dir.Path(c.file)), earlier);
    EXPECT_EQ(dir.Names(), before) << c.file;  // nothing written
  }
}

TEST(ResultFailures, TablesThatNameTheRunsFilesAreRefusedBeforeAnythingIsWritten) {
  auto table = [](const std::string& file) {
    return "table(file=\"" + file + "\", covr(WT))\n";
  };
  struct Case {
    std::string statements, arguments, message;
  } cases[] = {
      {table("d.csv"), "", "Error: the table file 'd.csv' is also the data file\n"},
      {table("./d.csv"), "", "is also the data file 'd.csv'"},
      {table("hard.csv"), "", "table file 'hard.csv' is also the data file 'd.csv'"},
      {table("cols.txt"), "", "is also the column-definition file\n"},
      {table("out.txt"), "", "is also the report file\n"},
      {table("dmp.txt"), "", "is also the dump file\n"},
      {table("report.txt"), "", "is also the report file\n"},
      {table("IdEta.txt"), "", "the table file 'IdEta.txt' is also the result file\n"},
      {table("flags.txt"), "@flags.txt", "is also the flag file\n"},
      {table("fixef.txt"), "/fixef fixef.txt", "is also the fixed-effect override file\n"},
      {table("t.csv") + table("./t.csv"), "",
       "the table file './t.csv' is also the table file 't.csv'\n"},
      // The simulation tables of a simulation run.
      {"simtbl(file=\"d.csv\", V)\n", "/simn 5",
       "Error: the simulation table file 'd.csv' is also the data file\n"},
      {"simtbl(file=\"dat3.txt\", V)\n", "/simn 5",
       "is also the simulation output file\n"},
  };
  for (const Case& c : cases) {
    datatest::TempDir dir;
    dir.Write("d.csv", oddid::kData);
    link(dir.Path("d.csv").c_str(), dir.Path("hard.csv").c_str());
    dir.Write("flags.txt", "/m 100\n");
    dir.Write("fixef.txt", "");
    const bool named = c.statements.find("report.txt") != std::string::npos;
    const std::string report = named ? "report.txt" : "out.txt";
    const oddid::Run r =
        RunIn(dir, c.statements, c.arguments + " /m 100 cols.txt d.csv " + report);
    EXPECT_EQ(r.status, 1) << c.statements << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.statements << "\n" << r.err;
    EXPECT_EQ(ReadAll(dir.Path("d.csv")), oddid::kData) << c.statements;
    // Nothing written: not even the start-up records.
    EXPECT_FALSE(std::ifstream(dir.Path("IniCovr.txt")).good()) << c.statements;
    EXPECT_FALSE(std::ifstream(dir.Path(report)).good()) << c.statements;
  }
  // A simulation table does not matter to an estimation, nor a user table
  // to a simulation: the runs go on (the simulation mode is not built yet).
  datatest::TempDir dir;
  oddid::Run r = RunIn(dir, "simtbl(file=\"out.txt\", V)\n", "/m 100 cols.txt d.csv out.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunIn(dir, table("dat3.txt"), "/simn 5 cols.txt d.csv out.txt");
  EXPECT_EQ(r.err.find("the table file"), std::string::npos) << r.err;
}

TEST(ResultFailures, ARunThatFailsAfterOpeningItsTablesLeavesThemAsTheyWere) {
  const std::string table = "table(file=\"t1.csv\", covr(WT), V)\n";
  struct Case {
    std::string tables, arguments, message;
  } cases[] = {
      // A second table that cannot be written. (A method that does not exist
      // is refused on the command line, before any file is opened.)
      {table + "table(file=\"missing/t2.csv\", V)\n", "/m 100 cols.txt d.csv out.txt",
       "cannot write in the folder 'missing' of the table file 'missing/t2.csv'"},
      {table + "table(file=\"/dev/full\", covr(WT), V)\n", "/m 100 cols.txt d.csv out.txt",
       "'/dev/full': No space left on device"},
      // The simulation tables of a simulation run alike.
      {"simtbl(file=\"t1.csv\", covr(WT), V)\nsimtbl(file=\"/dev/full\", covr(WT), V)\n",
       "/simn 4 /simmax 24 /simvar C cols.txt d.csv", "'/dev/full': No space left on device"},
  };
  const std::string earlier = "# an earlier run's table\n0,,,,,\"1\",70,1\n";
  for (const Case& c : cases) {
    datatest::TempDir dir;
    dir.Write("t1.csv", earlier);
    const oddid::Run r = RunIn(dir, c.tables, c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(dir.Path("t1.csv")), earlier) << c.arguments;
    EXPECT_EQ(HiddenFiles(dir), "") << c.arguments;
  }
  // A run that completes replaces the table.
  datatest::TempDir dir;
  dir.Write("t1.csv", earlier);
  const oddid::Run r = RunIn(dir, table, "/m 100 cols.txt d.csv out.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(dir.Path("t1.csv")).rfind("# repl,id1,id2,id3,id4,id5,time,WT,V\n", 0), 0u)
      << ReadAll(dir.Path("t1.csv"));
  EXPECT_EQ(HiddenFiles(dir), "");
}

// A fit whose last result cannot be written (a disk that is full) replaces
// none of the results before, those its engine wrote and the report among
// them; a bootstrap replicate adds its rows to none of the files it extends
// and says so.
TEST(ResultFailures, AFitWhoseLastResultCannotBeWrittenReplacesNothing) {
  const std::string earlier = "the result of an earlier run\n";
  const char* results[] = {"out.txt", "dmp.txt", "bluptable.dat", "IdEta.txt",
                           "IniCovr.txt", "doses.csv", "out.csv", "out.bin",
                           "out.bin.txt", "BootSubj.csv"};
  for (const char* bootstrap : {"", "/boot 3 "}) {
    SCOPED_TRACE(bootstrap);
    datatest::TempDir dir;
    for (const char* name : results) dir.Write(name, earlier);
    const oddid::Run r = RunIn(dir, "", std::string("/m 4 /n 0 ") + bootstrap +
                                            "cols.txt d.csv out.txt dmp.txt",
                               "ln -s /dev/full iniest.csv;");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("Error: cannot write result file 'iniest.csv': No space left on "
                          "device\n", 0), 0u) << r.err;
    if (*bootstrap) {
      EXPECT_NE(r.err.find("Error: bootstrap replicate /boot 3 (/bootsamp 1, /boottry 1) ended "
                           "without results; it added nothing to BootSubj.csv, out.bin.txt, "
                           "out.bin, out.csv.\n"),
                std::string::npos)
          << r.err;
    }
    for (const char* name : results) EXPECT_EQ(ReadAll(dir.Path(name)), earlier) << name;
    EXPECT_EQ(HiddenFiles(dir), "");
  }
}

// Simulation and plot runs in which subjects fail (their covariate WT is
// missing): when every subject fails, or one fails while a simulation table
// is written, no file of the run replaces an earlier one; when only some
// fail in the output's walk, the output is written for the others, as
// documented.
TEST(ResultFailures, ARunInWhichEverySubjectFailsReplacesNothing) {
  std::string oneFails = oddid::kData, bothFail;
  for (std::size_t at; (at = oneFails.find("60.7")) != std::string::npos;)
    oneFails.replace(at, 4, ".");
  bothFail = oneFails;
  for (std::size_t at; (at = bothFail.find("70.0")) != std::string::npos;)
    bothFail.replace(at, 4, ".");
  const std::string sim = "/simn 4 /simmax 24 /simvar C cols.txt ",
                    plot = "/plotinascii plot.txt /plotout p.bin cols.txt ",
                    table = "simtbl(file=\"s.csv\", time(0, 6), C)\n";
  struct Case {
    std::string arguments, tables, message;
    std::set<std::string> replaced;  // the files the run replaces
  } cases[] = {
      {sim + "both.csv", table,
       "2 of 2 subjects failed in the simulation; no result is written, and an earlier "
       "'dat3.txt' is left as it was",
       {}},
      {plot + "both.csv", "",
       "2 of 2 subjects failed in the plot run; no result is written, and an earlier 'p.bin' is "
       "left as it was",
       {}},
      // The table's run ends the run at once: not even the output is replaced.
      {sim + "one.csv", table,
       "Subject \"x\",1\": Covariate 'WT' not set (in the simulation table 's.csv'; no file "
       "of the run replaces an earlier one)",
       {}},
      {sim + "one.csv", "",
       "1 of 2 subjects failed in the simulation; their rows in 'dat3.txt' end where their run "
       "failed",
       {"dat3.txt", "VIFParm.csv", "VIFObs.csv"}},
      {plot + "one.csv", "",
       "1 of 2 subjects failed in the plot run; their curves in 'p.bin' end where their run "
       "failed",
       {"p.bin"}},
  };
  const std::string earlier = "the result of an earlier run\n";
  const char* results[] = {"dat3.txt", "s.csv", "VIFParm.csv", "VIFObs.csv", "p.bin"};
  for (const Case& c : cases) {
    datatest::TempDir dir;
    dir.Write("one.csv", oneFails);
    dir.Write("both.csv", bothFail);
    dir.Write("plot.txt", "0 1 C 2 0 1 0\n");
    for (const char* name : results) dir.Write(name, earlier);
    const oddid::Run r = RunIn(dir, c.tables, c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find("Error: Model Exception: " + c.message + "\n"), std::string::npos)
        << c.arguments << "\n" << r.err;
    for (const char* name : results)
      EXPECT_EQ(ReadAll(dir.Path(name)) == earlier, c.replaced.count(name) == 0)
          << c.arguments << " " << c.tables << name;
    EXPECT_EQ(HiddenFiles(dir), "") << c.arguments;
  }
}

TEST(ResultFailures, ValuesThatAreNotNumbersInTheReportAreExplained) {
  // Two simulations cannot give a positive definite covariance of a
  // subject's 6 (or 3) observations: every PCWRES is missing. The run
  // completes, and says why on the standard error stream.
  datatest::TempDir dir;
  const oddid::Run r = RunIn(dir, "", "/m 4 /xpcwresnrep 2 cols.txt d.csv out.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadAll(dir.Path("out.txt")).find("nan"), std::string::npos);
  EXPECT_NE(r.err.find("Warning: \"out.txt\": PCWRES is not a finite number for 9 of 9 "
                       "observations (2 subjects, the first \"A,\"q\"\"): /xpcwresnrep 2 "
                       "gives too few simulations for a subject with 6 observations"),
            std::string::npos)
      << r.err;
}

}  // namespace
