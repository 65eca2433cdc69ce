// The reference model ttefrail on the repeated events of reference.R: every
// event record counted as an observation, the subjects' log-likelihoods
// through the bridge against the closed form of a Poisson process with a
// Weibull intensity, and their gradient by the frailty.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// A subject's records of data.csv: times and EV values.
struct Records {
  std::vector<double> times, ev;
};

std::map<std::string, Records> ReadRecords() {
  std::map<std::string, Records> subjects;
  for (const std::vector<std::string>& f : DataRowFields()) {
    Records& r = subjects[f[0]];
    r.times.push_back(std::strtod(f[1].c_str(), nullptr));
    r.ev.push_back(std::strtod(f[2].c_str(), nullptr));
  }
  return subjects;
}

// The log-likelihood of a Poisson process of intensity
// h(t) = Lam Gam t^(Gam - 1), Lam = exp(tvlLam + b), Gam = exp(tvlGam), with
// events at the records of EV 1, observed up to the last record:
// the sum of log h over the events minus Lam T^Gam.
double ClosedFormLL(const Records& r, const std::vector<double>& theta, double b) {
  const double lam = std::exp(theta[0] + b), gam = std::exp(theta[1]);
  double ll = 0;
  for (size_t j = 0; j < r.times.size(); ++j)
    if (r.ev[j] == 1) ll += std::log(lam * gam) + (gam - 1) * std::log(r.times[j]);
  return ll - lam * std::pow(r.times.back(), gam);
}

class Ttefrail : public ::testing::Test {
 protected:
  void SetUp() override { LoadedData::Get(); }
  Reference ref;
};

// The data are event records only (cols.txt maps EV by event()); each is
// an observation of the fit.
TEST_F(Ttefrail, EveryEventRecordIsAnObservation) {
  ASSERT_EQ(nSubjectRecords, 100);
  EXPECT_EQ(TotalObservations(), static_cast<int>(ref.One("records")));
  EXPECT_EQ(AllowGaussianFit(), 0);
  int n = 0, i = 2;  // subject 2: two events and the end of its follow-up
  getnobs1_(&i, &n);
  EXPECT_EQ(n, 3);
}

// At several thetas and frailties, subjects with no event, with one and with
// many: the records' terms add up to the closed form only when the hazard
// is counted once, from the record before.
TEST_F(Ttefrail, SubjectLogLikelihoodsEqualTheClosedForm) {
  const std::map<std::string, Records> records = ReadRecords();
  struct Case {
    std::vector<double> theta;
    double b;
  };
  const std::vector<Case> cases = {
      {{-1, 0}, 0}, {{-0.76, 0.245}, 0.6}, {{-0.5, -0.3}, -1.2}, {{-2, 0.8}, 2}};
  for (const char* id : {"1", "2", "3", "17", "64", "100"}) {
    const Records& r = records.at(id);
    for (const Case& c : cases) {
      const double expected = ClosedFormLL(r, c.theta, c.b);
      const double ll = SubjectLL(LoadedData::Get().SubjectIndex(id), c.theta, {c.b});
      EXPECT_NEAR(ll, expected, 1e-12 * (std::fabs(expected) + 1))
          << "subject " << id << " b " << c.b;
    }
  }
}

TEST_F(Ttefrail, LikelihoodGradientByTheFrailtyMatchesDifferences) {
  for (const char* id : {"1", "3", "50"}) {
    SCOPED_TRACE(id);
    ExpectEtaGradientMatchesDifferences(LoadedData::Get().SubjectIndex(id), ref["theta"],
                                        ref[std::string("mode_") + id], 1e-5, 1e-8);
  }
}

}  // namespace
