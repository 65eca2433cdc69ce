// The simulation mode of the built executable on theoph, against the
// closed-form one-compartment prediction of reference.R at the model's
// initial fixed effects (random effects 0): the grid rows of "dat3.txt",
// the rows added at the observations, a simulation table over a replicated
// data set (its header and rows, and the residual draws against the model's
// sigma), and subjects whose runs fail.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"
#include "tests/models/theoph/FailurePastLastRow.h"

using namespace refmodel;

namespace {

struct SimRow {
  double x, value;
};

// The rows of "dat3.txt" by subject (the level-5 id) for variable C; every
// row must have eight fields, the first four ids empty.
std::map<std::string, std::vector<SimRow>> Dat3BySubject(const std::string& path,
                                                         std::string* header) {
  std::ifstream in(path);
  std::getline(in, *header);
  std::map<std::string, std::vector<SimRow>> bySubject;
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = CsvLineFields(line);
    EXPECT_EQ(f.size(), 8u) << line;
    if (f.size() != 8) continue;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], "") << line;
    EXPECT_EQ(f[7], "C") << line;
    bySubject[f[4]].push_back({std::atof(f[5].c_str()), std::atof(f[6].c_str())});
  }
  return bySubject;
}

// Relative agreement, absolute near 0.
void ExpectClose(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-8 * std::max(1.0, std::fabs(want))) << what;
}

std::vector<double> ObservationTimes(const std::string& id) {
  std::vector<double> times;
  std::ifstream in(ModelFile("data.csv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = CsvLineFields(line);
    if (f[0] == id) times.push_back(std::atof(f[1].c_str()));
  }
  return times;
}

// A simulation run of the data that succeeds: the rows of "dat3.txt" of
// the 12 subjects under their header.
std::map<std::string, std::vector<SimRow>> SimulateData(const std::string& arguments) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string header;
  auto bySubject = Dat3BySubject(dir.Path("dat3.txt"), &header);
  EXPECT_EQ(header, "id1, id2, id3, id4, id5, IVAR, DV, YVarName");
  EXPECT_EQ(bySubject.size(), 12u);
  return bySubject;
}

TEST(SimModeTheoph, GridRowsEqualTheClosedFormPrediction) {
  const Reference ref;
  const auto bySubject = SimulateData("/simn 4 /simmax 24 /simvar C");
  ASSERT_EQ(bySubject.size(), 12u);
  for (const auto& subject : bySubject) {
    const std::vector<double>& want = ref["sim_grid_" + subject.first];
    ASSERT_EQ(subject.second.size(), 5u) << subject.first;
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(subject.second[k].x, 6.0 * k) << subject.first;
      ExpectClose(subject.second[k].value, want[k],
                  "subject " + subject.first + " at " + std::to_string(6 * k));
    }
  }
}

// With /simobs the observation times are added; a time that is both a grid
// time and an observation time (0 for every subject) gives one row.
TEST(SimModeTheoph, ObservationRowsAreAddedWithoutDuplicates) {
  const Reference ref;
  const auto bySubject = SimulateData("/simn 4 /simmax 24 /simvar C /simobs");
  ASSERT_EQ(bySubject.size(), 12u);
  for (const auto& subject : bySubject) {
    const std::string& id = subject.first;
    const std::vector<double> obsTimes = ObservationTimes(id);
    const std::vector<double>& obsWant = ref["sim_obs_" + id];
    const std::vector<double>& gridWant = ref["sim_grid_" + id];
    ASSERT_EQ(obsTimes.size(), obsWant.size()) << id;
    std::map<double, double> want;
    for (int k = 0; k < 5; ++k) want[6.0 * k] = gridWant[k];
    for (size_t k = 0; k < obsTimes.size(); ++k) want[obsTimes[k]] = obsWant[k];
    ASSERT_EQ(subject.second.size(), want.size()) << id;
    auto expected = want.begin();
    for (const SimRow& row : subject.second) {
      EXPECT_EQ(row.x, expected->first) << id;
      ExpectClose(row.value, expected->second, "subject " + id + " at " +
                                                   std::to_string(row.x));
      ++expected;
    }
  }
}

