// An engine routine that cannot go on says why in the engine log, where the
// run's last message sends the user; a process that has begun no log is sent
// to its messages instead. The quadrature grid past the engine's limit is
// refused so, naming the node count that fits.
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "engine/AdaptiveQuadrature.h"
#include "engine/EngineFatal.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

class EngineFatalTest : public EngineTest {};

// The text of the model exception that ends the run.
template <typename F>
std::string ExceptionText(F end) {
  try {
    end();
  } catch (const CModelException* e) {
    const std::string text = e->GetErrorMessage();
    delete e;
    return text;
  }
  return "(no exception)";
}

TEST_F(EngineFatalTest, TheReasonIsInTheLogTheMessageNames) {
  // A process that has begun no log (ctest runs each test in a process of
  // its own) writes none, and its message names none.
  if (!EngineLogBegun()) {
    LogFatalReason({fortfmt::Record().Text("why")});
    EXPECT_FALSE(FileExists("tarvex7engine.log"));
    EXPECT_EQ(ExceptionText([] { throwmodelexception_(); }),
              "The numerical engine cannot go on (see the messages above)");
  }
  { EngineLog log(true); log.Line(" header"); }
  testing::internal::CaptureStdout();
  const std::string text = ExceptionText([] { EngineCannotGoOn({fortfmt::Record().Text("first line"), fortfmt::Record().Text("second line")}); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " first line\n second line\n");
  EXPECT_EQ(text, "The numerical engine cannot go on (see the engine log for details)");
  EXPECT_EQ(ReadFileText("tarvex7engine.log"),
            " header\n Fatal error:\n first line\n second line\n");
}

// The grid of norder^neta points: refused past 10^7 points per subject with
// the largest node count that fits, or none when even 2 nodes do not.
TEST_F(EngineFatalTest, QuadratureGridPastTheLimitIsRefusedNamingWhatFits) {
  { EngineLog log(true); }
  EXPECT_EQ(agqgridpoints(56, 4), 9834496);
  EXPECT_EQ(agqgridpoints(100, 3), 1000000);
  EXPECT_EQ(agqgridpoints(2, 23), 8388608);
  struct Case {
    int norder, neta;
    const char* reason;
  };
  const Case cases[] = {
      {57, 4,
       "adaptive quadrature with /xnorderagq 57 and 4 random effects would integrate each "
       "subject's likelihood over 57^4 = 10556001 points, more than the largest grid it takes "
       "(10000000 points); /xnorderagq 56 takes 9834496."},
      {100, 10,
       "adaptive quadrature with /xnorderagq 100 and 10 random effects would integrate each "
       "subject's likelihood over 100^10 points, more than the largest grid it takes (10000000 "
       "points); /xnorderagq 5 takes 9765625."},
      {3, 24,
       "adaptive quadrature with /xnorderagq 3 and 24 random effects would integrate each "
       "subject's likelihood over 3^24 = 282429536481 points, more than the largest grid it "
       "takes (10000000 points); even /xnorderagq 2 takes more: fit by FOCE-ELS or the Laplace "
       "approximation (/xfocehess 0)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::remove("tarvex7engine.log");
    { EngineLog log(true); }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const std::string text = ExceptionText([&] { agqgridpoints(c.norder, c.neta); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Error: ") + c.reason + "\n");
    EXPECT_EQ(out, std::string(" ") + c.reason + "\n");
    EXPECT_EQ(text, "The numerical engine cannot go on (see the engine log for details)");
    EXPECT_EQ(ReadFileText("tarvex7engine.log"), std::string(" Fatal error:\n ") + c.reason + "\n");
  }
}

}  // namespace
