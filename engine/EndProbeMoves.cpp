// The probe of an end by single moves (EndProbe.h): the moves, their
// evaluation (screened, batched or one by one) and the verdict on them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/DataScales.h"
#include "engine/EndProbe.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/ThetaBounds.h"
#include "engine/TypicalSizes.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void Console(const fortfmt::Record& r) {
  if (myid == 0) r.Write(stdout);
}

// The coordinate in which a theta's far moves and its nearness to its start
// are measured: the theta itself without bounds, the log of its distance to
// its one bound, the logit between two.
enum class Bounds { kNone, kLower, kUpper, kBoth };

Bounds BoundsOf(int i) {
  const bool lo = !nobound(g.thetalo(i)), hi = !nobound(g.thetahi(i));
  return lo && hi ? Bounds::kBoth : lo ? Bounds::kLower : hi ? Bounds::kUpper : Bounds::kNone;
}

double ToU(Bounds b, int i, double v) {
  const double lo = g.thetalo(i), hi = g.thetahi(i);
  switch (b) {
    case Bounds::kLower:
      return std::log(v - lo);
    case Bounds::kUpper:
      return std::log(hi - v);
    case Bounds::kBoth:
      return std::log((v - lo) / (hi - v));
    default:
      return v;
  }
}

double FromU(Bounds b, int i, double u) {
  const double lo = g.thetalo(i), hi = g.thetahi(i);
  switch (b) {
    case Bounds::kLower:
      return lo + std::exp(u);
    case Bounds::kUpper:
      return hi - std::exp(u);
    case Bounds::kBoth:
      return lo + (hi - lo) / (1 + std::exp(-u));
    default:
      return u;
  }
}

// Theta i may take v: finite and strictly within its bounds.
bool Allowed(int i, double v) {
  if (!std::isfinite(v)) return false;
  if (!nobound(g.thetalo(i)) && !(v > g.thetalo(i))) return false;
  return nobound(g.thetahi(i)) || v < g.thetahi(i);
}

SingleMove Move(SingleMove::Kind kind, int at, double from, double value) {
  SingleMove m;
  m.kind = kind;
  m.at = at;
  m.from = from;
  m.value = value;
  return m;
}

bool NearStart(double u, double u0) {
  return std::fabs(u0 - u) <= kNearStart * std::fmax(1.0, std::fabs(u));
}

// The moves of a term or standard deviation v (> 0 where it is one) against
// its data scale; theta: its number, for its bounds (0 for a factor element).
void ScaleMoves(int at, int theta, double v, double scale, std::vector<SingleMove>& moves) {
  if (!(scale > 0)) return;
  auto add = [&](SingleMove::Kind kind, double share, double to) {
    if (theta > 0 && !Allowed(theta, to)) return;
    SingleMove m = Move(kind, at, v, to);
    m.share = share;
    m.scale = scale;
    moves.push_back(m);
  };
  const double size = std::fabs(v);
  if (size < scale) {
    for (double share : kScaleShares)
      if (!NearStart(std::log(size), std::log(share * scale)))
        add(SingleMove::kShareOfScale, share, share * scale);
  } else if (size > kAboveScale * scale) {
    add(SingleMove::kAtScale, 1.0, scale);
  }
}

void StartMove(int at, double v, double v0, bool near, std::vector<SingleMove>& moves) {
  if (near || v0 == v || !std::isfinite(v0)) return;
  moves.push_back(Move(SingleMove::kBackAtStart, at, v, v0));
}

// Far up and far down by max(1, |u|) in theta i's coordinate u; open: no
// bound lies that way, so that no change of -LL there is a plateau.
void FarMoves(int i, double v, std::vector<SingleMove>& moves) {
  const Bounds b = BoundsOf(i);
  const double u = ToU(b, i, v), step = std::fmax(1.0, std::fabs(u));
  if (!std::isfinite(u)) return;
  for (double sign : {1.0, -1.0}) {
    const double to = FromU(b, i, u + sign * step);
    if (!Allowed(i, to) || to == v) continue;
    moves.push_back(Move(to > v ? SingleMove::kFarUp : SingleMove::kFarDown, i - 1, v, to));
  }
}

