// A user's stop request (the flag the stop.txt watcher raises) in a run of
// each estimation method on theoph, raised from the child engine runs of
// LaplacianRunSupport.h at the first subject run of a chosen moment:
//  - in the first iteration, the request ends that iteration: no iteration
//    is reported as finished (progress.txt has no iteration block), the
//    engine ends with exit code 6;
//  - in the first fixed-effect step of method 4, after its minimiser made one
//    step, the fit keeps the point that step reached (a -LL below the
//    start's);
//  - in method 3's iterations, the fit ends at the best point whose etas it
//    had settled, with the objective and subjects' terms of that evaluation,
//    and runs no eta pass after the stop;
//  - in the nonparametric step after the fit, the step ends at its last
//    complete estimate.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/StopRequest.h"
#include "engines/conditional/Nonparametric.h"
#include "tests/models/StoppedRunSupport.h"

using namespace refmodel;

namespace {

// The value after key and the packed vector of "i value" records after it.
double ValueAndPacked(const std::string& out, const std::string& key, std::vector<double>* packed) {
  const std::size_t at = out.rfind(key);
  if (at == std::string::npos) return NAN;
  std::istringstream in(out.substr(at + key.size()));
  double value = NAN, els = 0;
  in >> value >> els;
  int index = 0;
  double x = 0;
  while (in >> index >> x && index == static_cast<int>(packed->size()) + 1) packed->push_back(x);
  return value;
}

TEST(StopRequestTheoph, AStopInTheFirstIterationEndsIt) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  struct Case {
    const char* method;
    EngineEntry engine;
  };
  const Case cases[] = {{"3", engine7foce}, {"4", engine7fo},     {"5", engine7lagl},
                        {"2", engine7em},   {"6", engine7laglnp}, {"1", engine7twostage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const StoppedRun r = RunWithStop({"/m", c.method, "/n", "50"}, c.engine, 50, 1, 1);
    EXPECT_EQ(r.exitcode, 6) << r.run.run.out;
    EXPECT_NE(r.progress.find("(nObs = "), std::string::npos);
    EXPECT_EQ(r.progress.find("(Iteration"), std::string::npos) << r.progress;
  }
}

bool SecondMinimiserIteration() { return global_variables.itotaliter >= 2; }

// Stopped at the first subject run after one finished iteration (of the
// engine's loop, iteration 2; method 5, whose first major iteration can be
// the whole fit, after its minimiser's first), every method reports one
// likelihood: the report's total (the engine's final LL) is the sum of the
// subjects' shares that the dump's LLTable and "LLbysub.dat" give. Method 1
// used to report its last E step's value beside the shares of the E step
// the stop cut short.
TEST(StopRequestTheoph, AStoppedFitReportsOneLikelihood) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  struct Case {
    const char* method;
    EngineEntry engine;
    int iteration;
    bool (*when)();
  };
  const Case cases[] = {{"1", engine7twostage, 2, nullptr}, {"2", engine7em, 2, nullptr},
                        {"3", engine7foce, 2, nullptr},     {"4", engine7fo, 2, nullptr},
                        {"5", engine7lagl, 1, SecondMinimiserIteration},
                        {"6", engine7laglnp, 2, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const StoppedRun r =
        RunWithStop({"/m", c.method, "/n", "50"}, c.engine, 50, 1, c.iteration, c.when);
    const std::string& out = r.run.run.out;
    EXPECT_EQ(r.exitcode, 6) << out;
    EXPECT_NE(r.progress.find("(Iteration"), std::string::npos) << r.progress;
    const double ll = NumberAfter(out, "RESULT final LL ");
    const double sum = NumberAfter(out, "RESULT subject -LL sum ");
    ASSERT_TRUE(std::isfinite(ll) && std::isfinite(sum)) << out;
    EXPECT_NEAR(ll, -sum, 1e-6 * std::fabs(ll));
    EXPECT_NE(out.find("Stop request seen in iteration"), std::string::npos);
  }
}

bool InNonparametricStep() { return nonparenginevariables.psimat.created(); }

// A stop in the nonparametric step of a process on its own (/xnp 3 after
// method 1): the fit's exit code stands; stopped at its first subject run,
// before its first estimate, it writes no nparsupport.asc or
// etameansnp.asc; stopped half-way through its second pass, the files are
// those of its first pass, as an unstopped /xnp 2 run writes them (the
// candidates come from a fixed seed; the second pass changes them, so the
// files tell which estimate was kept). Theoph's 12 subjects: 24 initial
// support points, 288 subject runs, then 12 candidates (144 runs) a pass.
TEST(StopRequestTheoph, AStopInTheNonparametricStepKeepsItsLastEstimate) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  auto run = [](const char* passes, long long stopAt) {
    return RunWithStop({"/m", "1", "/n", "3", "/xnp", passes}, engine7twostage, 3, stopAt, 0,
                       InNonparametricStep);
  };
  const StoppedRun pass2 = run("2", 0), pass3 = run("3", 0);
  ASSERT_FALSE(pass2.nparsupport.empty() || pass2.etameansnp.empty()) << pass2.run.run.out;
  ASSERT_NE(pass2.nparsupport, pass3.nparsupport);
  struct Case {
    long long runs;  // the subject run of the step the stop comes at
    bool files;
  };
  for (const Case c : {Case{1, false}, Case{288 + 144 + 72, true}}) {
    SCOPED_TRACE(c.runs);
    const StoppedRun r = run("3", c.runs);
    const std::string& out = r.run.run.out;
    EXPECT_NE(out.find("Stop request seen in the nonparametric step: the estimates stand"),
              std::string::npos)
        << out;
    EXPECT_EQ(r.exitcode, pass2.exitcode);
    EXPECT_EQ(r.nparsupport, c.files ? pass2.nparsupport : "");
    EXPECT_EQ(r.etameansnp, c.files ? pass2.etameansnp : "");
  }
}

