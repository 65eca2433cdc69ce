// The user-table handlers driven directly with a subject's events, against
// hand-derived files: headers, the row of each event kind, residual cells,
// event merging, the modes, "0" against empty prediction cells, the ObsName
// rules and the source column. The model of this build supplies the
// covariate WT (set here) and knows no variable named CObs, so a CObs cell
// not filled by its own event is empty.
#include <gtest/gtest.h>

#include "tests/tables/TablesTestSupport.h"

namespace {

using tables_test::TableStatement;
using tables_test::TablesRun;
using Lines = std::vector<std::string>;

class TableHandlers : public TablesRun {
 protected:
  CReadData& rd = tarvex.rd1;

  void Start(CColumnMappingTable& t, const SubjectId& id) {
    restartId = id;
    rd.OnTblId(id);
    (void)t;
  }
  // The model's covariate and the table's covariate event (the last dose
  // at time 0).
  void Covariate(double t, double wt) {
    SetCovariate(t, "WT", wt);
    rd.OnTblCovariate(t, 0, "WT", wt);
  }
  void Obs(double t, double tDose, double y, double ipred, double sd,
           double vf) {
    rd.OnTblObserve(t, tDose, "CObs", -1, ipred, 0, y, sd, vf, 0);
  }
};

TEST_F(TableHandlers, HeadersAndObsNameRules) {
  const struct {
    TableStatement statement;
    const char* header;
    bool split;
  } cases[] = {
      {{"a.csv", {"C", "id", "time"}, {"WT"}, {"Aa"}, {"CObs"}, {}, {},
        {"TAD", "IRES", "IWRES"}, TBL_MODE_ALL},
       "# repl,id1,id2,id3,id4,id5,time,TAD,IRES,IWRES,ObsName,WT,Aa,CObs,C",
       false},
      {{"b.csv", {}, {}, {}, {"CObs"}, {}, {}, {}, TBL_MODE_ALL},
       "# repl,id1,id2,id3,id4,id5,time,CObs", false},
      {{"c.csv", {}, {}, {}, {}, {"CObs"}, {}, {}, TBL_MODE_UNIQUE},
       "# repl,id1,id2,id3,id4,id5,time,PRED,ObsName", false},
      {{"d.csv", {}, {"WT"}, {}, {"CObs", "time"}, {"CObs"}, {},
        {"IRES", "Weight", "IWRES", "TAD"}, TBL_MODE_KEEP},
       "# repl,id1,id2,id3,id4,id5,time,TAD,PRED_CObs,IRES_CObs,Weight_CObs,"
       "IWRES_CObs,WT,CObs,TableSource",
       false},
      // Two observed-variable names with residuals: held apart.
      {{"e.csv", {}, {}, {}, {"CObs", "Other"}, {}, {}, {"Weight"},
        TBL_MODE_FIRST},
       "# repl,id1,id2,id3,id4,id5,time,Weight,ObsName,CObs,Other", true},
      // The same single name in obs and pred: not held apart.
      {{"f.csv", {}, {}, {}, {"CObs"}, {"CObs"}, {}, {"IRES"}, TBL_MODE_ALL},
       "# repl,id1,id2,id3,id4,id5,time,PRED,IRES,ObsName,CObs", false},
      {{"g.csv", {}, {}, {}, {}, {"CObs", "Other"}, {}, {}, TBL_MODE_ALL},
       "# repl,id1,id2,id3,id4,id5,time,PRED,ObsName", true},
  };
  for (const auto& c : cases) {
    CColumnMappingTable& t = AddTable(c.statement);
    rd.InitTbl(t, 0, true, true);
    EXPECT_EQ(needSplit, c.split) << c.statement.file;
    EXPECT_EQ(Finish(t), Lines{c.header}) << c.statement.file;
  }
}

// Mode all with a time list: a dose row, a listed time merged with the
// observation of the same time, residual cells on the observation row only,
// the time after dose, and the trigger's 1e-12 window at a row end.
TEST_F(TableHandlers, EventRowsResidualsAndMerging) {
  TableStatement s;
  s.covr = {"WT"};
  s.dose = {"Aa"};
  s.obs = {"CObs"};
  s.times = {1, 3};
  s.specvar = {"TAD", "IRES", "Weight", "IWRES"};
  CColumnMappingTable& t = AddTable(s);
  const SubjectId id = IdOf("s1");
  rd.InitTbl(t, 2, true, true);
  Start(t, id);
  Covariate(0, 70);  // before the initial covariates: one row at time 0
  rd.OnTblInit1();
  rd.OnTblBolus(0, 0, 1, "Aa", 100, false);
  rd.OnTblEndRow(0, false);
  rd.OnTblTime(1, 0);  // a listed time, then an observation at it
  Obs(1, 0, 1.5, 1.2, 0.5, 1.1);
  rd.OnTblEndRow(1, false);
  Obs(2, 0, 2, 2.5, 0, 0);  // no deviation, no factor: undivided, weight 1
  rd.OnTblEndRow(2 + 5e-13, false);  // within the window: the row of 2
  rd.OnTblTime(3, 0);
  Obs(4, 0, 1, 1, 1, 1);
  // Outside the window (1e-12 of the time, above 1): no row yet.
  rd.OnTblEndRow(4 + 6e-12, false);
  Covariate(5, 71);
  rd.OnTblEndRow(5, false);  // the pending observation row merges here
  rd.OnTblEndId();
  EXPECT_EQ(Finish(t),
            (Lines{
                "# repl,id1,id2,id3,id4,id5,time,TAD,IRES,Weight,IWRES,"
                "ObsName,WT,Aa,CObs",
                "2,,,,,\"s1\",0,0,,,,,70,100,",
                "2,,,,,\"s1\",1,1,0.3,0.826446280991735,0.6,CObs,70,,1.5",
                "2,,,,,\"s1\",2,2,-0.5,1,-0.5,CObs,70,,2",
                "2,,,,,\"s1\",3,3,,,,,70,,",
                "2,,,,,\"s1\",5,5,0,1,0,CObs,71,,1",
            }));
}

// A listed time's row is held until the next row end; a reset writes it and
// starts the subject's rows and time list over. A break at the time of the
// last written row gives no second row.
TEST_F(TableHandlers, TimeListRowsAndReset) {
  TableStatement s;
  s.covr = {"WT"};
  s.times = {2, 1, 1, 3};
  CColumnMappingTable& t = AddTable(s);
  const SubjectId id = IdOf("r");
  rd.InitTbl(t, 0, false, true);
  Start(t, id);
  EXPECT_EQ(rd.iTblNextTime, 1);
  Covariate(0, 70);
  rd.OnTblInit1();
  rd.OnTblEndRow(0, false);
  Covariate(1, 71);
  rd.OnTblEndRow(1, false);
  rd.OnTblTime(1, 0);  // the data wrote a row at 1 just now: none here
  EXPECT_EQ(rd.iTblNextTime, 3);  // the repeated 1 is passed over
  rd.OnTblTime(2, 0);
  EXPECT_EQ(lines.size(), 1u);  // held until the next row end
  rd.OnTblReset();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(rd.iTblNextTime, 1);
  rd.OnTblTime(1, 0);
  rd.OnTblTime(2, 0);
  rd.OnTblEndId();
  EXPECT_EQ(Finish(t), (Lines{"0,,,,,\"r\",0,70", "0,,,,,\"r\",1,71",
                              "0,,,,,\"r\",2,71", "0,,,,,\"r\",1,71",
                              "0,,,,,\"r\",2,71"}));
}

// A table with covariates and bare names only: rows at the ends of the data
// rows that carry a listed covariate. Mode all writes a repeated row again,
// unique drops it, first keeps the subject's first row only.
TEST_F(TableHandlers, ModesAllFirstUnique) {
  const struct {
    int mode;
    Lines rows;
  } cases[] = {
      {TBL_MODE_ALL,
       {"0,,,,,\"s1\",0,70", "0,,,,,\"s1\",0,70", "0,,,,,\"s1\",2,72",
        "0,,,,,\"s2\",0,60"}},
      {TBL_MODE_UNIQUE,
       {"0,,,,,\"s1\",0,70", "0,,,,,\"s1\",2,72", "0,,,,,\"s2\",0,60"}},
      {TBL_MODE_FIRST, {"0,,,,,\"s1\",0,70", "0,,,,,\"s2\",0,60"}},
  };
  for (const auto& c : cases) {
    TableStatement s;
    s.file = "m" + std::to_string(c.mode) + ".csv";
    s.covr = {"WT"};
    s.vars = {"id"};
    s.mode = c.mode;
    CColumnMappingTable& t = AddTable(s);
    const SubjectId s1 = IdOf("s1"), s2 = IdOf("s2");
    rd.InitTbl(t, 0, false, true);
    EXPECT_TRUE(not_ttb);
    Start(t, s1);
    Covariate(0, 70);
    rd.OnTblInit1();
    rd.OnTblEndRow(0, false);
    Covariate(0, 70);  // a second data row at the same time, same values
    rd.OnTblEndRow(0, false);
    rd.OnTblEndRow(1, false);  // a row without a listed covariate
    Covariate(2, 72);
    rd.OnTblEndRow(2, false);
    rd.OnTblEndId();
    Start(t, s2);
    Covariate(0, 60);
    rd.OnTblInit1();
    rd.OnTblEndRow(0, false);
    rd.OnTblEndId();
    EXPECT_EQ(Finish(t), c.rows) << c.mode;
  }
}

// Mode keep: one line per data row, with or without a listed event, the
// source of the row last, no rows at listed times, doses inside a
// steady-state statement ignored, a PRED_ and a residual group per name.
TEST_F(TableHandlers, ModeKeepWritesEveryDataRowWithItsSource) {
  TableStatement s;
  s.covr = {"WT"};
  s.dose = {"Aa"};
  s.obs = {"CObs"};
  s.times = {0.5};
  s.specvar = {"IRES"};
  s.mode = TBL_MODE_KEEP;
  CColumnMappingTable& t = AddTable(s);
  const SubjectId id = IdOf("A,\"q\"");
  rd.InitTbl(t, 0, true, true);
  Start(t, id);
  Covariate(0, 70);
  rd.OnTblInit1();
  rd.OnTblMark(1);
  rd.OnTblBolus(0, 0, 1, "Aa", 100, false);
  rd.OnTblEndRow(0, false);
  rd.OnTblTime(0.5, 0);  // no row in mode keep
  rd.OnTblMark(1);
  rd.OnTblEndRow(1, false);  // nothing listed happened: still a row
  rd.OnTblMark(2);
  rd.OnTblBolus(12, 12, 1, "Aa", 50, false);
  rd.OnTblBolus(24, 24, 1, "Aa", 50, true);  // inside a steady state
  rd.OnTblEndRow(12, false);
  rd.OnTblMark(1);
  Obs(13, 12, 2, 1.5, 1, 1);
  rd.OnTblEndRow(13, false);
  rd.OnTblEndId();
  EXPECT_EQ(Finish(t),
            (Lines{"# repl,id1,id2,id3,id4,id5,time,IRES_CObs,WT,Aa,CObs,"
                   "TableSource",
                   "0,,,,,\"A,\"\"q\"\"\",0,,70,100,,Main",
                   "0,,,,,\"A,\"\"q\"\"\",1,,70,,,Main",
                   "0,,,,,\"A,\"\"q\"\"\",12,,70,50,,Dosing",
                   "0,,,,,\"A,\"\"q\"\"\",13,0.5,70,,2,Main"}));
}

// Prediction cells: the stored population prediction at its time (once: the
// prediction row of an observation's time is not written again); a line of
// a time without one has an empty cell, with or without predictions at
// other times, rather than a 0 that reads as a prediction; a pred(...) list
// longer than the model's observed variables gives empty cells for the
// extra names.
TEST_F(TableHandlers, PredictionCellsZeroAgainstEmpty) {
  TableStatement s;
  s.covr = {"WT"};
  s.obs = {"CObs"};
  s.pred = {"CObs"};
  CColumnMappingTable& t = AddTable(s);
  const SubjectId a = IdOf("A"), b = IdOf("B");
  rd.InitTbl(t, 0, true, true);
  preds[0].clear();
  thisObsExactly = true;
  AddPred(1, 5.5, 0, 0);
  thisObsExactly = false;
  AddPred(2, 4, 0, 0);
  Start(t, a);
  Covariate(0, 70);
  rd.OnTblInit1();
  rd.OnTblEndRow(0, false);
  Obs(1, 0, 6, 5.8, 0.5, 1);
  rd.OnTblEndRow(1, false);
  Covariate(2, 72);
  rd.OnTblEndRow(2, false);
  Covariate(3, 73);
  rd.OnTblEndRow(3, false);
  rd.OnTblEndId();
  EXPECT_TRUE(preds[0].empty());
  Start(t, b);
  Covariate(0, 70);
  rd.OnTblInit1();
  rd.OnTblEndRow(0, false);
  rd.OnTblEndId();
  EXPECT_EQ(Finish(t), (Lines{"# repl,id1,id2,id3,id4,id5,time,PRED,ObsName,"
                              "WT,CObs",
                              "0,,,,,\"A\",0,,,70,",
                              "0,,,,,\"A\",1,5.5,CObs,70,6",
                              "0,,,,,\"A\",2,4,CObs,72,",
                              "0,,,,,\"A\",3,,,73,",
                              "0,,,,,\"B\",0,,,70,"}));

  TableStatement k;
  k.file = "k.csv";
  k.obs = {"CObs"};
  k.pred = {"CObs", "Foo", "Bar"};
  k.mode = TBL_MODE_KEEP;
  CColumnMappingTable& kt = AddTable(k);
  rd.InitTbl(kt, 0, true, true);
  preds[0].clear();
  AddPred(1, 5.5, 0, 0);
  Start(kt, a);
  rd.OnTblInit1();
  Obs(1, 0, 6, 5.8, 0.5, 1);
  rd.OnTblEndRow(1, false);
  rd.OnTblEndId();
  EXPECT_EQ(Finish(kt),
            (Lines{"# repl,id1,id2,id3,id4,id5,time,PRED_CObs,PRED_Foo,"
                   "PRED_Bar,CObs,TableSource",
                   "0,,,,,\"A\",1,5.5,,,6,Main"}));
}

}  // namespace
