// The data's scale of each theta and random effect (DataScales.h): central
// differences of every subject's -LL, all subjects on every process.
#include "engine/DataScales.h"

#include <cmath>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/ThetaBounds.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// Thetas first, then the random effects; the observations they count. The
// scales from the slopes alone, before a Gaussian fit's are measured against
// its residuals (the slopes' own units), for CheckDataScales.
std::vector<double> scales, slopescales;
long long observations = 0;

// A central difference step of a relative 1e-4, absolute 1e-4 near 0.
double Step(double value) { return 1e-4 * std::fmax(std::fabs(value), 1.0); }

// sqrt(N / sum_j s_j^2) from the subjects' -LL at the two points; 0 when no
// subject's -LL moves or none can be evaluated at both.
double ScaleOf(const std::vector<double>& up, const std::vector<double>& down, double step,
               long long nobs) {
  double sum = 0;
  for (std::size_t j = 0; j < up.size(); ++j) {
    const double s = (up[j] - down[j]) / (2 * step);
    if (std::isfinite(s)) sum += s * s;
  }
  if (!(sum > 0) || nobs <= 0) return 0.0;
  const double scale = std::sqrt(static_cast<double>(nobs) / sum);
  return std::isfinite(scale) ? scale : 0.0;
}

// Every subject's -LL at the thetas, random effect k (from 1; 0: none) of
// every subject set to value, the others at 0.
void SubjectTerms(std::vector<double>& theta, int k, double value, std::vector<double>& out) {
  std::vector<double> eta(static_cast<std::size_t>(g.leneta > 0 ? g.leneta : 1), 0.0);
  if (k > 0) eta[static_cast<std::size_t>(k - 1)] = value;
  for (int s = 0; s < g.nsub && g.leneta > 0; ++s) {
    setisub_(&s);
    seteta_(eta.data());
  }
  int n = g.ntheta;
  fcntheta1bysub_(&n, theta.data(), out.data());
}

// The root mean square r of the residuals in the units of the residual
// deviation sigma (the last theta), random effects at 0, from the slope of
// -LL in sigma: for N Gaussian observations it is N / sigma - N r^2 /
// sigma^3. 0 when it cannot be measured.
double ResidualSize(std::vector<double>& theta, long long nobs, std::vector<double>& up,
                    std::vector<double>& down) {
  const std::size_t last = theta.size() - 1;
  const double sigma = theta[last], h = 1e-4 * sigma;
  if (!(sigma > 0) || nobs <= 0) return 0.0;
  theta[last] = sigma + h;
  SubjectTerms(theta, 0, 0, up);
  theta[last] = sigma - h;
  SubjectTerms(theta, 0, 0, down);
  theta[last] = sigma;
  double slope = 0;
  for (std::size_t j = 0; j < up.size(); ++j) {
    const double s = (up[j] - down[j]) / (2 * h);
    if (std::isfinite(s)) slope += s;
  }
  const double r2 = sigma * sigma * (1 - sigma * slope / static_cast<double>(nobs));
  return r2 > 0 ? std::sqrt(r2) : 0.0;
}

// The subjects' -LL with parameter p moved by delta from where theta and
// zero random effects put it: theta p (from 0), or, past the thetas, random
// effect p - ntheta + 1 of every subject.
void MovedTerms(std::vector<double>& theta, int p, double delta, std::vector<double>& out) {
  const int nt = static_cast<int>(theta.size());
  if (p >= nt) return SubjectTerms(theta, p - nt + 1, delta, out);
  const double v = theta[static_cast<std::size_t>(p)];
  theta[static_cast<std::size_t>(p)] = v + delta;
  SubjectTerms(theta, 0, 0, out);
  theta[static_cast<std::size_t>(p)] = v;
}

// The sum over the subjects of the squared change of their -LL from base to
// moved; +infinity where a moved one is not a number (a subject whose model
// no longer computes there).
double SquaredChanges(const std::vector<double>& moved, const std::vector<double>& base) {
  double sum = 0;
  for (std::size_t j = 0; j < moved.size(); ++j) {
    if (!std::isfinite(base[j])) continue;
    if (!std::isfinite(moved[j])) return HUGE_VAL;
    sum += (moved[j] - base[j]) * (moved[j] - base[j]);
  }
  return sum;
}

// A theta value beyond one of theta p's bounds (p from 0).
bool BeyondBound(int p, double value) {
  const double lo = g.thetalo(p + 1), hi = g.thetahi(p + 1);
  return (!nobound(lo) && value < lo) || (!nobound(hi) && value > hi);
}

// Scale, checked (CheckDataScales): the scale measured from the slopes
// assumes that -LL stays about linear in the parameter over it, so that a
// move by it changes the subjects' -LL by the slopes times it, whose squares
// sum to nobs x (scale / slopescale)^2. Where the parameter's effect has all
// but vanished at the start that is far from true: on a Hill model whose
// Emax sat at e^-10.85, tvlEmax's scale came out at 378374, tvlEC50's at
// 3.3e6 and tvlGam's at 8.5e6, typical sizes of 10^4 and more for parameters
// on a log scale, and the random effect on Emax, at a deviation of 1.09, was
// tried at 378374 before method 2's first fixed-effect step, which then sent
// EC50 to e^4043, where the model no longer computes. Scales within 10 times
// the parameter's own size raise no typical size far and are left as they
// are.
double CheckedScale(std::vector<double>& theta, int p, double scale, double slopescale,
                    long long nobs, const std::vector<double>& base, std::vector<double>& out) {
  const int nt = static_cast<int>(theta.size());
  const double size = p < nt ? std::fabs(theta[static_cast<std::size_t>(p)])
                             : (g.stddeveta.created() ? g.stddeveta(p - nt + 1) : 0.0);
  if (!(scale > 10 * std::fmax(size, 1.0)) || !(slopescale > 0)) return scale;
  constexpr double kFlat = 1e-6, kSteep = 1e6;
  for (int halvings = 0; halvings < 64; ++halvings) {
    const double promised = static_cast<double>(nobs) * (scale / slopescale) * (scale / slopescale);
    double largest = -1;
    for (double sign : {1.0, -1.0}) {
      if (p < nt && BeyondBound(p, theta[static_cast<std::size_t>(p)] + sign * scale)) continue;
      MovedTerms(theta, p, sign * scale, out);
      largest = std::fmax(largest, SquaredChanges(out, base));
    }
    if (largest < 0) return scale;  // both ways beyond a bound
    if (halvings == 0 && largest < kFlat * promised) return 0.0;
    if (largest <= kSteep * promised) return scale;
    scale *= 0.5;
  }
  return 0.0;
}