// The eta passes' totals printed on the console (one line a complete pass
// over the subjects) after the stop notice.
int EtaPassesAfterTheStop(const std::string& out) {
  const std::size_t at = out.find("Stop request seen");
  if (at == std::string::npos) return -1;
  std::istringstream in(out.substr(at));
  int passes = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t b = line.find_first_not_of(' ');
    if (b != std::string::npos &&
        (line.compare(b, 7, "Elsobj=") == 0 || line.compare(b, 5, "-2LL=") == 0))
      ++passes;
  }
  return passes;
}

// The lowest of the -LL values the iterations of method 2 printed.
double LowestIterationValue(const std::string& out) {
  const std::string key = "likelihood after estblups = ";
  double lowest = NAN;
  for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    const double v = std::strtod(out.c_str() + at + key.size(), nullptr);
    if (std::isnan(lowest) || v < lowest) lowest = v;
  }
  return lowest;
}

// Method 2 stopped after an accepted iteration ends at the best point with
// the etas, shares and -LL that its stage results settled there (the
// best-vector store brings them back): it settles nothing again, which on a
// large study took two or more passes over every subject after the stop.
// The report's -LL is that of the best iteration, as its console printed
// it when the iteration ended (theoph's first iterations all improve on the
// start).
TEST(StopRequestTheoph, AStoppedTwoStageFitSettlesNoEtasAgain) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  const StoppedRun r = RunWithStop({"/m", "2", "/n", "50"}, engine7em, 50, 1, 3);
  const std::string& out = r.run.run.out;
  EXPECT_EQ(r.exitcode, 6) << out;
  EXPECT_EQ(EtaPassesAfterTheStop(out), 0) << out;
  const double ll = NumberAfter(out, "RESULT final LL ");
  const double sum = NumberAfter(out, "RESULT subject -LL sum ");
  const double best = LowestIterationValue(out);
  ASSERT_TRUE(std::isfinite(ll) && std::isfinite(sum) && std::isfinite(best)) << out;
  EXPECT_NEAR(ll, -sum, 1e-9 * std::fabs(ll));
  EXPECT_NEAR(-ll, best, 1e-6 * std::fabs(best)) << out;
}

