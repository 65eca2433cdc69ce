// The executable of ttefrail on the repeated events (data.csv) and the single
// events (single.csv) of reference.R, whose figures are independent: -2LL at
// the model's initial values against R's exact marginal likelihood (64-point
// adaptive quadrature) and its Laplace approximation, the Laplace and the
// adaptive quadrature optima against R's; and the same data mapped by
// event() and by obs() fitted alike by every method that takes a model's
// own likelihood; and the figures docs/other-models.md prints for it.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

// The repeated and the single events, with the prefix of their figures in
// reference.txt.
struct DataSet {
  const char* file;
  const char* prefix;
};
const DataSet kDataSets[] = {{"data.csv", ""}, {"single.csv", "single_"}};

// Evaluations only (/n 0) at the initial values tvlLam -1, tvlGam 0 and
// omega 0.3: the Laplace approximation, and 20-point quadrature (for one
// random effect as good as exact: R's 7-point rule is within 0.002 of it),
// each within 0.01 of R; every record is an observation.
TEST(FitTtefrail, MinusTwoLLAtFixedParametersEqualsR) {
  Reference ref;
  struct Method {
    const char* arguments;
    const char* figure;
  };
  const Method methods[] = {{"/m 5 /n 0 /xfocehess 0", "init_minus2ll_laplace"},
                            {"/m 5 /n 0 /xnorderagq 20", "init_minus2ll_exact"}};
  for (const DataSet& d : kDataSets) {
    const DataFolder data("", d.file);
    for (const Method& m : methods) {
      SCOPED_TRACE(std::string(d.file) + " " + m.arguments);
      datatest::TempDir dir;
      const EngineRunResult r = RunEngine(dir, m.arguments, data.path());
      ASSERT_EQ(r.run.status, 0) << r.run.err;
      EXPECT_NEAR(r.minus2ll, ref.One(std::string(d.prefix) + m.figure), 0.01);
      const std::string report = ReadAll(dir.Path("out.txt"));
      EXPECT_EQ(NumberAfter(report, "NObs = "), ref.One(std::string(d.prefix) + "records"));
      EXPECT_EQ(NumberAfter(report, "NSub = "), 100);
    }
  }
}

// From the initial values: the Laplace fit at R's optimum of the Laplace
// approximation, the 9-point quadrature fit at R's optimum of the exact
// likelihood, within 0.1 in -2LL; the thetas within 2 % and omega within 5 %
// (a fraction of their standard errors: omega's is about 25 %).
TEST(FitTtefrail, LaplaceAndQuadratureOptimaEqualR) {
  Reference ref;
  struct Fit {
    const char* arguments;
    const char* optimum;
  };
  const Fit fits[] = {{"/m 5 /n 300 /xfocehess 0", "laplace_"},
                      {"/m 5 /n 300 /xnorderagq 9", "exact_"}};
  for (const DataSet& d : kDataSets) {
    const DataFolder data("", d.file);
    for (const Fit& f : fits) {
      SCOPED_TRACE(std::string(d.file) + " " + f.arguments);
      datatest::TempDir dir;
      const EngineRunResult r = RunEngine(dir, f.arguments, data.path());
      ASSERT_EQ(r.run.status, 0) << r.run.err;
      ExpectAtOptimum(ref, std::string(d.prefix) + f.optimum, r.minus2ll, r.packed, r.exitcode,
                      0.1, 0.02, 0.05);
    }
  }
}

// The text of docs/other-models.md about ttefrail's runs (from its "Running
// it." on), its blanks and line ends each made one blank.
std::string DocumentedRuns() {
  const std::string page = ReadAll(std::string(TARVEX_SOURCE_DIR) + "/docs/other-models.md");
  const std::size_t section = page.find("## Events with a frailty");
  const std::size_t from = page.find("**Running it.**", section);
  if (section == std::string::npos || from == std::string::npos) return "";
  const std::string text = page.substr(from, page.find("\n## ", from) - from);
  std::string flat;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
  }
  return flat;
}

// The n-th number (from 0) written after the first marker in the text, as
// written there ("" when there is none): the words between numbers are
// passed over.
std::string FigureAfter(const std::string& text, const std::string& marker, int n) {
  std::size_t at = text.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  for (int k = 0;; ++k) {
    while (at < text.size() && !(std::isdigit((unsigned char)text[at]) ||
                                 (text[at] == '-' && at + 1 < text.size() &&
                                  std::isdigit((unsigned char)text[at + 1]))))
      ++at;
    if (at >= text.size()) return "";
    std::size_t end = at + 1;
    while (end < text.size() && (std::isdigit((unsigned char)text[end]) || text[end] == '.'))
      ++end;
    if (text[end - 1] == '.') --end;  // the full stop of a sentence
    if (k == n) return text.substr(at, end - at);
    at = end;
  }
}

// The value on the line after the omega5 heading of a report.
double ReportOmega(const std::string& report) {
  const std::size_t at = report.find("\nomega5 ");
  if (at == std::string::npos) return NAN;
  return std::strtod(report.c_str() + report.find('\n', at + 1), nullptr);
}

