// Conversion of ss() and addl() statement texts into stream bytes, and the
// predictive-check capture of covariate values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "data/StartupRecords.h"
#include "eval/EventStream.h"
#include "tests/encode/EncodeTestSupport.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Both are built at their final size: GCC 12 at -O2 and above warns falsely
// of an out-of-bounds copy when a range is inserted after one element.
Bytes Num(double v) {
  Bytes b(1 + sizeof v);
  b[0] = NUM;
  std::memcpy(b.data() + 1, &v, sizeof v);
  return b;
}

Bytes Named(unsigned char op, const std::string& name) {
  Bytes b(name.size() + 2, 0);  // op, name, NUL
  b[0] = op;
  std::copy(name.begin(), name.end(), b.begin() + 1);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Dataset {
  CReadData rd;
  Dataset() {
    rd.nCol = 2;
    rd.colNames = {"DOSE", "N"};
  }
};

TEST(StatementText, EveryTokenConverts) {
  Dataset d;
  Bytes out;
  ASSERT_EQ(d.rd.ConvertTextOpsToBinary(
                "bolus2(A) inf(B) inf2(C) ob(O) cov(W) dcov(X) fcov(Y) "
                "def(f) set(g) rt rp ss addl dt ? , + - * / ^ dup ( ) "
                "2 DOSE # comment\n Q",
                out, {40, 3}),
            1)
      << d.rd.sErr;
  const Bytes expected = Cat(
      {Named(BOLUS2, "A"), Named(INF1, "B"), Named(INF2, "C"),
       Named(OBS, "O"), Named(COVR, "W"), Named(DCOVR, "X"),
       Named(FCOVR, "Y"), Named(DEF, "f"), Named(SET, "g"),
       Bytes{RESET, RPT, SS, ADDL, DT, QUEST, COMMA, ADD, SUB, MUL, DIV, POW,
             DUP, LP, RP},
       Num(2), Num(40), Num(MISSING_VALUE)});
  EXPECT_EQ(out, expected);
}

TEST(StatementText, ErrorsStopTheConversion) {
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"bolus A", "Expected '('"},
      {"bolus()", "Expected varname"},
      {"def()", "Expected funcname"},
      {"bolus(A", "Expected ')'"},
      {"2 ; 3", "Unexpected text '; 3'"},
  };
  for (const auto& c : cases) {
    Dataset d;
    Bytes out;
    EXPECT_EQ(d.rd.ConvertTextOpsToBinary(c.text, out, {1, 1}), 0) << c.text;
    EXPECT_EQ(d.rd.sErr, c.err) << c.text;
  }
}

// Encodes a subject whose WT changes; 0 when the capture holds the first
// value and every change, in order.
int CaptureAndCheck() {
  datatest::TempDir dir;
  encodetest::Inputs in{"id(ID)\ntime(TIME)\ncovr(WT = WT)\n",
                        "## ID, TIME, WT\n1, 0, 70\n1, 1, 70\n1, 2, 72\n"
                        "1, 3, 70\n2, 0, 80\n"};
  in.options = [] { commonStrats = {"WT"}; };
  { encodetest::InputRun run(in, &dir); }
  const std::vector<double> expected{70, 72, 70, 80};
  return allValues["WT"] == expected ? 0 : 1;
}

TEST(PredCheckCapture, FirstValueAndEveryChangeOfTheMainDataset) {
  // The names are gathered once per process: run in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(CaptureAndCheck()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