TEST(StopRequestTheoph, AStopInTheFirstThetaStepKeepsThePointItReached) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  const StoppedRun r =
      RunWithStop({"/m", "4", "/n", "50"}, engine7fo, 50, 1, 1, SecondMinimiserIteration);
  const std::string& out = r.run.run.out;
  EXPECT_EQ(r.exitcode, 6) << out;
  EXPECT_EQ(r.progress.find("(Iteration"), std::string::npos) << r.progress;
  EXPECT_NE(out.find("objective where the stopped theta step got to ="), std::string::npos);
  std::vector<double> packed;
  const double initial = NumberAfter(out, "initial -LL = ");
  const double final = ValueAndPacked(out, "best FO -LL, ELS=", &packed);
  ASSERT_FALSE(std::isnan(initial) || std::isnan(final)) << out;
  EXPECT_LT(final, initial - 1.0);
}

// The Lindstrom-Bates objectives that method 3 evaluated with the etas
// settled before the stop: the start-up's and each iteration start's.
std::vector<double> SettledObjectivesBeforeTheStop(const std::string& out) {
  const std::string head = out.substr(0, out.find("Requested early stop"));
  std::vector<double> values{NumberAfter(head, "initial -LL = ")};
  const std::string key = "Start of iteration LB objective value=";
  for (std::size_t at = head.find(key); at != std::string::npos; at = head.find(key, at + 1))
    values.push_back(std::strtod(head.c_str() + at + key.size(), nullptr));
  return values;
}

// Method 3 stopped in its iterations ends at the best point whose etas it
// had settled (the start-up's, or an iteration's start), with the objective
// that evaluation gave, the sum of the subjects' terms in the report's table,
// and evaluates nothing after the stop: not the last fixed-effect step's end
// nor where a stopped step got to, whose etas no pass had settled (on a large
// study a search of every subject's etas and a pass that confirms it, most of
// what a stop cost). Stopped at the start of iteration 2 the best is the
// start-up's point (theoph's first iteration starts there); in iteration 3 it
// is the end of the first iteration, well below; in the first fixed-effect
// step, the start-up's point again. An evaluation of the reported point (/n
// 0, its etas settled afresh) gives the same objective: it belongs to the
// point.
TEST(StopRequestTheoph, AStopAfterTheFirstIterationKeepsItsSettledPoint) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  struct Case {
    int iteration;
    bool (*when)();
    bool belowStart;
  };
  const Case cases[] = {{2, nullptr, false}, {3, nullptr, true}, {1, SecondMinimiserIteration, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iteration);
    const StoppedRun r =
        RunWithStop({"/m", "3", "/n", "50"}, engine7foce, 50, 1, c.iteration, c.when);
    const std::string& out = r.run.run.out;
    EXPECT_EQ(r.exitcode, 6) << out;
    EXPECT_NE(out.find("Stop request seen in iteration " + std::to_string(c.iteration) +
                       ": the fit ends at the best point whose random effects it has settled"),
              std::string::npos)
        << out;
    EXPECT_EQ(EtaPassesAfterTheStop(out), 0) << out;
    std::vector<double> packed;
    const double reported = ValueAndPacked(out, "best FOCELogLike, ELS=", &packed);
    const std::vector<double> settled = SettledObjectivesBeforeTheStop(out);
    ASSERT_EQ(settled.size(), static_cast<std::size_t>(c.iteration == 1 ? 2 : c.iteration)) << out;
    const double best = *std::min_element(settled.begin(), settled.end());
    EXPECT_NEAR(reported, best, 1e-9 * std::fabs(best)) << out;
    EXPECT_EQ(reported < settled[0] - 1.0, c.belowStart) << out;
    const double sum = NumberAfter(out, "RESULT subject -LL sum ");
    EXPECT_NEAR(reported, sum, 1e-9 * std::fabs(best));

    ASSERT_EQ(packed.size(), 6u) << out;
    ChildRun() = ChildEngineRun{packed, 0, 0, 1, engine7foce};
    datatest::TempDir dir;
    const EngineRunResult at = EngineInAChild(dir, {"/m", "3", "/n", "0"});
    std::vector<double> again;
    const double evaluated = ValueAndPacked(at.run.out, "best FOCELogLike, ELS=", &again);
    EXPECT_NEAR(evaluated, reported, 1e-6 * std::fabs(reported)) << at.run.out;
  }
}

}  // namespace

bool InStandardErrors() { return saveearlyvars.stopphase == kStopInStdErrors; }

