// theoph on the Runge-Kutta-Verner solver (/o 3), which cannot integrate a
// subject whose absorption is fast enough to exhaust its step limit: the
// model cannot be evaluated in a region of the parameters that the fits
// visit (importance samples in the tails of an envelope, line-search and
// difference points) but do not end in. Those points are rejected and the
// fits end at the reference optima. At the estimates themselves a subject
// that cannot be evaluated ends the run, and the message names it.
#include <unistd.h>

#include <cmath>
#include <string>

#include "engine/EngineServices.h"
#include "engine/FinalReport.h"
#include "engine/SubjectFailure.h"
#include "tests/ModelExceptionText.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

// The run's -2LL and thetas from its text report.
double ReportValue(const std::string& out, const std::string& key) {
  return NumberAfter(out, key);
}

// Each fit meets points where the model cannot be evaluated (the log
// reports the solver's failures) and still ends with status 0 at the
// reference optimum of its method: ZUDOD with the default step limit (only
// samples far in the tails fail), the first-order fit with a step limit of
// 200 evaluations, the Laplacian fit with one of 150, which its path meets
// (line-search and difference points fail; without the step limit the
// optimum is the same). FOCE-ELS, whose path meets no failure above a limit
// of 155 and reaches the optimum there, ends at 150 either at the optimum or
// with a code and a warning that say it did not converge (its line search
// finds no better point beyond the failures: ReturnCode 7, -LL 0.06 short;
// with the subjects' eta searches that stop short of their modes searched
// again from zero it reaches the optimum, ReturnCode 1, -LL equal to five
// digits, tvlKa 0.2 % off). The FOCE-ELS and Laplacian objectives are flat in
// tvlKa: its estimate lies within 1 % (a fiftieth of its standard error),
// the objective within 0.005.
TEST(FailedEvaluationTheoph, FitsRejectThePointsTheyCannotEvaluate) {
  struct Case {
    const char* arguments;
    const char* prefix;  // of the optimum in reference.txt
    double tol2ll, tolTheta;
    const char* console;  // a line the run must print
    bool mayStopShort = false;  // or end with a code and warning of no convergence
  } cases[] = {
      // tvlKe, tied to an extra random effect, is a bare theta (class 1):
      // optimised over the resampled random effects.
      {"/m 1 /n 150 /xisample 300 /xmcpem 0 /o 3", "agq9_opt_", 0.3, 0.02,
       " theta            1  is bare\n"},
      {"/m 4 /n 300 /o 3 /nmxstep 200", "fo_", 0.005, 0.002, ""},
      {"/m 5 /n 300 /o 3 /nmxstep 150", "lb_", 0.005, 0.01, "", true},
      {"/m 5 /n 300 /xfocehess 0 /o 3 /nmxstep 150", "laplace_", 0.005, 0.01, ""},
  };
  Reference ref;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.console), std::string::npos) << c.console;
    const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
    EXPECT_NE(log.find("ODE solver reported difficulties"), std::string::npos);
    const std::string out = ReadAll(dir.Path("out.txt"));
    const double code = ReportValue(out, "ReturnCode = ");
    if (c.mayStopShort && (code < 1 || code > 3)) {
      EXPECT_NE(run.err.find("did not converge"), std::string::npos) << run.err;
      continue;
    }
    const std::string prefix = c.prefix;
    EXPECT_NEAR(-2.0 * ReportValue(out, "LogLikelihood = "), ref.One(prefix + "minus2ll"),
                c.tol2ll);
    const std::vector<double>& theta = ref[prefix + "theta"];
    for (std::size_t k = 0; k < theta.size(); ++k)
      EXPECT_NEAR(ReportValue(out, "theta[" + std::to_string(k) + "] = "), theta[k],
                  c.tolTheta * std::fabs(theta[k]))
          << k;
  }
}

// In this process, at the reference estimates, with subject 10's absorption
// random effect at 12 (an absorption rate near 270000 per hour, which the
// solver cannot follow within its step limit).
class FailedEvaluationAtEstimates : public GaussianEngineAtReference {
 protected:
  void SetUp() override {
    GaussianEngineAtReference::SetUp();
    s = EngineSubject(10);
    for (int k = 1; k <= g.leneta; ++k) g.etatable(k, s) = ref["mode_10"][k - 1];
    g.etatable(1, s) = 12.0;
    char cwd[4096];
    old = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old.c_str()), 0);
    GaussianEngineAtReference::TearDown();
  }

  // The text of the model exception that fn raises, "<no exception>" when
  // it raises none; its console lines are dropped.
  template <class Fn>
  static std::string Raised(Fn fn) {
    testing::internal::CaptureStdout();
    const std::string text = ExceptionText(fn);
    testing::internal::GetCapturedStdout();
    return text;
  }

  int s = 0;
  datatest::TempDir dir;
  std::string old;
};

const char* const kSubject10Failure = "Subject \"10\": Error: ODE integration failed: solver DVERK";

TEST_F(FailedEvaluationAtEstimates, TheEtaObjectiveRejectsThePointAndKeepsTheMessage) {
  g.izub = s;
  int n = g.leneta;
  double f = 0;
  for (int k = 1; k <= n; ++k) g.eta(k) = g.etatable(k, s);
  const std::string none = Raised([&] { fcnxeta(&n, g.eta.data(), &f); });
  EXPECT_EQ(none, "<no exception>");
  EXPECT_EQ(f, kRejectedPoint);
  // The kept message is the one the run ends with when the caller decides
  // the point was the estimates.
  const std::string text = Raised([&] { subjectfailureexit(s, "unused", false); });
  EXPECT_EQ(text.rfind(kSubject10Failure, 0), 0u) << text;
  forgetsubjectfailure(s);
  const std::string generic = Raised([&] { subjectfailureexit(s, "no message kept", false); });
  EXPECT_EQ(generic, "Subject \"10\": no message kept");
}

TEST_F(FailedEvaluationAtEstimates, RandomEffectsPassEndsTheRunOnlyWhenAskedTo) {
  // Started where the model fails, the subject has no mode: the pass
  // returns the failed-point value, names the subject, and its other
  // subjects are estimated as usual.
  int mode = 1;
  double f = 0;
  const std::string none = Raised([&] { estblups(&mode, &f); });
  EXPECT_EQ(none, "<no exception>");
  EXPECT_EQ(f, 1e70);
  EXPECT_EQ(estblupsvariables.failedsubject, s);
  EXPECT_EQ(g.blupllsub(s), kRejectedPoint);
  for (int t = 1; t <= g.nsub; ++t) {
    if (t != s) {
      EXPECT_TRUE(std::isfinite(g.blupllsub(t))) << t;
    }
  }
  // A trial point for the caller, or at the estimates the end of the run.
  const std::string text = Raised([] { endonfailedblups(); });
  EXPECT_EQ(text.rfind(kSubject10Failure, 0), 0u) << text;
}

TEST_F(FailedEvaluationAtEstimates, FinalResidualPassEndsTheRunNamingTheSubject) {
  g.idengine = 3;
  g.nrep_pcwres = 0;
  if (g.wresvec.created()) g.wresvec.release("wresvec");
  if (g.covycorr.created()) g.covycorr.release("covycorr");
  const std::string text = Raised([] { FinalResiduals(); });
  EXPECT_EQ(text.rfind(kSubject10Failure, 0), 0u) << text;
  EXPECT_NE(ReadAll("tarvex7engine.log").find("Fatal error: subject no.="), std::string::npos);
}

}  // namespace
