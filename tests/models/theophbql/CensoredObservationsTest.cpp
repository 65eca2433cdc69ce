// Censored observations (below the limit of quantification) on the study of
// theophbql: 16 subjects, 33 of their 144 samples censored. reference.R
// computes the exact likelihood (adaptive Gauss-Hermite quadrature with 60
// nodes per random effect, the censored ones counted by log Phi), its
// Laplace approximation and 9-node quadrature, at the model's initial values
// and at the optima. Every method either counts the censored observations,
// agreeing with those figures, or says at the start that it leaves them out,
// and then leaves them out of every part of its likelihood: its value is
// that of the data without the censored rows.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// -2LL of the run's report.
double ReportMinus2LL(const datatest::TempDir& dir) {
  return -2.0 * NumberAfter(ReadAll(dir.Path("out.txt")), "LogLikelihood = ");
}

// The model folder's cols.txt and data.csv without the censored rows, in dir.
void WriteQuantifiedData(const datatest::TempDir& dir) {
  dir.Write("cols.txt", ReadAll(ModelFile("cols.txt")));
  std::istringstream in(ReadAll(ModelFile("data.csv")));
  std::string line, kept;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = CsvLineFields(line);
    if (line[0] != '#' && fields.size() == 5 && fields[4] == "1") continue;
    kept += line + "\n";
  }
  dir.Write("data.csv", kept);
}

struct MethodCase {
  const char* options;    // with the iteration limit
  const char* leftOutBy;  // null: counted; else the warning's method text
  const char* reference;  // -2LL of reference.txt the run reproduces
  double tolerance;
};

// At the model's initial values (/n 0, one SAEM iteration). Laplace is the
// same approximation as R's (0.39 above the exact -2LL), the quadrature and
// ZUDOD (300 quasi-random samples a subject) reach the exact value, the
// naive pooled likelihood counts the censored observations at random effects
// 0 (the report rounds -LL to 5 decimals). Before the mend every method but
// the naive pooled one and quadrature left them out in silence (ZUDOD -2LL
// 350.97), and the Laplace value, like method 2's with the same eta Hessian
// (/xfocehess 0), took them into that Hessian alone (757.01).
TEST(CensoredObservations, EveryMethodCountsThemOrSaysItLeavesThemOut) {
  const Reference ref;
  datatest::TempDir quantified;
  WriteQuantifiedData(quantified);
  const MethodCase cases[] = {
      {"/m 5 /xfocehess 0 /n 0", nullptr, "start_minus2ll_laplace", 0.002},
      {"/m 5 /xnorderagq 9 /n 0", nullptr, "start_minus2ll_agq9", 0.002},
      {"/m 1 /n 0", nullptr, "start_minus2ll_exact", 0.05},
      {"/m 6 /n 0", nullptr, "start_minus2ll_pooled", 1e-4},
      {"/m 5 /n 0", "method 5 (FOCE-ELS)", nullptr, 0},
      {"/m 3 /n 0", "method 3 (FOCE L-B)", nullptr, 0},
      {"/m 4 /n 0", "method 4 (FO)", nullptr, 0},
      {"/m 2 /n 0", "method 2 (iterated two-stage)", nullptr, 0},
      {"/m 2 /xfocehess 0 /n 0", "method 2 (iterated two-stage)", nullptr, 0},
      {"/m 8 /n 1", "method 8 (SAEM)", nullptr, 0},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string options = c.options;
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, options);
    ASSERT_EQ(run.status, 0) << run.err;
    const double minus2ll = ReportMinus2LL(dir);
    if (!c.leftOutBy) {
      EXPECT_EQ(run.err.find("censored"), std::string::npos) << run.err;
      EXPECT_NEAR(minus2ll, ref.One(c.reference), c.tolerance);
      continue;
    }
    EXPECT_NE(run.err.find(std::string("Warning: ") + c.leftOutBy +
                           " leaves the 33 censored observations (below the quantification "
                           "limit) out of its likelihood; they are counted by methods 1 "
                           "(ZUDOD), 5 with /xfocehess 0 (Laplace) or with /xnorderagq 2 or "
                           "more (adaptive quadrature), 6 (naive pooled) and 100.\n"),
              std::string::npos)
        << run.err;
    datatest::TempDir without;
    const ExeRun other = RunModelExe(without, options, quantified.path());
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.err.find("censored"), std::string::npos) << other.err;
    EXPECT_NEAR(minus2ll, ReportMinus2LL(without), 1e-6);
  }
}