// What a stop costs after it is seen, counted in subject runs of the model
// from the stop on (the flag stays raised, as stop.txt stays in place), per
// subject: stopped in iteration 2, in the first theta step once its
// minimiser has moved (method 4), and in the standard errors. Method 4 used
// to search every subject's etas from zero after the stop (46 runs a subject
// here) and to evaluate again the point the stopped step had reached and the
// subjects' terms of the reported point; method 6 to linearise every subject
// for its variance inflation factors (12 runs a subject); method 3 to search
// every subject's etas at the last step's end or where the stopped step got
// to (about 30 runs a subject). None of it belongs to a stopped run: what is
// left is the subjects' shares of the likelihood where they are not held,
// the residuals at the estimates (4 to 5 runs a subject, 11 for method 3's
// conditional ones) and the runs of the evaluation the stop cut short (one a
// subject at most, each ended at its start).
TEST(StopRequestTheoph, AStoppedFitMakesFewRunsAfterTheStop) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  enum Where { kIteration2, kThetaStep, kStandardErrors };
  struct Case {
    const char* method;
    EngineEntry engine;
    Where where;
    double perSubject;
  };
  const Case cases[] = {{"3", engine7foce, kIteration2, 12},
                        {"3", engine7foce, kThetaStep, 12},
                        {"4", engine7fo, kIteration2, 7},
                        {"6", engine7laglnp, kIteration2, 5},
                        {"4", engine7fo, kThetaStep, 7},
                        {"4", engine7fo, kStandardErrors, 7},
                        {"6", engine7laglnp, kStandardErrors, 5}};
  const char* seen[] = {"Stop request seen in iteration 2", "Stop request seen in iteration 1",
                        "Stop request seen during the standard errors"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + seen[c.where]);
    StoppedRun r;
    if (c.where == kIteration2)
      r = RunWithStop({"/m", c.method, "/n", "50"}, c.engine, 50, 1, 2);
    else if (c.where == kThetaStep)
      r = RunWithStop({"/m", c.method, "/n", "50"}, c.engine, 50, 1, 1, SecondMinimiserIteration);
    else
      r = RunWithStop({"/m", c.method, "/n", "1", "/xstderr", "1"}, c.engine, 1, 1, 0,
                      InStandardErrors);
    const std::string& out = r.run.run.out;
    const double runs = NumberAfter(out, "RESULT subject runs after the stop ");
    const std::size_t raised = out.find("RESULT stop raised at subject ");
    ASSERT_TRUE(std::isfinite(runs) && raised != std::string::npos) << out;
    EXPECT_NE(out.find(seen[c.where]), std::string::npos) << out;
    // Method 4's notice says its random effects are reported at zero.
    EXPECT_EQ(out.find("random effects at zero (not estimated)") != std::string::npos,
              std::string(c.method) == "4")
        << out;
    // Method 3 evaluates no point after the stop, method 4 the one the
    // stopped step had reached (at zero etas, a pass of one run a subject).
    if (c.where == kThetaStep) {
      EXPECT_EQ(out.find("objective where the stopped theta step got to =") != std::string::npos,
                std::string(c.method) == "4");
    }
    const double nsub = NumberAfter(out.substr(raised), " of ");
    EXPECT_LE(runs, c.perSubject * nsub) << out;
  }
}

namespace {

// Each subject's eta standard deviations in bluptable.dat (ETA_SE of its
// rows "id k eta se ..."), in file order.
std::vector<double> EtaDeviations(const std::string& bluptable) {
  std::vector<double> sd;
  std::istringstream in(bluptable);
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    int id = 0, k = 0;
    double v[6];
    if (!(row >> id >> k)) continue;
    int n = 0;
    while (n < 6 && row >> v[n]) ++n;
    if (n == 6) sd.push_back(v[1]);
  }
  return sd;
}

}  // namespace

