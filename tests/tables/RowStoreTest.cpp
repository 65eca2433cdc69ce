// The row store (folding, holding, repeat check, writing) and the
// population-prediction store of the user tables.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/ModelException.h"
#include "engine/EngineRoutines.h"
#include "eval/ODEErrorReporter.h"
#include "tests/tables/TablesTestSupport.h"

namespace {

using tables_test::TableStatement;
using tables_test::TablesRun;

TEST(TableRowStore, FoldingOverlaysTheNewerNonEmptyCells) {
  const struct {
    TblRow older, newer, folded;
  } cases[] = {
      {{"a", "", "c"}, {"a", "b", ""}, {"a", "b", "c"}},
      {{"a"}, {"", "b", "c"}, {"a", "b", "c"}},         // the older grows
      {{"a", "x", "c"}, {"b"}, {"b", "x", "c"}},        // cells past stay
      {{"1", "2"}, {"", ""}, {"1", "2"}},               // empty never erases
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    TblRow older = c.older, newer = c.newer;
    FoldLines(older, newer);
    EXPECT_EQ(older, c.folded);
    EXPECT_TRUE(newer.empty());
  }
}

// Two events are of one time when they lie within 1e-12, or within 1e-12 of
// the time above 1 (where one step of a double can exceed 1e-12).
TEST(TableTrigger, EventsOfOneModelTimeMergeOthersStartOver) {
  const double above8192 = std::nextafter(8192.8, 9000.0);  // 1.8e-12 up
  const struct {
    double t0, t1;
    int bits;
    double time;
  } cases[] = {
      {1.0, 1.0 + 5e-13, TRIG_OBS | TRIG_DOSE, 1.0},
      {1.0, 1.0 + 2e-12, TRIG_DOSE, 1.0 + 2e-12},
      {1.0, 1.0 - 9e-13, TRIG_OBS | TRIG_DOSE, 1.0},
      {0.5, 0.5 + 1.5e-12, TRIG_DOSE, 0.5 + 1.5e-12},
      {0.0, 24.0, TRIG_DOSE, 24.0},
      {8192.8, above8192, TRIG_OBS | TRIG_DOSE, 8192.8},
      {1e4 + 5e-9, 1e4, TRIG_OBS | TRIG_DOSE, 1e4 + 5e-9},
      {1e4, 1e4 + 2e-8, TRIG_DOSE, 1e4 + 2e-8},
  };
  for (const auto& c : cases) {
    table_trigger = {0, -1.0};
    TriggerAdd(TRIG_OBS, c.t0);
    TriggerAdd(TRIG_DOSE, c.t1);
    EXPECT_EQ(table_trigger.bits, c.bits) << c.t1;
    EXPECT_EQ(table_trigger.time, c.time) << c.t1;
  }
  table_trigger = {0, -1.0};
}

TEST(TableCells, NumbersIdsAndMissingValues) {
  EXPECT_EQ(TblNumber(MISSING_VALUE), "");
  EXPECT_EQ(TblNumber(0), "0");
  EXPECT_EQ(TblNumber(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(TblNumber(-2.5e-20), "-2.5e-20");
  EXPECT_EQ(TblIdCell(""), "");
  EXPECT_EQ(TblIdCell(nullptr), "");
  EXPECT_EQ(TblIdCell("17"), "\"17\"");
  // A comma stays inside the quotes, a quote is doubled.
  EXPECT_EQ(TblIdCell("A,\"q\""), "\"A,\"\"q\"\"\"");
}

class TableStores : public TablesRun {};

// Held rows of keys -1 and 3 give one line (the key -1 row laid over the
// other); the repeat check compares the next row with the leading cells of
// everything written since the check last passed; the source cell follows
// the row's cells.
TEST_F(TableStores, DumpRepeatCheckAndSourceCell) {
  CColumnMappingTable& t = AddTable(TableStatement{});
  tarvex.rd1.InitTbl(t, 0, false, true);
  TblInitializeLines();
  lines[3] = {"0", "", "x", "obs"};
  lines[-1] = {"0", "7", "", ""};
  DumpLines(TableFile());
  EXPECT_TRUE(lines.empty());
  lines[-1] = {"0", "8"};
  DumpLines(TableFile());
  EXPECT_EQ(saTblLastLinePrinted,
            (TblRow{"0", "7", "x", "obs", "0", "8"}));

  // The pending row equals the leading cells written: dropped when the
  // repeat check applies, written again when it does not.
  tarvex.rd1.dTblTime = 5;
  saTblLineNotPrintedYet = {"0", "7", "x", "obs"};
  EXPECT_FALSE(tarvex.rd1.OnTblEndRowImpl(false, t, false, -1));
  EXPECT_EQ(saTblLineNotPrintedYet.size(), 4u);  // left as it was
  EXPECT_TRUE(tarvex.rd1.OnTblEndRowImpl(true, t, false, -1));
  EXPECT_EQ(lastTime, 5);
  EXPECT_TRUE(saTblLineNotPrintedYet.empty());
  t.iMode = TBL_MODE_UNIQUE;  // checks also rows that are not time-triggered
  saTblLineNotPrintedYet = {"0", "7", "x", "obs"};
  EXPECT_FALSE(tarvex.rd1.OnTblEndRowImpl(true, t, false, -1));
  // A row of empty cells only is never a line.
  saTblLineNotPrintedYet = {"", ""};
  EXPECT_FALSE(tarvex.rd1.OnTblEndRowImpl(true, t, true, -1));
  EXPECT_TRUE(lines.empty());

  hasDoses = true;
  sourceIndex = 2;
  PrintLine({"1", "\"a,b\""}, TableFile());
  sourceIndex = 1;
  PrintLine({"2"}, TableFile());
  hasDoses = false;
  EXPECT_EQ(Finish(t), (std::vector<std::string>{
                           "0,7,x,obs", "0,8", "0,7,x,obs",
                           "1,\"a,b\",Dosing", "2,Main"}));
}

// One queue per position of the pred(...) list: the prediction made at an
// observation of the variable itself wins at its time, a variable that is
// not listed is dropped, and positions past the model's observed variables
// are empty queues.
TEST_F(TableStores, PredictionStoreKeepsOnePredictionPerTime) {
  TableStatement s;
  s.pred = {"CObs", "CObs", "NotObserved"};
  CColumnMappingTable& t = AddTable(s);
  tarvex.rd1.InitTbl(t, 0, false, true);
  ASSERT_EQ(preds.size(), 1u);  // the model observes CObs only
  EXPECT_EQ(predForwardMap, (std::vector<int>{0, 0, -1}));
  EXPECT_EQ(predBackMap, (std::vector<int>{0}));
  EXPECT_EQ(PredQueue(1), nullptr);
  EXPECT_EQ(PredQueue(2), nullptr);
  EXPECT_FALSE(HavePreds(2));

  auto add = [](double time, double pred, bool exact) {
    thisObsExactly = exact;
    AddPred(time, pred, 0, 0);
    thisObsExactly = false;
  };
  preds[0].clear();
  add(1, 10, true);   // at the observation
  add(1, 11, false);  // at a dose of the same time: dropped
  add(2, 20, false);  // at a dose
  add(2, 21, true);   // at the observation: replaces it
  add(3, 30, true);
  add(3, 31, true);   // a second observation at that time: the first stays
  // The same time reached in other last digits (a listed time, an
  // observation's clock) is one time.
  add(4, 40, false);
  add(std::nextafter(4.0, 5.0), 41, true);
  AddPred(4, 40, 1, 0);   // no such observed variable
  AddPred(4, 40, -1, 0);
  ASSERT_EQ(preds[0].size(), 4u);
  EXPECT_EQ(preds[0][3].dPred, 41);
  EXPECT_EQ(preds[0][0].dPred, 10);
  EXPECT_EQ(preds[0][1].dPred, 21);
  EXPECT_TRUE(preds[0][1].bExact);
  EXPECT_EQ(preds[0][1].dValue, MISSING_VALUE);
  EXPECT_EQ(preds[0][2].dPred, 30);

  ConsumePred(0, 2);  // not the front's time: nothing
  EXPECT_EQ(preds[0].size(), 4u);
  ConsumePred(0, std::nextafter(1.0, 0.0));
  EXPECT_EQ(preds[0].front().dTime, 2);
  ConsumePred(-1, 2);
  ConsumePred(5, 2);
  EXPECT_EQ(preds[0].size(), 3u);

  // A variable not in the table's list is not stored.
  TableStatement other;
  other.file = "u.csv";
  other.pred = {"NotObserved"};
  CColumnMappingTable& u = AddTable(other);
  tarvex.rd1.InitTbl(u, 0, false, true);
  preds[0].clear();
  add(1, 10, true);
  EXPECT_TRUE(preds[0].empty());
  tarvex.rd1.FinishTbl();
}

// A table whose file is not open stops the run with the file wrapper's
// message instead of writing nowhere.
TEST_F(TableStores, TableWithoutItsFileRaises) {
  TableStatement s;
  s.file = "closed.csv";
  CColumnMappingTable& t = AddTable(s);
  t.CloseFile();
  std::string message;
  try {
    tarvex.OutputTables(0, 1);
  } catch (CModelException* e) {
    message = e->GetErrorMessage();
  }
  // The run would end here; what the table run switched on is switched off.
  stophandlingodeerrors_();
  reporter.SetODEErrorLocation("");
  EXPECT_EQ(message, "File is already closed: closed.csv");
}

}  // namespace
