// The stochastic approximation EM engine (method 7, the model's own binomial
// likelihood) on cbpp, whose period effects b2 to b4 carry no random effect:
// its iterations keep them at the values of its start-up, and the run says
// so on the standard error stream, in the engine log and in the report,
// which it ends with return code 1 when its iterations settled.
#include "tests/models/SaemRunSupport.h"

using namespace refmodel;

TEST(SaemCbpp, WarnsOfTheFixedEffectsItKeeps) {
  datatest::TempDir dir;
  const SaemRunResult r = RunSaem(dir, "/m 7 /n 50");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const std::string warning = "SAEM keeps b2, b3 and b4 at the values its start-up gave them (";
  EXPECT_EQ(r.run.err.rfind("Warning: " + warning, 0), 0u) << r.run.err;
  const std::string report = ReadAll(dir.Path("out.txt"));
  EXPECT_NE(report.find("\n# Warning: " + warning), std::string::npos) << report.substr(0, 800);
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find("Warning: " + warning),
            std::string::npos);
  EXPECT_EQ(r.returnCode, 1);
}
