// The dosing action queue: order of actions, what AdvanceWithActions
// performs and integrates, draining, saving and restoring, and the refusal
// of actions that cannot be performed.
#include <cmath>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "eval/ActionQueue.h"

namespace {

// Records the queue's reports with the state they saw.
class QueueTable : public ModelCallbackTable {
 public:
  std::vector<std::string> events;
  std::vector<double> aaAtReport;
  std::vector<double> breakTimes;  // the clock at each OnTime
  void OnBolus(double t, double tLastDose, int dosePoint, const char* cpt, double amount,
               bool during) override {
    events.push_back("bolus " + std::string(cpt) + " " + std::to_string(dosePoint) + " " +
                     std::to_string(amount) + " t=" + std::to_string(t) +
                     " last=" + std::to_string(tLastDose) + (during ? " during" : ""));
    aaAtReport.push_back(globalY[0]);
  }
  void OnInfusion(double t, double, int, const char* cpt, double amount, double rate,
                  bool) override {
    events.push_back("infusion " + std::string(cpt) + " " + std::to_string(amount) + " " +
                     std::to_string(rate) + " t=" + std::to_string(t));
  }
  void OnTime(double t, double) override {
    breakTimes.push_back(t);
    events.push_back("time t=" + std::to_string(t) + " odecalls=" +
                     std::to_string(OdeCalls().size()));
  }
};

class QueueTest : public ModelTest {
 protected:
  QueueTable table;
  void SetUp() override {
    ModelTest::SetUp();
    SetCallbacks(&table);
  }
  std::vector<int> Codes() const {
    return std::vector<int>(zzActionCode, zzActionCode + zzNAction);
  }
};

TEST_F(QueueTest, OrdersByTimeThenPriorityKeepingInsertionOrder) {
  // Tags in the integer argument show the order of equal keys.
  InsertAction(1, 2, 100, 1, 0, 0, nullptr);
  InsertAction(1, 0, 100, 2, 0, 0, nullptr);
  InsertAction(1, 0, 100, 3, 0, 0, nullptr);
  InsertAction(0.5, 5, 100, 4, 0, 0, nullptr);
  InsertAction(2, 0, 100, 5, 0, 0, nullptr);
  InsertAction(1, 1, 100, 6, 0, 0, nullptr);
  const std::vector<int> tags(zzActionIArg, zzActionIArg + zzNAction);
  EXPECT_EQ(tags, (std::vector<int>{4, 2, 3, 6, 1, 5}));
  const double times[] = {0.5, 1, 1, 1, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(zzDT[i], times[i]);
  RemoveActionZero();
  EXPECT_EQ(zzActionIArg[0], 2);
  ClearActions();
  RemoveActionZero();  // on an empty queue: stays empty
  EXPECT_EQ(zzNAction, 0);
}

TEST_F(QueueTest, BolusAtTheCurrentTimeActsWithoutIntegrating) {
  curTime = 3;
  ScheduleBolus1(1, 0, 0, 100, 0);
  EXPECT_EQ(Codes(), (std::vector<int>{9, 1, 21}));
  EXPECT_EQ(zzActionDArg2[1], MISSING_VALUE);
  state = 2;  // the solver was integrating
  AdvanceWithActions(0, 0, 1, 0, false);
  EXPECT_TRUE(OdeCalls().empty());
  EXPECT_EQ(zzNAction, 0);
  EXPECT_EQ(globalY[0], 100);
  EXPECT_EQ(curTimeLastDose, 3);
  EXPECT_EQ(iCurWhichDose, 1);
  ASSERT_EQ(table.events.size(), 1u);
  EXPECT_EQ(table.events[0], "bolus Aa 1 100.000000 t=3.000000 last=3.000000");
  EXPECT_EQ(table.aaAtReport[0], 100);  // the dose acted before its report
  EXPECT_EQ(state, 3);                  // the solver restarts after the dose

  // Without the mark there is no report; the first dose stays recorded.
  ScheduleBolus1(0, 0, 0, 50, 0);
  EXPECT_EQ(Codes(), (std::vector<int>{9, 1}));
  double first = 0;
  GetVarValue("AaDose", &first, nullptr);
  EXPECT_EQ(first, 100);
  ClearActions();
  // A1 and A2 are dose points too: their doses are queued for them, and the
  // first-dose records stay those of Aa.
  ScheduleBolus1(1, 0, 1, 10, 0);
  EXPECT_EQ(Codes(), (std::vector<int>{9, 1, 21}));
  EXPECT_EQ(zzActionIArg[1], 1);
  ClearActions();
  ScheduleIV1(1, 0, 2, 10, 5, 0);
  EXPECT_EQ(Codes(), (std::vector<int>{9, 2, 22, 3}));
  EXPECT_EQ(zzActionIArg[1], 2);
  GetVarValue("AaDose", &first, nullptr);
  EXPECT_EQ(first, 100);
  double firstInfusion = -1;
  GetVarValue("AaInfDose", &firstInfusion, nullptr);
  EXPECT_EQ(firstInfusion, 0);
  ClearActions();
  // No compartment has a dose point 2, and there is no compartment 3.
  ScheduleBolus2(1, 0, 0, 10, 0);
  ScheduleIV2(1, 0, 0, 10, 5, 0);
  ScheduleBolus1(1, 0, 3, 10, 0);
  ScheduleIV1(1, 0, -1, 10, 5, 0);
  EXPECT_EQ(zzNAction, 0);
}

TEST_F(QueueTest, InfusionQueuesStartReportAndEnd) {
  ScheduleIV1(1, 0, 0, 10, 0, 0);
  EXPECT_EQ(zzNAction, 0);  // a zero rate queues nothing
  curTime = 1;
  ScheduleIV1(1, 0, 0, 10, 5, 0);
  EXPECT_EQ(Codes(), (std::vector<int>{9, 2, 22, 3}));
  EXPECT_EQ(zzDT[3], 3.0);  // 10 / 5 after the start
  EXPECT_EQ(zzActionDArg1[3], 5.0);
  double amt = 0, rate = 0;
  GetVarValue("AaInfDose", &amt, nullptr);
  GetVarValue("AaInfRate", &rate, nullptr);
  EXPECT_EQ(amt, 10);
  EXPECT_EQ(rate, 5);

  AdvanceWithActions(0, 0, 1, 0, false);
  EXPECT_EQ(globalIRate[0], 5);
  AdvanceWithActions(0, 4, 1, 0, true);
  EXPECT_EQ(globalIRate[0], 0);
  EXPECT_EQ(curTime, 5);
  // Integrated from the start to the end of the infusion, then on.
  ASSERT_EQ(OdeCalls().size(), 2u);
  EXPECT_EQ(OdeCalls()[0].t0, 1);
  EXPECT_EQ(OdeCalls()[0].dt, 2);
  EXPECT_EQ(OdeCalls()[1].t0, 3);
  EXPECT_EQ(OdeCalls()[1].dt, 2);
  EXPECT_EQ(table.events[0], "infusion Aa 10.000000 5.000000 t=1.000000");
}

TEST_F(QueueTest, IntegratesFromActionToAction) {
  InsertAction(1, 0, 1, 0, 10, MISSING_VALUE, nullptr);
  InsertAction(3, 0, 1, 0, 20, MISSING_VALUE, nullptr);
  iODELevel = 3;
  AdvanceWithActions(1, 4, 1, 0, true);
  ASSERT_EQ(OdeCalls().size(), 3u);
  const double t0[] = {0, 1, 3}, dt[] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(OdeCalls()[i].t0, t0[i]);
    EXPECT_EQ(OdeCalls()[i].dt, dt[i]);
    EXPECT_EQ(OdeCalls()[i].level, 3);
    EXPECT_EQ(OdeCalls()[i].bGenGradients, 1);
  }
  EXPECT_EQ(curTime, 4);
  EXPECT_EQ(globalY[0], 30);
  EXPECT_EQ(zzNAction, 0);
}

TEST_F(QueueTest, BreakTimeWaitsForThePositiveAdvance) {
  curTime = 2;
  double bt = 2;
  SetBreakTime(&bt);
  ASSERT_EQ(zzNAction, 1);
  EXPECT_EQ(zzDT[0], 2.0);
  EXPECT_EQ(zzPriority[0], 2);
  EXPECT_EQ(zzActionCode[0], 8);
  InsertAction(0, 0, 1, 0, 5, MISSING_VALUE, nullptr);
  AdvanceWithActions(0, 0, 1, 0, false);
  EXPECT_EQ(globalY[0], 5);          // priority 0 acted
  EXPECT_TRUE(table.events.empty());  // the break waits
  EXPECT_EQ(zzNAction, 1);
  AdvanceWithActions(0, 1, 1, 0, true);
  ASSERT_EQ(table.events.size(), 1u);
  EXPECT_EQ(table.events[0], "time t=2.000000 odecalls=0");  // before integrating
  EXPECT_EQ(OdeCalls().size(), 1u);
  EXPECT_EQ(curTime, 3);

  // With all priorities a zero-length advance performs it at once.
  bt = 3;
  SetBreakTime(&bt);
  AdvanceWithActions(0, 0, 1, 1, false);
  EXPECT_EQ(table.events.size(), 2u);
}

// A break lands on the very time asked for, also where (T - now) + now
// rounds to a neighbour of T, and the queue raises it with the clock there.
TEST_F(QueueTest, BreakTimeLandsOnTheTimeAskedFor) {
  const struct {
    double now, at;
  } cases[] = {{2.22, 7.12}, {1.1, 7.03}, {1.78, 3.81}, {5.95, 13.99}};
  for (const auto& c : cases) {
    ClearActions();
    table.breakTimes.clear();
    curTime = c.now;
    double at = c.at;
    SetBreakTime(&at);
    ASSERT_EQ(zzNAction, 1);
    EXPECT_EQ(zzDT[0], c.at) << c.now << " " << c.at;
    AdvanceWithActions(0, c.at + 1 - c.now, 1, 0, true);
    ASSERT_EQ(table.breakTimes.size(), 1u);
    EXPECT_EQ(table.breakTimes[0], c.at) << c.now << " " << c.at;
  }
}

// Schedules the next break of an evenly spaced list at each break, as the
// tables do with their time lists.
class ChainedBreaks : public ModelCallbackTable {
 public:
  double step = 0;
  int count = 0;
  double last = -1;
  void OnTime(double t, double) override {
    ++count;
    last = t;
    double next = (count + 1) * step;
    SetBreakTime(&next);
  }
};

// One advance crossed by many breaks ends on its own time, not off it by the
// rounding of every step taken on the way (thousands of breaks over a long
// interval once left the clock some 1e-9 past a data time of 8192).
TEST_F(QueueTest, AdvanceCrossedByManyBreaksEndsOnItsTime) {
  const struct {
    double now, end, step;
  } cases[] = {{0, 8192, 0.4}, {0.25, 24.65, 0.01}, {3, 1000.7, 0.07}, {0, 9000.2, 0.6}};
  for (const auto& c : cases) {
    ClearActions();
    ChainedBreaks breaks;
    breaks.step = c.step;
    SetCallbacks(&breaks);
    curTime = c.now;
    int k = 1;
    while (k * c.step <= c.now) ++k;
    breaks.count = k - 1;
    double first = k * c.step;
    SetBreakTime(&first);
    const double dt = c.end - c.now;
    AdvanceWithActions(0, dt, 1, 0, true);
    EXPECT_EQ(curTime, c.now + dt) << c.end;
    EXPECT_GT(breaks.count, 100) << c.end;
    EXPECT_LE(breaks.last, c.end) << c.end;
    OdeCalls().clear();
  }
  SetCallbacks(&table);
}

TEST_F(QueueTest, WithoutTimeAdvanceTheQueueMovesCloser) {
  curTime = 1;
  InsertAction(5, 0, 1, 0, 7, MISSING_VALUE, nullptr);
  AdvanceWithActions(0, 3, 0, 0, false);
  EXPECT_EQ(curTime, 1);
  ASSERT_EQ(zzNAction, 1);
  EXPECT_EQ(zzDT[0], 3.0);
  ASSERT_EQ(OdeCalls().size(), 1u);
  EXPECT_EQ(OdeCalls()[0].dt, 3);
  EXPECT_EQ(OdeCalls()[0].bTimeAdvances, 0);
  // An action inside the interval is performed when the integration gets
  // there, the clock still standing.
  AdvanceWithActions(0, 3, 0, 0, false);
  EXPECT_EQ(globalY[0], 7);
  EXPECT_EQ(curTime, 1);
  EXPECT_EQ(zzNAction, 0);
  ASSERT_EQ(OdeCalls().size(), 3u);
  EXPECT_EQ(OdeCalls()[1].dt, 2);
  EXPECT_EQ(OdeCalls()[2].dt, 1);
}

TEST_F(QueueTest, CleanOutHonoursTheMaximumTime) {
  InsertAction(1, 0, 1, 0, 1, MISSING_VALUE, nullptr);
  InsertAction(2, 2, 8, 0, 0, 0, nullptr);
  InsertAction(4, 0, 1, 0, 2, MISSING_VALUE, nullptr);
  SetMaxTime(-1);
  CleanOutActionList(0);
  EXPECT_EQ(zzNAction, 0);
  EXPECT_EQ(globalY[0], 3);
  EXPECT_EQ(curTime, 4);
  EXPECT_EQ(table.events.size(), 1u);  // the break (priority 2) too

  // A limit below the current time performs nothing.
  InsertAction(1, 0, 1, 0, 1, MISSING_VALUE, nullptr);
  SetMaxTime(3);
  CleanOutActionList(0);
  EXPECT_EQ(zzNAction, 1);
  // The action that carries the clock past the limit is still performed.
  SetMaxTime(4.5);
  InsertAction(2, 0, 1, 0, 1, MISSING_VALUE, nullptr);
  CleanOutActionList(0);
  EXPECT_EQ(curTime, 5);
  EXPECT_EQ(zzNAction, 1);
  SetMaxTime(-1);
  // A head at infinite time stops the clean-out.
  ClearActions();
  InsertAction(INFINITY, 0, 1, 0, 1, MISSING_VALUE, nullptr);
  CleanOutActionList(0);
  EXPECT_EQ(zzNAction, 1);
  EXPECT_TRUE(IsOK());
}

TEST_F(QueueTest, SaveAndRestoreMoveTheQueueAside) {
  InsertAction(1, 0, 100, 1, 0, 0, nullptr);
  InsertAction(2, 0, 100, 2, 0, 0, nullptr);
  SaveEventQueue();
  EXPECT_EQ(zzNAction, 0);
  EXPECT_EQ(zzNAction_Bak, 2);
  InsertAction(0.5, 0, 100, 3, 0, 0, nullptr);
  RestoreEventQueue();
  EXPECT_EQ(zzNAction_Bak, 0);
  const std::vector<int> tags(zzActionIArg, zzActionIArg + zzNAction);
  EXPECT_EQ(tags, (std::vector<int>{1, 2}));  // what was queued in between is lost
}

TEST_F(QueueTest, FullQueueFailsTheSubjectInsteadOfDroppingADose) {
  for (int i = 0; i < ACTION_QUEUE_CAPACITY; ++i) {
    ASSERT_EQ(InsertAction(1 + i * 1e-3, 0, 100, i, 0, 0, nullptr), 1);
  }
  EXPECT_TRUE(IsOK());
  EXPECT_EQ(InsertAction(0.5, 0, 1, 0, 10, MISSING_VALUE, nullptr), 0);
  EXPECT_EQ(zzNAction, ACTION_QUEUE_CAPACITY);
  EXPECT_EQ(zzActionIArg[0], 0);
  EXPECT_FALSE(IsOK());
  EXPECT_NE(std::string(GetErrorMsg()).find("10000"), std::string::npos) << GetErrorMsg();
}

TEST_F(QueueTest, ActionsBeforeTheClockFailTheSubjectAndNeverStall) {
  curTime = 5;
  EXPECT_EQ(InsertAction(-1, 0, 1, 0, 10, MISSING_VALUE, nullptr), 0);
  EXPECT_EQ(zzNAction, 0);
  EXPECT_FALSE(IsOK());
  EXPECT_NE(std::string(GetErrorMsg()).find("before the current time"), std::string::npos);
  ok = 1;
  ClearErrorMsg();
  EXPECT_EQ(InsertAction(NAN, 0, 1, 0, 10, MISSING_VALUE, nullptr), 0);
  EXPECT_FALSE(IsOK());

  // A queue restored under a later clock: the advance still ends.
  ok = 1;
  ClearErrorMsg();
  curTime = 0;
  InsertAction(1, 0, 1, 0, 10, MISSING_VALUE, nullptr);
  SaveEventQueue();
  curTime = 5;
  RestoreEventQueue();
  AdvanceWithActions(0, 2, 1, 0, true);
  EXPECT_EQ(curTime, 7);
  EXPECT_EQ(zzNAction, 0);
  EXPECT_EQ(globalY[0], 0);
  EXPECT_FALSE(IsOK());
}

TEST_F(QueueTest, DroppingOutEmptiesTheQueue) {
  InsertAction(1, 0, 1, 0, 10, MISSING_VALUE, nullptr);
  _bDroppingOut = 1;
  AdvanceWithActions(0, 3, 1, 0, true);
  _bDroppingOut = 0;
  EXPECT_EQ(zzNAction, 0);
  EXPECT_EQ(zzDT[0], 0.0);
  EXPECT_TRUE(OdeCalls().empty());
  // A non-finite interval does nothing else.
  InsertAction(1, 0, 1, 0, 10, MISSING_VALUE, nullptr);
  AdvanceWithActions(0, INFINITY, 1, 0, true);
  EXPECT_EQ(zzNAction, 1);
  EXPECT_TRUE(OdeCalls().empty());
}

int handlerCalls = 0;
void QueueingHandler(void* first, void* second, double* y) {
  ++handlerCalls;
  EXPECT_EQ(first, second);
  EXPECT_EQ(y, globalY);
  // Queues an action at the current time that sorts before the handler's.
  if (handlerCalls == 1) InsertAction(0, -1, 1, 0, 4, MISSING_VALUE, nullptr);
}

TEST_F(QueueTest, HandlerActionsAndUnknownCodes) {
  handlerCalls = 0;
  ActionHandlerRecord rec{0, QueueingHandler};
  ActionHandlerRecord off{-1, QueueingHandler};
  InsertAction(0, 0, 7, 0, 0, 0, &rec);
  InsertAction(0, 0, 7, 0, 0, 0, &off);
  InsertAction(0, 0, 42, 0, 0, 0, nullptr);
  AdvanceWithActions(0, 0, 1, 0, false);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(globalY[0], 4);  // the queued action acted, none was lost
  EXPECT_EQ(zzNAction, 0);
}

}  // namespace