// Grids whose times fall on the observation times (the data's times have
// two decimals): each time still gets one row per subject, whether the
// break at a grid time or the observation's record reaches it first, though
// the clock reaches it through sums of steps that can differ in their last
// digits.
TEST(SimModeTheoph, FineGridsWriteEachTimeOnce) {
  const struct {
    int intervals;
    const char* last;
  } grids[] = {{2400, "24"}, {1200, "24"}, {4874, "24.37"}, {100000, "25"}};
  for (const auto& grid : grids) {
    const double last = std::atof(grid.last);
    const std::string arguments = "/simn " + std::to_string(grid.intervals) +
                                  " /simmax " + grid.last + " /simvar C /simobs";
    const auto bySubject = SimulateData(arguments);
    for (const auto& subject : bySubject) {
      std::vector<double> want = ObservationTimes(subject.first);
      for (int i = 0; i <= grid.intervals; ++i)
        want.push_back(static_cast<double>(i) * last / grid.intervals);
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end(),
                             [](double a, double b) { return b - a < 1e-9; }),
                 want.end());
      const std::vector<SimRow>& rows = subject.second;
      EXPECT_EQ(rows.size(), want.size()) << arguments << ", subject " << subject.first;
      for (size_t k = 1; k < rows.size(); ++k)
        ASSERT_GT(rows[k].x - rows[k - 1].x, 1e-9)
            << arguments << ", subject " << subject.first << ": time " << rows[k].x
            << " written twice";
    }
  }
}

// A simulation table whose listed times fall on observation times: one line
// per subject and time, and the line of an observation time keeps the
// observed value whichever of the two events reached the time first.
TEST(SimModeTheoph, SimulationTablesWriteEachTimeOnce) {
  const struct {
    const char* times;
    double step;
    int count;
  } lists[] = {{"seq(0,2,0.01)", 0.01, 201}, {"seq(0,25,0.01)", 0.01, 2501},
               {"seq(0,24.37,0.01)", 0.01, 2438}};
  for (const auto& list : lists) {
    datatest::TempDir dir;
    std::ifstream cols(ModelFile("cols.txt"));
    std::ostringstream text;
    text << cols.rdbuf() << "simtbl(file=\"sim.csv\", obs(CObs), C, time(" << list.times
         << "))\n";
    dir.Write("cols.txt", text.str());
    const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE
                                "' /simvar C cols.txt '" +
                                ModelFile("data.csv") + "' >stdout.txt 2>stderr.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir.Path("stderr.txt"));
    const auto rows = CsvFileRows(dir.Path("sim.csv"));
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0].size(), 9u);
    std::map<std::string, std::vector<std::pair<double, bool>>> bySubject;
    for (size_t i = 1; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 9u) << i;
      bySubject[rows[i][5]].push_back({std::atof(rows[i][6].c_str()), !rows[i][7].empty()});
    }
    ASSERT_EQ(bySubject.size(), 12u) << list.times;
    for (const auto& subject : bySubject) {
      const std::vector<double> observed = ObservationTimes(subject.first);
      std::vector<double> want = observed;
      for (int k = 0; k < list.count; ++k) want.push_back(k * list.step);
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end(),
                             [](double a, double b) { return b - a < 1e-9; }),
                 want.end());
      const auto& lines = subject.second;
      EXPECT_EQ(lines.size(), want.size()) << list.times << ", subject " << subject.first;
      for (size_t k = 1; k < lines.size(); ++k)
        ASSERT_GT(lines[k].first - lines[k - 1].first, 1e-9)
            << list.times << ", subject " << subject.first << ": time "
            << lines[k].first << " written twice";
      size_t withValue = 0;
      for (const auto& line : lines) withValue += line.second;
      EXPECT_EQ(withValue, observed.size()) << list.times << ", subject " << subject.first;
    }
  }
}

// Every subject's run fails (the solver may take only two steps): each is
// named in a warning, and the run fails without writing its output, which
// would hold nothing of use.
TEST(SimModeTheoph, FailedSubjectsAreNamedAndFailTheRun) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/o 1 /nmxstep 2 /simn 4 /simmax 24 /simvar C");
  EXPECT_EQ(run.status, 1);
  for (int id = 1; id <= 12; ++id)
    EXPECT_NE(run.err.find("Warning: Subject \"" + std::to_string(id) + "\": "),
              std::string::npos)
        << run.err;
  EXPECT_NE(run.err.find("12 of 12 subjects failed in the simulation; no result is written"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::ifstream(dir.Path("dat3.txt")).good());
}

