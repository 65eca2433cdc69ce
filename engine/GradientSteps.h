#pragma once
// The finite-difference gradients of the Laplacian engine's fixed-effect
// minimiser, whose objective re-estimates every subject's random effects at
// each point, with steps chosen by the curvature they meet. (The
// Lindstrom-Bates engine's direct minimisation, over the same kind of
// objective, keeps the standard steps: its fits start close to their optimum,
// and the central difference that starts each pass cost the theoph fit a
// tenth more work for no change in its optimum.)
//
// A forward difference errs by half the curvature times its step. Its
// standard step, sqrt(10^-ndigit) times an entry's typical size, suits an
// entry along which the objective changes by about its own size over the
// typical size; a fit whose parameters are strongly determined or strongly
// correlated meets curvatures many times that. On 12 subjects of the bundled
// model with censored data (FOCE-ELS), the rate constant K21 had a curvature
// of 1e5 per unit squared where its typical size was 0.19: the forward
// difference erred by some 15 -LL per typical size, its Newton steps went
// the wrong way, and every pass of the minimiser ended (ReturnCode 3) after
// a step or two, 0.37 -LL short of the optimum, for the last 100 iterations
// with -LL falling by 3e-5 per iteration. Each pass's fresh starting Hessian
// (the typical sizes' squares) did the same in the correlated valley near
// the optimum, where the steepest directions are a thousand times more
// curved than the typical sizes say.
//
// A central difference measures the curvature along each entry at no cost
// beyond its two values (its second difference), so every pass starts with
// one. A forward difference then takes the step at which its error from the
// curvature equals that from the objective's noise, 2 sqrt(noise /
// curvature) (the standard step where no curvature stands above the noise,
// and never a longer one), and a restart's starting Hessian takes the
// curvatures as its diagonal when the Newton step on them promises to lower
// -LL by no more than kNearOptimum. The first pass, from the user's start,
// keeps the typical sizes' squares: seeded there, Laplace on sleepstudy with
// omega started far below the data ended converged 0.09 -LL short. On the
// censored data set the fit reaches its optimum (-LL 515.733, where it
// stopped at 516.100), and on eight more data sets of the same design, which
// stopped 0.003 to 0.64 short, within 0.01 of the best point any run found.
//
// Near the optimum the slopes left are of the size of the forward
// difference's least error, sqrt(noise x curvature): there, once a central
// difference has met the curvatures (a restart's first, or the re-test of a
// forward end) and the Newton step on them stays within its step, the
// gradients are forward differences at the central difference's longer
// step less half the curvature met times that step, about as accurate as
// a central difference for half its evaluations (theoph, AGQ: 268
// evaluations where central differences took 319).

#include <vector>

#include "engine/EngineRoutines.h"

namespace gradientsteps {

// A second difference counts as a curvature when it exceeds the objective's
// noise (the minimiser's relative noise times |-LL|) by this factor.
constexpr double kAboveNoise = 10.0;
// A forward step is never cut below this share of the standard one.
constexpr double kShortestShare = 1e-3;
// The curvatures seed a restart's starting Hessian when the Newton step on
// them promises a decrease of -LL of no more than this: near an optimum.
// Further away the local curvatures confine the first steps of a pass to a
// neighbourhood beyond which the objective still falls steeply (a fit
// started 1,500 -LL from its optimum took three times the evaluations with
// them), and the typical sizes' squares let the line search take long steps.
constexpr double kNearOptimum = 10.0;

// The curvature along each entry of the minimiser's vector, as the last
// central difference of the current minimisation met it.
class Curvatures {
 public:
  // n entries, none known.
  void Forget(int n);
  // Entry i's central difference at step h: the values at x + h e_i, x - h
  // e_i and x, and the objective's absolute noise.
  void Note(int i, double h, double fplus, double fminus, double f0, double noise);
  // Entry i's forward step: the standard one, or the shorter one at which
  // the curvature's error equals the noise's, at least kShortestShare of the
  // standard one.
  double ForwardStep(int i, double standard, double noise) const;
  // Entry i's curvature, 0 where not known.
  double At(int i) const;
  // How far entry i's forward difference at that step lies above the
  // slope, to first order: half the curvature times the step (0 where the
  // curvature is not known). The noise adds its own error, of either sign.
  double ForwardBias(int i, double standard, double noise) const;
  // The decrease of -LL that a Newton step on the known curvatures promises
  // at gradient g: the sum of g_i^2 / (2 c_i) over them.
  double NewtonDecrease(const double* g) const;
  // Whether the Newton step on the curvatures at gradient g promises a
  // decrease of -LL no larger than noise: every entry's curvature known
  // (one left unknown, its second difference within the noise or below 0,
  // bounds no decrease) and NewtonDecrease(g) at most noise. No step from
  // such a point lowers the objective by more than its noise shows.
  bool WithinNoise(const double* g, double noise) const;
  // Whether the Newton step on the known curvatures at gradient g from x
  // stays, along every entry, within the central difference's step there
  // (CentralStep): the remaining way to the optimum lies where the
  // curvatures were met, and a forward difference less their error
  // (CorrectedForwardGradient) may serve. Further away they need not
  // describe the objective (phenobarb, Laplace from a clearance near 0:
  // Newton steps 16 and 36 times the difference step, on a ragged stretch,
  // led such differences to a point 200 -LL above the optimum that the end
  // checks let pass).
  bool NewtonWithinSteps(const double* x, const double* g, const double* sx,
                         double rnoise) const;
  // Puts the known curvatures on the diagonal of the n x n starting Hessian
  // hess (column by column) when NewtonDecrease(g) is at most kNearOptimum;
  // true when it did.
  bool SeedHessian(const double* g, double* hess) const;

