#pragma once
// The verdict on the end of a fit, one for every method. The iterations of
// an engine end with a code that claims convergence (1 to 3) when their own
// stopping rule is met: a gradient, a step or a change of the objective
// below its tolerance, or a line search that found no lower point. Every
// such end is then probed by moving each parameter alone (EndProbe.h: a
// variance near 0 tried at fractions of its data scale, a theta back at its
// start and far both ways), and each method adds its own checks: the
// gradient test by central differences (methods 3 and 4), the noise the
// objective leaves in a gradient (every quasi-Newton minimisation), points a
// short way off the end (method 5), the slope of the likelihood from the
// samples (method 1). Where a check finds a lower point the method goes on
// from it, at most kMaxEndRestarts times; where that does not mend the end,
// the fit ends with kNotConvergedCode and a warning in one wording
// (JudgeEnd): the parameter concerned, what the check found, and what to
// try. Every fault that the checks of one end find is said, one warning
// each, whichever check found it first.
#include <cmath>
#include <string>

// The exit code of a fit whose end its check found to be no optimum.
constexpr int kNotConvergedCode = 9;

// How many times a method goes on from a lower point that the check of its
// end found before it calls the end not converged.
constexpr int kMaxEndRestarts = 5;

// A change of -LL of no more than this when a parameter moves by max(1,
// its size), one way, says that the objective no longer depends on it
// there: the parameter ran off (a rate or volume at e^40, an EC50 far above
// every concentration, an intercompartmental clearance so large that the
// two compartments act as one), where its slope is 0 without an optimum. At
// an optimum such a move changes -LL by far more; the noise of an objective
// whose etas are re-estimated at each point is some 1e-7 of it.
constexpr double kNoDependence = 0.01;
inline bool NoDependence(double change) { return std::fabs(change) <= kNoDependence; }

// The codes that claim convergence.
inline bool ConvergedCode(int code) { return code >= 1 && code <= 3; }

// The codes of an end that the verdict speaks for: one that claims
// convergence, and kNotConvergedCode, which only the verdict gives (each
// engine starts its fit at code 0), so that a check of its end found a
// fault already.
inline bool JudgedCode(int code) { return ConvergedCode(code) || code == kNotConvergedCode; }

// The name of packed parameter k (from 1): a theta's, an element of omega
// (its random effects' names) or the residual deviation's; "parameter k"
// without one.
std::string PackedParameterName(int k);

// What the check of an end found.
struct EndFault {
  // The parameter concerned (PackedParameterName); empty where the check
  // found a direction rather than one parameter.
  std::string parameter;
  // What the check found, as a clause: "-LL no longer depends on it above
  // 43.2", "its gradient still promises ...".
  std::string finding;
  // What to try; empty for "Start again from the estimates, or try another
  // method."
  std::string advice;
  // What the estimates are, given the finding; empty for "the estimates are
  // not at an optimum" (a ridge of optima, where the data cannot tell two
  // thetas apart, is no such end).
  std::string state;
};

// The text of the warning for a fault.
std::string NotConvergedWarning(const EndFault& fault);

// The one verdict: when the engine's exit code claims convergence (1 to 3)
// and its check found a fault, the exit code and itrmcdcommon become
// kNotConvergedCode and the engine warns (EngineWarning) with
// NotConvergedWarning; a further fault found at the same end (the code is
// kNotConvergedCode already) is warned of the same way, a warning of its
// own, unless the same words were said; an exit code that does not claim
// convergence stays, with the warning of its own code. Every process calls
// it alike.
void JudgeEnd(const EndFault& fault);

// The code that claimed convergence before the verdict made it
// kNotConvergedCode (while the exit code is kNotConvergedCode, that of the
// fit under way): a check that belongs to the end the code came from (the
// minimiser's stall, say) still applies to it after another check's fault.
int CodeBeforeVerdict();

// Ends a fit whose end check still found lower points after kMaxEndRestarts
// restarts from them: JudgeEnd, with a warning giving the last drop of -LL
// and where the last lower point was found ("a short way further along the
// fit's last move", say).
void WarnLowerPointsAfterRestarts(const char* where, double drop);
