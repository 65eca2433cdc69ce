// Whether the posteriors of "posteriors.dat" give every subject a start at
// which its model can be evaluated. A file can pass every check of its form
// and still hold a posterior mean of 1e6: the first integration would then
// end the run on that subject. Each subject with observations is evaluated at
// its saved posterior mean and one saved posterior standard deviation either
// side of it along each column of its saved factor (the heart of its first
// sampling envelope); where its objective is not a usable number there, the
// file is refused as damaged and the run starts as one without it.
#include <string>
#include <vector>

#include "engine/CensoredObservations.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/sampling/ZudodRoutines.h"

namespace {

GlobalVariables& g = global_variables;

bool Mine(int s) {
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  return s % procs == myid;
}

bool UsableAt(const std::vector<double>& eta) {
  std::vector<double> point(eta);
  int n = g.leneta;
  double f = 0;
  fcnxeta(&n, point.data(), &f);
  return isgoodr8(&f) == 1;
}

// Subject s (from 1) at its saved mean and the points one column of its
// saved factor either side of it.
bool SubjectUsable(int s, const std::vector<double>& values) {
  const int n = g.leneta, ns = g.nsub;
  g.izub = s;
  int index = s - 1;
  setisub_(&index);
  std::vector<double> mean(values.begin() + static_cast<long long>(s - 1) * n,
                           values.begin() + static_cast<long long>(s) * n);
  if (!UsableAt(mean)) return false;
  // Subject s's factor: the lower triangle column by column after the means.
  std::size_t next = static_cast<std::size_t>(ns) * n +
                     static_cast<std::size_t>(s - 1) * (n * (n + 1) / 2);
  std::vector<double> point(n);
  for (int j = 1; j <= n; ++j) {
    std::vector<double> column(n, 0.0);
    for (int i = j; i <= n; ++i) column[i - 1] = values[next++];
    for (double sign : {1.0, -1.0}) {
      for (int i = 0; i < n; ++i) point[i] = mean[i] + sign * column[i];
      if (!UsableAt(point)) return false;
    }
  }
  return true;
}

}  // namespace

std::string SavedPosteriorsNotUsable(const std::vector<double>& values) {
  std::vector<double> failed(g.nsub > 0 ? g.nsub : 1, 0.0);
  for (int s = 1; s <= g.nsub; ++s) {
    if (!subjectevaluated(s) || !Mine(s)) continue;
    if (!SubjectUsable(s, values)) failed[s - 1] = 1.0;
  }
  int count = g.nsub;
  globalvec(failed.data(), &count);
  int first = 0;
  for (int s = 1; s <= g.nsub && first == 0; ++s)
    if (failed[s - 1] > 0) first = s;
  std::string problem;
  if (first > 0) {
    const std::string why = sharedsubjectfailure(first);
    problem = "posteriors.dat: subject no. " + std::to_string(first) +
              " cannot be evaluated at its saved posterior" +
              (why.empty() ? std::string() : " (" + why + ")");
  }
  // The failures belong to points of this check, not to the run.
  for (int s = 1; s <= g.nsub; ++s) forgetsubjectfailure(s);
  return problem;
}