// Grid and listed times past the subjects' last data rows that the solver
// does not reach: the simulation output holds no row for a time a subject's
// run did not reach, each such subject is named with the time its solver
// stopped at, and the run ends with status 1; a simulation table ends the
// run at the first such subject, naming the table, and replaces no file.
TEST(SimModeTheoph, NoRowForATimeTheSolverDidNotReach) {
  const std::string stops = kSolverStopsPastLastRow;
  {
    FailurePastLastRowFolder folder("");
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, stops + " /simn 2 /simmax 100 /simvar C", folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("11 of 12 subjects failed in the simulation; their rows in "
                           "'dat3.txt' end where their run failed"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Warning: Subject \"12\": Error: ODE integration failed: solver "
                           "DVERK returned code -1 at time "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Its rows in 'dat3.txt' end where its run failed."),
              std::string::npos)
        << run.err;
    std::string header;
    const auto bySubject = Dat3BySubject(dir.Path("dat3.txt"), &header);
    ASSERT_EQ(bySubject.size(), 12u);
    for (const auto& subject : bySubject) {
      const size_t want = subject.first == "1" ? 3 : 1;
      ASSERT_EQ(subject.second.size(), want) << subject.first;
      for (size_t k = 0; k < want; ++k) {
        EXPECT_EQ(subject.second[k].x, 50.0 * k) << subject.first;
        if (subject.first == "1")
          ExpectClose(subject.second[k].value, Subject1InitialConcentration(50.0 * k),
                      "subject 1 at " + std::to_string(50 * k));
      }
    }
  }
  FailurePastLastRowFolder folder("simtbl(file = \"s.csv\", time(1, 100), C)\n");
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, stops + " /simobs /simvar C", folder.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Error: Model Exception: Subject \"2\": Error: ODE integration "
                         "failed: solver DVERK returned code -1 at time "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("(in the simulation table 's.csv'; no file of the run replaces an "
                         "earlier one)"),
            std::string::npos)
      << run.err;
  for (const char* file : {"s.csv", "dat3.txt"})
    EXPECT_FALSE(std::ifstream(dir.Path(file)).good()) << file;
}

// Grid options that give no grid row are refused before anything is
// written; /simvar without a grid or /simobs, which gives its variables no
// row at all, is warned of.
TEST(SimModeTheoph, GridOptionsThatGiveNoGridAreRefused) {
  const struct {
    const char* arguments;
    int status;
    const char* message;
  } cases[] = {
      {"/simn 4 /simvar C",
       1, "Error: Model Exception: the simulation grid needs both /simn (its number of "
          "intervals) and /simmax (its last value): /simn is 4 and /simmax 0, so there is no "
          "grid"},
      {"/simmax 24 /simvar C", 1, "/simn is 0 and /simmax 24, so there is no grid"},
      {"/simn 4 /simmax -5 /simvar C", 1,
       "Error: Model Exception: the simulation grid of a time-based model runs from time 0 to "
       "/simmax, which is -5: give a positive /simmax"},
      {"/simvar C", 0,
       "Warning: /simvar names variables but gives them no time: without a grid (/simn and "
       "/simmax) or /simobs, 'dat3.txt' holds its header line only."},
  };
  for (const auto& c : cases) {
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::ifstream(dir.Path("dat3.txt")).good(), c.status == 0) << c.arguments;
  }
}

