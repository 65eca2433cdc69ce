// The slope tests of a converged end, the probe's stop check and its
// coordinates (EndProbe.h).
#include "engine/EndProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engine/MinimiserCommon.h"
#include "engine/StopRequest.h"
#include "ode/FortranFormat.h"

namespace {

void Console(const fortfmt::Record& r) {
  if (myid == 0) r.Write(stdout);
}

// The shares of the Newton step at which a lower point is sought where the
// curvature was measured; where it was lost in the noise, the step is the
// shortest the slope allows, and it is doubled while -LL falls, up to the
// parameter's own size.
constexpr double kProbeShares[] = {1.0, 0.5, 0.25};
constexpr int kMaxDoublings = 5;

// Along parameter i, from the end, by step (at most size): the shares of
// the step tried in turn, or, where the curvature is not known, the step
// doubled while -LL falls; the lowest point, when lower than the end by
// more than the probe's margin, becomes the best. The fall (0 for none).
double LowerAlong(const EndProbe& p, int i, double step, double size, bool curved) {
  std::vector<double> y = p.ybest, lowest;
  double flowest = p.best;
  auto tryAt = [&](double move) {
    y[i] = p.ybest[i] + move;
    const double f = p.objective(y);
    if (!std::isfinite(f) || !(f < flowest)) return false;
    flowest = f;
    lowest = y;
    return true;
  };
  if (curved) {
    for (double share : kProbeShares) {
      if (tryAt(share * step) && flowest < p.best - p.margin) break;
      if (ProbeStopped()) return 0;
    }
  } else {
    for (int k = 0; k <= kMaxDoublings && std::fabs(step) <= size; ++k, step *= 2) {
      if (!tryAt(step) || ProbeStopped()) break;
    }
  }
  if (ProbeStopped() || !(flowest < p.best - p.margin)) return 0;
  p.keep(lowest, flowest);
  Console(fortfmt::Record().Text("lower point along ").Text(PackedParameterName(i + 1))
              .Text(": -LL").Real(flowest).Text(" <").Real(p.best));
  return p.best - flowest;
}

// The slope and curvature along parameter i from a central difference at
// the end, and the fall of -LL that the Newton step along it promises (i =
// -1 where a value was unusable or a stop came).
struct Along {
  int i = -1;
  double size = 0, slope = 0, curvature = 0, gain = 0;
  bool curved = false;
};

Along CentralAlong(const EndProbe& p, int i, double size) {
  Along a;
  const double h = std::pow(p.rnoise, 1.0 / 3.0) * size;
  std::vector<double> y = p.ybest;
  y[i] += h;
  const double fplus = p.objective(y);
  if (ProbeStopped()) return a;
  y[i] = p.ybest[i] - h;
  const double fminus = p.objective(y);
  if (ProbeStopped() || !std::isfinite(fplus) || !std::isfinite(fminus)) return a;
  a.i = i;
  a.size = size;
  a.slope = (fplus - fminus) / (2 * h);
  // The curvature, at least the largest that the noise can hide.
  const double second = fplus + fminus - 2 * p.best;
  const double floor = gradientsteps::kAboveNoise * p.noise;
  a.curved = second > floor;
  a.curvature = std::fmax(second, floor) / (h * h);
  a.gain = a.slope * a.slope / (2 * a.curvature);
  return a;
}

// The end passes when the Newton step along a promises no more than the
// probe's margin; otherwise a lower point along it is sought, and where
// none is found the end stands, the promise noted as not kept.
EndTest GoAlong(const EndProbe& p, const Along& a) {
  EndTest t;
  if (a.i < 0) return t;
  Console(fortfmt::Record().Text("end of the " + p.where + ": slope along ")
              .Text(PackedParameterName(a.i + 1)).Real(a.slope).Text(" Newton fall").Real(a.gain));
  if (!(a.gain > p.margin)) return t;
  double step = -a.slope / a.curvature;
  if (std::fabs(step) > a.size) step = step > 0 ? a.size : -a.size;
  t.drop = LowerAlong(p, a.i, step, a.size, a.curved);
  if (t.drop > 0) t.parameter = PackedParameterName(a.i + 1);
  if (t.drop > 0 || ProbeStopped()) return t;
  t.unkept = true;
  Console(fortfmt::Record().Text("end of the " + p.where + ": no point along ")
              .Text(PackedParameterName(a.i + 1)).Text(" lower by").Real(p.margin)
              .Text(": the end stands"));
  return t;
}

}  // namespace

bool ProbeStopped() { return EndProbeStopped(); }

