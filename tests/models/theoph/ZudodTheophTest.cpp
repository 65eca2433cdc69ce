// The importance-sampling EM engine (method 1, ZUDOD) on theoph: the fit
// reaches the maximum of the exact likelihood (reference.R maximises the
// 9-point adaptive Gauss-Hermite likelihood), writes the report, dump,
// residual and standard-error files of the other methods and its own
// histories; a rerun is byte-identical; a run can start from the posteriors
// of an earlier one, and a damaged posterior file is refused; standard errors
// that are not computed show as such, never as a nan; the options that a run
// without a front-end option does not use are named; and the faults of the
// engine's steps are mended.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

// The ZUDOD runs of these tests: quasi-random samples per subject set on the
// command line (/xmcpem 0 marks the front end's form of it).
std::string Zudod(int maxiter, int samples, const std::string& more = "") {
  return "/m 1 /n " + std::to_string(maxiter) + " /xisample " + std::to_string(samples) +
         " /xmcpem 0 " + more;
}

// The final estimates of the engine log's convergence summary: thetas (the
// "THETA" lines), then the omega elements (the "OMEGA" lines, row by row).
struct Summary {
  std::vector<double> omega;
};
Summary ReadSummary(const std::string& log) {
  Summary s;
  std::istringstream lines(log.substr(log.rfind("Engine Convergence Summary")));
  std::string line;
  while (std::getline(lines, line))
    if (line.size() > 6 && line.compare(line.size() - 6, 6, " OMEGA") == 0)
      s.omega.push_back(std::strtod(line.c_str(), nullptr));
  return s;
}