// An output that cannot be opened or written fails the run with a message
// that names the file.
TEST(SimModeTheoph, OutputWriteFailuresFailTheRun) {
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"/simn 4 /simmax 24 /simvar C /simout /dev/full",
       "Error: cannot write result file '/dev/full': No space left on device"},
      {"/simn 4 /simmax 24 /simvar C /simout nodir/dat3.txt",
       "Error: cannot write in the folder 'nodir' of the simulation output file "
       "'nodir/dat3.txt': No such file or directory"},
      // Refused with the other option values, before the input is read.
      {"/simn 4 /simmax nan /simvar C", "Error: option /simmax expects a number, got 'nan'"},
      {"/plotinascii in.txt /plotout /dev/full",
       "Error: cannot write result file '/dev/full': No space left on device"},
      {"/plotinascii in.txt /plotout nodir/plot.bin",
       "Error: cannot write in the folder 'nodir' of the plot output file 'nodir/plot.bin': "
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    datatest::TempDir dir;
    dir.Write("in.txt", "0 1 C 2 0 1 0\n");
    const ExeRun run = RunModelExe(dir, c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// A job of several processes runs the mode in each: only the first writes
// files. A process that the launcher ranks second writes none.
TEST(SimModeTheoph, ALaterProcessOfAJobWritesNothing) {
  datatest::TempDir dir;
  dir.Write("in.txt", "0 1 C 2 0 1 0\n");
  ::setenv("OMPI_COMM_WORLD_RANK", "1", 1);
  const ExeRun sim = RunModelExe(dir, "/simn 4 /simmax 24 /simvar C");
  const ExeRun plot = RunModelExe(dir, "/plotinascii in.txt /plotout plot.bin");
  ::unsetenv("OMPI_COMM_WORLD_RANK");
  EXPECT_EQ(sim.status, 0) << sim.err;
  EXPECT_EQ(plot.status, 0) << plot.err;
  for (const char* file : {"dat3.txt", "VIFParm.csv", "VIFObs.csv", "plot.bin"})
    EXPECT_FALSE(std::ifstream(dir.Path(file)).good()) << file;
}

// 2000 copies of subject 1 (the first with an id holding a comma and
// quotes) and a simulation table of the statement the done-when names.
class SimTableTheoph : public ::testing::Test {
 protected:
  static constexpr int kReplicates = 2000;

  void SetUp() override {
    std::ostringstream data;
    data << "## ID, TIME, DOSE, CONC, MDV, WT\n";
    const std::vector<std::string> rows = SubjectRowsWithoutId("1");
    ASSERT_EQ(rows.size(), 11u);
    for (int r = 0; r < kReplicates; ++r) {
      const std::string id = r == 0 ? "\"A,\"\"q\"\"\"" : "r" + std::to_string(r);
      for (const std::string& row : rows) data << id << row << ", 70\n";
    }
    dir.Write("rep.csv", data.str());
    std::ifstream cols(ModelFile("cols.txt"));
    std::ostringstream text;
    text << cols.rdbuf()
         << "covr(WT = WT)\n"
            "simtbl(file=\"sim.csv\", covr(WT), dose(Aa), obs(CObs), CObs, "
            "time(seq(0,24,2)))\n";
    dir.Write("cols.txt", text.str());
    const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE
                                "' /csv /simn 4 /simmax 24 /simvar C cols.txt rep.csv "
                                ">stdout.txt 2>stderr.txt";
    status = std::system(command.c_str());
  }

  datatest::TempDir dir;
  int status = -1;
};

TEST_F(SimTableTheoph, HeaderRowsAndResidualDraws) {
  ASSERT_EQ(status, 0) << ReadAll(dir.Path("stderr.txt"));
  const auto rows = CsvFileRows(dir.Path("sim.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"# repl", "id1", "id2", "id3", "id4",
                                               "id5", "time", "WT", "dose_Aa",
                                               "obs_CObs", "CObs"}));
  // Per subject: the union of the data's 11 times and the 13 listed times,
  // 0 in both.
  ASSERT_EQ(rows.size(), 1u + kReplicates * 23u);
  const std::vector<std::string>& first = rows[1];
  EXPECT_EQ(first, (std::vector<std::string>{"0", "", "", "", "", "A,\"q\"", "0", "70",
                                             "4.02", "0.74", first[10]}));
  std::map<double, std::vector<double>> draws;  // listed time -> CObs
  std::set<std::string> ids;
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& f = rows[i];
    ASSERT_EQ(f.size(), 11u) << i;
    ids.insert(f[5]);
    const double t = std::atof(f[6].c_str());
    const bool observed = !f[9].empty();
    EXPECT_EQ(f[7].empty(), !observed) << "WT comes with the data rows, line " << i;
    EXPECT_EQ(f[8].empty(), t != 0) << "the dose on the row of time 0, line " << i;
    if (std::fmod(t, 2.0) == 0) draws[t].push_back(std::atof(f[10].c_str()));
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kReplicates));
  const Reference ref;
  const std::vector<double>& pred = ref["sim_even_1"];
  ASSERT_EQ(draws.size(), 13u);
  for (const auto& at : draws) {
    const std::vector<double>& x = at.second;
    ASSERT_EQ(x.size(), static_cast<size_t>(kReplicates)) << at.first;
    double mean = 0;
    for (double v : x) mean += v;
    mean /= x.size();
    double ss = 0;
    for (double v : x) ss += (v - mean) * (v - mean);
    const double sd = std::sqrt(ss / (x.size() - 1));
    const double sigma = 1.0;  // the model's initial CEps
    const double want = pred[static_cast<size_t>(at.first / 2)];
    EXPECT_LT(std::fabs(mean - want), 3 * sigma / std::sqrt(double(x.size())))
        << "time " << at.first;
    EXPECT_LT(std::fabs(sd / sigma - 1), 0.05) << "time " << at.first;
  }
}

// Ids in "dat3.txt" are CSV fields too: the id with a comma and quotes
// reads back whole.
TEST_F(SimTableTheoph, Dat3IdsAreCsvFields) {
  ASSERT_EQ(status, 0) << ReadAll(dir.Path("stderr.txt"));
  std::string header;
  const auto bySubject = Dat3BySubject(dir.Path("dat3.txt"), &header);
  EXPECT_EQ(bySubject.size(), static_cast<size_t>(kReplicates));
  ASSERT_EQ(bySubject.count("A,\"q\""), 1u);
  EXPECT_EQ(bySubject.at("A,\"q\"").size(), 5u);
}

}  // namespace
