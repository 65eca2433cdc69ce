// The end probe of the engines that keep their best point in the store
// (ProbeAtBest.h).
#include "engines/conditional/ProbeAtBest.h"

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/TypicalSizes.h"
#include "engine/EngineServices.h"
#include "engine/MinimiserCommon.h"
#include "engines/conditional/ConditionalRoutines.h"

double ObjectiveFromBestEtas(int n, std::vector<double>& x) {
  resetetatable();
  double f = 0;
  minimiser::Evaluate(fcnlaglthetad2, &n, x.data(), &f);
  return f;
}

namespace {

// The best point's etas, each random effect's scaled by the ratio of its
// factor's diagonal element at x to that at the end: a random effect's modes
// shrink and grow with its standard deviation, and a search started from
// the end's modes at a hundredth of it took ten times the work of the whole
// fit's last pass.
void EtasScaledToFactor(const std::vector<double>& end, const std::vector<double>& x) {
  resetetatable();
  GlobalVariables& g = global_variables;

  const std::vector<int> at = FactorDiagonalPositions();
  for (std::size_t k = 0; k < at.size(); ++k) {
    const int p = at[k];
    if (p < 0 || p >= static_cast<int>(x.size()) || x[p] == end[p] || end[p] == 0) continue;
    const double ratio = x[p] / end[p];
    for (int s = 1; s <= g.nsub; ++s) g.etatable(static_cast<int>(k) + 1, s) *= ratio;
  }
}

}  // namespace

MoveProbe ProbeAtBestPoint(int n, const char* where) {
  MoveProbe m;
  std::vector<double> x(n + 1);
  getbestvecx(&m.f, x.data(), &n);
  m.x.assign(x.begin(), x.begin() + n);
  m.x0 = FitStart(n);
  const std::vector<double> end = m.x;
  m.objective = [n, end](std::vector<double>& y) mutable {
    EtasScaledToFactor(end, y);
    double f = 0;
    minimiser::Evaluate(fcnlaglthetad2, &n, y.data(), &f);
    return f;
  };
  m.where = where;
  return m;
}

void OfferAsBest(int n, const std::vector<double>& x, double f, int engine) {
  std::vector<double> copy = x;
  putbestvecx(&f, copy.data(), &n, &engine);
}