// A subject whose every observation is censored (subject 1's doses and times,
// all nine samples below the limit) has no quantified observation, but its
// censored ones carry likelihood: every method that counts censored
// observations counts them too, its eta mode that of the prior and the
// censored terms. The run's -2LL at the initial values is the study's plus
// the subject's own term (reference.R). Without /xfocehess 0 the quadrature
// lays its nodes by the first-order eta Hessian, for this subject Omega's
// inverse. Before the mend ZUDOD, Laplace and quadrature skipped the subject
// (with a warning) and reported the study's value alone; FOCE-ELS still
// leaves it out with the other censored observations, and says so.
TEST(CensoredObservations, SubjectWithoutQuantifiedObservationIsCounted) {
  const Reference ref;
  datatest::TempDir data;
  data.Write("cols.txt", ReadAll(ModelFile("cols.txt")));
  std::string rows = ReadAll(ModelFile("data.csv"));
  for (const std::string& row : SubjectRowsWithoutId("1")) {
    const std::vector<std::string> f = CsvLineFields(row.substr(1));
    rows += "99, " + f[0] + ", " + f[1] + ", " + (f[2] == "." ? "." : "1") + ", " +
            (f[2] == "." ? "0" : "1") + "\n";
  }
  data.Write("data.csv", rows);
  struct Case {
    const char* options;
    const char* study;    // the study's -2LL at the start in reference.txt
    const char* subject;  // the added subject's term, or null when left out
    double tolerance;
  };
  const Case cases[] = {
      {"/m 5 /xfocehess 0 /n 0", "start_minus2ll_laplace", "allcensored_start_minus2ll_laplace",
       0.002},
      {"/m 5 /xfocehess 0 /xnorderagq 9 /n 0", "start_minus2ll_agq9",
       "allcensored_start_minus2ll_agq9", 0.002},
      {"/m 5 /xnorderagq 9 /n 0", "start_minus2ll_agq9", "allcensored_start_minus2ll_agq9_omega",
       0.002},
      {"/m 1 /n 0", "start_minus2ll_exact", "allcensored_start_minus2ll_exact", 0.05},
      {"/m 6 /n 0", "start_minus2ll_pooled", "allcensored_start_minus2ll_pooled", 1e-4},
      {"/m 5 /n 0", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, c.options, data.path());
    ASSERT_EQ(run.status, 0) << run.err;
    if (!c.subject) {
      // Left out with the study's censored observations, as the warning says.
      EXPECT_NE(run.err.find("leaves the 42 censored observations"), std::string::npos)
          << run.err;
      continue;
    }
    EXPECT_EQ(run.err.find("censored"), std::string::npos) << run.err;
    EXPECT_NEAR(ReportMinus2LL(dir), ref.One(c.study) + ref.One(c.subject), c.tolerance);
  }
}

// Fits at the optima: the Laplace fit reaches the maximum of R's Laplace
// approximation (whose exact -2LL is 0.004 above the exact maximum), the
// 7-node quadrature the maximum of the exact likelihood, and FOCE-ELS, which
// leaves the censored observations out, the maximum of R's first-order
// conditional likelihood of the quantified ones (searched from three
// starts), converged and within 0.002 of its -2LL: a fit that ends short of
// its optimum, converged in name, is caught. Before the mend the Laplace fit
// ended at -2LL 630.8 with CEps 0.463.
TEST(CensoredObservations, LaplaceQuadratureAndFoceElsFitsReachTheirOptima) {
  const Reference ref;
  ExpectRunAtOptimum(ref, "/m 5 /xfocehess 0 /n 300", "laplace_opt_", 0.01, 0.003, 0.02);
  ExpectRunAtOptimum(ref, "/m 5 /xnorderagq 7 /n 300", "", 0.05, 0.003, 0.02);
  ExpectRunAtOptimum(ref, "/m 5 /n 300", "focels_opt_", 0.002, 0.003, 0.02);
}

// ZUDOD's iterates wander about the maximum of the exact likelihood with its
// samples; their mean over 100 iterations lies at it, and the last
// iteration's likelihood within 0.5 of it. The residual error is optimised
// over the resampled random effects with the censored observations counted,
// its closed-form rescaling knowing only the quantified residuals. Before
// the mend, with the censored observations left out, the iterates centred
// on CEps 0.588 and tvlKe -2.524 (the maximum: 0.6046, -2.4687).
TEST(CensoredObservations, ZudodIteratesCentreOnTheExactMaximum) {
  const Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 1 /xpemrunall 1 /n 150");
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream history(dir.Path("histTheta.asc"));
  std::vector<double> mean(4, 0.0);
  std::string line;
  int n = 0;
  for (int row = 0; std::getline(history, line); ++row) {
    if (row <= 50) continue;
    std::istringstream values(line);
    for (double& m : mean) {
      double v = 0;
      values >> v;
      m += v;
    }
    ++n;
  }
  ASSERT_EQ(n, 100);
  const std::vector<double>& theta = ref["theta"];
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(mean[k] / n, theta[k], 0.005 * std::fabs(theta[k])) << k;
  EXPECT_NEAR(ReportMinus2LL(dir), ref.One("minus2ll_exact"), 1.0);
}

}  // namespace