// Method 5 stopped in its iterations (after its minimiser's first step) or
// in its standard errors reports its best point with the etas' standard
// deviations that the point's own evaluation formed: no eta pass after the
// stop (it used to run one over every subject to form their Hessians at the
// modes again: some twenty model runs a subject with four random effects for
// the Laplace approximation, the largest cost of such a stop on a large
// study), and deviations equal to those the final eta pass gives that point
// in an unstopped fit of one iteration.
TEST(StopRequestTheoph, AStoppedLaplacianFitKeepsItsEtaDeviations) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  struct Case {
    const char* hessian;  // /xfocehess: 1 FOCE-ELS, 0 Laplace
    const char* nodes;    // /xnorderagq: 2 or more for adaptive quadrature
    bool inStandardErrors;
  };
  const Case cases[] = {{"1", "0", false}, {"1", "0", true}, {"0", "0", false},
                        {"0", "0", true},  {"1", "2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("/xfocehess ") + c.hessian + " /xnorderagq " + c.nodes +
                 (c.inStandardErrors ? ", standard errors" : ", iterations"));
    const std::vector<std::string> method = {"/m", "5", "/xfocehess", c.hessian,
                                             "/xnorderagq", c.nodes};
    auto with = [&method](std::vector<std::string> more) {
      more.insert(more.begin(), method.begin(), method.end());
      return more;
    };
    const StoppedRun r =
        c.inStandardErrors
            ? RunWithStop(with({"/n", "1", "/xstderr", "1"}), engine7lagl, 1, 1, 0,
                          InStandardErrors)
            : RunWithStop(with({"/n", "50"}), engine7lagl, 50, 1, 1, SecondMinimiserIteration);
    const std::string& out = r.run.run.out;
    // A stop in the standard errors leaves the fit's own code (4: /n 1).
    EXPECT_EQ(r.exitcode, c.inStandardErrors ? 4 : 6) << out;
    EXPECT_EQ(EtaPassesAfterTheStop(out), 0) << out;
    const double runs = NumberAfter(out, "RESULT subject runs after the stop ");
    const std::size_t raised = out.find("RESULT stop raised at subject ");
    ASSERT_TRUE(std::isfinite(runs) && raised != std::string::npos) << out;
    // The residuals at the estimates (12 runs a subject with theoph's three
    // random effects) and the runs of the evaluation the stop cut short; the
    // final eta pass added 7 (FOCE-ELS) or 11 (Laplace).
    EXPECT_LE(runs, 13 * NumberAfter(out.substr(raised), " of ")) << out;
    const std::vector<double> sd = EtaDeviations(r.bluptable);
    ASSERT_FALSE(sd.empty()) << r.bluptable;
    for (double v : sd) EXPECT_GT(v, 0.0) << r.bluptable;
    if (!c.inStandardErrors) continue;
    // The standard errors leave the estimates of the one iteration.
    const StoppedRun whole = RunWithStop(with({"/n", "1"}), engine7lagl, 1, 0);
    const std::vector<double> expected = EtaDeviations(whole.bluptable);
    ASSERT_EQ(sd.size(), expected.size()) << whole.bluptable;
    for (std::size_t i = 0; i < sd.size(); ++i) EXPECT_NEAR(sd[i], expected[i], 2e-6) << i;
  }
}

bool InSaemFinalPass() { return saveearlyvars.stopphase == kStopInFinalPass; }

// A stop request among a subject's importance samples in SAEM's final
// likelihood pass (the 3,000th subject run of the pass: past the random
// effects' modes, within the first subjects' likelihoods) ends the pass with
// its likelihood not computed and ReturnCode 6. Every model run after the
// request is a rejected point, and the run used to end there with status 1
// and "the model cannot be evaluated at any of its importance samples".
TEST(StopRequestTheoph, AStopAmongSaemFinalSamplesEndsThePass) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  const StoppedRun r = RunWithStop({"/m", "7", "/n", "2"}, engine7fonm, 2, 3000, 0,
                                   InSaemFinalPass);
  const std::string& out = r.run.run.out;
  EXPECT_EQ(out.find("cannot be evaluated"), std::string::npos) << out;
  EXPECT_EQ(r.exitcode, 6) << out + r.run.run.err;
  const std::size_t pass = out.find("computing log likelihood");
  ASSERT_NE(pass, std::string::npos) << out;
  EXPECT_NE(out.find("final likelihood pass stopped on request", pass), std::string::npos)
      << out;
  EXPECT_NE(out.find("RESULT stop raised at subject "), std::string::npos) << out;
}