// theta[k] of the text report.
double ReportTheta(const std::string& out, int k) {
  return NumberAfter(out, "theta[" + std::to_string(k) + "] = ");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

// The done-when run: 1000 samples per subject (1002, the next multiple of
// six) reach the exact likelihood's optimum: -2LL within 0.3, thetas within
// 2 %, the omega variances within 10 %. Every result file of the other
// methods is written, with ZUDOD's own standard errors; the histories hold
// one line per counted iteration.
TEST(ZudodTheoph, ReachesTheExactLikelihoodOptimumWithItsResultFiles) {
  datatest::TempDir dir;
  Reference ref;
  const ExeRun run = RunModelExe(dir, Zudod(150, 1000, "/xstderr 1"));
  ASSERT_EQ(run.status, 0) << run.err;
  const double minus2ll = 2.0 * NumberAfter(run.out, "refloglike=");
  EXPECT_NEAR(minus2ll, ref.One("agq9_opt_minus2ll"), 0.3);
  const std::string out = ReadAll(dir.Path("out.txt"));
  const std::vector<double>& theta = ref["agq9_opt_theta"];
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(ReportTheta(out, k), theta[k], 0.02 * std::fabs(theta[k])) << k;
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  const Summary s = ReadSummary(log);
  const std::vector<double>& omega = ref["agq9_opt_omega_diag"];
  ASSERT_EQ(s.omega.size(), 3u) << log;
  EXPECT_NEAR(s.omega[0], omega[0], 0.1 * omega[0]);
  EXPECT_NEAR(s.omega[2], omega[1], 0.1 * omega[1]);
  EXPECT_EQ(s.omega[1], 0.0);  // the diagonal omega's masked element
  EXPECT_EQ(NumberAfter(run.out, "Normal exit from ZUDOD engine, exit code="), 1.0);

  // The histories: one line per counted iteration, the theta history one
  // more (the start); the last log-likelihood line is the reported one.
  const std::vector<std::string> ll = Lines(ReadAll(dir.Path("histLL.asc")));
  const std::vector<std::string> th = Lines(ReadAll(dir.Path("histTheta.asc")));
  ASSERT_GE(ll.size(), 40u);
  EXPECT_EQ(th.size(), ll.size() + 1);
  for (std::size_t i = 0; i < ll.size(); ++i) {
    ASSERT_EQ(ll[i].size(), 21u) << ll[i];
    EXPECT_EQ(std::atoi(ll[i].substr(0, 5).c_str()), static_cast<int>(i + 1));
  }
  for (const std::string& line : th) EXPECT_EQ(line.size(), 48u) << line;
  EXPECT_NEAR(std::strtod(ll.back().c_str() + 5, nullptr), -minus2ll / 2, 1e-5);

  // The report, the dump, the residuals and the standard errors.
  EXPECT_NE(log.find("zudod std errors"), std::string::npos);
  EXPECT_EQ(log.find("nan"), std::string::npos);
  EXPECT_NE(out.find("varFix"), std::string::npos) << out;
  EXPECT_NE(ReadAll(dir.Path("VarCoVar.csv")).find("\"tvlKe\",0.00"), std::string::npos);
  EXPECT_NE(ReadAll(dir.Path("dmp.txt")).find("ZUDOD"), std::string::npos);
  EXPECT_NE(ReadAll(dir.Path("bluptable.dat")).find("ENGINE ID = ZUDOD"), std::string::npos);
  EXPECT_FALSE(ReadAll(dir.Path("EtaShrinkageBySubject.txt")).empty());
  EXPECT_FALSE(ReadAll(dir.Path("posteriors.dat")).empty());
}

// Two runs give the same files byte for byte; a third, started from the
// second's "posteriors.dat", says it imported them and integrates from them;
// a posterior file of another data set, one cut short, one with a nan and
// ones whose numbers are finite but absurd (a mean, a factor of 1e6: the
// model cannot be evaluated there) are refused and the MAP start used.
TEST(ZudodTheoph, RerunIsIdenticalAndSavedPosteriorsStartARun) {
  datatest::TempDir a, b, c;
  const std::string args = Zudod(4, 60);
  ASSERT_EQ(RunModelExe(a, args).status, 0);
  ASSERT_EQ(RunModelExe(b, args).status, 0);
  for (const char* f : {"histLL.asc", "histTheta.asc", "out.txt", "posteriors.dat", "dmp.txt"})
    EXPECT_EQ(ReadAll(a.Path(f)), ReadAll(b.Path(f))) << f;

  c.Write("posteriors.dat", ReadAll(b.Path("posteriors.dat")));
  const ExeRun fromFile = RunModelExe(c, args + " /xstartfromsavedposteriors 1");
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_NE(fromFile.out.find("ifailread from ui=           0"), std::string::npos) << fromFile.out;
  const std::string logc = ReadAll(c.Path("tarvex7engine.log"));
  EXPECT_NE(logc.find("Attempt successful to import posteriors"), std::string::npos);
  // The envelopes start where the earlier run ended: another first iteration.
  EXPECT_NE(Lines(ReadAll(c.Path("histLL.asc")))[0], Lines(ReadAll(b.Path("histLL.asc")))[0]);

  // A posterior file that cannot be used is refused whole, with a warning
  // naming the line: the run starts as a run without one (the same
  // likelihoods), never from the means before a cut or with a nan.
  const std::vector<std::string> saved = Lines(ReadAll(b.Path("posteriors.dat")));
  ASSERT_EQ(saved.size(), 2u + 12 * (2 + 3));
  std::string cut, withNan, absurdMean, absurdFactor;
  for (std::size_t k = 0; k < saved.size(); ++k) {
    if (k < 20) cut += saved[k] + "\n";
    withNan += (k == 6 ? std::string(" nan") : saved[k]) + "\n";
    // Line 5: subject 2's mean of nlKa; line 30: the first factor element of
    // subject 2 (after the 12 x 2 means, subject 1's three elements).
    absurdMean += (k == 4 ? std::string("  1000000.0") : saved[k]) + "\n";
    absurdFactor += (k == 29 ? std::string("  1000000.0") : saved[k]) + "\n";
  }
  const std::string notEvaluable =
      "posteriors.dat: subject no. 2 cannot be evaluated at its saved posterior (Subject \"2\": "
      "Error: ODE integration failed: solver DGPADM returned code -3 at time 0 (interval end "
      "0.27): the matrix exponential of the ODE system could not be computed.)";
  const struct {
    std::string text;
    const char* problem;
  } damaged[] = {
      {"         3     # subjects\n         2     # random effects\n",
       "posteriors.dat line 1: 3 subjects, this run has 12"},
      {cut, "posteriors.dat ends at line 20 with 18 of the 60 values its header gives"},
      {withNan, "posteriors.dat line 7: 'nan' is not a finite number"},
      {absurdMean, notEvaluable.c_str()},
      {absurdFactor, notEvaluable.c_str()},
  };
  for (const auto& file : damaged) {
    datatest::TempDir d;
    d.Write("posteriors.dat", file.text);
    const ExeRun refused = RunModelExe(d, args + " /xstartfromsavedposteriors 1");
    ASSERT_EQ(refused.status, 0) << refused.err;
    EXPECT_NE(refused.err.find(std::string("Warning: ") + file.problem +
                               "; the saved posteriors are not used"),
              std::string::npos)
        << refused.err;
    const std::string logd = ReadAll(d.Path("tarvex7engine.log"));
    EXPECT_NE(logd.find("Attempt failed so no imported posteriors\n" + std::string(file.problem)),
              std::string::npos)
        << logd;
    EXPECT_EQ(ReadAll(d.Path("histLL.asc")), ReadAll(b.Path("histLL.asc"))) << file.problem;
  }
}

// The evaluation-only run with standard errors: the omega variances need the
// M step's ratios, so they are not computed. No report shows a value that is
// not a number for them: the report's and the dump's omega standard errors
// are 0, the covariance files hold 0 in their rows, ZUDOD's own table -99.
TEST(ZudodTheoph, StandardErrorsNotComputedShowNoNan) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, Zudod(0, 300, "/xstderr 1"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string out = ReadAll(dir.Path("out.txt"));
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  for (const std::string* text : {&out, &log, &run.out, &run.err})
    EXPECT_EQ(text->find("nan"), std::string::npos) << *text;
  for (const char* file : {"dmp.txt", "VarCoVar.csv", "bluptable.dat", "IdEta.txt"}) {
    const std::string text = ReadAll(dir.Path(file));
    EXPECT_EQ(text.find("nan"), std::string::npos) << file << "\n" << text;
    EXPECT_EQ(text.find("-99"), std::string::npos) << file << "\n" << text;
  }
  EXPECT_NE(out.find("stdOmega5 #     nlKa\t     nlCl\t\n"
                     "                   0\t\n"
                     "                   0\t        0\t\n"),
            std::string::npos)
      << out;
  // Nor has ZUDOD a covariance of omega's Cholesky elements: 0, not 1.
  EXPECT_NE(out.find("varOmega5Chol #     nlKa\t     nlCl\t\n"
                     "                   0\t\n"
                     "                   0\t        0\t\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("varFix"), std::string::npos);  // the thetas' are computed
  EXPECT_NE(log.find("nlKa      0.10000000    -99.00000000    -99.00000000"), std::string::npos)
      << log;
}

// /xisample and /xstartfromsavedposteriors are read only in a run marked as
// started from the front end; otherwise the run says it does not use them.
TEST(ZudodTheoph, OptionsNotUsedWithoutAFrontEndOptionAreNamed) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 1 /n 0 /xisample 1000 /xstartfromsavedposteriors 1");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Warning: /xisample 1000 is not used: ZUDOD takes 300 importance "
                         "samples per subject"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Warning: /xstartfromsavedposteriors 1 is not used"), std::string::npos)
      << run.err;
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find("Nsamp=         300"),
            std::string::npos);
  const ExeRun marked = RunModelExe(dir, Zudod(0, 1000));
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(marked.err.find("is not used"), std::string::npos) << marked.err;
}

// The omega burn-in: with omega frozen for the first two counted iterations
// (/xburnin 2 /xnonomegaburn 1) the M steps of iterations 1 and 2 keep the
// start omega and those of 3 and 4 move it, although the iteration limit (4)
// exceeds the burn-in.
TEST(ZudodTheoph, OmegaStaysFrozenForTheBurnInIterationsOnly) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, Zudod(4, 60, "/xburnin 2 /xnonomegaburn 1"));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<double> first;  // omega(1,1) after each M step
  const std::string key = "new omega values";
  for (std::size_t at = run.out.find(key); at != std::string::npos;
       at = run.out.find(key, at + 1))
    first.push_back(std::strtod(run.out.c_str() + at + key.size(), nullptr));
  ASSERT_EQ(first.size(), 4u) << run.out;
  EXPECT_EQ(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);
  EXPECT_NE(first[2], first[3]);
}

