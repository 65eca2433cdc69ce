// Whole table runs over the two reference subjects at fixed parameters:
// each subject run through the interpreter with the table callbacks, twice
// for a table with population predictions. Individual predictions and
// residuals are checked against the independent reference solution
// (tests/interp/fixtures/ll_fixture.R, deSolve).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "driver/RunOptions.h"
#include "eval/ODEErrorReporter.h"
#include "tests/tables/TablesTestSupport.h"

namespace {

using tables_test::ReadLines;
using tables_test::TableStatement;
using tables_test::TablesRun;

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream s(line);
  std::string cell;
  while (std::getline(s, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

double Num(const std::string& cell) { return std::strtod(cell.c_str(), nullptr); }

// The rows of one subject ("\"1\"" or "\"2\"") of a table file.
std::vector<std::vector<std::string>> SubjectRows(
    const std::vector<std::string>& lines, const std::string& id) {
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    auto c = Cells(lines[i]);
    if (c.size() > 5 && c[5] == id) rows.push_back(c);
  }
  return rows;
}

class TableRun : public TablesRun {
 protected:
  void SetUp() override {
    TablesRun::SetUp();
    if (IsSkipped()) return;
    tarvex.InternSubjectIdString("1");
    tarvex.InternSubjectIdString("2");
    UseSubjects({1, 2});
  }

  // The residual standard deviation of the model at a prediction
  // (CEps 0.4, CMultStdev 0.1 of the reference parameters).
  static double Sd(double pred) { return std::hypot(0.4, 0.1 * pred); }
};

TEST_F(TableRun, TimeListTableAndKeepTableAgainstTheReference) {
  TableStatement a;
  a.file = "t1.csv";
  a.times = {30, 5, 0};
  a.obs = {"CObs"};
  a.pred = {"CObs"};
  a.specvar = {"IRES", "IWRES"};
  a.vars = {"C"};
  TableStatement k;
  k.file = "t2.csv";
  k.obs = {"CObs"};
  k.pred = {"CObs"};
  k.vars = {"C"};
  k.mode = TBL_MODE_KEEP;
  AddTable(a);
  AddTable(k);
  tarvex.OpenTables();
  SetMaxTime(7);
  tarvex.OutputTables(0, 1);
  tarvex.CloseTables();
  EXPECT_EQ(GetMaxTime(), 7);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(subjects[i].rows[4][j], estim_test::kRefEta[j]);

  const auto t1 = ReadLines("t1.csv");
  ASSERT_FALSE(t1.empty());
  EXPECT_EQ(t1[0],
            "# repl,id1,id2,id3,id4,id5,time,PRED,IRES,IWRES,ObsName,CObs,C");
  // One line per listed time and per observation, in time order; the last
  // listed time lies after the subject's last event.
  const auto rows1 = SubjectRows(t1, "\"1\"");
  std::vector<double> times;
  for (const auto& r : rows1) times.push_back(Num(r[6]));
  EXPECT_EQ(times, (std::vector<double>{0, 0.5, 1, 2, 4, 5, 8, 12, 24, 30}));
  // Subject 2: 0, 1, 3, 5 (listed and observed), 7, 10 and 30; its second
  // dose (at 6) is not a listed event.
  EXPECT_EQ(SubjectRows(t1, "\"2\"").size(), 7u);
  for (const auto& r : rows1) ASSERT_EQ(r.size(), 13u) << r[6];
  for (const auto& o : ref.at(1)) {
    for (const auto& r : rows1) {
      if (Num(r[6]) != o.t) continue;
      const double ires = o.y - o.pred;
      EXPECT_NEAR(Num(r[12]), o.pred, 1e-7 * o.pred) << o.t;  // C
      EXPECT_NEAR(Num(r[8]), ires, 1e-7) << o.t;
      EXPECT_NEAR(Num(r[9]), ires / Sd(o.pred), 1e-7) << o.t;
      EXPECT_EQ(Num(r[11]), o.y);
      EXPECT_EQ(r[10], "CObs");
      EXPECT_NE(r[7], "");
      EXPECT_GT(std::fabs(Num(r[7]) - o.pred), 1e-3);  // PRED: etas at zero
    }
  }

  const auto t2 = ReadLines("t2.csv");
  ASSERT_FALSE(t2.empty());
  EXPECT_EQ(t2[0], "# repl,id1,id2,id3,id4,id5,time,PRED_CObs,CObs,C,"
                   "TableSource");
  // One line per data row: the dose row and the observations (and subject
  // 2's second dose).
  EXPECT_EQ(SubjectRows(t2, "\"1\"").size(), 1 + ref.at(1).size());
  EXPECT_EQ(SubjectRows(t2, "\"2\"").size(), 2 + ref.at(2).size());
  for (const auto& r : SubjectRows(t2, "\"2\"")) EXPECT_EQ(r.back(), "Main");

  // The population predictions are the individual predictions with the
  // random effects at zero: a run with zero random effects prints them as
  // its C.
  std::map<double, std::string> pred1;
  for (const auto& r : rows1) pred1[Num(r[6])] = r[7];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) subjects[i].rows[4][j] = 0;
  tarvex.OpenTables();
  tarvex.OutputTables(0, 0);
  tarvex.CloseTables();
  const auto zero = ReadLines("t1.csv");
  int compared = 0;
  for (size_t i = 0; i < zero.size(); ++i) {
    auto c = Cells(zero[i]);
    ASSERT_EQ(c.size(), 13u) << zero[i];  // no header this time
    if (c[5] != "\"1\"") continue;
    EXPECT_EQ(c[7], c[12]) << zero[i];
    EXPECT_NEAR(Num(c[12]), Num(pred1.at(Num(c[6]))), 1e-9) << zero[i];
    ++compared;
  }
  EXPECT_EQ(compared, 10);
}

// Solver failures while a table is produced are reported under the table's
// name and do not end the table; the location is empty after the last table.
TEST_F(TableRun, SolverFailureIsReportedUnderTheTable) {
  TableStatement a;
  a.file = "fails.csv";
  a.obs = {"CObs"};
  AddTable(a);
  tarvex.OpenTables();
  const int savedSteps = nMXSTEP;
  nMXSTEP = 3;
  tarvex.OutputTables(0, 1);
  nMXSTEP = savedSteps;
  tarvex.CloseTables();
  EXPECT_EQ(reporter.location, "");
  // The report file of this directory is closed again for later tests.
  if (reporter.file) std::fclose(reporter.file);
  reporter.file = nullptr;
  reporter.stderrWritten = false;
  const auto report = ReadLines("integration_errors.txt");
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0],
            "ODE errors occurred during generation of Table 'fails.csv'.");
  EXPECT_FALSE(ReadLines("fails.csv").empty());
}

