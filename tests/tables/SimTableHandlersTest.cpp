// The simulation-table handlers driven directly with a subject's events,
// against hand-derived files: the header of every kind of column, events
// merged within 1e-12, listed times, mode keep with its source column, the
// reset column and the simulated observation of a bare observed variable.
// The model of this build supplies the covariate WT (set here) and the
// observed variable CObs; it knows no variable named CObs, so an obs(CObs)
// cell not filled by its own event is empty.
#include <gtest/gtest.h>

#include "output/SimTables.h"
#include "tests/tables/TablesTestSupport.h"

namespace {

using tables_test::ReadLines;
using tables_test::TablesRun;
using Lines = std::vector<std::string>;

struct SimStatement {
  std::string file = "s.csv";
  std::vector<std::string> vars, covr, dose, obs;
  std::vector<double> times;
  bool tad = false;
  int mode = SIMTBL_MODE_ALL;
};

class SimTableHandlers : public TablesRun {
 protected:
  CReadData& rd = tarvex.rd1;

  void SetUp() override {
    TablesRun::SetUp();
    if (IsSkipped()) return;
    savedReset = rd.bHasReset;
    SetCallbacks(&cbSimTbl);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      rd.bHasReset = savedReset;
      for (auto& m : rd.colmaps)
        if (m->GetType() == CMT_SimTbl)
          static_cast<CColumnMappingSimTbl&>(*m).CloseFile();
      psimtb = nullptr;
    }
    TablesRun::TearDown();
  }

  CColumnMappingSimTbl& AddSimTable(const SimStatement& s) {
    auto t = std::make_shared<CColumnMappingSimTbl>();
    t->sFileName = s.file;
    t->varNames = s.vars;
    t->covrNames = s.covr;
    t->doseNames = s.dose;
    t->obsTblNames = s.obs;
    t->times = s.times;
    t->Sort();
    t->bTAD = s.tad;
    t->iMode = s.mode;
    t->OpenFile();
    rd.colmaps.push_back(t);
    return *t;
  }
  void Start(const std::string& text) {
    restartId = IdOf(text);
    rd.OnSimTblId();
  }
  void Covariate(double t, double wt) {
    SetCovariate(t, "WT", wt);
    rd.OnSimTblCovariate(t, 0, "WT", wt);
  }
  void Obs(double t, double y) {
    rd.OnSimTblObserve(t, 0, "CObs", -1, 1.0, 0, y, 0.5, 1, 0);
  }
  Lines Finish(CColumnMappingSimTbl& t) {
    rd.FinishSimTbl();
    t.CloseFile();
    return ReadLines(t.sFileName);
  }

  bool savedReset = false;
};

TEST_F(SimTableHandlers, HeaderColumns) {
  auto infusion = std::make_shared<CColumnMappingDosepoint1>();
  infusion->sDoseName = "A1";
  infusion->bDuration = 1;
  rd.colmaps.push_back(infusion);
  rd.bHasReset = true;
  SimStatement s;
  s.covr = {"WT", "id"};
  s.dose = {"Aa", "A1"};
  s.obs = {"CObs", "time"};
  s.vars = {"CObs", "time", "covr"};
  s.tad = true;
  s.mode = SIMTBL_MODE_KEEP;
  CColumnMappingSimTbl& t = AddSimTable(s);
  rd.InitSimTbl(t, 0, true, true);
  EXPECT_EQ(Finish(t),
            (Lines{"# repl,id1,id2,id3,id4,id5,time,TAD,WT,dose_Aa,dose_A1,"
                   "A1_rate,reset,obs_CObs,CObs,covr,TableSource"}));
}

// Events within 1e-12 of each other make one line, the later event's cells
// laid over the earlier's; 2e-12 apart they make two. A listed time at
// which a line was written already gives no second line.
TEST_F(SimTableHandlers, MergingAndListedTimes) {
  SimStatement s;
  s.covr = {"WT"};
  s.obs = {"CObs"};
  s.times = {3, 5};
  CColumnMappingSimTbl& t = AddSimTable(s);
  rd.InitSimTbl(t, 1, true, true);
  Start("s1");
  EXPECT_EQ(rd.iTblNextTime, 1);
  Covariate(0, 70);
  rd.OnSimTblInit1();
  rd.OnSimTblEndRow(0);
  Obs(1, 5);
  Covariate(1 + 5e-13, 71);  // merges with the observation
  rd.OnSimTblEndRow(1 + 5e-13);
  Obs(2, 6);
  Covariate(2 + 2e-12, 72);  // a new row: the observation's is written
  rd.OnSimTblEndRow(2 + 2e-12);
  Obs(3, 7);
  rd.OnSimTblEndRow(3);
  rd.OnSimTblTime(3, 0);  // written at 3 already
  EXPECT_EQ(rd.iTblNextTime, 2);
  rd.OnSimTblTime(5, 0);
  rd.OnSimTblEndId();
  EXPECT_EQ(Finish(t), (Lines{"# repl,id1,id2,id3,id4,id5,time,WT,obs_CObs",
                              "1,,,,,\"s1\",0,70,",
                              "1,,,,,\"s1\",1.0000000000005,71,5",
                              "1,,,,,\"s1\",2,71,6",
                              "1,,,,,\"s1\",2.000000000002,72,",
                              "1,,,,,\"s1\",3,72,7",
                              "1,,,,,\"s1\",5,72,"}));
}

