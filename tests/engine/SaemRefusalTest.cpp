// The stochastic approximation EM engine refuses a model that cannot be
// fitted by it (the stub model answers 0 to CanUseSAEM): the reason on the
// console and in the model exception that ends the run with status 1, before
// anything is sized or sampled; the run is refused at its start, so the
// engine log of the run before stays as it was.
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "driver/RunStart.h"
#include "engine/EngineRoutines.h"
#include "engines/sampling/SaemEngine.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using SaemRefusal = EngineTest;

TEST_F(SaemRefusal, ModelThatCannotUseTheEngine) {
  myid = 0;
  int maxiter = 10, nth = 3, neta = 2, nsubj = 2;
  std::vector<double> theta(3, 1.0), omega(4, 0.0), etaout(4, 0.0), stderrtable(1, 0.0);
  SaemRun r;
  r.Set(&maxiter, theta.data(), &nth, omega.data(), &neta, &nsubj, etaout.data(),
        stderrtable.data(), "SAEM");
  WriteFileText("tarvex7engine.log", "the run before\n");
  BeginRunStart();  // as the job sequence does: the run not yet accepted
  std::string message;
  testing::internal::CaptureStdout();
  try {
    SaemStartUp(r);
  } catch (CModelException* e) {
    message = e->GetErrorMessage();
    delete e;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(message.find("Model not suitable for SAEM analysis: the model gives its fixed "
                         "effects no mu-referenced form"),
            0u)
      << message;
  EXPECT_NE(message.find("such as /m 5"), std::string::npos) << message;
  EXPECT_NE(out.find("canuseimpem=           0"), std::string::npos) << out;
  EXPECT_NE(out.find("Model not suitable for SAEM analysis"), std::string::npos) << out;
  EXPECT_NE(out.find("Abnormal exit from SAEM engine"), std::string::npos) << out;
  EXPECT_EQ(ReadFileText("tarvex7engine.log"), "the run before\n");
  AcceptRun();  // the process's state as other tests expect it
  EXPECT_TRUE(r.samplemcmc2.empty());
}

}  // namespace