// Halfway back to its start, for a theta without bounds that ended
// kHalfwayFromStart or more from it. (A bounded theta's coordinate runs to
// infinity at its bound: one that ended at the bound lies far from its start
// there, and halfway back in that coordinate is still at the bound.) The
// move stays between two values within no bounds: always allowed.
void HalfwayMove(int i, double v, double v0, std::vector<SingleMove>& moves) {
  if (BoundsOf(i) != Bounds::kNone || !std::isfinite(v) || !std::isfinite(v0) ||
      !(std::fabs(v - v0) >= kHalfwayFromStart))
    return;
  moves.push_back(Move(SingleMove::kHalfwayBack, i - 1, v, 0.5 * (v + v0)));
}

// A move where no change of -LL is a plateau: a far move toward no bound,
// or the long move halfway back to the start (both ends within the bounds).
bool Open(const SingleMove& m) {
  const int i = m.at + 1;
  if (m.kind == SingleMove::kFarUp) return nobound(g.thetahi(i));
  if (m.kind == SingleMove::kFarDown) return nobound(g.thetalo(i));
  return m.kind == SingleMove::kHalfwayBack;
}

std::vector<double> Moved(const std::vector<double>& x, const SingleMove& m) {
  std::vector<double> y = x;
  y[static_cast<std::size_t>(m.at)] = m.value;
  return y;
}

// The moves' values: f[k] of move k, NaN where not evaluated; false after a
// stop request.
class Evaluation {
 public:
  Evaluation(const MoveProbe& p, const std::vector<SingleMove>& moves)
      : p_(p), moves_(moves), f_(moves.size(), kNaN) {}
  const std::vector<double>& Values() const { return f_; }
  // Move k by the objective, unless done; false after a stop request.
  bool At(std::size_t k) {
    if (!std::isnan(f_[k])) return true;
    std::vector<double> y = Moved(p_.x, moves_[k]);
    const double f = p_.objective(y);
    if (ProbeStopped()) return false;
    f_[k] = std::isfinite(f) ? f : std::numeric_limits<double>::infinity();
    return true;
  }
  bool All() {
    if (p_.batch) {
      std::vector<double> f;
      if (!p_.batch(moves_, f) || ProbeStopped()) return false;
      for (std::size_t k = 0; k < f_.size() && k < f.size(); ++k)
        f_[k] = std::isfinite(f[k]) ? f[k] : std::numeric_limits<double>::infinity();
      return true;
    }
    for (std::size_t k = 0; k < moves_.size(); ++k)
      if (!At(k)) return false;
    return true;
  }
  // Screened: each move estimated, and evaluated where the estimate falls
  // below the end's by more than margin or rises by less than the window
  // (the lowest first, until one is lower) or shows a plateau.
  bool Screened(double margin) {
    std::vector<double> x = p_.x;
    const double s0 = p_.screen(x);
    if (ProbeStopped()) return false;
    std::vector<std::pair<double, std::size_t>> candidates;
    std::vector<std::size_t> flat;
    for (std::size_t k = 0; k < moves_.size(); ++k) {
      std::vector<double> y = Moved(p_.x, moves_[k]);
      const double s = p_.screen(y);
      if (ProbeStopped()) return false;
      if (!std::isfinite(s) || !std::isfinite(s0)) continue;
      if (s < s0 - margin || s < s0 + p_.window) candidates.push_back({s, k});
      if (Open(moves_[k]) && NoDependence(s - s0)) flat.push_back(k);
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
      if (!At(candidate.second)) return false;
      if (f_[candidate.second] < p_.f - margin) return true;
    }
    for (std::size_t k : flat)
      if (!At(k)) return false;
    return true;
  }

 private:
  const MoveProbe& p_;
  const std::vector<SingleMove>& moves_;
  std::vector<double> f_;
};

// The moves back at the start and far the other way of the theta of a far
// move k.
std::vector<std::size_t> OtherMoves(const std::vector<SingleMove>& moves, std::size_t k) {
  std::vector<std::size_t> list;
  for (std::size_t j = 0; j < moves.size(); ++j)
    if (j != k && moves[j].at == moves[k].at &&
        (moves[j].kind == SingleMove::kBackAtStart || moves[j].kind == SingleMove::kFarUp ||
         moves[j].kind == SingleMove::kFarDown || moves[j].kind == SingleMove::kHalfwayBack))
      list.push_back(j);
  return list;
}

std::string Number(double v) { return fortfmt::CText("%.6g", v); }

