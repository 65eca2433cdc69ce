#pragma once
// The probe of a fit's end, one for every method that can end converged.
// A minimiser ends a pass as converged when its steps no longer move the
// estimates (code 2) or its line search finds no lower point (code 3) as
// well as when its gradient test passes (code 1), and an EM method when its
// likelihood stops rising; none of these sees an end where one parameter
// moved alone, and far, fits better. Two kinds of such end pass every local
// test:
//
// - a saddle where a variance is near 0: a residual-error term or a random
//   effect's standard deviation run to 0 while another term carries the
//   residuals. -LL depends on it through its square there, so its slope is
//   0, while its curvature is negative (two compartments under a combined
//   error model: CEps at 4e-6, where 1 %, 10 % and 50 % of its data scale
//   lower -LL by 0.012, 1.18 and 16.4). Tried larger by a multiple of its own
//   value it shows nothing (4e-6 times 10); only a fraction of the data's
//   own scale reaches where -LL falls;
// - a plateau where a theta ran off to where -LL no longer depends on it (an
//   EC50 far above every concentration, a peripheral volume at e^50): its
//   slope is 0 without an optimum, and it shows as no change of -LL when it
//   moves far one way.
//
// So at every end a method would call converged, each parameter is moved
// alone (SingleMoves): each residual-error term and each random effect's
// standard deviation that lies below its data scale (DataScales.h) to a few
// fractions of that scale, never a multiple of its own value; each theta
// back at its start and far both ways. A point lower than the end by more
// than the probe's margin is where the method's iterations go on, at most
// kMaxEndRestarts times (EndVerdict.h); a theta on a plateau with nothing
// lower means the end is no optimum (JudgeEnd, naming it).
//
// Where the objective is dear, a cheap estimate of it screens the moves
// (method 3: its linearised objective about the end's random effects);
// where the method's own objective is importance sampling, far too dear for
// every move, the moves are judged by the Laplacian objective of the random
// effects' modes (ZUDOD confirms a fall by its own; SAEM counts one beyond
// a margin of 0.5).
//
// Beside it, the slope tests of a minimiser's end in its own coordinates
// (EndSlopeTest, EndSlopeTestAll, EndSlopeTestTogether), which find where
// the gradient test was left in doubt: the parameter whose central
// difference promises most is moved along its Newton step.
#include <functional>
#include <string>
#include <vector>

#include "engine/EndVerdict.h"

// The most -LL that the Newton step along the parameter may promise at an
// end that passes, and the least fall that a point found by a probe must
// give to count as lower: far above what noise promises (the noise over the
// curvature, a small fraction of the noise itself), well below a fit's
// tolerance of 0.05.
constexpr double kEndGain = 0.01;

// Whether the probe's caller is to end it now: a stop request. Checked after
// every evaluation of the objective; the probe then returns at once,
// comparing nothing and keeping nothing, so that the fit ends at the point
// it had reached.
bool ProbeStopped();

// ---------------------------------------------------------------------------
// Coordinates: a packed vector (thetas, then omega's factor) in the model's
// coordinates, and the same in the minimiser's (each theta through its bound
// mapping, boundmap; the factor as it is).
std::vector<double> MinimiserCoordinates(const double* x, int n);
std::vector<double> ModelCoordinates(const std::vector<double>& y);

// ---------------------------------------------------------------------------
// Single moves.

// The fractions of its data scale at which a residual-error term or a random
// effect's standard deviation that lies below that scale is tried (unless
// its own value lies within kNearStart of one, in the log).
constexpr double kScaleShares[] = {0.01, 0.1, 0.5};
// A term or standard deviation more than this many times its data scale is
// tried at that scale.
constexpr double kAboveScale = 10.0;
// A parameter is tried back at its start unless the start lies within this
// share of max(1, |u|) of the end, u the coordinate its far moves take
// (SingleMove): so near, the local tests of the end see it.
constexpr double kNearStart = 0.1;
// A theta without bounds that ended at least this far from its start is
// also tried halfway back: a plateau it ran onto can end short of where
// a far move lands, and a far move can reach where the model no longer
// computes (two compartments at tvlQ 17.4, e^17: -LL the same at 8.7, its
// far moves to 0 and to 34.7 both far higher, the latter by rounding).
constexpr double kHalfwayFromStart = 2.0;

