// The subject walk of the run modes: the random-effect rows it points the
// nesting levels at, the subject ids, and its end.
#include <gtest/gtest.h>

#include <vector>

#include "ModelAPI.h"
#include "driver/ModelException.h"
#include "modes/RunModeWalk.h"
#include "tests/predcheck/PredCheckTestSupport.h"

namespace {

using predcheck_test::BinningRun;
using predcheck_test::TestSubject;

class RunModeWalk : public BinningRun {
 protected:
  void TearDown() override {
    nEta1 = 0;
    BinningRun::TearDown();
  }
};

TEST_F(RunModeWalk, RowsInDepthFirstOrderOfTheRecords) {
  // Two level-1 units, with one random effect each, holding one and two
  // subjects (four each).
  TestSubject s;
  s.times = {1};
  w = StreamWriter();
  w.Id(1, 10).Id(2, -1).Id(3, -1).Id(4, -1).Id(5, 0);
  predcheck_test::WriteSubject(w, s);
  w.Id(1, 11).Id(2, -1).Id(3, -1).Id(4, -1).Id(5, 1);
  predcheck_test::WriteSubject(w, s);
  w.Id(5, 2);
  predcheck_test::WriteSubject(w, s);
  w.End();
  nEta1 = 1;
  UseStream(3);

  double* const table = args[0] + GetNFixef() + GetNError();
  std::vector<std::ptrdiff_t> level1, level5;
  std::vector<int> ids, numbers;
  WalkRunModeSubjects(tarvex, 0, [&](const SubjectId& id, int ok) {
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(restartId == id);
    level1.push_back(args[1] - table);
    level5.push_back(args[5] - table);
    ids.push_back(id.data[0] * 100 + id.data[4]);
    numbers.push_back(iSubj);
    return true;
  });
  EXPECT_EQ(level1, (std::vector<std::ptrdiff_t>{0, 5, 5}));
  EXPECT_EQ(level5, (std::vector<std::ptrdiff_t>{1, 6, 10}));
  EXPECT_EQ(ids, (std::vector<int>{1000, 1101, 1102}));
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));

  // false ends the walk.
  int n = 0;
  WalkRunModeSubjects(tarvex, 0, [&](const SubjectId&, int) { return ++n < 2; });
  EXPECT_EQ(n, 2);

  // Rows that do not fit in the parameter vector end the run.
  tarvex.nParamCount = GetNFixef() + GetNError() + 5;
  EXPECT_THROW(WalkRunModeSubjects(tarvex, 0,
                                   [](const SubjectId&, int) { return true; }),
               CModelException*);
}

}  // namespace
