// Table and simulation requests run by the built executable on the
// simulation example's data: the line of a later data row at a time already
// written, names the model does not have, the messages of column
// definitions without time() or with a list left open, a table that holds
// its header only or whose subjects failed, and the values at a grid, sweep
// or listed time that falls on a dose row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/TestText.h"
#include "tests/tables/TablesTestSupport.h"

namespace {

using childprocess::Outcome;
using tables_test::ReadLines;

const std::string kExample = TARVEX_SOURCE_DIR "/docs/examples/simulate/";

const char kBaseCols[] =
    "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = CONC)\n";

// The example's data, with subject 13's 12 h dose row followed by an
// observation row at 12 h that carries a new weight.
std::string DataWithSecondRowAt12() {
  std::istringstream in(testtext::ReadAll(kExample + "data.csv"));
  std::string out, line;
  while (std::getline(in, line)) {
    out += line + "\n";
    if (line.rfind("13, 12, 2000", 0) == 0) out += "13, 12, ., 66.0, 7.25\n";
  }
  return out;
}

int DataRows(const std::string& data) {
  int n = 0;
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') ++n;
  return n;
}

Outcome RunExe(const datatest::TempDir& dir, const std::string& options) {
  return childprocess::RunShell(dir.Path(""), "'" TARVEX_EXE "' " + options);
}

std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) out.push_back(line);
  return out;
}

TEST(TableRequests, SimulationTableKeepsEveryDataRowAtATime) {
  datatest::TempDir dir;
  const std::string data = DataWithSecondRowAt12();
  dir.Write("data.csv", data);
  for (const char* mode : {"all", "keep"}) {
    dir.Write("cols.txt", std::string(kBaseCols) +
                              "simtbl(file = \"sim.csv\", time(seq(0, 24, 4)), obs(CObs), "
                              "CObs, C, covr(WT), mode = " + mode + ")\n");
    const Outcome o = RunExe(dir, "/simn 4 /simmax 24 /simvar C /simobs cols.txt data.csv");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto lines = ReadLines(dir.Path("sim.csv"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("# repl,id1,id2,id3,id4,id5,time,WT,obs_CObs,CObs,C", 0), 0u)
        << mode;
    // The dose row's line, then the observation row's with its own value
    // and weight.
    const auto at12 = LinesOf(lines, "0,,,,,\"13\",12,");
    ASSERT_EQ(at12.size(), 2u) << mode;
    EXPECT_EQ(at12[0].rfind("0,,,,,\"13\",12,60.7,,", 0), 0u) << at12[0];
    EXPECT_EQ(at12[1].rfind("0,,,,,\"13\",12,66,7.25,", 0), 0u) << at12[1];
    if (std::string(mode) == "keep") {
      EXPECT_EQ(static_cast<int>(lines.size()) - 1, DataRows(data));
    }
  }
}

// Names the model does not have are refused before anything is written,
// with the model's spelling where they differ from it only in letter case.
TEST(TableRequests, NamesTheModelDoesNotHaveAreRefused) {
  const struct {
    const char* options;
    const char* statement;
    const char* message;
  } cases[] = {
      {"/simn 4 /simmax 24 /simvar Cp", "",
       "Error: /simvar lists Cp, which is no variable of the model, so its DV cells in "
       "'dat3.txt' would be empty on every row\n"},
      {"/simn 4 /simmax 24 /simvar C,v", "",
       "Error: /simvar lists v, which is no variable of the model, so its DV cells in "
       "'dat3.txt' would be empty on every row (names are case-sensitive: the model has V)\n"},
      {"/n 0", "table(file = \"t.csv\", time(0, 1), Cc)",
       "Error: the table 't.csv' lists Cc, which is no variable of the model, so its column "
       "would be empty on every row\n"},
      {"/n 0", "table(file = \"t.csv\", time(0, 1), CObs)",
       "Error: the table 't.csv' lists CObs, which is no variable of the model, so its column "
       "would be empty on every row (CObs is an observed variable of the model, which has no "
       "value of its own: obs(CObs) holds its observed values)\n"},
      {"/n 0", "table(file = \"t.csv\", covr(BMI), C)",
       "Error: the table 't.csv' lists covr(BMI), which is no variable of the model"},
      {"/simn 4 /simmax 24", "simtbl(file = \"t.csv\", time(0, 1), vmax)",
       "Error: the simulation table 't.csv' lists vmax, which is no variable of the model, so "
       "its column would be empty on every row (names are case-sensitive: the model has "
       "Vmax)\n"},
      {"/n 0", "table(file = \"t.csv\", dose(A9), C)",
       "Error: the table item dose(A9) names A9, which is not a dose point of the model (its "
       "dose points: Aa, A1, A2)\n"},
  };
  datatest::TempDir dir;
  dir.Write("data.csv", testtext::ReadAll(kExample + "data.csv"));
  for (const auto& c : cases) {
    dir.Write("cols.txt", std::string(kBaseCols) + c.statement + "\n");
    const Outcome o = RunExe(dir, std::string(c.options) + " cols.txt data.csv out.txt");
    EXPECT_EQ(o.status, 1) << c.statement;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    std::ifstream table(dir.Path("t.csv"));
    EXPECT_FALSE(table.good()) << c.statement;
    std::ifstream dat3(dir.Path("dat3.txt"));
    EXPECT_FALSE(dat3.good()) << c.options;
  }
  // Every name the model has runs without a word.
  dir.Write("cols.txt", std::string(kBaseCols) +
                            "table(file = \"t.csv\", time(0, 1), covr(WT), id, C, V, nV, "
                            "tvV, Aa, A2, t)\n");
  Outcome o = RunExe(dir, "/n 0 cols.txt data.csv out.txt");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  o = RunExe(dir, "/simn 4 /simmax 24 /simvar C,V,WT,Aa,nV,tvV cols.txt data.csv");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
}

TEST(TableRequests, ColumnDefinitionMessagesNameWhatIsMissing) {
  datatest::TempDir dir;
  dir.Write("data.csv", testtext::ReadAll(kExample + "data.csv"));
  dir.Write("cols.txt", "id(ID)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = CONC)\n");
  Outcome o = RunExe(dir, "/n 0 cols.txt data.csv out.txt");
  EXPECT_EQ(o.status, 1);
  // Said first: no warning of the doses that data without time cannot have.
  EXPECT_EQ(o.err.rfind("Error: column definition file 'cols.txt' has no time(...) statement "
                        "(nor date(...)), and the model is time based",
                        0),
            0u)
      << o.err;
  // A list left open is reported at the end of its last item, on its line.
  const struct {
    const char* cols;
    const char* message;
  } open[] = {
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\n# the weight\ncovr(WT = WT\nobs(CObs = CONC)\n",
       "Error: Expected ')' to close covr(...) before the next statement\n"
       "  in column definition file 'cols.txt', line 5, column 13"},
      {"id(ID\ntime(TIME)\n", "Error: Expected ')' to close id(...) before the next statement\n"
                             "  in column definition file 'cols.txt', line 1, column 6"},
  };
  for (const auto& c : open) {
    dir.Write("cols.txt", c.cols);
    o = RunExe(dir, "/n 0 cols.txt data.csv out.txt");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << o.err;
  }
}