// Before a subject's first line, the row the initial covariates built at
// time 0 is taken over by the events of the first data row (a); a listed
// time's row is written, not overwritten by the next event (b).
TEST_F(SimTableHandlers, RowsBeforeTheFirstLine) {
  SimStatement s;
  s.covr = {"WT"};
  s.obs = {"CObs"};
  s.times = {0.5};
  CColumnMappingSimTbl& t = AddSimTable(s);
  rd.InitSimTbl(t, 0, false, true);
  Start("a");
  Covariate(0, 70);
  rd.OnSimTblInit1();
  Obs(0.25, 5);
  rd.OnSimTblEndRow(0.25);
  rd.OnSimTblTime(0.5, 0);
  rd.OnSimTblEndId();
  Start("b");
  rd.OnSimTblInit1();
  rd.OnSimTblEndRow(0);
  rd.OnSimTblTime(0.5, 0);
  Obs(1, 6);
  rd.OnSimTblEndRow(1);
  rd.OnSimTblEndId();
  EXPECT_EQ(Finish(t), (Lines{"0,,,,,\"a\",0.25,70,5", "0,,,,,\"a\",0.5,70,",
                              "0,,,,,\"b\",0.5,70,", "0,,,,,\"b\",1,70,6"}));
}

// Mode keep: every data row gives a line with its source, rebuilt from the
// current values, a second data row at a time already written too.
TEST_F(SimTableHandlers, ModeKeepOneLinePerDataRow) {
  SimStatement s;
  s.covr = {"WT"};
  s.dose = {"Aa"};
  s.mode = SIMTBL_MODE_KEEP;
  CColumnMappingSimTbl& t = AddSimTable(s);
  rd.InitSimTbl(t, 0, true, true);
  Start("A,\"q\"");
  Covariate(0, 70);
  rd.OnSimTblInit1();
  rd.OnSimTblMark(1);
  rd.OnSimTblBolus(0, 0, 1, "Aa", 100, MISSING_VALUE, false);
  rd.OnSimTblEndRow(0);
  rd.OnSimTblMark(2);
  rd.OnSimTblEndRow(0);  // the same time again
  rd.OnSimTblMark(2);
  rd.OnSimTblEndRow(4);  // nothing listed happened: still a line
  rd.OnSimTblEndId();
  EXPECT_EQ(Finish(t),
            (Lines{"# repl,id1,id2,id3,id4,id5,time,WT,dose_Aa,TableSource",
                   "0,,,,,\"A,\"\"q\"\"\",0,70,100,Main",
                   "0,,,,,\"A,\"\"q\"\"\",0,70,,Dosing",
                   "0,,,,,\"A,\"\"q\"\"\",4,70,,Dosing"}));
}

// A dose row at a listed time, then an observation row at that time with a
// new covariate value: the observation row writes its own line, with its
// observation and its covariate (as a user table does); the listed time's
// break after them adds no third line.
TEST_F(SimTableHandlers, LaterDataRowAtAWrittenTime) {
  SimStatement s;
  s.covr = {"WT"};
  s.obs = {"CObs"};
  s.times = {0, 12};
  CColumnMappingSimTbl& t = AddSimTable(s);
  rd.InitSimTbl(t, 0, false, true);
  Start("13");
  Covariate(0, 60.7);
  rd.OnSimTblInit1();
  rd.OnSimTblTime(0, 0);
  rd.OnSimTblEndRow(0);
  rd.OnSimTblTime(12, 0);
  rd.OnSimTblBolus(12, 12, 1, "Aa", 2000, MISSING_VALUE, false);
  rd.OnSimTblEndRow(12);
  Covariate(12, 66);
  Obs(12, 7.25);
  rd.OnSimTblEndRow(12);
  rd.OnSimTblTime(12, 12);
  Obs(13.8, 32.4);
  rd.OnSimTblEndRow(13.8);
  rd.OnSimTblEndId();
  EXPECT_EQ(Finish(t), (Lines{"0,,,,,\"13\",0,60.7,", "0,,,,,\"13\",12,60.7,",
                              "0,,,,,\"13\",12,66,7.25", "0,,,,,\"13\",13.8,66,32.4"}));
}

// After a reset the first line carries 4 in the reset column; a bare
// observed variable holds a simulated observation, not the data's value.
TEST_F(SimTableHandlers, ResetColumnAndSimulatedObservation) {
  rd.bHasReset = true;
  SimStatement s;
  s.covr = {"WT"};
  s.obs = {"CObs"};
  s.vars = {"CObs"};
  CColumnMappingSimTbl& t = AddSimTable(s);
  rd.InitSimTbl(t, 0, true, true);
  Start("r");
  Covariate(0, 70);
  rd.OnSimTblInit1();
  rd.OnSimTblEndRow(0);
  rd.OnSimTblReset();
  Covariate(0, 80);
  rd.OnSimTblInit1();
  rd.OnSimTblEndRow(0);
  Obs(1, 9);
  rd.OnSimTblEndRow(1);
  rd.OnSimTblEndId();
  const Lines lines = Finish(t);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "# repl,id1,id2,id3,id4,id5,time,WT,reset,obs_CObs,CObs");
  EXPECT_EQ(lines[1].rfind("0,,,,,\"r\",0,70,,,", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("0,,,,,\"r\",0,80,4,,", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("0,,,,,\"r\",1,80,,9,", 0), 0u) << lines[3];
  const std::string simulated = lines[3].substr(lines[3].rfind(',') + 1);
  EXPECT_FALSE(simulated.empty());
  EXPECT_NE(simulated, "9");
}

}  // namespace
