// Infix expressions and loops of the event stream, observed through the
// amount a bolus record puts into Aa (a bolus acts at once, no integration).
#include <cmath>

#include "eval/InterpState.h"
#include "tests/interp/InterpTestSupport.h"

using namespace interp_test;

namespace {

// One token of an expression: a number or an operator.
struct Tok {
  bool isOp;
  double v;
  OpCode op;
};
Tok N(double v) { return {false, v, NUM}; }
Tok O(OpCode op) { return {true, 0, op}; }

struct ExprCase {
  const char* text;
  std::vector<Tok> toks;
  double expected;
};

class ExpressionTest : public ::testing::Test {
 protected:
  ModelHarness harness;
  void SetUp() override { harness.Set(Params()); }
};

TEST_F(ExpressionTest, OperatorsResolveByPrecedenceAndGrouping) {
  const std::vector<ExprCase> cases = {
      {"2*3+1", {N(2), O(MUL), N(3), O(ADD), N(1)}, 7},
      {"2+3*4", {N(2), O(ADD), N(3), O(MUL), N(4)}, 14},
      {"2^3^2 (left to right)", {N(2), O(POW), N(3), O(POW), N(2)}, 64},
      {"2*3^2", {N(2), O(MUL), N(3), O(POW), N(2)}, 18},
      {"2^3*4", {N(2), O(POW), N(3), O(MUL), N(4)}, 32},
      {"10-2*3", {N(10), O(SUB), N(2), O(MUL), N(3)}, 4},
      {"10-4+3 = (10-4)+3", {N(10), O(SUB), N(4), O(ADD), N(3)}, 9},
      {"8/4*2 = (8/4)*2", {N(8), O(DIV), N(4), O(MUL), N(2)}, 4},
      {"2*8/4 = 2*(8/4)", {N(2), O(MUL), N(8), O(DIV), N(4)}, 4},
      {"1+2*3^2-4/2", {N(1), O(ADD), N(2), O(MUL), N(3), O(POW), N(2),
                       O(SUB), N(4), O(DIV), N(2)}, 17},
      {"3 DUP *", {N(3), O(DUP), O(MUL)}, 9},
      {"2+3, *4: COMMA resolves first", {N(2), O(ADD), N(3), O(COMMA),
                                          O(MUL), N(4)}, 20},
  };
  for (const auto& c : cases) {
    StreamWriter w = OneSubject([&](StreamWriter& s) {
      s.Covariate("WT", 70).Op(CLR);
      for (const Tok& t : c.toks) t.isOp ? s.Op(t.op) : s.Num(t.v);
      s.Named(BOLUS1, "Aa");
    });
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 1) << c.text;
    EXPECT_DOUBLE_EQ(Aa(), c.expected) << c.text;
    EXPECT_EQ(ndStack, 0) << c.text;
  }
}

TEST_F(ExpressionTest, PowerUsesTheCorrectlyRoundedPow) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Op(CLR).Num(2).Op(POW).Num(0.5).Named(BOLUS1, "Aa");
  });
  RunLL(w);
  EXPECT_EQ(Aa(), std::sqrt(2.0));  // sqrt(2) is correctly rounded too
}

// COVR takes the top value as it stands, without resolving pending operators.
TEST_F(ExpressionTest, CovariateRecordDoesNotResolvePendingOperators) {
  Recorder rec;
  CallbackGuard guard(&rec);
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Op(CLR).Num(60).Op(ADD).Num(10).Named(COVR, "WT");
  });
  RunLL(w);
  ASSERT_EQ(rec.Count("Covariate WT"), 1);
  EXPECT_EQ(rec.events[1], "Covariate WT t=0 v=10");
}

struct RepeatCase {
  double count;
  int runs;
};

TEST_F(ExpressionTest, RepeatRunsTheBlockWhileTheCountIsPositive) {
  const std::vector<RepeatCase> cases = {{2.6, 3}, {3, 3}, {1, 1}, {0.5, 1},
                                         {0, 0}, {-2, 0}};
  for (const auto& c : cases) {
    StreamWriter w = OneSubject([&](StreamWriter& s) {
      s.Covariate("WT", 70).Op(CLR).Op(LP).Num(1).Named(BOLUS1, "Aa").Op(RP);
      s.Num(c.count).Op(RPT);
      // The count and the block are used up: a later record sees clean stacks.
      s.Num(100).Named(BOLUS1, "Aa");
    });
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 1) << c.count;
    EXPECT_DOUBLE_EQ(Aa(), c.runs + 100) << c.count;
    EXPECT_EQ(ndStack, 0) << c.count;
    EXPECT_EQ(npcStack, 0) << c.count;
    EXPECT_EQ(nRunStack, 0) << c.count;
  }
}

TEST_F(ExpressionTest, NestedRepeatsMultiply) {
  StreamWriter w = OneSubject([](StreamWriter& s) {
    s.Covariate("WT", 70).Op(CLR).Op(LP);
    s.Op(LP).Num(1).Named(BOLUS1, "Aa").Op(RP).Num(3).Op(RPT);  // inner x3
    s.Op(RP).Num(2).Op(RPT);                                     // outer x2
  });
  LLResult r = RunLL(w);
  EXPECT_EQ(r.ok, 1);
  EXPECT_DOUBLE_EQ(Aa(), 6);
}

}  // namespace
