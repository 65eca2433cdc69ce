// Delayed signals and delayed doses of the model runtime library.
#include <algorithm>
#include <cmath>
#include <vector>

#include "MUtil.h"
#include "driver/ModelException.h"
#include "eval/Interp.h"       // GetInSS
#include "eval/InterpState.h"  // _extraSS

// Keeps a time-sorted history of a signal and its doses in a DelayTable and evaluates the delayed
// signal from it. _initDelayTable empties the table, _insertDose adds doses, and _delayFunc first
// records the current signal value, then turns steady-state doses into dated ones, then reads the
// table. A pure delay interpolates the history at one earlier time; a distributed delay weights
// the whole history by the delay distribution and, in mode 3, adds the doses weighted the same
// way.
int nDelayFuncCalls = 0;

bool operator<(const SomePoint& a, const SomePoint& b) { return a.time < b.time; }

// Steady-state doses come first. Their times are stored negated, so among them the latest dose
// leads until the conversion.
bool operator<(const DosePoint& a, const DosePoint& b) {
  if (a.inSS != b.inSS) return a.inSS;
  return a.time < b.time;
}

// Mode 0 keeps doses out of _delayFunc, and clearing converted allows one new steady-state
// conversion.
void _initDelayTable(DelayTable* table) {
  table->history.clear();
  table->doses.clear();
  table->historyValue = 0;
  table->mode = 0;
  table->ssNumber = -1;
  table->converted = false;
}

void _delayInsertT(double t, double v, DelayTable* table) {
  if (std::isnan(t)) return;  // a point without a time cannot be placed
  std::vector<SomePoint>& h = table->history;
  const SomePoint p{t, v};
  // A new point goes after those of equal time, so two values at one time form a jump; only an
  // exact repeat is dropped.
  auto it = std::upper_bound(h.begin(), h.end(), p);
  if (it != h.begin()) {
    const SomePoint& before = *(it - 1);
    if (before.time == t && before.value == v) return;
  }
  h.insert(it, p);
}

void _delayInsertTDose(double t, double amount, double rate,
                       std::vector<DosePoint>& doses) {
  const bool inSS = GetInSS() != 0;
  const DosePoint d{inSS ? -t : t, amount, rate, inSS, _extraSS != 0};
  doses.insert(std::upper_bound(doses.begin(), doses.end(), d), d);
}

void _insertDose(double t, double amount, double rate, DelayTable* table) {
  std::vector<DosePoint>& doses = table->doses;
  // A new steady-state number starts the dose list afresh.
  if (GetInSS() && table->ssNumber != get_ss_number()) {
    doses.clear();
    table->ssNumber = get_ss_number();
  }
  // Ordinary doses arrive in time order: one at the last time adds to its amount, an earlier one
  // is ignored.
  if (!doses.empty() && !doses.back().inSS) {
    DosePoint& last = doses.back();
    if (t == last.time) {
      last.amount += amount;
      return;
    }
    if (t < last.time) return;
  }
  _delayInsertTDose(t, amount, rate, doses);
}

namespace {

// Turns the doses of a converged steady-state run into a dose history,
// once per table, the first time the delay is evaluated outside it.
void ConvertSteadyStateDoses(DelayTable* table) {
  std::vector<DosePoint>& doses = table->doses;
  if (table->converted || GetInSS() || doses.empty()) return;
  if (!(doses[0].inSS && doses[0].extraSS)) return;
  size_t lead = 0;
  while (lead < doses.size() && doses[lead].extraSS) ++lead;
  // Stored times are negated, so this is the earliest of the leading extra doses. It marks time
  // zero for the rest.
  const double P = doses[lead - 1].time;
  doses.erase(std::remove_if(doses.begin(), doses.end(),
                             [](const DosePoint& d) { return d.inSS && d.extraSS; }),
              doses.end());
  size_t ss = 0;
  while (ss < doses.size() && doses[ss].inSS) ++ss;
  if (ss > 0) {
    const double G = doses[ss - 1].time;
    // With regular doses at 0 and 12 and an extra one at 24, the stored times are -24, -12 and 0.
    // P - G is -24, so the regular doses move to -24 and -12. The mapping reverses their order,
    // hence the sort below.
    for (size_t i = 0; i < ss; ++i) doses[i].time = (P - G) - doses[i].time;
  }
  std::stable_sort(doses.begin(), doses.end());
  table->converted = true;
}

// Value of the recorded signal at time tau (pure time shift).
double ShiftedValue(const DelayTable* table, double tau, double S) {
  const std::vector<SomePoint>& h = table->history;
  // (A NaN time also lands here, never past the end of the history.)
  if (h.empty() || !(tau >= h.front().time)) return table->historyValue;
  // At or past the newest point there is nothing to interpolate towards, so the current value
  // serves.
  if (tau >= h.back().time) return S;
  // Last point at or before tau, and the one after it.
  auto after = std::upper_bound(h.begin(), h.end(), SomePoint{tau, 0});
  const SomePoint& a = *(after - 1);
  const SomePoint& b = *after;
  if (b.time == a.time) return b.value;
  return a.value + (tau - a.time) / (b.time - a.time) * (b.value - a.value);
}

// Distribution function F and density p of a delay of the given mean and
// shape (no heap work: the delay is evaluated on every model derivative).
class DelayDistribution {
 public:
  DelayDistribution(DelayDistType dist, double mean, double shape)
      : m_dist(dist), m_mean(mean), m_shape(shape) {
    if (dist == DelayGamma) {
      // The scale is chosen so that the distribution has the requested mean: mean 6 and shape 2
      // give 3.
      m_scale = mean / shape;
      m_lgShape = _lgamm_cached(shape);
      m_logScale = _log_cached(m_scale);
    } else if (dist == DelayWeibull) {
      m_scale = mean / std::exp(_lgamm_cached(1 + 1 / shape));
    }
  }
  double F(double x) const {
    switch (m_dist) {
      case DelayGamma: return gammCDF(x, m_shape, m_scale, m_logScale, m_lgShape);
      case DelayWeibull: return pweibull(x, m_shape, m_scale);
      default: return std::exp(lpinvgauss(x, m_mean, m_shape));
    }
  }
  double p(double x) const {
    switch (m_dist) {
      case DelayGamma: return gammPDF(x, m_shape, m_scale, m_logScale, m_lgShape);
      case DelayWeibull: return dweibull(x, m_shape, m_scale);
      default: return std::exp(ldinvgauss(x, m_mean, m_shape));
    }
  }

