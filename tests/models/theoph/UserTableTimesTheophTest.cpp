// User tables of an estimation run of the built executable: a table whose
// listed times fall on observation times (on theoph's data, and on a study
// whose observations lie past 8192 h, where one step of a double exceeds
// 1e-12) writes one line per subject and time, and the line of an
// observation time keeps the observed value and its population prediction.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"
#include "tests/models/theoph/FailurePastLastRow.h"

using namespace refmodel;

namespace {

// Observations (time, value) by subject of a data file in theoph's columns
// (ID, TIME, DOSE, CONC, MDV): rows with MDV 0.
std::map<std::string, std::vector<std::pair<double, std::string>>> Observations(
    const std::string& path) {
  std::map<std::string, std::vector<std::pair<double, std::string>>> bySubject;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = CsvLineFields(line);
    if (f.size() == 5 && f[4] == "0") bySubject[f[0]].push_back({std::atof(f[1].c_str()), f[3]});
  }
  return bySubject;
}

// Two subjects of a long study: a dose at 0, another at 8192 h with the
// observations after it. 8192.8, 8194.8, 8196.8 and 8198.8 are times at
// which the listed times of seq(0, 8200, 0.4) lie one step of a double
// (1.8e-12) above the data's times; 8197.3 and 8199.1 are not listed.
const char kLongStudy[] =
    "## ID, TIME, DOSE, CONC, MDV\n"
    "#@ , h, mg/kg, mg/L, \n"
    "1, 0, 4.02, ., 1\n"
    "1, 8192, 4.02, 0.5, 0\n"
    "1, 8192.8, ., 7.5, 0\n"
    "1, 8194.8, ., 8.2, 0\n"
    "1, 8196.8, ., 6.1, 0\n"
    "1, 8197.3, ., 5.0, 0\n"
    "2, 0, 5.5, ., 1\n"
    "2, 8192, 5.5, 0.4, 0\n"
    "2, 8192.8, ., 6.5, 0\n"
    "2, 8198.8, ., 4.2, 0\n"
    "2, 8199.1, ., 3.9, 0\n";

TEST(UserTablesTheoph, EachTimeWrittenOnceKeepingTheObservation) {
  const struct {
    const char* items;       // of the table statement, after the time list
    const char* times;       // the time list
    std::vector<double> listed;  // its times
    bool longStudy;          // kLongStudy, else theoph's data
  } cases[] = {
      {"obs(CObs), C", "seq(0,2,0.01)", {}, false},
      {"obs(CObs), pred(CObs), specvar(IRES, TAD), C", "seq(0,24.37,0.01)", {}, false},
      {"dose(Aa), obs(CObs), C", "0.25, 1.12, 7.03, seq(0,25,0.01)", {0.25, 1.12, 7.03}, false},
      {"obs(CObs), C", "seq(0,8200,0.4)", {}, true},
      {"obs(CObs), pred(CObs), C", "seq(0,8200,0.4)", {}, true},
  };
  for (auto c : cases) {
    // The listed times of the sequence, as decimal multiples of its step.
    double from = 0, to = 0, step = 0;
    const std::string times = c.times;
    const size_t seq = times.find("seq(");
    ASSERT_EQ(std::sscanf(times.c_str() + seq, "seq(%lf,%lf,%lf)", &from, &to, &step), 3);
    for (long k = 0; from + k * step <= to + 1e-9; ++k) c.listed.push_back(from + k * step);

    datatest::TempDir dir;
    std::string data = ModelFile("data.csv");
    if (c.longStudy) {
      dir.Write("data.csv", kLongStudy);
      data = dir.Path("data.csv");
    }
    std::ifstream cols(ModelFile("cols.txt"));
    std::ostringstream text;
    text << cols.rdbuf() << "table(file=\"t.csv\", time(" << c.times << "), " << c.items
         << ")\n";
    dir.Write("cols.txt", text.str());
    const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE
                                "' /m 4 cols.txt '" + data +
                                "' out.txt >stdout.txt 2>stderr.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir.Path("stderr.txt"));

    const auto rows = CsvFileRows(dir.Path("t.csv"));
    ASSERT_FALSE(rows.empty()) << c.items;
    const std::vector<std::string>& header = rows[0];
    auto column = [&header](const std::string& name) {
      return std::find(header.begin(), header.end(), name) - header.begin();
    };
    const size_t timeCol = column("time"), obsCol = column("CObs"), predCol = column("PRED");
    ASSERT_LT(obsCol, header.size());
    struct Line {
      double time;
      std::string obs, pred;
    };
    std::map<std::string, std::vector<Line>> bySubject;
    for (size_t i = 1; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), header.size()) << i;
      bySubject[rows[i][5]].push_back({std::atof(rows[i][timeCol].c_str()), rows[i][obsCol],
                                       predCol < header.size() ? rows[i][predCol] : ""});
    }
    const auto observations = Observations(data);
    ASSERT_EQ(bySubject.size(), observations.size()) << c.items;
    for (const auto& subject : bySubject) {
      const std::string what = std::string(c.times) + ", " + c.items + ", subject " +
                               subject.first;
      const auto& observed = observations.at(subject.first);
      std::vector<double> want = c.listed;
      for (const auto& o : observed) want.push_back(o.first);
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end(),
                             [](double a, double b) { return b - a < 1e-9; }),
                 want.end());
      const std::vector<Line>& lines = subject.second;
      EXPECT_EQ(lines.size(), want.size()) << what;
      for (size_t k = 1; k < lines.size(); ++k) {
        if (lines[k].time - lines[k - 1].time > 1e-9) continue;
        ADD_FAILURE() << what << ": time " << lines[k].time << " written twice";
        break;
      }
      // Every observation is on the one line of its time, with its value
      // and, in a table with predictions, its population prediction.
      size_t withValue = 0;
      for (const Line& line : lines) {
        if (line.obs.empty()) continue;
        ++withValue;
        const auto at = std::find_if(observed.begin(), observed.end(), [&](const auto& o) {
          return std::fabs(o.first - line.time) < 1e-9;
        });
        if (at == observed.end()) {
          ADD_FAILURE() << what << ": no observation at " << line.time;
          continue;
        }
        EXPECT_EQ(std::atof(line.obs.c_str()), std::atof(at->second.c_str()))
            << what << ": time " << line.time;
        if (predCol < header.size()) {
          EXPECT_NE(line.pred, "") << what << ": time " << line.time;
        }
      }
      EXPECT_EQ(withValue, observed.size()) << what;
    }
  }
}

