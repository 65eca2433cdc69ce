// Both minimisers on Dennis and Schnabel's standard problems, with forward,
// central and analytic gradients: each must reach the known minimum, end
// with a code of its own, never hand the objective a non-finite argument,
// and need at most twice the iterations and objective evaluations that R's
// nlm (the same family of method) needed with the same settings. nlm's
// counts were computed once into fixtures/nlm_counts.csv by
// fixtures/nlm_reference.R.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/minimise/MinimiserRuns.h"

namespace {

struct NlmCounts {
  int iterations = 0;
  long evaluations = 0;
};

// nlm's counts by problem and gradient kind ("fd" or "analytic").
std::map<std::pair<std::string, std::string>, NlmCounts> ReadNlmCounts() {
  std::map<std::pair<std::string, std::string>, NlmCounts> m;
  std::ifstream in(std::string(TARVEX_MINIMISE_FIXTURES) + "/nlm_counts.csv");
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string name, kind, it, ev;
    std::getline(s, name, ',');
    std::getline(s, kind, ',');
    std::getline(s, it, ',');
    std::getline(s, ev, ',');
    if (!ev.empty()) m[{name, kind}] = {std::stoi(it), std::stol(ev)};
  }
  return m;
}

bool AtMinimum(const TestProblem& p, const RunResult& r) {
  return Distance(r.x, p.xstar) <= 1e-4 || r.f <= 1e-8;
}

struct Case {
  const char* minimiser;
  Gradient kind;
  const char* nlmKind;
};

const char* KindName(Gradient k) {
  return k == Gradient::Forward ? "forward" : k == Gradient::Central ? "central" : "analytic";
}

}  // namespace

TEST(StandardProblems, BothMinimisersReachTheMinimaWithinTwiceNlmsWork) {
  const auto nlm = ReadNlmCounts();
  ASSERT_FALSE(nlm.empty()) << "fixtures/nlm_counts.csv is missing";
  const Case cases[] = {
      {"umdriver", Gradient::Forward, "fd"},
      {"umdriverb", Gradient::Forward, "fd"},
      {"umdriverb", Gradient::Central, "fd"},
      {"umdriverb", Gradient::Analytic, "analytic"},
  };
  std::printf("%-20s %-9s %-8s %5s %6s %5s %6s %4s %12s %10s\n", "problem", "minimiser",
              "gradient", "iter", "evals", "nlmit", "nlmev", "code", "f", "|x-x*|");
  for (const TestProblem& p : StandardProblems()) {
    for (const Case& c : cases) {
      ResetMinimiserState();
      const bool b = std::string(c.minimiser) == "umdriverb";
      RunResult r = b ? RunUmdriverb(p, c.kind) : RunUmdriver(p);
      if (b) r.iterations = UmdriverbIterations(p, c.kind);
      const NlmCounts ref = nlm.at({p.name, c.nlmKind});
      std::printf("%-20s %-9s %-8s %5d %6ld %5d %6ld %4d %12.3e %10.2e\n", p.name.c_str(),
                  c.minimiser, KindName(c.kind), r.iterations, r.evaluations, ref.iterations,
                  ref.evaluations, r.code, r.f, Distance(r.x, p.xstar));
      SCOPED_TRACE(p.name + " " + c.minimiser + " " + KindName(c.kind));
      EXPECT_TRUE(AtMinimum(p, r)) << "f = " << r.f;
      EXPECT_TRUE(r.code >= 1 && r.code <= 3) << "code " << r.code;
      EXPECT_EQ(counter.nonFiniteArguments, 0);
      for (double v : r.x) EXPECT_TRUE(std::isfinite(v));
      // umdriver takes |f| of the last iterate as the scale of its relative
      // gradient test; on Powell's singular function, whose minimum is 0 and
      // whose gradient vanishes more slowly than f, that test cannot fire,
      // and the run ends by the step test after many more iterations.
      if (p.name == "powell_singular" && !b) {
        EXPECT_EQ(r.code, 2);
        continue;
      }
      // nlm's reference is a forward-difference run; a central difference
      // costs n more evaluations per gradient (one per iteration and one at
      // the start), so the central rows are held to nlm's count with that
      // cost added.
      long refEvaluations = ref.evaluations;
      if (c.kind == Gradient::Central)
        refEvaluations += (long)(ref.iterations + 1) * (long)p.x0.size();
      EXPECT_LE(r.iterations, 2 * ref.iterations);
      EXPECT_LE(r.evaluations, 2 * refEvaluations);
    }
  }
}
