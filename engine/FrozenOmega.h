#pragma once
// Frozen elements of omega: an element outside the model's omega structure
// that the initial omega states non-zero (omegamask -1, its value in
// omegafreeze, "omega frozen at" at the start) is held at that value by every
// method. The engines that carry omega by its Cholesky factor L (the packed
// vector holds the factor's elements of the structure) set the factor's other
// elements from it; those that set omega as a whole put it back.

// True when omega has a frozen element.
bool omegahasfrozen();

// Sets the elements of omegalchol's lower triangle that the packed vector
// does not carry, so that L L' holds each frozen element at its value and
// every other element outside the structure at 0. Nothing changes when
// omega has no frozen element.
void holdfrozenomega();

// For a change dl of the factor's packed elements (lower triangle, leading
// dimension leneta), the change of its other elements that holdfrozenomega
// makes, at the factor omegalchol: the derivative of omega by a packed
// element then keeps every frozen element still.
void holdfrozenomegaderivative(double* dl);

// Each frozen element of omega (both triangles) back at its value.
void restorefrozenomega();

// The M step of the sampling EM methods when omega has a frozen element.
// Given the subjects' second moments s of the random effects (leneta x
// leneta, column by column: what the E step leaves), the omega of the
// model's structure that maximises the expected complete-data log
// likelihood -N/2 log|omega| - N/2 tr(omega^-1 s) with every frozen element
// held at its value and every element outside the structure at 0. That is
// not s with the held elements written over it, unless they equal their
// moments: the free elements follow the held ones (with 2 random effects, a
// held covariance c and free variances v1, v2, the maximum keeps v1 / v2 =
// s11 / s22, and v2 is the root of s11/s22 v^3 - s11 v^2 - (c^2 - 2 c s12) v
// - s22 c^2 above c sqrt(s22/s11)). copyof is null, or gives for each element
// (column-major, from 0) the element of the first copy of a repeated block
// that it must equal (itself when none). omega holds a positive definite
// start that holds the frozen elements (the previous iterate) and receives
// the maximum; when neither it nor s yields a positive definite start, s
// with the held elements written over it.
void frozenomegamaximum(const double* s, const int* copyof, double* omega);

// The maximiser behind it, for any order n: the symmetric positive definite
// omega (n x n, column by column) that maximises -log|omega| - tr(omega^-1
// s) with each element k whose group[k] is -1 held at held[k], and the
// others free, those of one group (0, 1, ...) equal (an element and its
// mirror share a group). Newton's method on the free values from the best
// of s with the held elements written over it, start (when not null) and
// the diagonal of s with the held elements. Returns the number of Newton
// steps, or -1 when no start is positive definite (omega is not written).
int heldcovariancemaximum(int n, const double* s, const int* group, const double* held,
                          const double* start, double* omega);