// One parameter moved alone from the end.
struct SingleMove {
  enum Kind { kShareOfScale, kAtScale, kBackAtStart, kFarUp, kFarDown, kHalfwayBack };
  Kind kind = kBackAtStart;
  int at = -1;       // its position in the packed vector (from 0)
  double from = 0;   // its value at the end (model coordinates)
  double value = 0;  // and moved
  double share = 0;  // kShareOfScale: the fraction of the scale
  double scale = 0;  // kShareOfScale, kAtScale: the data scale
};

// The moves of the packed vector x (model coordinates: the thetas, then, for
// n > ntheta, omega's factor) from its start x0 (the same; empty for none):
// - a residual-error theta (ResidualErrorThetas): to each fraction of its
//   data scale above its value when it lies below that scale, to the scale
//   when it lies more than kAboveScale above it, and back at its start;
// - the diagonal element of omega's factor of random effect k (its standard
//   deviation when the random effects are not correlated): the same against
//   RandomEffectDataScale(k);
// - any other theta not held: back at its start, and far up and far down:
//   by max(1, |u|) in the coordinate u that its bounds give it (the theta
//   itself without bounds; log(theta - low) above a lower bound alone,
//   log(high - theta) below an upper one, the logit between two); and,
//   without bounds, halfway back to its start where it ended
//   kHalfwayFromStart or more from it;
// a move that leaves a bound, or is not finite, is not made.
std::vector<SingleMove> SingleMoves(const std::vector<double>& x, const std::vector<double>& x0);

// "CEps at 10 % of its data scale 0.37 (0.037)", "tvlV2 back at its start
// (3)", "tvlEC50 far up (86)", "tvlQ halfway back to its start (9.2)".
std::string SingleMoveText(const SingleMove& m);

// A probe of an end by single moves.
struct MoveProbe {
  std::vector<double> x;   // the end (packed, model coordinates)
  double f = 0;            // the objective there
  std::vector<double> x0;  // the fit's start (empty: none)
  // The objective at a point (not finite where it cannot be evaluated).
  using Objective = std::function<double(std::vector<double>&)>;
  Objective objective;
  // Optional: a cheap estimate of the objective (held random effects, say).
  // Every move is estimated with it first, and the objective is evaluated
  // only where the estimate falls by more than the margin, or rises by less
  // than window (the lowest estimates first, until a point is found lower),
  // or shows a plateau.
  Objective screen;
  double window = 0;
  // Optional: the objective at all the moves at once (values in order; false
  // after a stop request), for an objective that shares its work among them
  // (the likelihood reweighted over one set of samples per subject).
  std::function<bool(const std::vector<SingleMove>&, std::vector<double>&)> batch;
  // A point counts as lower when it lies below the end by more than this;
  // 0 takes ProbeMargin(f).
  double margin = 0;
  // Whether lower points are looked for at all (false: plateaus only, for
  // an objective whose values far from the end are no estimate).
  bool lower = true;
  // The positions (from 0) of the parameters moved; empty: every one.
  std::vector<int> only;
  // The name of what ends, for the console: "direct minimisation".
  std::string where;
};

// The margin of a deterministic objective of value f: kEndGain, or 1e-6 of
// |f| where that is larger (the noise of re-estimated etas is some 1e-7 of
// it).
double ProbeMargin(double f);

// What a probe found.
struct MoveFinding {
  bool stopped = false;
  // The lowest point, when lower than the end by more than the margin
  // (drop > 0: the fall of the objective): where the iterations go on.
  double drop = 0;
  std::vector<double> x;
  double f = 0;
  SingleMove move;
  // A theta whose far move one way changed the objective by no more than
  // kNoDependence (plateau: its far move; at < 0 for none), with the lower
  // of its other two points (back at its start, the far move the other way:
  // back, fback; empty where neither could be evaluated), and, when nothing
  // was lower, the fault that makes the end no optimum.
  SingleMove plateau;
  std::vector<double> back;
  double fback = 0;
  EndFault fault;
};

MoveFinding ProbeSingleMoves(const MoveProbe& p);

// The thetas (from 1) that the data cannot tell apart from others, which
// the end of the fit names with what the data lack (a column of the C
// matrix that is 0 for every subject with observations, or a combination of
// other columns: UninformedColumns.h): ProbeSingleMoves leaves them out,
// since a theta whose column is 0 throughout would show as a plateau, and
// one that another copies has no place of its own to be found. Each fit
// notes its own (empty: none).
void LeaveOutOfSingleMoves(std::vector<int> thetas);