// A table that can have no line, and one whose subjects failed, are said
// in the report and the engine log as well as on the standard error stream.
TEST(TableRequests, EmptyOrFailedTableIsSaidEverywhere) {
  datatest::TempDir dir;
  dir.Write("data.csv", testtext::ReadAll(kExample + "data.csv"));
  dir.Write("cols.txt", std::string(kBaseCols) + "table(file = \"t.csv\", dose(A1), C)\n");
  const Outcome o = RunExe(dir, "/n 0 cols.txt data.csv out.txt");
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string warning =
      "Warning: the table 't.csv' holds only its header line: no subject's run has an event "
      "it lists";
  EXPECT_NE(o.err.find(warning), std::string::npos) << o.err;
  EXPECT_NE(testtext::ReadAll(dir.Path("out.txt")).find("# " + warning), std::string::npos);
  EXPECT_NE(testtext::ReadAll(dir.Path("tarvex7engine.log")).find(warning), std::string::npos);
  EXPECT_EQ(ReadLines(dir.Path("t.csv")).size(), 1u);

  // A listed time far past the data that the solver cannot reach within
  // its step limit: every subject fails in the table, the solver's message
  // names the limit in force, and the run ends with status 1.
  dir.Write("cols.txt", std::string(kBaseCols) + "table(file = \"t.csv\", time(0, 100000), C)\n");
  const Outcome f = RunExe(dir, "/o 7 /nmxstep 300 /n 0 cols.txt data.csv out.txt");
  EXPECT_EQ(f.status, 1);
  EXPECT_NE(f.err.find("returned code -2 at time "), std::string::npos) << f.err;
  EXPECT_NE(f.err.find("(ODE max step is 300; /nmxstep raises it)"), std::string::npos);
  const std::string failed =
      "6 of 6 subjects failed in the table 't.csv'; their rows end where their run failed";
  EXPECT_NE(f.err.find("Error: Model Exception: " + failed), std::string::npos) << f.err;
  EXPECT_NE(testtext::ReadAll(dir.Path("out.txt")).find("# Warning: " + failed),
            std::string::npos);
  EXPECT_NE(testtext::ReadAll(dir.Path("tarvex7engine.log")).find("Warning: " + failed),
            std::string::npos);

  // The same for a simulation table, on the standard error stream.
  dir.Write("cols.txt", std::string(kBaseCols) + "simtbl(file = \"s.csv\", dose(A2), C)\n");
  const Outcome s = RunExe(dir, "/simn 4 /simmax 24 cols.txt data.csv");
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.err.find("Warning: the simulation table 's.csv' holds only its header line"),
            std::string::npos)
      << s.err;
}

