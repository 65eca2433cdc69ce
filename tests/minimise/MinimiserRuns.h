#pragma once
// One call of either minimiser on a problem, with the settings every test
// starts from (dfault's defaults and an automatic maximum step, as R's nlm
// chooses it), and what came of it.
#include <vector>

#include "tests/minimise/TestProblems.h"

enum class Gradient { Forward, Central, Analytic };

struct RunResult {
  std::vector<double> x;   // final point xp
  double f = 0;            // final value fp
  std::vector<double> g;   // final gradient gp
  int code = -1;           // itrmcd
  int iterations = 0;
  long evaluations = 0;    // objective calls (a value-and-gradient call counts once)
  std::vector<double> hess;  // the minimiser's hess on return
};

struct RunSettings {
  int itnlimit = 500;
  double stepmax = 0;  // automatic
  int icentral = 0;    // umdriverb only
};

// Puts the engine state groups back to their process-start values.
void ResetMinimiserState();

RunResult RunUmdriver(const TestProblem& p, const RunSettings& s = {},
                      const std::vector<double>* start = nullptr);
RunResult RunUmdriverb(const TestProblem& p, Gradient kind, const RunSettings& s = {});
// umdriverb's iteration count: the smallest iteration limit that it ends
// before (it has no counter of its own).
int UmdriverbIterations(const TestProblem& p, Gradient kind);

double Distance(const std::vector<double>& a, const std::vector<double>& b);