// A theta the fit left where it started, but for the noise of its steps
// (2e-8 by method 3, 3e-6 by method 5 with its re-estimated modes): its
// slope there was 0, as for a covariate effect whose covariate has one
// value throughout. A theta that ran off to a plateau moved by orders of
// magnitude more.
constexpr double kLeftAtStart = 1e-4;

bool LeftAtStart(const MoveProbe& p, const SingleMove& m) {
  if (p.x0.size() != p.x.size() || m.at < 0 || m.at >= static_cast<int>(p.x0.size())) return false;
  const double v0 = p.x0[m.at];
  return std::fabs(m.from - v0) <= kLeftAtStart * std::fmax(1.0, std::fabs(v0));
}

// What a plateau of a theta says: where it went, or that it never left its
// start, and why -LL does not depend on it there.
std::string PlateauFinding(const SingleMove& m, bool lower, bool atStart) {
  const std::string change = "-LL changes by no more than " +
                             fortfmt::CText("%g", kNoDependence) + " when it moves from " +
                             Number(m.from) + " to " + Number(m.value);
  if (atStart)
    return change + ": the fit left it at its start, where the objective does not depend on "
                    "it, so the data do not inform it there (it acts through a covariate with "
                    "one value throughout, or through parameters started where the "
                    "predictions hide it)";
  return change + ": it ran off to where the objective no longer depends on it" +
         (lower ? ", and no parameter moved alone lowers -LL there" : "");
}

}  // namespace

double ProbeMargin(double f) { return std::fmax(kEndGain, 1e-6 * std::fabs(f)); }

std::vector<SingleMove> SingleMoves(const std::vector<double>& x, const std::vector<double>& x0) {
  std::vector<SingleMove> moves;
  const int n = static_cast<int>(x.size()), nt = std::min(n, g.ntheta);
  const bool start = x0.size() == x.size();
  const std::vector<int> residual = ResidualErrorThetas();
  for (int i = 1; i <= nt; ++i) {
    if (thetaheld(i)) continue;
    const double v = x[i - 1], v0 = start ? x0[i - 1] : kNaN;
    const Bounds b = BoundsOf(i);
    const bool near = start && NearStart(ToU(b, i, v), ToU(b, i, v0));
    if (std::find(residual.begin(), residual.end(), i) != residual.end()) {
      ScaleMoves(i - 1, i, v, ResidualDataScale(i), moves);
      if (start && Allowed(i, v0)) StartMove(i - 1, v, v0, near, moves);
      continue;
    }
    if (start && Allowed(i, v0)) StartMove(i - 1, v, v0, near, moves);
    FarMoves(i, v, moves);
    if (start && Allowed(i, v0)) HalfwayMove(i, v, v0, moves);
  }
  const std::vector<int> diagonal = n > g.ntheta ? FactorDiagonalPositions() : std::vector<int>();
  for (std::size_t k = 0; k < diagonal.size(); ++k) {
    const int at = diagonal[k];
    if (at < 0 || at >= n) continue;
    const double v = x[at];
    ScaleMoves(at, 0, v, StartRandomEffectScale(static_cast<int>(k) + 1), moves);
    if (!start) continue;
    const double v0 = x0[at];
    const bool near = v != 0 && v0 != 0 && NearStart(std::log(std::fabs(v)), std::log(std::fabs(v0)));
    StartMove(at, v, v0, near, moves);
  }
  return moves;
}

std::string SingleMoveText(const SingleMove& m) {
  const std::string name = PackedParameterName(m.at + 1), to = " (" + Number(m.value) + ")";
  switch (m.kind) {
    case SingleMove::kShareOfScale:
      return name + " at " + fortfmt::CText("%g", 100 * m.share) + " % of its data scale " +
             Number(m.scale) + to;
    case SingleMove::kAtScale:
      return name + " at its data scale" + to;
    case SingleMove::kBackAtStart:
      return name + " back at its start" + to;
    case SingleMove::kFarUp:
      return name + " far up" + to;
    case SingleMove::kHalfwayBack:
      return name + " halfway back to its start" + to;
    default:
      return name + " far down" + to;
  }
}

namespace {
std::vector<int> leftout;

bool Listed(const std::vector<int>& list, int k) {
  return std::find(list.begin(), list.end(), k) != list.end();
}
}  // namespace

void LeaveOutOfSingleMoves(std::vector<int> thetas) { leftout = std::move(thetas); }