EndProbe SlopeProbeAt(const MoveProbe& m) {
  EndProbe p;
  p.n = static_cast<int>(m.x.size());
  p.ybest = MinimiserCoordinates(m.x.data(), p.n);
  p.best = m.f;
  const MoveProbe::Objective objective = m.objective;
  p.objective = [objective](std::vector<double>& y) {
    std::vector<double> x = ModelCoordinates(y);
    return objective(x);
  };
  p.keep = [](const std::vector<double>&, double) {};
  p.where = m.where;
  return p;
}

std::vector<double> MinimiserCoordinates(const double* x, int n) {
  int nt = global_variables.ntheta < n ? global_variables.ntheta : n;
  std::vector<double> xx(x, x + n), y(x, x + n);
  boundmap(&nt, xx.data(), y.data());
  return y;
}

std::vector<double> ModelCoordinates(const std::vector<double>& y) {
  int nt = global_variables.ntheta;
  std::vector<double> x = y, u = y;
  boundmapinv(&nt, x.data(), u.data());
  return x;
}

EndTest EndSlopeTest(const EndProbe& p, const double* gradient, const double* typical) {
  int worst = -1;
  double most = 0;
  for (int i = 0; i < p.n; ++i) {
    const double promise = std::fabs(gradient[i]) * minimiser::MaxMag(p.ybest[i], typical[i]);
    if (promise > most) {
      most = promise;
      worst = i;
    }
  }
  if (worst < 0) return EndTest();
  const Along a = CentralAlong(p, worst, minimiser::MaxMag(p.ybest[worst], typical[worst]));
  return GoAlong(p, a);
}

namespace {

// The central differences along every entry tested (p.only, or all); false
// after a stop request.
bool CentralAlongEach(const EndProbe& p, const double* typical, std::vector<Along>& each) {
  for (int i = 0; i < p.n; ++i) {
    if (!p.only.empty() && std::find(p.only.begin(), p.only.end(), i) == p.only.end()) continue;
    each.push_back(CentralAlong(p, i, minimiser::MaxMag(p.ybest[i], typical[i])));
    if (ProbeStopped()) return false;
  }
  return true;
}

// The Newton step on the curvatures of each entry, all of them moved
// together (each at most its size), then a half and a quarter of it: the
// lowest point lower by more than the margin becomes the best (its fall; 0
// for none).
double LowerTogether(const EndProbe& p, const std::vector<Along>& each) {
  double promise = 0;
  std::vector<double> step(p.ybest.size(), 0.0);
  for (const Along& a : each) {
    if (a.i < 0) continue;
    promise += a.gain;
    double s = -a.slope / a.curvature;
    if (std::fabs(s) > a.size) s = s > 0 ? a.size : -a.size;
    step[a.i] = s;
  }
  Console(fortfmt::Record().Text("end of the " + p.where + ": Newton fall of the entries together")
              .Real(promise));
  if (!(promise > p.margin)) return 0;
  double flowest = p.best;
  std::vector<double> lowest;
  for (double share : kProbeShares) {
    std::vector<double> y = p.ybest;
    for (std::size_t k = 0; k < y.size(); ++k) y[k] += share * step[k];
    const double f = p.objective(y);
    if (ProbeStopped()) return 0;
    if (std::isfinite(f) && f < flowest) {
      flowest = f;
      lowest = y;
    }
  }
  if (!(flowest < p.best - p.margin)) return 0;
  p.keep(lowest, flowest);
  return p.best - flowest;
}

}  // namespace

EndTest EndSlopeTestAll(const EndProbe& p, const double* typical) {
  std::vector<Along> each;
  if (!CentralAlongEach(p, typical, each)) return EndTest();
  Along worst;
  for (const Along& a : each)
    if (a.i >= 0 && (worst.i < 0 || a.gain > worst.gain)) worst = a;
  return GoAlong(p, worst);
}

EndTest EndSlopeTestTogether(const EndProbe& p, const double* typical) {
  std::vector<Along> each;
  if (!CentralAlongEach(p, typical, each)) return EndTest();
  Along worst;
  for (const Along& a : each)
    if (a.i >= 0 && (worst.i < 0 || a.gain > worst.gain)) worst = a;
  EndTest t = GoAlong(p, worst);
  if (t.drop > 0 || ProbeStopped()) return t;
  const double drop = LowerTogether(p, each);
  if (!(drop > 0)) return t;
  t = EndTest();
  t.drop = drop;
  for (const Along& a : each)
    if (a.i >= 0) t.parameter += (t.parameter.empty() ? "" : ", ") + PackedParameterName(a.i + 1);
  return t;
}
