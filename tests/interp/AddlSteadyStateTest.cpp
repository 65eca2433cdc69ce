// Additional doses and steady state. Doses of ADDL blocks wait in the action
// queue; tests look at the queue when the subject's last event has run and
// empty it there, so that nothing integrates unless a test wants it to.
#include <cmath>

#include "eval/ActionQueue.h"
#include "eval/InterpState.h"
#include "tests/interp/InterpTestSupport.h"

using namespace interp_test;

namespace {

struct QueuedAction {
  double t;
  int code;
  double d1;
};

class AddlSteadyStateTest : public ::testing::Test {
 protected:
  ModelHarness harness;
  Recorder rec;
  std::vector<QueuedAction> queued;
  void SetUp() override {
    harness.Set(Params());
    SetCallbacks(&rec);
    rec.onAfterLast = [this] {
      queued.clear();
      for (int i = 0; i < zzNAction; ++i)
        queued.push_back({zzDT[i], zzActionCode[i], zzActionDArg1[i]});
      ClearActions();
    };
  }
  void TearDown() override { SetCallbacks(nullptr); }
  // Times of the queued boluses (action code 1).
  std::vector<double> BolusTimes() const {
    std::vector<double> t;
    for (const auto& a : queued)
      if (a.code == ACTION_BOLUS1) t.push_back(a.t);
    return t;
  }
};

struct AddlCase {
  const char* what;
  bool withOffset;
  double count, offset;
  std::vector<double> times;
  int onAddl;
};

TEST_F(AddlSteadyStateTest, AdditionalDosesAreQueuedAtTheirTimes) {
  const std::vector<AddlCase> cases = {
      {"ADDL count 2.5 runs three times", false, 2.5, 0, {12, 24, 36}, 1},
      {"ADDL count 0.49 runs no time", false, 0.49, 0, {}, 1},
      {"ADDL count 0", false, 0, 0, {}, 1},
      {"ADDLNM offset 0", true, 3, 0, {12, 24, 36}, 1},
      {"ADDLNM offset 10", true, 3, 10, {22, 34, 46}, 0},
  };
  for (const auto& c : cases) {
    rec.events.clear();
    StreamWriter w = OneSubject([&](StreamWriter& s) {
      s.Covariate("WT", 70).Init1();
      c.withOffset ? s.OpenAddlnm(c.count, c.offset) : s.OpenAddl(c.count);
      s.Advance(12).BlockBolus("Aa", 100);
      c.withOffset ? s.CloseAddlnm() : s.CloseAddl();
      s.Row();
    });
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 1) << c.what;
    EXPECT_EQ(BolusTimes(), c.times) << c.what;
    EXPECT_EQ(rec.Count("Addl"), c.onAddl) << c.what;
    EXPECT_EQ(npcStack, 0) << c.what;
  }
}

// The schedule clock starts at the current time: an ADDLNM block of 24 h with
// count 3 and offset 0 given at time 10 queues its doses at 34, 58 and 82.
TEST_F(AddlSteadyStateTest, ScheduleClockStartsAtTheCurrentTime) {
  SKIP_WITHOUT_ODE_SOLVER();
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Init1().Advance(10);
    s.OpenAddlnm(3, 0).Advance(24).BlockBolus("Aa", 100).CloseAddlnm().Row();
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1) << GetErrorMsg();
  EXPECT_EQ(BolusTimes(), (std::vector<double>{34, 58, 82}));
  EXPECT_EQ(rec.Count("Addl"), 1);
}

// The block of an ADDL statement may hold value expressions and repeats.
TEST_F(AddlSteadyStateTest, AdditionalDoseBlocksEvaluateExpressionsAndRepeats) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Init1();
    s.OpenAddl(2);
    s.Op(LP).Num(2).Op(MUL).Num(3).Op(DT).Num(50).Named(BOLUS1, "Aa").Op(RP);
    s.Num(2).Op(RPT);
    s.Named(COVR, "WT");  // stepped over inside the block
    s.CloseAddl().Row();
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(BolusTimes(), (std::vector<double>{6, 12, 18, 24}));
  EXPECT_EQ(rec.Count("Covariate"), 1);
}

TEST_F(AddlSteadyStateTest, AbsurdAdditionalDoseCountFailsTheSubject) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Init1().OpenAddl(1e300);
    s.Advance(12).BlockBolus("Aa", 100).CloseAddl();
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 0);
  EXPECT_STREQ(GetErrorMsg(),
               "Error: additional-dose count or offset out of range.");
}