// Doses of a steady-state statement's pre-run write no row of their own;
// the row of the data row after it shows the state after the steady state.
TEST_F(TableRun, SteadyStatePreRunWritesNoRows) {
  StreamWriter s;
  s.FirstSubject(0);
  s.Op(CLR_RESET).Covariate("WT", 70).Init1();
  s.OpenSS().BlockBolus("Aa", 100).Advance(12).CloseSS();
  s.Bolus("Aa", 100).Row().Advance(2).Obs("CObs", 1).Row();
  s.End();
  bytes.assign(s.Bytes().begin(), s.Bytes().end());
  bytes.resize(bytes.size() + 16, 0);
  tarvex.stream1.byteBuf = tarvex.stream2.byteBuf = bytes.data();
  tarvex.stream1.nBytes = tarvex.stream2.nBytes = static_cast<int>(s.Size());
  nid5 = 1;
  tarvex.GetSubjectSpecificArrays();

  TableStatement a;
  a.dose = {"Aa"};
  a.obs = {"CObs"};
  a.times = {1};
  a.specvar = {"TAD"};
  a.vars = {"Aa"};
  AddTable(a);
  tarvex.OpenTables();
  tarvex.OutputTables(0, 1);
  tarvex.CloseTables();
  const auto lines = ReadLines("t.csv");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "# repl,id1,id2,id3,id4,id5,time,TAD,dose_Aa,CObs,Aa");
  std::vector<std::string> lead;
  for (size_t i = 1; i < lines.size(); ++i) {
    auto c = Cells(lines[i]);
    ASSERT_EQ(c.size(), 11u) << lines[i];
    lead.push_back(c[6] + "," + c[7] + "," + c[8] + "," + c[9]);
  }
  EXPECT_EQ(lead, (std::vector<std::string>{"0,0,100,", "1,1,,", "2,2,,1"}));
}

}  // namespace
