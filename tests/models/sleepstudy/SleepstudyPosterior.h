#pragma once
// sleepstudy's data by subject and the exact posterior of a subject's two
// random effects at the engine's current parameters: the model is linear
// and Gaussian in them, so the posterior is N(m, V) with
// V = (Z'Z / sigma^2 + omega^-1)^-1 and m = V Z'(y - X beta) / sigma^2.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/GlobalVariables.h"
#include "tests/models/ModelTestSupport.h"

namespace refmodel {

// One subject's days and reaction times, in the order of the data.
struct SleepstudySubject {
  std::vector<double> days, reactions;
};

inline std::map<int, SleepstudySubject> SleepstudySubjects() {
  std::map<int, SleepstudySubject> subjects;
  std::ifstream in(ModelFile("data.csv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    int id = 0;
    double day = 0, reaction = 0;
    if (std::sscanf(line.c_str(), "%d , %lf , %lf", &id, &day, &reaction) != 3) continue;
    subjects[id].days.push_back(day);
    subjects[id].reactions.push_back(reaction);
  }
  return subjects;
}

// The posterior mean and covariance, and the expected sum over the
// subject's observations of the squared standardised residual.
struct SleepstudyPosterior {
  double m[2], v11, v12, v22, zscore;
};

inline SleepstudyPosterior ExactPosterior(const SleepstudySubject& subject) {
  const GlobalVariables& g = global_variables;
  const double s2 = g.sigmasq, b0 = g.theta(1), b1 = g.theta(2);
  const double o11 = g.omega(1, 1), o12 = g.omega(2, 1), o22 = g.omega(2, 2);
  const double od = o11 * o22 - o12 * o12;
  double p11 = o22 / od, p12 = -o12 / od, p22 = o11 / od, r0 = 0, r1 = 0;
  const std::vector<double>& t = subject.days;
  const std::vector<double>& y = subject.reactions;
  for (std::size_t k = 0; k < t.size(); ++k) {
    p11 += 1 / s2;
    p12 += t[k] / s2;
    p22 += t[k] * t[k] / s2;
    r0 += (y[k] - b0 - b1 * t[k]) / s2;
    r1 += t[k] * (y[k] - b0 - b1 * t[k]) / s2;
  }
  const double pd = p11 * p22 - p12 * p12;
  SleepstudyPosterior p;
  p.v11 = p22 / pd;
  p.v12 = -p12 / pd;
  p.v22 = p11 / pd;
  p.m[0] = p.v11 * r0 + p.v12 * r1;
  p.m[1] = p.v12 * r0 + p.v22 * r1;
  // E[(y - b - Z eta)^2] = (y - b - Z m)^2 + Z V Z' per observation.
  p.zscore = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const double r = y[k] - b0 - p.m[0] - (b1 + p.m[1]) * t[k];
    p.zscore += (r * r + p.v11 + 2 * t[k] * p.v12 + t[k] * t[k] * p.v22) / s2;
  }
  return p;
}

}  // namespace refmodel
