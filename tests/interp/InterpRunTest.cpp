// Runs of whole subjects: modes, resets, dropping out, stream positions,
// events, and subjects whose stream breaks the interpreter's limits.
#include <string>

#include "eval/InterpState.h"
#include "tests/interp/InterpTestSupport.h"

using namespace interp_test;

namespace {

class InterpRunTest : public ::testing::Test {
 protected:
  ModelHarness harness;
  Recorder rec;
  void SetUp() override {
    harness.Set(Params());
    SetCallbacks(&rec);
  }
  void TearDown() override { SetCallbacks(nullptr); }
};

TEST_F(InterpRunTest, ResetStartsAFreshBlockAndCountsResets) {
  iCurWhichReset = 7;
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Op(CLR_RESET).Covariate("WT", 70).Init1().Bolus("Aa", 100).Row();
    s.Reset().Covariate("WT", 70).Init1().Bolus("Aa", 5).Row();
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1);
  EXPECT_DOUBLE_EQ(Aa(), 5);  // the state was reset before the second dose
  EXPECT_EQ(iCurWhichReset, 1);
  EXPECT_EQ(rec.Count("Reset"), 1);
  EXPECT_EQ(rec.Count("Init1"), 2);
  EXPECT_EQ(rec.Count("Bolus"), 2);
  EXPECT_EQ(rec.Count("EndRow"), 2);
}

TEST_F(InterpRunTest, DroppingOutSkipsEventsUntilTheNextReset) {
  rec.dropOutOnCovariate = true;
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70);  // the table asks the subject to stop here
    s.Bolus("Aa", 100).Row();
    // A block opened while dropping out is still stepped over whole.
    s.OpenAddl(2).BlockBolus("Aa", 1).CloseAddl();
    s.Covariate("WT", 71).Obs("CObs", 1).Op(DOSINGTABLE).Row();
    s.Reset();
    s.Bolus("Aa", 5).Row();
  });
  rec.onAfterLast = [] { EXPECT_EQ(_bDroppingOut, 0); };
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1);
  EXPECT_DOUBLE_EQ(Aa(), 5);
  EXPECT_EQ(r.nObs, 0);
  EXPECT_EQ(rec.Count("Covariate"), 1);
  EXPECT_EQ(rec.Count("Addl"), 0);
  EXPECT_EQ(rec.Count("EndRow"), 3);       // still raised
  EXPECT_EQ(rec.Count("TableMark 2"), 1);  // still raised
  EXPECT_EQ(rec.Count("Reset"), 1);
  EXPECT_EQ(rec.Count("Bolus t=0 amt=5"), 1);
  EXPECT_EQ(rec.Count("Bolus t=0 amt=100"), 0);
}

// An observation at time 0 (no integration): the prediction is 0.
TEST_F(InterpRunTest, EachModeScoresWhatItShould) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Init1();
    s.Observations({{"CObs", 0.5}, {"CObs", 0.2, true}}).Row();
    s.Event("CObs", 0.3).Row();
  });
  {  // likelihood: the observation, the BQL one and the event
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.nObs, 3);
  }
  {  // predictions: the BQL observation is not predicted, the event is
    int nObs = 0, ok = 1, nPred = 0;
    double x[4], tld[4], yp[4], yo[4], vf[4];
    int wd[4], wr[4], wo[4];
    const unsigned char* p = SubjectStart(w);
    PredOneSubject(&nObs, &p, Sid(0), &ok, &nPred, x, tld, wd, wr, yp, yo, vf,
                   wo);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(nPred, 2);
    EXPECT_EQ(yo[0], 0.5);
    EXPECT_EQ(yp[0], 0.0);
    EXPECT_EQ(yo[1], 0.3);
  }
  {  // simulation: both observations and the event
    rec.events.clear();
    int ok = 1;
    const unsigned char* p = SubjectStart(w);
    SimOneSubject(&p, Sid(0), &ok, 0, 0, 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(rec.Count("Observe"), 3);
  }
}

