// The stochastic approximation EM engine refuses a model that cannot be
// fitted by it (the stub model answers 0 to CanUseSAEM): the reason on the
// console and in the engine log, then the model exception that ends the run
// with status 1, before anything is sized or sampled.
#include <string>
#include <vector>

#include "driver/ModelException.h"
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
  std::string message;
  testing::internal::CaptureStdout();
  try {
    SaemStartUp(r);
  } catch (CModelException* e) {
    message = e->GetErrorMessage();
    delete e;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(message.find("engine log"), std::string::npos) << message;
  EXPECT_NE(out.find("canuseimpem=           0"), std::string::npos) << out;
  EXPECT_NE(out.find("Model not suitable for SAEM analysis"), std::string::npos) << out;
  EXPECT_NE(out.find("Abnormal exit from SAEM engine"), std::string::npos) << out;
  const std::string log = ReadFileText("tarvex7engine.log");
  EXPECT_NE(log.find("FATAL ERROR IN SAEM!\nModel not suitable for SAEM analysis"),
            std::string::npos)
      << log;
  EXPECT_TRUE(r.samplemcmc2.empty());
}

}  // namespace