// The figures docs/other-models.md gives for ttefrail's documented commands
// are those the runs print, to the digits the page writes.
TEST(FitTtefrail, DocumentedFiguresAreThoseTheRunsPrint) {
  const std::string docs = DocumentedRuns();
  ASSERT_FALSE(docs.empty());
  auto report = [](const char* arguments, const char* file) {
    const DataFolder data("", file);
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, arguments, data.path());
    EXPECT_EQ(run.status, 0) << arguments << " " << file << "\n" << run.err;
    return ReadAll(dir.Path("out.txt"));
  };
  auto minus2ll = [](const std::string& r) { return -2 * NumberAfter(r, "LogLikelihood = "); };
  const std::string laplace = report("/m 5 /n 300 /xfocehess 0", "data.csv");
  const struct {
    const char* marker;
    int n;
    double run;
  } figures[] = {
      {"`LogLikelihood = ", 0, NumberAfter(laplace, "LogLikelihood = ")},
      {"(-2LL ", 0, minus2ll(laplace)},
      {"`tvlLam` ", 0, NumberAfter(laplace, "theta[0] = ")},
      {"`tvlGam` ", 0, NumberAfter(laplace, "theta[1] = ")},
      {"and omega ", 0, ReportOmega(laplace)},
      {"the exact likelihood's optimum, -2LL ", 0,
       minus2ll(report("/m 5 /n 300 /xnorderagq 9", "data.csv"))},
      {"the Laplace value is ", 0, minus2ll(report("/m 5 /n 0 /xfocehess 0", "data.csv"))},
      {"the 20-point quadrature ", 0, minus2ll(report("/m 5 /n 0 /xnorderagq 20", "data.csv"))},
      {"on `single.csv` ", 0, minus2ll(report("/m 5 /n 0 /xfocehess 0", "single.csv"))},
      {"on `single.csv` ", 1, minus2ll(report("/m 5 /n 0 /xnorderagq 20", "single.csv"))},
  };
  for (const auto& f : figures) {
    const std::string written = FigureAfter(docs, f.marker, f.n);
    ASSERT_FALSE(written.empty()) << f.marker;
    const std::size_t point = written.find('.');
    const int decimals = point == std::string::npos ? 0 : (int)(written.size() - point - 1);
    EXPECT_NEAR(std::stod(written), f.run, 0.5 * std::pow(10.0, -decimals) + 1e-9)
        << f.marker << " (" << f.n << "): the page writes " << written << ", the run prints "
        << f.run;
  }
}

// The lines of the report that count and score the data.
std::string ReportCounts(const std::string& report) {
  std::string lines;
  for (const char* key : {"LogLikelihood = ", "NObs = ", "NSub = "}) {
    const std::size_t at = report.find(key);
    if (at != std::string::npos) lines += report.substr(at, report.find('\n', at) - at) + "\n";
  }
  return lines;
}

// data.csv with two more columns: EV of the odd subjects in EVA, of the even
// ones in EVB, "." elsewhere.
std::string SplitData() {
  std::string out = "## ID, TIME, EV, EVA, EVB\n";
  for (const std::vector<std::string>& f : DataRowFields()) {
    const bool odd = std::stoi(f[0]) % 2 == 1;
    out += f[0] + "," + f[1] + "," + f[2] + "," + (odd ? f[2] : ".") + "," +
           (odd ? "." : f[2]) + "\n";
  }
  return out;
}

// The events mapped by event(), by obs(), and half by each (the odd subjects'
// by event(), the even ones' by obs()): the same counts, log-likelihood and
// per-subject results under every method that takes the model's own
// likelihood, a few iterations each (method 3 runs as 5 on such a model;
// the sampler, method 100, reports no log-likelihood: its medians compared).
TEST(FitTtefrail, EventAndObsMappingsFitAlike) {
  const char* const head = "id(ID)\ntime(TIME)\n";
  const std::string mappings[] = {std::string(head) + "event(EV = EV)\n",
                                  std::string(head) + "obs(EV = EV)\n",
                                  std::string(head) + "event(EV = EVA)\nobs(EV = EVB)\n"};
  for (const char* method : {"/m 1", "/m 2", "/m 5", "/m 6", "/m 7", "/m 100"}) {
    SCOPED_TRACE(method);
    std::string first;
    for (const std::string& cols : mappings) {
      datatest::TempDir data;
      data.Write("cols.txt", cols);
      data.Write("data.csv", SplitData());
      datatest::TempDir dir;
      const ExeRun run = RunModelExe(dir, std::string(method) + " /n 3", data.path());
      ASSERT_EQ(run.status, 0) << cols << run.err;
      const std::string report = ReadAll(dir.Path("out.txt"));
      EXPECT_EQ(NumberAfter(report, "NObs = "), 351) << cols;
      EXPECT_EQ(NumberAfter(report, "NSub = "), 100) << cols;
      const std::string results = ReportCounts(report) + ReadAll(dir.Path("IdEta.txt")) +
                                  ReadAll(dir.Path("EtaStacked004.csv"));
      if (first.empty())
        first = results;
      else
        EXPECT_EQ(results, first) << cols;
    }
  }
}

}  // namespace