TEST_F(InterpRunTest, InitialCovariateModeStopsAtInit1) {
  size_t init1 = 0;
  StreamWriter w = OneSubject([&](StreamWriter& s) {
    s.Op(CLR_RESET).Covariate("WT", 70).Obs("CObs", 1);
    init1 = s.Size();
    s.Op(INIT1);
    s.Num(0).Op(DT).Bolus("Aa", 100).Row();
  });
  int ok = 1;
  const unsigned char* p = SubjectStart(w);
  Init1OneSubject(&p, Sid(0), &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(p, w.At(init1 + 1));
  EXPECT_EQ(rec.Count("Observe"), 0);
  EXPECT_EQ(rec.Count("Bolus"), 0);
  ASSERT_GE(rec.events.size(), 3u);
  const std::vector<std::string> tail(rec.events.end() - 3, rec.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Init1", "AfterLastEvent", "EndId"}));
}

TEST_F(InterpRunTest, RunEndsAtTheNextIdRecord) {
  StreamWriter w;
  w.FirstSubject(0).Covariate("WT", 70).Bolus("Aa", 1).Row();
  size_t second = w.Size();
  w.Id(5, 1).Covariate("WT", 80).Row();
  size_t third = w.Size();
  w.Id(3, 2).Id(4, -1).Id(5, 2).Covariate("WT", 90).Row();
  size_t end = w.Size();
  w.End();

  LLResult r = RunLL(w);
  EXPECT_EQ(r.end, w.At(second));
  r = RunLL(w, w.At(second + kIdRecordSize));
  EXPECT_EQ(r.end, w.At(third));
  r = RunLL(w, w.At(third + 3 * kIdRecordSize));
  EXPECT_EQ(r.end, w.At(end));
  EXPECT_EQ(rec.Count("Id"), 3);
  EXPECT_EQ(rec.Count("EndId"), 3);
}

// An interval record applies its value backward (the second value) or carries
// it forward (the first); the table hears of the first value.
TEST_F(InterpRunTest, IntervalCovariateRecordsSetTheirValue) {
  for (OpCode op : {DCOVR, FCOVR}) {
    rec.events.clear();
    double wt = 0;
    rec.onAfterLast = [&] { GetVarValue("WT", &wt); };
    StreamWriter w = OneSubject([&](StreamWriter& s) {
      s.Covariate("WT", 70).Init1().IntervalCovariate(op, "WT", 72, 4, 75);
      s.Row();
    });
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(wt, op == DCOVR ? 75 : 72);
    EXPECT_EQ(rec.Count("Covariate WT t=0 v=72"), 1);
  }
}

TEST(InterpStateTest, ResetsAndVariableAccessWorkOnTheStateVector) {
  ModelHarness harness;
  harness.Set(Params());
  for (int i = 0; i < 4; ++i) globalY[i] = 10 + i;
  ResetUrine();      // the model has no urine states
  QDX4ResetEvent();  // nor event states
  EXPECT_EQ(std::vector<double>(globalY, globalY + 4),
            (std::vector<double>{10, 11, 12, 13}));
  double v = 42;
  SetVarValue("A1", &v);
  EXPECT_EQ(globalY[1], 42);
  v = 0;
  EXPECT_EQ(GetVarValue("A2", &v), 1);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(GetVarValue("NoSuchName", &v), 0);
  globalIRate[0] = 5;
  ResetInteg();
  EXPECT_EQ(std::vector<double>(globalY, globalY + 4),
            (std::vector<double>{0, 0, 0, 1}));  // the constant-one slot
  EXPECT_EQ(globalIRate[0], 0);
}

TEST_F(InterpRunTest, StrippingDoseOfZeroFailsOnlyForItsCovariate) {
  // The model of this build has no stripping-dose covariate: a WT of 0 is an
  // ordinary covariate value.
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 0).Bolus("Aa", 1);
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(rec.Count("StripDose"), 0);
  EXPECT_EQ(rec.Count("Covariate WT t=0 v=0"), 1);
}

TEST_F(InterpRunTest, UnsetCovariateFailsTheSubjectWithTheModelMessage) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Init1().Bolus("Aa", 1).Bolus("Aa", 2);
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 0);
  EXPECT_STREQ(GetErrorMsg(), "Covariate 'WT' not set");
  EXPECT_EQ(rec.Count("AfterLastEvent"), 1);
  EXPECT_EQ(rec.Count("EndId"), 1);
}

// Streams come from outside input: a stream that breaks a limit of the
// interpreter fails its subject with a stored message, after the usual
// end-of-subject steps, and touches nothing outside the fixed stacks.
struct FaultCase {
  const char* what;
  std::function<void(StreamWriter&)> body;
  const char* message;
};