// A table of model variables alone gets no row in a time-based model
// unless its mode is keep: refused before anything is written, naming the
// table, a user table before the fit and a simulation table before the
// simulation; with a time list, or mode = keep, it has its rows.
TEST(UserTablesTheoph, ATableThatCanWriteNoRowIsRefused) {
  const struct {
    const char* statement;
    const char* items;
    int status;
  } cases[] = {{"table", "C, Ka", 1},           {"table", "C, mode = first", 1},
               {"table", "C, mode = unique", 1}, {"table", "C, pred(CObs), specvar(TAD)", 1},
               {"table", "C, mode = keep", 0},   {"table", "time(1), C", 0},
               {"simtbl", "C", 1},               {"simtbl", "C, mode = keep", 0}};
  for (const auto& c : cases) {
    const bool simulation = std::string(c.statement) == "simtbl";
    const std::string what = std::string(c.statement) + "(" + c.items + ")";
    DataFolder folder(std::string(c.statement) + "(file = \"t.csv\", " + c.items + ")\n");
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, simulation ? "/simn 1" : "/n 0", folder.path());
    EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
    const std::string message =
        std::string("Error: the ") + (simulation ? "simulation " : "") +
        "table 't.csv' has no row to write: in a time-based model a table's rows are those of "
        "its time(...), covr(...), dose(...) and obs(...) items, or, with mode = keep, one per "
        "data row.";
    EXPECT_EQ(run.err.find(message) != std::string::npos, c.status == 1) << what << "\n" << run.err;
    EXPECT_EQ(std::ifstream(dir.Path(simulation ? "dat3.txt" : "out.txt")).good(), c.status == 0)
        << what;
    if (c.status == 0) {
      EXPECT_GT(CsvFileRows(dir.Path("t.csv")).size(), 12u) << what;
    }
  }
}

// Listed times past the subjects' last data rows that the solver does not
// reach: each such subject is named in a warning with the time its solver
// stopped at and the table, has no line for a time it did not reach (the
// state it stopped at is not written as the value of a later time), and
// the run ends with status 1 once every result of the fit is written.
TEST(UserTablesTheoph, NoLineForATimeTheSolverDidNotReach) {
  FailurePastLastRowFolder folder("table(file = \"t.csv\", time(1, 100), C)\n");
  datatest::TempDir dir;
  const ExeRun run =
      RunModelExe(dir, std::string(kSolverStopsPastLastRow) + " /n 0", folder.path());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Error: Model Exception: 11 of 12 subjects failed in the table "
                         "'t.csv'; their rows end where their run failed"),
            std::string::npos)
      << run.err;
  for (int id = 2; id <= 12; ++id)
    EXPECT_NE(run.err.find("Warning: Subject \"" + std::to_string(id) +
                           "\": Error: ODE integration failed: solver DVERK returned code -1 "
                           "at time "),
              std::string::npos)
        << id;
  EXPECT_NE(run.err.find("Its rows in the table 't.csv' end where its run failed."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Warning: Subject \"1\""), std::string::npos) << run.err;
  std::map<std::string, std::vector<double>> times;
  const auto rows = CsvFileRows(dir.Path("t.csv"));
  ASSERT_FALSE(rows.empty());
  for (size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 8u);
    times[rows[k][5]].push_back(std::atof(rows[k][6].c_str()));
  }
  ASSERT_EQ(times.size(), 12u);
  for (const auto& subject : times) {
    const std::vector<double> want =
        subject.first == "1" ? std::vector<double>{1, 100} : std::vector<double>{1};
    EXPECT_EQ(subject.second, want) << subject.first;
  }
  for (const char* file : {"out.txt", "dmp.txt", "IdEta.txt"})
    EXPECT_TRUE(std::ifstream(dir.Path(file)).good()) << file;
}

}  // namespace
