#pragma once
// The bounds of the thetas as the engines read them: when a bound is absent,
// which thetas are held at their values, and which estimates lie at a bound.
#include <string>
#include <vector>

// A bound that is the missing-value marker, or of magnitude 1e10 or more, is
// absent (the engine start-up stores it as -1e100 below or 1e100 above). A
// bound that is not a number is present: a start cannot lie within it, and
// the start-up refuses that start.
bool nobound(double b);

// Theta i (from 1) of the engine is held at its value, and not estimated,
// when both its bounds are present and equal: a /fixef line with low = init
// = high. The bound mapping keeps it there for every method, and it has no
// standard error.
bool thetaheld(int i);

// The thetas (from 1) that are not held and whose values lie at one of their
// bounds, within the tolerance of the bound mapping (its ibtight), in order.
std::vector<int> thetasatbound();

// What the warnings say of the thetas listed (from 1), estimates at a bound:
// "tvV (500) lies at its upper bound 500: the fit would take it beyond, so
// this estimate is not an optimum", and the advice that ends them.
std::string atboundtext(const std::vector<int>& thetas);
extern const char* const kAtBoundAdvice;

// The warning of estimates that lie at a bound (EngineWarning, first
// process): they are not an optimum and have no standard error. Every
// engine gives it with its final report; a standard-error step that was
// voided by such an estimate has already named it (stderrbound), and
// nothing more is said.
void warnestimatesatbound();

// The thetas (from 1, in order) that get no standard error: the held ones,
// and those whose estimates lie at a bound.
std::vector<int> thetaswithoutstderr();

// An information matrix of the packed parameters (the leading n x n block
// of a, leading dimension ld, column by column) without the thetas listed:
// before it is inverted their rows and columns become those of the identity
// (isolatethetas), and after it they are cleared (clearthetas). The others'
// covariance is then that with the listed thetas at their values, and the
// listed ones have none (their variances 0, "not computed").
void isolatethetas(const std::vector<int>& thetas, double* a, int ld, int n);
void clearthetas(const std::vector<int>& thetas, double* a, int ld, int n);