// The engine's random effects and thetas back in the model.
void BackToTheEngine() {
  const int ne = g.leneta > 0 ? g.leneta : 0;
  std::vector<double> eta(static_cast<std::size_t>(ne > 0 ? ne : 1), 0.0);
  for (int s = 0; s < g.nsub && ne > 0; ++s) {
    for (int k = 1; k <= ne; ++k) eta[static_cast<std::size_t>(k - 1)] = g.etatable(k, s + 1);
    setisub_(&s);
    seteta_(eta.data());
  }
  settheta_(g.theta.data());
}

long long ObservationCount() {
  long long n = 0;
  for (int s = 1; s <= g.nsub; ++s) {
    int count = 0, censored = 0;
    getnobs1_(&s, &count);
    getncensored1_(&s, &censored);
    n += count + censored;
  }
  return n;
}

}  // namespace

void MeasureDataScales() {
  const int nt = g.ntheta, ne = g.leneta > 0 ? g.leneta : 0;
  scales.assign(static_cast<std::size_t>(nt + ne), 0.0);
  if (g.nsub <= 0) return;
  const long long nobs = ObservationCount();
  observations = nobs;
  std::vector<double> theta(g.theta.data(), g.theta.data() + nt), up(g.nsub), down(g.nsub);
  // The residual deviation of a Gaussian fit has a scale of its own (the
  // residuals') and a log mapping; it is not measured.
  const int measured = allowgaussianfit_() == 1 ? nt - 1 : nt;
  for (int i = 0; i < measured; ++i) {
    const double v = theta[i], h = Step(v);
    theta[i] = v + h;
    SubjectTerms(theta, 0, 0, up);
    theta[i] = v - h;
    SubjectTerms(theta, 0, 0, down);
    theta[i] = v;
    scales[i] = ScaleOf(up, down, h, nobs);
  }
  for (int k = 1; k <= ne; ++k) {
    const double h = Step(g.stddeveta.created() ? g.stddeveta(k) : 0.0);
    SubjectTerms(theta, k, h, up);
    SubjectTerms(theta, k, -h, down);
    scales[static_cast<std::size_t>(nt + k - 1)] = ScaleOf(up, down, h, nobs);
  }
  // A Gaussian fit's scores are in units of its current residual variance:
  // the scales come out as sigma^2 / (r J) for residuals of size r, which a
  // residual deviation far from the residuals would carry into them.
  // Measured against the residuals themselves they are r / J.
  slopescales = scales;
  if (allowgaussianfit_() == 1) {
    const double sigma = theta[static_cast<std::size_t>(nt - 1)];
    const double r = ResidualSize(theta, nobs, up, down);
    if (r > 0 && sigma > 0 && std::isfinite(r / sigma))
      for (double& scale : scales) scale *= (r / sigma) * (r / sigma);
  }
  BackToTheEngine();
}

int CheckDataScales() {
  const int nt = g.ntheta, ne = g.leneta > 0 ? g.leneta : 0;
  if (g.nsub <= 0 || slopescales.size() != scales.size()) return 0;
  std::vector<double> theta(g.theta.data(), g.theta.data() + nt), base(g.nsub), moved(g.nsub);
  SubjectTerms(theta, 0, 0, base);
  int changed = 0;
  for (int p = 0; p < nt + ne; ++p) {
    const std::size_t at = static_cast<std::size_t>(p);
    if (!(scales[at] > 0)) continue;
    const double checked =
        CheckedScale(theta, p, scales[at], slopescales[at], observations, base, moved);
    if (checked == scales[at]) continue;
    if (myid == 0)
      fortfmt::Record()
          .Text(p < nt ? "data scale of theta" : "data scale of eta")
          .Int(p < nt ? p + 1 : p - nt + 1)
          .Text("tried by a move:")
          .Real(scales[at])
          .Text("->")
          .Real(checked)
          .Write(stdout);
    scales[at] = checked;
    ++changed;
  }
  BackToTheEngine();
  return changed;
}

double ThetaDataScale(int i) {
  return i >= 1 && i <= g.ntheta && static_cast<std::size_t>(i) <= scales.size()
             ? scales[static_cast<std::size_t>(i - 1)]
             : 0.0;
}

double RandomEffectDataScale(int k) {
  const std::size_t at = static_cast<std::size_t>(g.ntheta + k - 1);
  return k >= 1 && k <= g.leneta && at < scales.size() ? scales[at] : 0.0;
}

double StandardErrorScale(double dataScale) {
  return observations > 0 ? dataScale / std::sqrt(static_cast<double>(observations)) : 0.0;
}

MeasuredDataScales SavedDataScales() { return {scales, observations}; }

void RestoreDataScales(const MeasuredDataScales& saved) {
  scales = saved.scales;
  observations = saved.observations;
}
