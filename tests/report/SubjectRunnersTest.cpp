// The subject runners: which stream each walks, the id they leave in
// restartId, and the model time limit around a simulation run.
#include <gtest/gtest.h>

#include "driver/ModelException.h"
#include "engine/EngineRoutines.h"
#include "output/OutputRoutines.h"
#include "tests/report/ReportTestSupport.h"

namespace {

using report_test::OutputRun;

// Records what a writer's callback table sees.
class Watcher : public ModelCallbackTable {
 public:
  void OnObserve(double t, double, const char*, int, double pred, double sim,
                 double obs, double, double, int) override {
    times.push_back(t);
    preds.push_back(pred);
    sims.push_back(sim);
    observed.push_back(obs);
  }
  void OnTableMark(int which) override { marks.push_back(which); }
  std::vector<double> times, preds, sims, observed;
  std::vector<int> marks;
};

class SubjectRunners : public OutputRun {
 protected:
  std::vector<unsigned char> stream2Bytes;
};

TEST_F(SubjectRunners, EachRunnerWalksItsStreamForTheCurrentSubject) {
  UseReferenceSubjects("1", "2");
  // Stream 2 differs from stream 1 only by a main-table mark per row.
  {
    StreamWriter w2;
    w2.FirstSubject(0);
    auto two = ref.at(2);
    w2.Op(MAINTABLE);
    estim_test::SubjectBody(w2, 1, ref.at(1));
    w2.Id(5, 1);
    w2.Op(MAINTABLE);
    estim_test::SubjectBody(w2, 2, two);
    w2.End();
    stream2Bytes.assign(w2.Bytes().begin(), w2.Bytes().end());
    stream2Bytes.resize(stream2Bytes.size() + 16, 0);
  }
  tarvex.stream2.byteBuf = stream2Bytes.data();
  tarvex.stream2.nBytes = static_cast<int>(stream2Bytes.size() - 16);
  tarvex.GetSubjectSpecificArrays();
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) subjects[i].rows[4][k] = estim_test::kRefEta[k];

  Watcher w;
  SetCallbacks(&w);
  int i = 1;
  setisub_(&i);
  restartId = subjects[0].id;
  RUNSUBJ();
  EXPECT_EQ(restartId, subjects[1].id);
  ASSERT_EQ(w.times.size(), 5u);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(w.times[j], ref.at(2)[j].t);
    EXPECT_NEAR(w.preds[j], ref.at(2)[j].pred, 1e-7 * ref.at(2)[j].pred);
    EXPECT_EQ(w.observed[j], ref.at(2)[j].y);
  }
  EXPECT_TRUE(w.marks.empty());

  w = Watcher();
  RUNSUBJTBLS();
  EXPECT_EQ(w.times.size(), 5u);
  EXPECT_EQ(w.marks, std::vector<int>{1});

  // Simulation from stream 2 with the table's normal draws (0 here): the
  // simulated values are the predictions; the time limit is set back.
  w = Watcher();
  SetMaxTime(-1);
  double maxTime = 48;
  int flagA = 1, flagB = 0;
  SIMSUBJ(&maxTime, &flagA, &flagB);
  EXPECT_EQ(GetMaxTime(), -1);
  ASSERT_EQ(w.sims.size(), 5u);
  for (size_t j = 0; j < 5; ++j) EXPECT_EQ(w.sims[j], w.preds[j]);
  SetCallbacks(nullptr);

  // A subject number outside the records ends the run with a message.
  i = 2;
  setisub_(&i);
  EXPECT_THROW(RUNSUBJ(), CModelException*);
}

}  // namespace