MoveFinding ProbeSingleMoves(const MoveProbe& p) {
  MoveFinding found;
  std::vector<SingleMove> moves = SingleMoves(p.x, p.x0);
  moves.erase(std::remove_if(moves.begin(), moves.end(),
                             [&p](const SingleMove& m) {
                               return (!p.only.empty() && !Listed(p.only, m.at)) ||
                                      (m.at < g.ntheta && Listed(leftout, m.at + 1));
                             }),
              moves.end());
  if (moves.empty()) return found;
  const double margin = p.margin > 0 ? p.margin : ProbeMargin(p.f);
  Evaluation e(p, moves);
  const bool done = p.screen && !p.batch ? e.Screened(margin) : e.All();
  if (!done) {
    found.stopped = true;
    return found;
  }
  const std::vector<double>& f = e.Values();
  // The lowest point.
  std::size_t lowest = moves.size();
  for (std::size_t k = 0; k < moves.size(); ++k)
    if (f[k] < p.f - margin && (lowest == moves.size() || f[k] < f[lowest])) lowest = k;
  fortfmt::Record line;
  line.Text("end of the " + p.where + ": " + std::to_string(moves.size()) + " single moves,");
  if (p.lower && lowest < moves.size()) {
    found.move = moves[lowest];
    found.x = Moved(p.x, found.move);
    found.f = f[lowest];
    found.drop = p.f - f[lowest];
    Console(line.Text(" lower with " + SingleMoveText(found.move) + ": -LL").Real(found.f)
                .Text(" <").Real(p.f));
    return found;
  }
  // A plateau: a far move toward no bound that changed nothing.
  for (std::size_t k = 0; k < moves.size(); ++k) {
    if (!Open(moves[k]) || std::isnan(f[k]) || !NoDependence(f[k] - p.f)) continue;
    found.plateau = moves[k];
    for (std::size_t j : OtherMoves(moves, k)) {
      if (!p.batch && !e.At(j)) {
        found.stopped = true;
        return found;
      }
      const double fj = e.Values()[j];
      if (std::isfinite(fj) && (found.back.empty() || fj < found.fback)) {
        found.back = Moved(p.x, moves[j]);
        found.fback = fj;
      }
    }
    found.fault.parameter = PackedParameterName(moves[k].at + 1);
    const bool atStart = LeftAtStart(p, moves[k]);
    found.fault.finding = PlateauFinding(moves[k], p.lower, atStart);
    found.fault.advice = atStart ? "Start the parameters nearer the size the data suggest; "
                                   "where -LL does not depend on it there either, hold it at a "
                                   "value (low, init and high the same in /fixef), or leave it "
                                   "out of the model for these data."
                                 : "Start it nearer the size the data suggest, or try another "
                                   "method.";
    Console(line.Text(" " + found.fault.parameter + " on a plateau: -LL").Real(f[k])
                .Text(" at").Real(moves[k].value).Text(", end").Real(p.f));
    return found;
  }
  Console(line.Text(" none lower"));
  return found;
}

void WarnSingleMoveAfterRestarts(const std::string& parameter, const std::string& move,
                                 double drop) {
  JudgeEnd({parameter,
            "after " + std::to_string(kMaxEndRestarts) +
                " restarts from points where one parameter moved alone fitted better, moving " +
                move + " alone still lowered -LL by " + fortfmt::CText("%.4g", drop),
            ""});
}

void WarnSingleMoveAfterRestarts(const MoveFinding& found) {
  WarnSingleMoveAfterRestarts(PackedParameterName(found.move.at + 1), SingleMoveText(found.move),
                              found.drop);
}

EndTest SingleMoveTest(const MoveFinding& found) {
  EndTest t;
  t.drop = found.drop;
  if (found.drop > 0) {
    t.parameter = PackedParameterName(found.move.at + 1);
    t.move = SingleMoveText(found.move);
  } else {
    t.fault = found.fault;
  }
  return t;
}

namespace {
std::vector<double> fitstart;
}  // namespace

void NoteFitStart() {
  const int n = g.npackglobal;
  fitstart.clear();
  if (n > 0 && g.xbestloglike.created() && g.xbestloglike.size() >= n)
    fitstart.assign(g.xbestloglike.data(), g.xbestloglike.data() + n);
}

std::vector<double> FitStart(int n) {
  if (n <= 0 || static_cast<int>(fitstart.size()) < n) return {};
  return std::vector<double>(fitstart.begin(), fitstart.begin() + n);
}
