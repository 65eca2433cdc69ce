// The likelihood and predictions of whole subjects against an independent
// reference: deSolve predictions of the model of this build and the Gaussian
// log-density, computed once in R (fixtures/ll_fixture.R -> ll_fixture.txt).
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "driver/RunOptions.h"
#include "tests/interp/InterpTestSupport.h"
#include "tests/interp/ReferenceSubjects.h"

using namespace interp_test;
using namespace reference_subjects;

namespace {

// The reference subject's stream, with WT 70.
StreamWriter FixtureStream(int subject, const std::vector<RefObs>& obs) {
  return OneSubject([&](StreamWriter& st) {
    WriteReferenceSubject(st, subject, 70, obs);
  });
}

// Function evaluations per interval of the Runge-Kutta-Verner solver that
// subject 1's early intervals fit in and its later ones do not (at the
// tolerance 1e-10 of these tests, those of its first 3 or 4 observations).
constexpr int kMidSubjectStepLimit = 300;

class LikelihoodTest : public ReferenceParametersTest {
 protected:
  std::map<int, std::vector<RefObs>> ref = ReadReferenceSubjects();
  void SetUp() override {
    ReferenceParametersTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(ref.size(), 2u);
  }
};

TEST_F(LikelihoodTest, MinusLogLikelihoodMatchesTheReference) {
  for (const auto& [subject, obs] : ref) {
    double refLL = 0;
    for (const RefObs& o : obs) refLL += o.ll;
    StreamWriter w = FixtureStream(subject, obs);
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 1) << GetErrorMsg();
    EXPECT_EQ(r.nObs, static_cast<int>(obs.size()));
    EXPECT_NEAR(-r.ll, -refLL, 1e-6 * std::fabs(refLL)) << "subject " << subject;
    EXPECT_EQ(r.end, w.At(w.Size() - 1));
  }
}

TEST_F(LikelihoodTest, PredictionsMatchTheReference) {
  for (const auto& [subject, obs] : ref) {
    StreamWriter w = FixtureStream(subject, obs);
    const size_t n = obs.size();
    std::vector<double> x(n), tld(n), yp(n), yo(n), vf(n);
    std::vector<int> wd(n), wr(n), wo(n);
    int nObs = 0, ok = 1, nPred = 0;
    const unsigned char* p = SubjectStart(w);
    PredOneSubject(&nObs, &p, Sid(0), &ok, &nPred, x.data(), tld.data(),
                   wd.data(), wr.data(), yp.data(), yo.data(), vf.data(),
                   wo.data());
    EXPECT_EQ(ok, 1) << GetErrorMsg();
    ASSERT_EQ(nPred, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) {
      EXPECT_DOUBLE_EQ(x[i], obs[i].t);
      EXPECT_EQ(yo[i], obs[i].y);
      EXPECT_NEAR(yp[i], obs[i].pred, 1e-7 * obs[i].pred)
          << "subject " << subject << " t=" << obs[i].t;
    }
  }
}

// The gradient run goes through the model's GetLLGradientEta and back into
// the interpreter with sensitivities; its gradient by the random effects must
// match central differences of the plain run.
TEST_F(LikelihoodTest, GradientRunMatchesDifferencesOfThePlainRun) {
  const auto& obs = ref.at(1);
  StreamWriter w = FixtureStream(1, obs);
  double refLL = 0;
  for (const RefObs& o : obs) refLL += o.ll;

  int nObs = 0, ok = 1;
  double ll = 0, grad[4] = {};
  const unsigned char* p = SubjectStart(w);
  LLOneSubject(1, &nObs, &p, Sid(0), &ok, &ll, grad);
  EXPECT_EQ(ok, 1) << GetErrorMsg();
  EXPECT_EQ(nObs, static_cast<int>(obs.size()));
  EXPECT_NEAR(ll, refLL, 1e-6 * std::fabs(refLL));
  EXPECT_EQ(p, w.At(w.Size() - 1));

  const double h = 1e-5;
  for (int k = 0; k < 4; ++k) {
    double saved = harness.eta[k];
    harness.eta[k] = saved + h;
    double up = RunLL(w).ll;
    harness.eta[k] = saved - h;
    double down = RunLL(w).ll;
    harness.eta[k] = saved;
    double fd = (up - down) / (2 * h);
    EXPECT_NEAR(grad[k], fd, 1e-4 * std::fabs(fd) + 1e-7) << "eta " << k;
  }
}

// Runs a test in a scratch working directory (the solvers write "fort.27").
class ScratchDir {
 public:
  ScratchDir() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) old_ = cwd;
    char tmpl[] = "/tmp/tarvex_ll_XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    if (!dir_.empty() && chdir(dir_.c_str()) != 0) dir_.clear();
  }
  ~ScratchDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) return;
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }

 private:
  std::string old_, dir_;
};

// A step limit that the first intervals of the subject fit in and a later
// one does not: the solver stops short in the middle of the subject, and
// the subject fails with the solver's name and code instead of giving a
// likelihood from the state the solver was left in. With and without
// gradients; the Runge-Kutta-Verner solver asked for (/o 3), so that no
// stiff solver takes the interval over.
TEST_F(LikelihoodTest, IntegrationFailureMidSubjectFailsTheSubject) {
  ScratchDir dir;
  const auto& obs = ref.at(1);
  StreamWriter w = FixtureStream(1, obs);
  const int savedSteps = nMXSTEP, savedLevel = iArgODELevel;
  nMXSTEP = kMidSubjectStepLimit;
  iArgODELevel = 3;
  for (int gradients : {0, 1}) {
    harness.ok = 1;  // the harness's flag stands for the run's OK flag
    int nObs = 0, ok = 1;
    double ll = 0, grad[4] = {};
    const unsigned char* p = SubjectStart(w);
    LLOneSubject(gradients, &nObs, &p, Sid(0), &ok, &ll, grad);
    EXPECT_EQ(ok, 0) << "gradients " << gradients;
    EXPECT_GT(nObs, 0) << "gradients " << gradients;
    EXPECT_LT(nObs, static_cast<int>(obs.size())) << "gradients " << gradients;
    EXPECT_EQ(std::string(GetErrorMsg())
                  .rfind("Error: ODE integration failed: solver DVERK returned code -1 at time ",
                         0),
              0u)
        << GetErrorMsg();
    EXPECT_NE(std::string(GetErrorMsg()).find("(ODE max step is predefined as " +
                                              std::to_string(kMidSubjectStepLimit) + ")"),
              std::string::npos)
        << GetErrorMsg();
  }
  nMXSTEP = savedSteps;
  iArgODELevel = savedLevel;
  ClearErrorMsg();
  harness.ok = 1;
  std::ifstream fort27("fort.27");
  std::stringstream text;
  text << fort27.rdbuf();
  EXPECT_NE(text.str().find("Computation stopped in DVERK"), std::string::npos);
}

}  // namespace
