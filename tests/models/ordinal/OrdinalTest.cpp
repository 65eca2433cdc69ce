// The reference model ordinal on its simulated data: the subjects' grade
// log-likelihoods through the bridge against R's (at the modes of the exact
// optimum, and far in both tails, where a difference of two cumulative
// probabilities near 1 would lose every digit), the likelihood gradient by
// the random effect, the simulated grade by inversion of a uniform in both
// simulation entry points, and grades the model cannot score.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

class Ordinal : public ::testing::Test {
 protected:
  void SetUp() override { LoadedData::Get(); }
  static int Index(double id) {
    return LoadedData::Get().SubjectIndex(std::to_string(static_cast<int>(id)));
  }
  Reference ref;
};

TEST_F(Ordinal, DataSetReadsAs80SubjectsWith480Grades) {
  ASSERT_EQ(nSubjectRecords, 80);
  EXPECT_EQ(TotalObservations(), 480);
  EXPECT_EQ(AllowGaussianFit(), 0);
  int i = 0, n = -1;
  EXPECT_EQ(GetObservationType(&i), LL_cat);
  GetNumCategories("SEV", &n);
  EXPECT_EQ(n, 4);
  for (double id : ref["subjects"]) EXPECT_GE(Index(id), 0) << id;
}

TEST_F(Ordinal, SubjectLogLikelihoodsEqualR) {
  for (double id : ref["subjects"]) {
    const std::string key = std::to_string(static_cast<int>(id));
    const double expected = ref.One("subject_ll_" + key);
    const double ll = SubjectLL(Index(id), ref["theta"], ref["mode_" + key]);
    EXPECT_NEAR(ll, expected, 1e-12 * std::fabs(expected)) << "subject " << key;
  }
}

// A random effect of -40 or +40 puts every cumulative probability within
// 1e-15 of 0 or 1; the log-likelihood (about -125 to -250) stays exact.
TEST_F(Ordinal, TailsKeepEveryDigit) {
  for (double id : {1.0, 80.0}) {
    const std::vector<double>& expected = ref["tail_ll_" + std::to_string(static_cast<int>(id))];
    ASSERT_EQ(expected.size(), 2u);
    const double eta[2] = {-40, 40};
    for (int k = 0; k < 2; ++k) {
      const double ll = SubjectLL(Index(id), ref["theta"], {eta[k]});
      EXPECT_NEAR(ll, expected[k], 1e-12 * std::fabs(expected[k])) << id << " " << eta[k];
    }
  }
}

TEST_F(Ordinal, LikelihoodGradientByTheRandomEffectMatchesDifferences) {
  for (const char* id : {"1", "40", "80"}) {
    SCOPED_TRACE(id);
    ExpectEtaGradientMatchesDifferences(LoadedData::Get().SubjectIndex(id), ref["theta"],
                                        ref[std::string("mode_") + id], 1e-5, 1e-8);
  }
}

// Hands out one uniform and keeps what the model reports.
class OneUniform : public ModelCallbackTable {
 public:
  double u = 0.5;
  int draws = 0;
  double pred = NAN, simulated = NAN;
  double GetUniform() override {
    ++draws;
    return u;
  }
  void OnObserve(double, double, const char*, int, double p, double s, double, double, double,
                 int) override {
    pred = p;
    simulated = s;
  }
};

// At the truth, CONC 2 and nLogit 0.3, R gives P(SEV >= k) = P1, P2, P3:
// a uniform just below P_k draws grade k or more, one just above it less;
// without a residual draw the simulated grade is the median one (u = 0.5).
TEST_F(Ordinal, SimulatedGradeInvertsOneUniform) {
  const std::vector<double>& p = ref["point_atleast"];
  ASSERT_EQ(p.size(), 3u);
  const std::vector<double> theta = ref["truth_theta"];
  std::vector<double> fixef(args[0], args[0] + theta.size());
  for (std::size_t i = 0; i < theta.size(); ++i) args[0][i] = theta[i];
  double* savedEta = args[5];
  double eta = 0.3;
  args[5] = &eta;
  InitSubject();
  SetCovariate(0, "CONC", 2);
  double state[2] = {0, 1};
  struct Case {
    double u;
    int grade;
  };
  const double d = 1e-9;
  OneUniform table;
  SetCallbacks(&table);
  for (const Case& c : {Case{0.999, 0}, Case{p[0] + d, 0}, Case{p[0] - d, 1}, Case{p[1] + d, 1},
                        Case{p[1] - d, 2}, Case{p[2] + d, 2}, Case{p[2] - d, 3}, Case{0, 3}}) {
    table.u = c.u;
    double obs = NAN, pred = NAN;
    SimulateForSimTbl(0, "SEV", &obs, &pred, state);
    EXPECT_EQ(obs, c.grade) << c.u;
    EXPECT_NEAR(pred, ref.One("point_mean"), 1e-14) << c.u;
    Simulate(0, "SEV", 0, 0, 1, 0, state, nullptr);
    EXPECT_EQ(table.simulated, c.grade) << c.u;
    EXPECT_NEAR(table.pred, ref.One("point_mean"), 1e-14) << c.u;
  }
  table.u = 0.999;
  table.draws = 0;
  Simulate(0, "SEV", 0, 0, 0, 0, state, nullptr);
  EXPECT_EQ(table.simulated, 1);
  EXPECT_EQ(table.draws, 0);
  SetCallbacks(nullptr);
  args[5] = savedEta;
  for (std::size_t i = 0; i < fixef.size(); ++i) args[0][i] = fixef[i];
}

// A grade that is not 0, 1, 2 or 3 ends the fit with the model's message,
// naming the subject.
TEST(OrdinalExecutable, GradeOutsideTheScaleEndsTheRunNamingTheSubject) {
  for (const char* bad : {"4", "1.5", "-1"}) {
    SCOPED_TRACE(bad);
    datatest::TempDir dir;
    std::ifstream in(ModelFile("data.csv"));
    std::ofstream data(dir.Path("data.csv")), cols(dir.Path("cols.txt"));
    cols << ReadAll(ModelFile("cols.txt"));
    std::string line;
    bool replaced = false;
    while (std::getline(in, line)) {
      if (!replaced && line.rfind("3, 4,", 0) == 0) {
        line = line.substr(0, line.rfind(',') + 2) + bad;
        replaced = true;
      }
      data << line << "\n";
    }
    data.close();
    cols.close();
    ASSERT_TRUE(replaced);
    const ExeRun r = RunModelExe(dir, "/m 5 /n 10", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Subject \"3\": Error (Model): SEV must be a grade 0, 1, 2 or 3"),
              std::string::npos)
        << r.err;
  }
}

TEST(OrdinalExecutable, SamplerRunsToItsEnd) {
  std::string err;
  EXPECT_EQ(SamplerLastPassLines("", &err), 80) << err;
}

}  // namespace
