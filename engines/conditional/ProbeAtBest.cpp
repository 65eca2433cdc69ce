// The end probe of the engines that keep their best point in the store
// (ProbeAtBest.h).
#include "engines/conditional/ProbeAtBest.h"

#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/MinimiserCommon.h"
#include "engines/conditional/ConditionalRoutines.h"

double ObjectiveFromBestEtas(int n, std::vector<double>& x) {
  resetetatable();
  double f = 0;
  minimiser::Evaluate(fcnlaglthetad2, &n, x.data(), &f);
  return f;
}

MoveProbe ProbeAtBestPoint(int n, const char* where) {
  MoveProbe m;
  std::vector<double> x(n + 1);
  getbestvecx(&m.f, x.data(), &n);
  m.x.assign(x.begin(), x.begin() + n);
  m.x0 = FitStart(n);
  m.objective = [n](std::vector<double>& y) { return ObjectiveFromBestEtas(n, y); };
  m.where = where;
  return m;
}

void OfferAsBest(int n, const std::vector<double>& x, double f, int engine) {
  std::vector<double> copy = x;
  putbestvecx(&f, copy.data(), &n, &engine);
}
