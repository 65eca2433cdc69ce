#pragma once
// The standard unconstrained test problems of Dennis and Schnabel's
// Appendix B, with analytic gradients, and a counting front end that the
// minimisers call as their objective.
#include <string>
#include <vector>

struct TestProblem {
  std::string name;
  std::vector<double> x0, xstar;
  double (*f)(const double* x, int n);
  void (*grad)(const double* x, int n, double* g);
};

const std::vector<TestProblem>& StandardProblems();

// The problem the objective routines below evaluate, and their counters.
struct ObjectiveCounter {
  const TestProblem* problem = nullptr;
  long evaluations = 0;
  long nonFiniteArguments = 0;
};
extern ObjectiveCounter counter;

// fcn(n, x, f) and d1(n, x, f, g) over counter.problem.
void CountingObjective(int* n, double* x, double* f);
void CountingValueGradient(int* n, double* x, double* f, double* g);