// Reads the plot output's curves of the first request: per subject, the
// (x, value) pairs.
std::vector<std::vector<std::pair<double, double>>> PlotCurves(const std::string& bytes) {
  size_t at = 0;
  auto i32 = [&]() {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  };
  auto f64 = [&]() {
    double v = 0;
    std::memcpy(&v, bytes.data() + at, 8);
    at += 8;
    return v;
  };
  auto str = [&]() {
    const size_t n = static_cast<unsigned char>(bytes[at]);
    at += 1 + n;
  };
  std::vector<std::vector<std::pair<double, double>>> curves;
  if (bytes.size() < 8 || i32() != 9876) return curves;
  i32();
  for (int n = i32(), k = 0; k < n; ++k) str(), f64();
  for (int n = i32(), k = 0; k < n; ++k) str(), i32();
  const int subjects = i32();
  for (int n = i32(), k = 0; k < n; ++k) str(), i32(), i32();
  for (int s = 0; s < subjects && at < bytes.size(); ++s) {
    for (int k = 0; k < 5; ++k) str();
    for (int n = i32(), k = 0; k < n; ++k) f64(), f64();
    std::vector<std::pair<double, double>> curve;
    for (int n = i32(), k = 0; k < n; ++k) {
      const double x = f64();
      curve.emplace_back(x, f64());
    }
    curves.push_back(curve);
    if (i32() != 9999) break;
  }
  return curves;
}

// At 12 h subject 13 takes 2000 mg into Aa: a grid time, a sweep time and a
// listed time of 12 h all show Aa after that dose, as the tables' line of
// the dose row does.
TEST(TableRequests, ValueAtADataRowTimeIsAfterItsEvents) {
  datatest::TempDir dir;
  dir.Write("data.csv", testtext::ReadAll(kExample + "data.csv"));
  dir.Write("cols.txt", std::string(kBaseCols) + "simtbl(file = \"s.csv\", time(0, 12, 24), Aa)\n");
  Outcome o = RunExe(dir, "/simn 2 /simmax 24 /simvar Aa cols.txt data.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto dat3 = LinesOf(ReadLines(dir.Path("dat3.txt")), "\"\", \"\", \"\", \"\", \"13\", 12,");
  ASSERT_EQ(dat3.size(), 1u);
  const double grid = std::atof(dat3[0].substr(dat3[0].rfind(", 12, ") + 6).c_str());
  const auto sim = LinesOf(ReadLines(dir.Path("s.csv")), "0,,,,,\"13\",12,");
  ASSERT_EQ(sim.size(), 1u);
  const double listed = std::atof(sim[0].substr(sim[0].rfind(',') + 1).c_str());
  EXPECT_GT(grid, 2000.0);
  EXPECT_LT(grid, 2000.01);
  EXPECT_DOUBLE_EQ(grid, listed);

  dir.Write("plot.txt", "0\n1 Aa\n3\n0 12 24\n0\n");
  o = RunExe(dir, "/plotinascii plot.txt /plotout plot.bin cols.txt data.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  const auto curves = PlotCurves(testtext::ReadAll(dir.Path("plot.bin")));
  ASSERT_EQ(curves.size(), 6u);  // subjects 1, 2, 3, 13, 14, 15
  ASSERT_EQ(curves[3].size(), 3u);
  EXPECT_EQ(curves[3][1].first, 12.0);
  EXPECT_DOUBLE_EQ(curves[3][1].second, grid);
  EXPECT_EQ(curves[3][0].second, 2000.0);  // at time 0, after the first dose too
}

}  // namespace