// One subject: its score outer product has rank 1, so the score matrix of
// four thetas is not positive definite. The theta standard errors show as
// not computed (-99), never as a number made from -1 or zeros; the omega
// variances are still reported and the fit's files are written.
TEST(ZudodTheoph, ScoreMatrixThatDoesNotFactorGivesNoThetaStandardErrors) {
  datatest::TempDir dir;
  std::istringstream all(ReadAll(ModelFile("data.csv")));
  std::string data, line;
  while (std::getline(all, line))
    if (line.rfind("#", 0) == 0 || line.rfind("1,", 0) == 0) data += line + "\n";
  dir.Write("one.csv", data);
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE "' " +
                              Zudod(3, 60, "/xstderr 1") + " '" + ModelFile("cols.txt") +
                              "' one.csv out.txt >stdout.txt 2>stderr.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir.Path("stderr.txt"));
  const std::string out = ReadAll(dir.Path("stdout.txt"));
  EXPECT_NE(out.find("INFOscoremat="), std::string::npos);
  EXPECT_EQ(out.find("INFOscoremat=           0"), std::string::npos) << out;
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  const std::string table = log.substr(log.find("zudod std errors"));
  EXPECT_EQ(table.find("nan"), std::string::npos) << table;
  EXPECT_NE(table.find("tvlKe"), std::string::npos) << table;
  EXPECT_NE(table.find("-99.00000000"), std::string::npos) << table;
  // One subject leaves no scatter of posterior means to scale the omega
  // variances by: every row's standard error is a number or -99, never an
  // infinity.
  int rows = 0;
  for (const std::string& row : Lines(table)) {
    std::istringstream fields(row);
    int index = 0;
    std::string name, value, se;
    if (!(fields >> index >> name >> value >> se)) {
      if (rows > 0) break;  // the blank line that ends the table
      continue;
    }
    ++rows;
    const double x = std::strtod(se.c_str(), nullptr);
    EXPECT_TRUE(std::isfinite(x) && (x >= 0 || x == -99.0)) << row;
  }
  EXPECT_EQ(rows, 6) << table;
  EXPECT_NE(log.find("theta standard errors not computed"), std::string::npos);
  EXPECT_EQ(ReadAll(dir.Path("out.txt")).find("varFix"), std::string::npos);
}

// Envelopes a hundred times too wide and six samples: each subject's weight
// falls on one sample and its posterior covariance does not factor. The
// subject keeps its previous envelope factor (the log counts them), never a
// half-factored matrix: the run goes on and its posterior factors are
// numbers.
TEST(ZudodTheoph, PosteriorCovarianceThatDoesNotFactorKeepsThePreviousFactor) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, Zudod(2, 6, "/xaccratio 1e-4"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  EXPECT_NE(log.find("subject(s) with a posterior covariance that is not positive definite"),
            std::string::npos)
      << log;
  const std::string posteriors = ReadAll(dir.Path("posteriors.dat"));
  std::istringstream in(posteriors);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  int values = 0;
  for (double x; in >> x; ++values) EXPECT_TRUE(std::isfinite(x));
  EXPECT_EQ(values, 12 * (2 + 3)) << posteriors;
  EXPECT_EQ(posteriors.find("nan"), std::string::npos);
}

}  // namespace