// A block whose state repeats exactly converges at once, also when the
// repeated state is zero (which a relative test alone never accepts).
TEST_F(AddlSteadyStateTest, ExactlyRepeatingSteadyStateConverges) {
  for (double before : {0.0, 100.0}) {
    rec.events.clear();
    StreamWriter w = OneSubject([&](StreamWriter& s) {
      s.Covariate("WT", 70).Init1();
      if (before != 0) s.Bolus("Aa", before);
      s.OpenAddlnm(1, 5).Advance(1).BlockBolus("Aa", 7).CloseAddlnm();
      s.OpenSS().BlockBolus("Aa", 0).CloseSS().Row();
    });
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 1) << before;
    EXPECT_STREQ(GetErrorMsg(), "") << before;
    EXPECT_DOUBLE_EQ(Aa(), before);
    EXPECT_EQ(GetInSS(), 0);
    EXPECT_EQ(npcStack, 0);
    EXPECT_EQ(curTime, 0);
    // Only the first interval's dose is reported; the pending dose at 6 is
    // pending again after the steady state.
    EXPECT_EQ(rec.Count("Bolus t=0 amt=0"), 1) << before;
    EXPECT_EQ(BolusTimes(), std::vector<double>{6}) << before;
  }
}

TEST_F(AddlSteadyStateTest, SteadyStateThatNeverSettlesFailsTheSubject) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Init1();
    s.OpenSS().BlockBolus("Aa", 10).CloseSS().Bolus("Aa", 1).Row();
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 0);
  std::string msg = GetErrorMsg();
  EXPECT_EQ(msg.rfind("Error: unable to achieve steady-state.", 0), 0u) << msg;
  EXPECT_NE(msg.find("Current fixed effects: "), std::string::npos) << msg;
  EXPECT_EQ(GetInSS(), 1);  // stays set until the next subject
}

// With integration: the steady state of a dose every 12 h equals the state
// after long repeated dosing, and the clock is the clock before it.
TEST_F(AddlSteadyStateTest, SteadyStateEqualsTheLimitOfRepeatedDosing) {
  SKIP_WITHOUT_ODE_SOLVER();
  rec.onAfterLast = nullptr;
  Params p;
  harness.Set(p);
  double obsTime = 0;
  auto predict = [&](const StreamWriter& w) {
    int nObs = 0, ok = 1, nPred = 0;
    double x[4] = {}, tld[4], yp[4] = {}, yo[4], vf[4];
    int wd[4], wr[4], wo[4];
    const unsigned char* pp = SubjectStart(w);
    PredOneSubject(&nObs, &pp, Sid(0), &ok, &nPred, x, tld, wd, wr, yp, yo, vf,
                   wo);
    EXPECT_EQ(ok, 1) << GetErrorMsg();
    EXPECT_EQ(nPred, 1);
    obsTime = x[0];
    return yp[0];
  };
  // A dose of 100 every 12 h, as a bolus and as a 2 h infusion.
  for (bool infusion : {false, true}) {
    rec.events.clear();
    auto dose = [&](StreamWriter& s, bool inBlock) {
      if (!inBlock) s.Op(CLR);
      if (infusion) {
        s.Num(100).Num(50).Named(INF1, "Aa");
      } else {
        s.Num(100).Named(BOLUS1, "Aa");
      }
    };
    StreamWriter ss = OneSubject([&](StreamWriter& s) {
      s.Covariate("WT", 70).Init1();
      s.OpenSS();
      dose(s, true);
      s.Advance(12).CloseSS();
      dose(s, false);
      s.Row().Advance(2).Obs("CObs", 1).Row();
    });
    const double kDoses = 400;  // the 400th dose is given at 4788 h
    StreamWriter repeated = OneSubject([&](StreamWriter& s) {
      s.Covariate("WT", 70).Init1();
      dose(s, false);
      s.OpenAddl(kDoses - 1).Advance(12);
      dose(s, true);
      s.CloseAddl().Row().Advance(12 * (kDoses - 1) + 2).Obs("CObs", 1).Row();
    });
    double atSteadyState = predict(ss);
    // The clock after the steady state is the clock before it, and only the
    // first interval's dose is reported (then the record's own dose).
    EXPECT_EQ(obsTime, 2) << infusion;
    EXPECT_EQ(rec.Count(infusion ? "Infusion amt=100" : "Bolus t=0 amt=100"), 2)
        << infusion;
    double afterRepeats = predict(repeated);
    EXPECT_GT(atSteadyState, 0) << infusion;
    EXPECT_NEAR(atSteadyState, afterRepeats, 1e-4 * afterRepeats) << infusion;
  }
}

}  // namespace
