// The callback table: its slot order, its base bodies, and the events that
// the model and the action queue raise on an installed table.
#include <cstring>
#include <string>
#include <vector>

#include "ModelFixture.h"

namespace {

// The vtable slot of a virtual member function (Itanium C++ ABI: the
// pointer-to-member holds 1 + the byte offset of the slot).
template <typename F>
long Slot(F f) {
  long raw = 0;
  static_assert(sizeof(F) >= sizeof(long), "pointer to member");
  // Copies only the first word of the pointer to member, which holds the slot; the rest is the
  // adjustment to this. With 8-byte pointers slot 2 is stored as 17, and (17 - 1) / 8 = 2.
  std::memcpy(&raw, &f, sizeof raw);
  return (raw - 1) / long(sizeof(void*));
}

TEST(CallbackTable, SlotsAreInTheirFixedOrder) {
  using T = ModelCallbackTable;
  // Listed in the required order, so adding, removing or moving a virtual function ahead of any of
  // these changes its index and fails the test.
  const long slots[] = {
      Slot(&T::GetUniform),  Slot(&T::GetNormal),   Slot(&T::OnObserve),   Slot(&T::OnId),
      Slot(&T::AfterLastEvent), Slot(&T::OnEndId),  Slot(&T::OnCovariate), Slot(&T::OnInit1),
      Slot(&T::OnEndRow),    Slot(&T::OnStripDose), Slot(&T::OnBolus),     Slot(&T::OnInfusion),
      Slot(&T::OnEvent),     Slot(&T::OnReset),     Slot(&T::OnTime),      Slot(&T::OnTableMark),
      Slot(&T::OnAddl)};
  for (long i = 0; i < 17; ++i) EXPECT_EQ(slots[i], i);
}

TEST(CallbackTable, BaseDrawsReturnZero) {
  // The base class can be created by itself, so a table needs to override only the calls it cares
  // about.
  ModelCallbackTable base;
  EXPECT_EQ(base.GetUniform(), 0.0);
  EXPECT_EQ(base.GetNormal(), 0.0);
}

// Logs every event by name.
class LoggingTable : public ModelCallbackTable {
 public:
  // Entries are in call order. Events without an override here run the base body and leave no
  // entry.
  std::vector<std::string> log;
  double GetUniform() override {
    log.push_back("GetUniform");
    return 0.5;
  }
  double GetNormal() override {
    log.push_back("GetNormal");
    return 1.0;
  }
  void OnObserve(double, double, const char*, int, double, double, double, double, double,
                 int) override {
    log.push_back("OnObserve");
  }
  void OnBolus(double, double, int, const char*, double, bool during) override {
    log.push_back(during ? "OnBolus during" : "OnBolus");
  }
  void OnInfusion(double, double, int, const char*, double, double, bool) override {
    log.push_back("OnInfusion");
  }
  // The time is cut to a whole number, so the break at 1 reads "OnTime 1".
  void OnTime(double t, double) override { log.push_back("OnTime " + std::to_string(int(t))); }
};

// Overrides only OnObserve: sees observations and nothing else.
class ObserveOnly : public ModelCallbackTable {
 public:
  int observed = 0;
  void OnObserve(double, double, const char*, int, double, double, double, double, double,
                 int) override {
    ++observed;
  }
};

using CallbackEvents = ModelTest;

TEST_F(CallbackEvents, ModelAndQueueRaiseTheirEventsInOrder) {
  LoggingTable table;
  SetCallbacks(&table);
  ScheduleBolus1(1, 0, 0, 100, 0);
  double bt = 1;
  SetBreakTime(&bt);
  // Starts at time 2 and, at 10 / 5, would end at 4, beyond the advance to 3 below.
  ScheduleIV1(1, 2, 0, 10, 5, 0);
  // The zero-length advance performs the bolus at time 0; the next one crosses the break at 1 and
  // then the infusion start at 2.
  AdvanceWithActions(0, 0, 1, 0, false);
  AdvanceWithActions(0, 3, 1, 0, true);
  std::vector<double> y(13, 0.0), ir(4, 0.0);
  y[1] = 500;
  EvalSParms(y.data());
  double ll = 0, g[4];
  int n = 0;
  GetLL(0, &ll, g, y.data(), ir.data(), &n, 3, "CObs", 9, 0);
  NewGetLL(0, &ll, g, y.data(), ir.data(), &n, 3, "CObs", 9, 0);  // reports nothing
  // Simulate draws from the table's GetNormal before it reports its observation, hence GetNormal
  // between the two OnObserve entries.
  Simulate(3, "CObs", 9, 0, 1, 0, y.data(), ir.data());
  unif();
  EXPECT_EQ(table.log, (std::vector<std::string>{"OnBolus", "OnTime 1", "OnInfusion",
                                                 "OnObserve", "GetNormal", "OnObserve",
                                                 "GetUniform"}));
  // With no table installed the same calls must still run, and the log must stay at its seven
  // entries.
  SetCallbacks(nullptr);
  GetLL(0, &ll, g, y.data(), ir.data(), &n, 3, "CObs", 9, 0);
  Simulate(3, "CObs", 9, 0, 1, 0, y.data(), ir.data());
  EXPECT_EQ(table.log.size(), 7u);
}

TEST_F(CallbackEvents, TableOverridingOnlyOnObserveSeesObservations) {
  ObserveOnly table;
  SetCallbacks(&table);
  ScheduleBolus1(1, 0, 0, 100, 0);
  AdvanceWithActions(0, 0, 1, 0, false);
  std::vector<double> y(13, 0.0), ir(4, 0.0);
  y[1] = 500;
  EvalSParms(y.data());
  double ll = 0, g[4];
  int n = 0;
  GetLL(0, &ll, g, y.data(), ir.data(), &n, 0, "CObs", 9, 0);
  Simulate(0, "CObs", 9, 0, 1, 0, y.data(), ir.data());
  // One report from GetLL and one from Simulate; the bolus went to the empty-handed base body and
  // is not counted.
  EXPECT_EQ(table.observed, 2);
  EXPECT_EQ(norm(), 0.0);  // the inherited draw
}

}  // namespace