TEST_F(InterpRunTest, BrokenStreamsFailTheSubjectCleanly) {
  const std::vector<FaultCase> cases = {
      {"value stack overflow",
       [](StreamWriter& s) {
         s.Op(CLR);
         for (int i = 0; i < 101; ++i) s.Num(1);
         s.Named(BOLUS1, "Aa");
       },
       "Error: event stream value stack overflow."},
      {"value stack underflow",
       [](StreamWriter& s) { s.Op(CLR).Op(DT); },
       "Error: event stream value stack underflow."},
      {"operator without operands",
       [](StreamWriter& s) { s.Op(CLR).Num(1).Op(ADD).Named(BOLUS1, "Aa"); },
       "Error: event stream value stack underflow."},
      {"block stack overflow",
       [](StreamWriter& s) {
         s.Op(CLR);
         for (int i = 0; i < 101; ++i) s.Op(LP).Op(RP);
       },
       "Error: event stream block stack overflow."},
      {"return stack overflow (a block that repeats itself)",
       [](StreamWriter& s) {
         s.Op(CLR).Op(LP).Op(RPT).Op(RP).Num(1000).Op(RPT);
       },
       "Error: event stream return stack overflow."},
      {"repeat count that would never run out",
       [](StreamWriter& s) { s.Op(CLR).Op(LP).Op(RP).Num(1e300).Op(RPT); },
       "Error: event stream repeat count out of range."},
      {"repeat without a block",
       [](StreamWriter& s) { s.Op(CLR).Num(2).Op(RPT); },
       "Error: event stream block without a block start."},
      {"name of 256 characters",
       [](StreamWriter& s) { s.Covariate(std::string(256, 'W'), 1); },
       "Error: event stream name longer than 255 characters."},
      {"steady state without a block",
       [](StreamWriter& s) { s.Op(CLR).Op(SS); },
       "Error: event stream block without a block start."},
  };
  for (const auto& c : cases) {
    rec.events.clear();
    StreamWriter w = OneSubject([&](StreamWriter& s) {
      s.Covariate("WT", 70).Bolus("Aa", 1);
      c.body(s);
      s.Bolus("Aa", 1000);  // never reached
    });
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 0) << c.what;
    EXPECT_STREQ(GetErrorMsg(), c.message) << c.what;
    EXPECT_DOUBLE_EQ(Aa(), 1) << c.what;
    EXPECT_EQ(rec.Count("AfterLastEvent"), 1) << c.what;
    EXPECT_EQ(rec.Count("EndId"), 1) << c.what;
  }
}

TEST_F(InterpRunTest, NameOf255CharactersIsCarried) {
  std::string name(255, 'W');
  StreamWriter w = OneSubject([&](StreamWriter& s) {
    s.Covariate("WT", 70).Covariate(name, 1);
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(rec.Count("Covariate " + name), 1);
}

// An RP with nothing to return to (an unbalanced block end) ends the subject
// through the usual end-of-subject steps.
TEST_F(InterpRunTest, StrayBlockEndEndsTheSubjectNormally) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Bolus("Aa", 1).Op(RP).Bolus("Aa", 2);
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1);
  EXPECT_DOUBLE_EQ(Aa(), 1);
  EXPECT_EQ(r.end, w.At(w.Size() - 1));  // walkers go on from the next subject
  EXPECT_EQ(rec.Count("AfterLastEvent"), 1);
  EXPECT_EQ(rec.Count("EndId"), 1);
}

// A block start without its end never reaches into the next subject.
TEST_F(InterpRunTest, UnbalancedBlockStartStopsAtTheNextSubject) {
  StreamWriter w;
  w.FirstSubject(0).Covariate("WT", 70).Op(CLR).Op(LP).Num(1).Named(BOLUS1, "Aa");
  size_t second = w.Size();
  w.Id(5, 1).Covariate("WT", 70).Obs("CObs", 1).End();
  LLResult r = RunLL(w);
  EXPECT_EQ(r.end, w.At(second));
  int nSubj = 0, nObs = 0;
  double maxTime = -1;
  CountStreamSubjObs(w.Data(), static_cast<long>(w.Size()), nSubj, nObs,
                     maxTime);
  EXPECT_EQ(nSubj, 2);
  EXPECT_EQ(nObs, 1);
}

TEST_F(InterpRunTest, ReservedAndUnknownOpcodesAreSteppedOver) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Named(DEF, "x").Named(SET, "y").Named(REF, "z");
    s.Op(static_cast<OpCode>(99)).Op(MAINTABLE).Bolus("Aa", 3).Row();
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1);
  EXPECT_DOUBLE_EQ(Aa(), 3);
  EXPECT_EQ(rec.Count("TableMark 1"), 1);
}

}  // namespace