 private:
  std::vector<double> m_c;  // 0 where not known
};

// Whether a forward-difference gradient g at x (of value f) that passed the
// minimiser's gradient test (scaled by sx and fscale, against gradtol) ends
// short of the optimum unseen: some entry whose |g_i| plus its ForwardBias,
// scaled as the test scales it, exceeds gradtol (the curvature error could
// hide a slope that fails the test), and the Newton step on the curvatures
// met, at the gradient less its biases, promises to lower -LL by more than
// the objective's noise. A central difference, whose error from the
// curvature vanishes, should then confirm the end. The noise's own error,
// the same for every forward difference at the standard step, would call
// every end unsure; and an end that the gradient less its biases shows to
// lie within the noise of the optimum does not pay for the central
// difference. (An entry that fell back to a backward difference errs by
// the bias the other way: one more central difference at worst.)
bool ForwardEndUnsure(const Curvatures& curv, int n, const double* x, double f,
                      const double* g, const double* sx, double fscale, double rnoise,
                      double gradtol);

// A forward end that its central re-test did not confirm, where the Newton
// step promises to lower -LL by no more than this many times the
// objective's noise (on the model Hessian and on the curvatures met alike):
// the minimiser takes that one step and ends there (code 3). What is left
// lies where the objective's precision ends; chasing it to a pass of the
// gradient test cost a simulated theoph data set a third more evaluations
// (iterations of a few hundred-thousandths each, then failed line searches
// and central differences) for 5e-5 -LL.
constexpr double kLastStepNoise = 10.0;

// Whether the Laplacian minimiser's last call ended on a central difference
// whose Newton step on the curvatures met promises no more than the
// objective's noise (Curvatures::WithinNoise): a restart from its result
// would find that again and end at once. Noted at the end of every call.
void NoteEndWithinNoise(bool within);
bool LastEndWithinNoise();

// The absolute noise of an objective of value f to a relative noise rnoise.
double Noise(double f, double rnoise);
// The central difference's step along an entry at x of scale sx, to a
// relative noise rnoise: rnoise^(1/3) times its typical size.
double CentralStep(double x, double sx, double rnoise);

// fdgrad with the forward steps of curv (its standard steps when curv is
// null).
void ForwardGradient(int* n, double* xc, MinObjective fcn, double* fc, double* sx,
                     double* rnoise, double* g, int* iswitch, const Curvatures* curv);
// cdgrad, noting each entry's curvature in curv when it is not null (fc, the
// value at xc, is then needed).
void CentralGradient(int* n, double* xc, MinObjective fcn, double fc, double* sx,
                     double* rnoise, double* g, int* iretcd, Curvatures* curv);
// Near an optimum whose curvatures a central difference has just met: a
// forward difference at the central difference's step, less half the
// curvature met times that step (a backward one where the forward point is
// unusable, plus it). Its error, from the noise, the curvature's own error
// and the curvature's change since it was met, is of the central
// difference's size, for half its evaluations; far from where the
// curvatures were met they would no longer describe the objective. iretcd
// 2 where neither side is usable, with x and g as they were.
void CorrectedForwardGradient(int* n, double* xc, MinObjective fcn, double fc, double* sx,
                              double* rnoise, double* g, int* iretcd, const Curvatures& curv);

}  // namespace gradientsteps