 private:
  DelayDistType m_dist;
  double m_mean, m_shape;
  double m_scale = 0, m_logScale = 0, m_lgShape = 0;
};

}  // namespace

double _delayFunc(double t, double S, double mean, double shape,
                  double shapeLimit, DelayTable* table, DelayDistType dist) {
  ++nDelayFuncCalls;
  const double tau = mean > 0 ? t - mean : t;

  if (std::isfinite(S)) {
    // A distributed delay records every nonzero finite value, a pure one only values on the
    // trajectory.
    if (shape < shapeLimit) {
      if (S != 0) _delayInsertT(t, S, table);
    } else if (_bOnTrajectory) {
      _delayInsertT(t, S, table);
    }
  }
  ConvertSteadyStateDoses(table);

  if (shape >= shapeLimit || mean < 1e-12) return ShiftedValue(table, tau, S);

  if (dist != DelayGamma && dist != DelayWeibull && dist != DelayInvGauss)
    ThrowModelException("Unknown delay distribution");

  const DelayDistribution delay(dist, mean, shape);
  auto F = [&delay](double x) { return delay.F(x); };
  auto p = [&delay](double x) { return delay.p(x); };

  const std::vector<SomePoint>& h = table->history;
  double signal;
  if (h.size() < 2) {
    signal = table->historyValue;
  } else if (dist != DelayInvGauss && shape < 1) {
    // Distribution-function form: the signal is averaged over each interval.
    signal = 0;
    // The walk runs from age zero back in time. Using F avoids the density, which is unbounded at
    // age zero for shapes below 1.
    double prevS = S, prevF = 0;
    for (size_t k = h.size(); k-- > 0;) {
      const double Fi = F(t - h[k].time);
      // Values 4 and 6 with F rising from 0.2 to 0.5 add 5 * 0.3 = 1.5.
      signal += (prevS + h[k].value) / 2 * (Fi - prevF);
      prevS = h[k].value;
      prevF = Fi;
      if (Fi >= 1) break;
    }
    // The probability older than the walk reached falls on the constant history value.
    signal += table->historyValue * (1 - prevF);
  } else {
    // Density form, trapezoidal rule over the history.
    signal = 0;
    double prevT = t, prevS = S, prevP = p(0);
    double oldest = t;
    bool first = true;
    const bool skipFirst = dist == DelayInvGauss && shape < 1;
    for (size_t k = h.size(); k-- > 0;) {
      const double ti = h[k].time;
      // A point later than t would have a negative age, so its density is zero.
      const double pi = ti > t ? 0 : p(t - ti);
      const double step = (prevT - ti) * (prevP * prevS + pi * h[k].value) / 2;
      if (!(first && skipFirst)) signal += step;
      first = false;
      prevT = ti;
      prevS = h[k].value;
      prevP = pi;
      oldest = ti;
      // A tiny density ends the walk only beyond the mean, since it can also be tiny at young
      // ages, before the peak.
      if (ti < t - mean && pi < 1e-10) break;
    }
    if (table->historyValue != 0)
      signal += table->historyValue * (1 - F(t - oldest));
  }

  double dosePart = 0;
  const std::vector<DosePoint>& doses = table->doses;
  if (table->mode == 3 && !doses.empty()) {
    double shift = 0, tNow = t;
    if (doses[0].time < 0) {
      shift = -doses[0].time;
      // Outside steady state the shift cancels: for a dose at -24 and t = 6, tNow is 30 and td is
      // 0, an age of 30.
      if (!GetInSS()) tNow = t + shift;
    }
    for (size_t k = doses.size(); k-- > 0;) {
      const DosePoint& d = doses[k];
      const double td = d.time + shift;
      // A dose without a rate enters at once, so its amount is weighted by the density at its age.
      if (d.rate == MISSING_VALUE) {
        dosePart += d.amount * p(tNow - td);
      } else if (td <= tNow) {
        // Amount 100 at rate 20 lasts 5; at age 8 it gives 20 * (F(8) - F(3)). While the infusion
        // still runs, the second term is absent.
        const double duration = d.amount / d.rate;
        if (td + duration < tNow)
          dosePart += d.rate * (F(tNow - td) - F(tNow - td - duration));
        else
          dosePart += d.rate * F(tNow - td);
      }
    }
  }
  return signal + dosePart;
}
