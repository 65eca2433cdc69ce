// A user's stop request in the second of SAEM's likelihood passes before its
// iterations, that of the initial estimates (the model's own start, where
// the start-up passes again from the initial estimates and keeps its passes,
// so that the iterations start elsewhere). The watcher is off there and the
// pass looks for stop.txt itself: the request is the file, written at the
// pass's first subject run (the subjects start again at 1 once the first
// pass has run through them all). The fit ends at its initial estimates,
// ReturnCode 6; the warning that SAEM keeps tvlV2 and CMult at the values
// its start-up gave them, which the fit gives when its iterations run, is
// not given: the console once named values (3.72443 and 0.106297) that the
// report, holding the initial estimates (3.5 and 0.1), did not.
#include <gtest/gtest.h>

#include <string>

#include "driver/EarlyStop.h"
#include "engine/StopRequest.h"
#include "tests/models/StoppedRunSupport.h"

using namespace refmodel;

namespace {

bool InSaemInitialEstimatesPass() {
  static int last = 0, passes = 0;
  const int s = global_variables.izub;
  if (saveearlyvars.stopphase != kStopInStartUp || IsStopOn()) return false;
  if (s < last) ++passes;
  last = s;
  return passes >= 1;
}

TEST(StopInStartUpInf2, AStopInTheInitialEstimatesPassWarnsOfNoHeldValues) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  const StoppedRun r = RunWithStop({"/m", "7", "/n", "2"}, engine7fonm, 2, 1, 0,
                                   InSaemInitialEstimatesPass, true);
  const std::string& out = r.run.run.out;
  const std::string& err = r.run.run.err;
  EXPECT_EQ(r.exitcode, 6) << out + err;
  EXPECT_NE(out.find("it passes again from them"), std::string::npos) << out;
  EXPECT_NE(out.find("start of the iterations -LL="), std::string::npos) << out;
  EXPECT_EQ(out.find("initial estimates -LL="), std::string::npos) << out;
  EXPECT_NE(out.find("RESULT stop raised at subject 1 "), std::string::npos) << out;
  EXPECT_EQ(err.find("SAEM keeps"), std::string::npos) << err;
  EXPECT_EQ(out.find("SAEM keeps"), std::string::npos) << out;
}

// The same fit without a stop request warns of them.
TEST(StopInStartUpInf2, AFitThatRunsItsIterationsWarnsOfTheHeldValues) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  const StoppedRun r = RunWithStop({"/m", "7", "/n", "2"}, engine7fonm, 2, 0);
  const std::string all = r.run.run.out + r.run.run.err;
  EXPECT_NE(all.find("initial estimates -LL="), std::string::npos) << all;
  EXPECT_NE(all.find("SAEM keeps tvlV2 and CMult at the values its start-up gave them"),
            std::string::npos)
      << all;
}

}  // namespace
