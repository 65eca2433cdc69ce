// A stop request of stop.txt ends the iterations of the stochastic
// approximation EM engine at the end of the iteration in which it is seen:
// with the file there from the start, a run of 3000 iterations ends after
// its first (one record of the per-iteration thetas), reports the averages
// so far with return code 6 and warns that it was stopped.
#include <fstream>

#include "tests/models/SaemRunSupport.h"

using namespace refmodel;

TEST(SaemStopTheoph3, StopFileEndsTheIterationsAfterTheFirst) {
  datatest::TempDir dir;
  std::ofstream(dir.Path("stop.txt")) << "\n";
  const SaemRunResult r = RunSaem(dir, "/m 8 /n 3000");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(LineCount(dir, "fort.98"), 1);
  EXPECT_EQ(r.returnCode, 6);
  EXPECT_NE(r.run.err.find("stopped on request (stop.txt)"), std::string::npos) << r.run.err;
  EXPECT_NE(r.run.out.find("Requested early stop"), std::string::npos);
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  EXPECT_NE(log.find("stop.txt found after iteration           1"), std::string::npos) << log;
  EXPECT_NE(log.find("SAEM iterations completed:           1  of        3000"),
            std::string::npos);
  // The handed-off estimates are those of the one iteration made.
  ASSERT_EQ(r.packed.size(), 7u);
  std::ifstream thetas(dir.Path("fort.98"));
  for (int i = 0; i < 3; ++i) {
    double theta = 0;
    thetas >> theta;
    EXPECT_EQ(r.packed[i], theta) << i;
  }
}
