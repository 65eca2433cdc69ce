#pragma once
// The steps of the finite-difference Hessian of the standard errors. A step
// in proportion to a parameter's magnitude collapses for a parameter near 0:
// a theta of -0.0012 with a standard error of 0.028 was differenced with a
// step of 1.2e-5, which changes -LL by some 1e-7, less than the noise that
// re-estimating the random effects leaves in it, and its standard error came
// out 0.0019 (one of exactly 0 gave no step at all). The step therefore
// starts at tol times the typical size, as before, and is then chosen by the
// curvature it meets, in the objective's own units whatever the parameter's:
// a second difference along the entry that changes -LL by much less than
// its target is mostly noise (the objectives that re-estimate every
// subject's random effects at each point carry noise of 1e-7 to 1e-4), and
// the step grows until the change is about the target (0.03 for central
// differences: a step of some 0.25 of the entry's conditional standard
// error, where the noise is gone and the objective still as good as
// quadratic: on six subjects of a Gaussian model the curvature is then
// within 5e-4 of its closed form, where a change of 0.1 erred by 1 %); above kHighChange it shrinks towards it, and where the
// objective cannot be evaluated it shrinks, and never grows back there. On
// the reference models the second differences of the first steps range
// from 1e-5 to 3; the standard errors from the chosen steps agree within
// 0.5 % between a theta near 0 and the same theta shifted to 0.37
// (phenobarb's doses rescaled), where before they differed tenfold.
#include <vector>

namespace hessiansteps {

// The change aimed at by central differences, and by forward differences,
// whose error grows with the step itself (their second difference is that
// at the step's middle, not at the point): there a smaller step keeps it
// within a few per cent.
constexpr double kCentralTarget = 0.03;
constexpr double kForwardTarget = 0.01;
// A step is kept when its change lies between the target over kLowRatio and
// kHighChange.
constexpr double kLowRatio = 5.0;
constexpr double kHighChange = 1e2;
// Steps tried after the first, at most.
constexpr int kMaxRetries = 4;

// The subjects' scores, forward differences of each subject's term, step by
// a thousandth of a parameter's magnitude, but by no less than this share of
// the central step that the Hessian chose (or would choose) for it: some
// 0.01 of its conditional standard error, where the differences stand above
// the noise of the subjects' terms and still measure their slope.
constexpr double kScoreShare = 1.0 / 30.0;

// A small first step whose change fell short of the target is noise only
// where the objective is noisy: when the grown step's curvature confirms the
// first one's within kConfirm (relative), the first step, whose truncation
// error is the smaller, is kept (an objective without noise, such as a
// Gaussian model's, keeps its first steps' precision).
constexpr double kConfirm = 0.01;
// True when the curvature at the first step agrees with that at the grown
// step within kConfirm.
bool Confirms(double firstCurvature, double grownCurvature);

// The first step of an entry with typical size typ: typ tol, or tol where typ
// is 0 or not a number (the minimisers' convention of a typical size of 1).
double FirstStep(double typ, double tol);

// The search for the step of entry i (from 1) of the packed vector x: the
// caller differences with Step(), then hands the second difference to
// Retry, which says whether to difference again with the new Step(). A
// theta with a bound (entries up to ntheta) never has its step grown past
// 0.4 times its distance to that bound, nor past where it started when it
// lies closer.
class StepChoice {
 public:
  StepChoice(int i, const double* x, double first, double target)
      : m_i(i), m_x(x), m_step(first), m_target(target) {}
  double Step() const { return m_step; }
  // change: the second difference at Step(); usable: every trial value lay
  // inside (-1e60, 1e60). True when the step changed and is to be tried.
  bool Retry(double change, bool usable);
  // True when the search ran out of retries and kept a step whose change
  // lies outside its target: above kHighChange, below the target's share
  // (0 or less included), or where the objective failed.
  bool OffTarget() const;

 private:
  int m_i;
  const double* m_x;
  double m_step, m_target;
  double m_ceiling = 1e300;  // the shortest step at which the objective failed
  double m_usable = 0;       // the last step at which it did not
  int m_retries = 0;
  double m_change = 0;       // the last change handed to Retry
  bool m_ok = false;         // and whether it was usable
};

// The entries (packed, from 1) whose curvature the last Hessian took from a
// step outside its target: a search that ran out of retries (OffTarget), or
// a step of a diagonal element of omega's factor that reaches past 0, where
// the factor folds back on itself. NoteStep records entry i's kept step h
// at x, taken to both sides (central) or twice forward (a held theta has no
// standard error and is not recorded); ClearNotedSteps starts the list
// afresh.
void NoteStep(int i, const double* x, double h, bool central, const StepChoice& choice);
void ClearNotedSteps();
const std::vector<int>& NotedSteps();

}  // namespace hessiansteps