// The warning of an end whose probe still found a lower point after
// kMaxEndRestarts restarts from such points (JudgeEnd, naming the parameter
// moved): parameter, the move (SingleMoveText) and the fall.
void WarnSingleMoveAfterRestarts(const std::string& parameter, const std::string& move,
                                 double drop);
void WarnSingleMoveAfterRestarts(const MoveFinding& found);

// The fit's start as the probe takes it: the packed vector in model
// coordinates that the start-up leaves (NoteFitStart, called by it), its
// first n entries; empty when none was noted or it is shorter.
void NoteFitStart();
std::vector<double> FitStart(int n);

// ---------------------------------------------------------------------------
// The slope tests, in the minimiser's coordinates.

// What a check of an end found: a lower point it stored as the best (drop >
// 0, the fall of -LL: the engine goes on from it), or the fault of an end
// that fails it (fault.finding empty: the end passes). A slope test whose
// Newton step promised a fall that no point along it kept (unkept) finds
// no fault: only a lower point makes an end no optimum, and a promise
// alone is the objective's roughness about its optimum as often as not
// (a random effect's mode that shifts between a central difference's two
// points). A method may still look further where one was not kept.
struct EndTest {
  double drop = 0;
  EndFault fault;
  bool unkept = false;
  // A lower point found by a single move: the parameter moved and the move
  // (SingleMoveText), for the warning of a fit that keeps finding them.
  std::string parameter, move;
};

// The single-move probe's finding as a check's: a lower point (kept by
// keep, which the probe does not call) or a plateau's fault.
EndTest SingleMoveTest(const MoveFinding& found);

// An end to probe, in the minimiser's coordinates.
struct EndProbe {
  int n = 0;
  std::vector<double> ybest;  // the end
  double best = 0;            // the objective there
  double rnoise = 0;          // the objective's relative noise
  double noise = 0;           // and its absolute noise at the end
  // The objective at y (its value may be not finite where y is unusable).
  std::function<double(std::vector<double>&)> objective;
  // y, of objective f, becomes the engine's best point.
  std::function<void(const std::vector<double>&, double)> keep;
  // The name of the minimisation whose end this is, for the console and the
  // warning: "direct minimisation".
  std::string where;
  // The most a Newton step may promise at an end that passes, and the least
  // fall of a point found lower.
  double margin = kEndGain;
  // EndSlopeTestAll: the positions (from 0) of the parameters tested; empty:
  // every one.
  std::vector<int> only;
};

// The slope tests' probe of a single-move probe's end: the same end, its
// objective and where, in the minimiser's coordinates; the noise, the margin
// and what keeps a lower point (nothing, here) are the caller's.
EndProbe SlopeProbeAt(const MoveProbe& m);

// The slope test along the parameter whose entry of gradient (the
// minimiser's last, n entries) times its typical size promises most: a
// central difference at the end gives its slope and its curvature; the end
// passes when the Newton step along it promises to lower -LL by no more
// than the margin. Where it promises more, the parameter is moved alone to
// where that step puts it (then a half and a quarter of the way; where the
// curvature was lost in the noise, the shortest step the slope allows,
// doubled while -LL falls), and a point lower by more than the margin
// becomes the best, from which the engine goes on; none lower leaves the
// end standing (unkept). Two evaluations at a sound end.
EndTest EndSlopeTest(const EndProbe& p, const double* gradient, const double* typical);

// The slope test along every parameter: a central difference in each, and
// the one whose Newton step promises most is the one tested. For an
// objective cheap enough that 2n evaluations at an end cost little beside
// the fit, where the gradient's promise at the typical sizes may point at
// the wrong parameter: a log-scaled theta near 0 takes a typical size of
// 0.01, so its slope counts for a hundredth of one at 1.
EndTest EndSlopeTestAll(const EndProbe& p, const double* typical);

// EndSlopeTestAll, and where that finds no lower point, the Newton step on
// the curvatures of every entry tested, all of them moved together (then a
// half and a quarter of it): for entries that the method never moves, whose
// shortfalls add up where none alone shows (drop > 0, parameter: the names
// of the entries, joined by ", ").
EndTest EndSlopeTestTogether(const EndProbe& p, const double* typical);
