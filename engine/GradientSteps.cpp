// The curvatures behind the fixed-effect minimiser's difference steps
// (GradientSteps.h).
#include "engine/GradientSteps.h"

#include <cmath>
#include <vector>

#include "engine/MinimiserCommon.h"

namespace gradientsteps {

// Keeps one curvature per parameter, taken from second differences of the objective, and derives
// from it the forward-difference step, that step's bias and the decrease a diagonal Newton step
// would still gain. Forget sizes and zeroes the store, so it must run before Note, which ignores
// indices outside it. A stored 0 means no usable curvature: the queries then fall back to the
// standard step, skip the parameter or answer false.
void Curvatures::Forget(int n) { m_c.assign(n > 0 ? n : 0, 0.0); }

void Curvatures::Note(int i, double h, double fplus, double fminus, double f0, double noise) {
  if (i < 0 || i >= static_cast<int>(m_c.size())) return;
  const double d = fplus + fminus - 2.0 * f0;
  // A difference that is negative, not finite or lost in the noise stores 0 over any earlier
  // value. Above the noise, f0 = 1, fplus = 1.03, fminus = 1.01 and h = 0.1 give d = 0.04 and
  // curvature 4.
  m_c[i] = std::isfinite(d) && h > 0 && d > kAboveNoise * noise ? d / (h * h) : 0.0;
}

double Curvatures::At(int i) const {
  return i < 0 || i >= static_cast<int>(m_c.size()) ? 0.0 : m_c[i];
}

double Curvatures::ForwardStep(int i, double standard, double noise) const {
  if (i < 0 || i >= static_cast<int>(m_c.size()) || !(m_c[i] > 0)) return standard;
  // Balances truncation c h / 2 against rounding 2 noise / h: curvature 4 and noise 1e-8 give h =
  // 1e-4, with both errors 2e-4.
  const double h = 2.0 * std::sqrt(noise / m_c[i]);
  if (!(h < standard)) return standard;
  return std::fmax(h, kShortestShare * standard);
}

double Curvatures::ForwardBias(int i, double standard, double noise) const {
  if (i < 0 || i >= static_cast<int>(m_c.size()) || !(m_c[i] > 0)) return 0.0;
  return 0.5 * m_c[i] * ForwardStep(i, standard, noise);
}

double Curvatures::NewtonDecrease(const double* g) const {
  double sum = 0;
  for (std::size_t i = 0; i < m_c.size(); ++i)
    if (m_c[i] > 0) sum += g[i] * g[i] / (2.0 * m_c[i]);
  return sum;
}

bool Curvatures::WithinNoise(const double* g, double noise) const {
  if (m_c.empty()) return false;
  // One parameter without a curvature leaves the decrease incomplete, so the answer is no.
  for (std::size_t i = 0; i < m_c.size(); ++i)
    if (!(m_c[i] > 0)) return false;
  return NewtonDecrease(g) <= noise;
}

bool Curvatures::NewtonWithinSteps(const double* x, const double* g, const double* sx,
                                   double rnoise) const {
  for (std::size_t i = 0; i < m_c.size(); ++i)
    if (m_c[i] > 0 && !(std::fabs(g[i]) / m_c[i] <= CentralStep(x[i], sx[i], rnoise)))
      return false;
  return !m_c.empty();
}

bool Curvatures::SeedHessian(const double* g, double* hess) const {
  const double decrease = NewtonDecrease(g);
  // Negated so that a NaN decrease is refused too.
  if (!(decrease <= kNearOptimum)) return false;
  const std::size_t n = m_c.size();
  bool seeded = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(m_c[i] > 0)) continue;
    // Only diagonal entries with a curvature are overwritten; the rest of hess stays as the caller
    // filled it.
    hess[i + i * n] = m_c[i];
    seeded = true;
  }
  return seeded;
}

bool ForwardEndUnsure(const Curvatures& curv, int n, const double* x, double f,
                      const double* g, const double* sx, double fscale, double rnoise,
                      double gradtol) {
  const double noise = Noise(f, rnoise);
  const double scale = std::isnan(f) ? fscale : std::fmax(std::fabs(f), fscale);
  if (!(scale > 0) || n <= 0) return false;
  const double root = std::sqrt(rnoise);
  bool hides = false;
  std::vector<double> slope(g, g + n);
  for (int i = 0; i < n; ++i) {
    // The step and the scaling of ForwardGradient and of the gradient test.
    const double typical = minimiser::MaxMag(x[i], 1.0 / sx[i]);
    const double bias = curv.ForwardBias(i, root * typical, noise);
    if ((std::fabs(g[i]) + bias) * typical / scale > gradtol) hides = true;
    // With positive curvature a forward difference overstates the slope by this bias, so it comes
    // off before the remaining decrease is weighed against the noise.
    slope[i] = g[i] - bias;
  }
  return hides && curv.NewtonDecrease(slope.data()) > noise;
}

namespace {
bool endWithinNoise = false;
}  // namespace

void NoteEndWithinNoise(bool within) { endWithinNoise = within; }
bool LastEndWithinNoise() { return endWithinNoise; }

double Noise(double f, double rnoise) { return rnoise * std::fmax(std::fabs(f), 1.0); }

double CentralStep(double x, double sx, double rnoise) {
  return std::pow(rnoise, 1.0 / 3.0) * minimiser::MaxMag(x, 1.0 / sx);
}

}  // namespace gradientsteps