namespace {

TEST_F(QueueTest, DosePerformersActOnlyOnTheDosePoint) {
  std::vector<double> y(13, 0.0), r(13, 0.0), ir(4, 0.0);
  double t = 0;
  // Every compartment (Aa, A1, A2) is a dose point of dose point 1; the
  // model has no dose point 2.
  struct Row {
    const char* what;
    int cpt;
    double amount, irate;  // in the compartment
  } rows[] = {{"bolus1", 0, 5, 0},      {"bolus1", 1, 5, 0},    {"bolus1", 2, 5, 0},
              {"infstrt1", 0, 0, 2},    {"infstrt1", 2, 0, 2},  {"infend1", 0, 0, -2},
              {"infend1", 1, 0, -2},    {"bolus2", 0, 0, 0},    {"infstrt2", 0, 0, 0},
              {"infend2", 0, 0, 0}};
  for (const Row& row : rows) {
    std::fill(y.begin(), y.end(), 0.0);
    std::fill(ir.begin(), ir.end(), 0.0);
    state = 2;
    const std::string w = row.what;
    if (w == "bolus1") PerformBolus1(&t, y.data(), r.data(), row.cpt, 5, MISSING_VALUE);
    if (w == "infstrt1") PerformInfStrt1(&t, y.data(), r.data(), ir.data(), row.cpt, 2);
    if (w == "infend1") PerformInfEnd1(&t, y.data(), r.data(), ir.data(), row.cpt, 2);
    if (w == "bolus2") PerformBolus2(&t, y.data(), r.data(), row.cpt, 5, MISSING_VALUE);
    if (w == "infstrt2") PerformInfStrt2(&t, y.data(), r.data(), ir.data(), row.cpt, 2);
    if (w == "infend2") PerformInfEnd2(&t, y.data(), r.data(), ir.data(), row.cpt, 2);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(y[k], k == row.cpt ? row.amount : 0.0) << w << " " << row.cpt << " state " << k;
      EXPECT_EQ(ir[k], k == row.cpt ? row.irate : 0.0) << w << " " << row.cpt << " rate " << k;
    }
    EXPECT_EQ(state, 3) << w;  // every performer restarts the solver
  }
  // A start state other than 2 is left alone.
  state = 1;
  PerformBolus1(&t, y.data(), r.data(), 0, 5, MISSING_VALUE);
  EXPECT_EQ(state, 1);
  AddToCpt(y.data(), 2, 4);
  AddToCpt(y.data(), 3, 4);  // the constant-one slot is not a compartment
  EXPECT_EQ(y[2], 4);
  EXPECT_EQ(y[3], 0);
  double out[3];
  GetIntegrators(out, y.data());
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[2], 4);
  out[1] = 8;
  SetIntegrators(out, y.data());
  EXPECT_EQ(y[1], 8);
}

}  // namespace
