// Doses into every dose point of the model of this build, boluses and
// infusions into the depot Aa, the central compartment A1 and the
// peripheral A2, against deSolve (fixtures/dose_points_fixture.R ->
// dose_points_fixture.txt); and a dose the model queues nothing for, which
// fails the subject instead of being lost.
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/interp/InterpTestSupport.h"

using namespace interp_test;

namespace {

// A dose of a subject: a bolus when the rate is 0.
struct Dose {
  double t;
  const char* cpt;
  double amount, rate;
};

// The doses of the fixture's subjects, as dose_points_fixture.R gives them.
const std::map<int, std::vector<Dose>> kDoses = {
    {1, {{0, "A1", 100, 0}}},
    {2, {{0, "A2", 100, 0}}},
    {3, {{0, "A1", 200, 50}, {6, "A2", 50, 0}}},
    {4, {{0, "A2", 200, 40}, {2, "Aa", 80, 0}}},
};

struct Point {
  double t, pred;
};

std::map<int, std::vector<Point>> ReadFixture() {
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) +
                   "/tests/interp/fixtures/dose_points_fixture.txt");
  std::map<int, std::vector<Point>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    int subject;
    Point p;
    ls >> subject >> p.t >> p.pred;
    out[subject].push_back(p);
  }
  return out;
}

// The subject's stream: WT 70, its doses and an observation of CObs (value
// 1) at each time of the fixture, in time order.
StreamWriter SubjectStream(const std::vector<Dose>& doses, const std::vector<Point>& obs) {
  return OneSubject([&](StreamWriter& s) {
    s.Op(CLR_RESET).Covariate("WT", 70).Init1();
    double t = 0;
    size_t d = 0, o = 0;
    while (d < doses.size() || o < obs.size()) {
      const bool dose = d < doses.size() && (o == obs.size() || doses[d].t <= obs[o].t);
      const double at = dose ? doses[d].t : obs[o].t;
      if (at > t) s.Advance(at - t);
      t = at;
      if (dose) {
        const Dose& x = doses[d++];
        if (x.rate > 0)
          s.Infusion(x.cpt, x.amount, x.rate);
        else
          s.Bolus(x.cpt, x.amount);
      } else {
        s.Obs("CObs", 1.0);
        ++o;
      }
      s.Row();
    }
  });
}

class DosePointsTest : public ReferenceParametersTest {
 protected:
  std::map<int, std::vector<Point>> ref = ReadFixture();
  void SetUp() override {
    ReferenceParametersTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(ref.size(), kDoses.size());
  }
};

TEST_F(DosePointsTest, BolusesAndInfusionsIntoEveryDosePointMatchDeSolve) {
  for (const auto& [subject, obs] : ref) {
    StreamWriter w = SubjectStream(kDoses.at(subject), obs);
    const size_t n = obs.size();
    std::vector<double> x(n), tld(n), yp(n), yo(n), vf(n);
    std::vector<int> wd(n), wr(n), wo(n);
    int nObs = 0, ok = 1, nPred = 0;
    const unsigned char* p = SubjectStart(w);
    PredOneSubject(&nObs, &p, Sid(0), &ok, &nPred, x.data(), tld.data(), wd.data(), wr.data(),
                   yp.data(), yo.data(), vf.data(), wo.data());
    EXPECT_EQ(ok, 1) << GetErrorMsg();
    ASSERT_EQ(nPred, static_cast<int>(n)) << "subject " << subject;
    for (size_t i = 0; i < n; ++i) {
      EXPECT_DOUBLE_EQ(x[i], obs[i].t);
      EXPECT_NEAR(yp[i], obs[i].pred, 1e-7 * obs[i].pred)
          << "subject " << subject << " t=" << obs[i].t;
    }
  }
}

// The sensitivities of a subject dosed into A1 and A2: the gradient run's
// gradient by the random effects against central differences of the plain
// run.
TEST_F(DosePointsTest, GradientOfASubjectDosedIntoA1AndA2MatchesDifferences) {
  StreamWriter w = SubjectStream(kDoses.at(3), ref.at(3));
  int nObs = 0, ok = 1;
  double ll = 0, grad[4] = {};
  const unsigned char* p = SubjectStart(w);
  LLOneSubject(1, &nObs, &p, Sid(0), &ok, &ll, grad);
  ASSERT_EQ(ok, 1) << GetErrorMsg();
  const double h = 1e-5;
  for (int k = 0; k < 4; ++k) {
    const double saved = harness.eta[k];
    harness.eta[k] = saved + h;
    const double up = RunLL(w).ll;
    harness.eta[k] = saved - h;
    const double down = RunLL(w).ll;
    harness.eta[k] = saved;
    const double fd = (up - down) / (2 * h);
    EXPECT_NEAR(grad[k], fd, 1e-4 * std::fabs(fd) + 1e-7) << "eta " << k;
  }
}

// The model has no second dose point, and no compartment X: such a dose,
// on a row or in a block of additional doses, would be lost, so the subject
// fails with a message that names the dose point, the amount and the time.
TEST_F(DosePointsTest, DoseTheModelQueuesNothingForFailsTheSubject) {
  const struct {
    const char* what;
    std::function<void(StreamWriter&)> dose;
    const char* message;
  } cases[] = {
      {"bolus into dose point 2", [](StreamWriter& s) { s.Bolus("Aa", 100, BOLUS2); },
       "the model has no second dose point in Aa (dose2, bolus2, inf2), so the dose of 100 at "
       "time 1 would be lost; a dose into Aa is written dose()"},
      {"infusion into dose point 2",
       [](StreamWriter& s) { s.Infusion("A1", 100, 20, INF2); },
       "the model has no second dose point in A1"},
      {"bolus into a compartment the model lacks", [](StreamWriter& s) { s.Bolus("X", 5); },
       "the model takes no bolus into X, so the dose of 5 at time 1 would be lost"},
      {"additional doses into dose point 2",
       [](StreamWriter& s) {
         s.OpenAddl(2).Advance(12).Num(30).Named(BOLUS2, "Aa").CloseAddl();
       },
       "no second dose point in Aa (dose2, bolus2, inf2), so the dose of 30 at time 13 "},
  };
  for (const auto& c : cases) {
    StreamWriter w = OneSubject([&](StreamWriter& s) {
      s.Op(CLR_RESET).Covariate("WT", 70).Init1();
      s.Advance(1);
      c.dose(s);
      s.Row().Advance(1).Obs("CObs", 1.0).Row();
    });
    const LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 0) << c.what;
    EXPECT_NE(std::string(GetErrorMsg()).find(c.message), std::string::npos)
        << c.what << ": " << GetErrorMsg();
    ClearErrorMsg();
    harness.ok = 1;
  }
}

}  // namespace
