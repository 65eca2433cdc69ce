// Streams encoded from a column-definition file and a data file drive the
// subject interpreter: each subject's part equals the hand-built stream of
// the interpreter's likelihood test, and its -LL matches the independent
// reference computed in R (tests/interp/fixtures/ll_fixture.R).
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/encode/EncodeTestSupport.h"
#include "tests/interp/InterpTestSupport.h"
#include "tests/interp/ReferenceSubjects.h"

using namespace encodetest;
using namespace interp_test;
using namespace reference_subjects;

namespace {

// The fixture's subjects as a data file: 1, a bolus of 100 into Aa at 0;
// 2, an infusion of 200 at rate 50 from 0 and a bolus of 50 at 6; WT 70.
std::string DataFile(const std::map<int, std::vector<RefObs>>& ref) {
  std::ostringstream d;
  d.precision(17);
  d << "## ID, TIME, AMT, RATE, WT, DV\n";
  d << "1, 0, 100, ., 70, .\n";
  for (const RefObs& o : ref.at(1))
    d << "1, " << o.t << ", ., ., 70, " << o.y << "\n";
  d << "2, 0, 200, 50, 70, .\n";
  for (const RefObs& o : ref.at(2)) {
    if (o.t == 7) d << "2, 6, 50, ., 70, .\n";
    d << "2, " << o.t << ", ., ., 70, " << o.y << "\n";
  }
  return d.str();
}

// The hand-built stream of a subject, as the interpreter's test writes it.
StreamWriter HandBuilt(int subject, const std::vector<RefObs>& obs) {
  return OneSubject([&](StreamWriter& st) {
    WriteReferenceSubject(st, subject, 70, obs);
  });
}

// Start and end (next id record or end byte) of each subject's part.
std::vector<std::pair<const unsigned char*, const unsigned char*>> Parts(
    const DataBuffer& s) {
  std::vector<std::pair<const unsigned char*, const unsigned char*>> out;
  const unsigned char* p = s.byteBuf;
  for (;;) {
    const unsigned char* at = p;
    const int op = *p++;
    if ((OpIsIdRecord(op) || op == OP_END) && !out.empty() &&
        !out.back().second)
      out.back().second = at;
    if (op == OP_END) break;
    p = StreamSkipOperands(op, p);
    if (op == ID5) out.push_back({p, nullptr});
  }
  return out;
}

TEST(EncodedLikelihood, EncodedSubjectsEqualTheHandBuiltStreams) {
  SKIP_WITHOUT_ODE_SOLVER();
  const auto ref = ReadReferenceSubjects();
  ASSERT_EQ(ref.size(), 2u);
  InputRun run(
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT, RATE)\ncovr(WT = WT)\n"
       "obs(CObs = DV)\n",
       DataFile(ref)});
  const auto parts = Parts(tarvex.stream1);
  ASSERT_EQ(parts.size(), 2u);

  ModelHarness harness;
  Params params;
  params.eta = {0.1, -0.2, 0.05, 0.15};
  harness.Set(params);
  dOdeRTol = 1e-10;
  dOdeATol = 1e-10;
  for (int subject = 1; subject <= 2; ++subject) {
    SCOPED_TRACE(subject);
    const auto& obs = ref.at(subject);
    StreamWriter w = HandBuilt(subject, obs);
    const auto [start, end] = parts[subject - 1];
    const std::vector<unsigned char> encoded(start, end);
    const std::vector<unsigned char> hand(SubjectStart(w), w.At(w.Size() - 1));
    EXPECT_EQ(encoded, hand);

    LLResult byHand = RunLL(w);
    int nObs = 0, ok = 1;
    double ll = 0, scratch = 0;
    const unsigned char* p = start;
    LLOneSubject(0, &nObs, &p, Sid(subject - 1), &ok, &ll, &scratch);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(nObs, (int)obs.size());
    EXPECT_EQ(p, end);
    EXPECT_EQ(ll, byHand.ll);
    double refLL = 0;
    for (const RefObs& o : obs) refLL += o.ll;
    EXPECT_NEAR(-ll, -refLL, 1e-6 * std::fabs(refLL));
  }
}

}  // namespace
