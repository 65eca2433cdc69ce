// The engine log's status lines of the final report: the block after
// "Engine Convergence Summary:" chosen by the exit code or a stop request,
// the lines logfinal adds after "EXITCODE ", and the residual-error line of
// a frozen residual standard deviation.
#include <cstdio>
#include <string>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

GlobalVariables& g = global_variables;

class FinalReportStatusTest : public EngineTest {
 protected:
  // Sizes the engine for the stub model as configured.
  void Prepare() {
    myid = 0;
    Size(3);
    // No subject is evaluated: the report's own lines are under test.
    g.nsub = 0;
    g.idengine = 3;
    g.iflagstderr = 0;
    for (int i = 1; i <= g.ntheta; ++i) {
      g.theta(i) = 1;
      g.thetalo(i) = -100;
      g.thetahi(i) = 100;
      g.typxtheta(i) = 1;
    }
  }
  // The engine log after writecheck and logfinal.
  std::string Report() {
    int id = 3, ignored = 0;
    double ll = -12.5;
    ::testing::internal::CaptureStdout();
    writecheck(nullptr, &id, "FOCE-LB             ", &ignored, &ll);
    logfinal();
    ::testing::internal::GetCapturedStdout();
    return ReadFileText("tarvex7engine.log");
  }
};

// From "Engine Convergence Summary:" to the first parameter line, and from
// "EXITCODE " to the end.
std::string Between(const std::string& log, const std::string& from, const std::string& to) {
  const std::size_t a = log.find(from);
  if (a == std::string::npos) return "(no " + from + ")";
  return log.substr(a, to.empty() ? std::string::npos : log.find(to, a) - a);
}

TEST_F(FinalReportStatusTest, StatusBlockAndClosingLinesByExitCode) {
  struct Case {
    int code, itrmcd, stop;
    const char* block;    // after the heading, up to the first THETA line
    const char* closing;  // from "EXITCODE " on
  };
  const Case cases[] = {
      {-4, 5, 0,
       " Convergence failed\n\n Maximum TARVEX7 iteration limit reached\n\n"
       "  ITRMCD value on last iteration=           5\n"
       " TARVEX7 return code =           -4\n\n Last parameter values:\n\n",
       "EXITCODE           -4\n"},
      {4, 4, 0,
       " Convergence failed\n\n Maximum TARVEX7 iteration limit reached\n\n"
       "  ITRMCD value on last iteration=           4\n"
       " TARVEX7 return code =            4\n\n Last parameter values:\n\n",
       "EXITCODE            4\n"},
      {5, 3, 0,
       "\n Convergence failed\n\n ITRMCD value on last iteration=           3\n"
       " TARVEX7 return code=           5\n\n",
       "EXITCODE            5\n"},
      {7, 1, 0,
       "\n Convergence failed\n\n ITRMCD value on last iteration=           1\n"
       " TARVEX7 return code=           7\n\n",
       "EXITCODE            7\n"
       " Linesearch failed using central difference gradient or central difference gradient "
       "failed.\n"
       " Function value was out of range.\n"},
      {1, 1, 1, " RUN MANUALLY STOPPED BEFORE CONVERGENCE\n\n", "EXITCODE            1\n"},
  };
  Prepare();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::remove("tarvex7engine.log");
    g.iexitcode = c.code;
    g.itrmcdcommon = c.itrmcd;
    saveearlyvars.stopforwritecheck = c.stop;
    const std::string log = Report();
    EXPECT_EQ(Between(log, "Engine Convergence Summary:\n", "  0.10000000E+01"),
              std::string("Engine Convergence Summary:\n") + c.block);
    EXPECT_EQ(Between(log, "EXITCODE ", ""), c.closing);
  }
  saveearlyvars.stopforwritecheck = 0;
}

// A residual standard deviation that is not a theta shows the model's value,
// "FROZEN" instead of bounds, and still its variance line.
TEST_F(FinalReportStatusTest, FrozenResidualErrorLine) {
  stubModel.thetaMap = {0, 1, -1};
  stubModel.obsSigma = {0.7};
  Prepare();
  g.iexitcode = 1;
  const std::string log = Report();
  EXPECT_NE(log.find("  0.70000000E+00        1   1 EPS_STD_DEV  FROZEN\n"
                     "  0.49000000E+00        1   1 EPS_VARIANCE\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("EPS_STD_DEV  BOUNDS"), std::string::npos) << log;
}

}  // namespace
