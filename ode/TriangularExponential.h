#pragma once
// The matrix exponential of a linear system whose flows form no cycle.
//
// A compartmental model without recirculation (absorption depots, transit
// chains, metabolites, the constant-one slot of infusion rates) has a
// Jacobian that is lower triangular once its states are put in the order of
// the flows. Its exponential then follows from the exponentials of the
// diagonal and the commutation F*A = A*F entry by entry (Parlett's
// recurrence), at the cost of m exponentials and a few products, where the
// Pade routine needs about ten matrix products and a linear solve for
// every step and Jacobian.
//
// Entries joined by one flow only use the divided difference of exp in a
// form without cancellation (exact for equal or close rates); entries joined
// through other states divide by the difference of the two rates, and the
// result is kept only when a running bound of its rounding error stays
// within kTriangularRelativeBound of the larger of the entry and the terms
// it is formed from (an entry of a sensitivity state whose flows cancel is
// known no more closely than that from the input). A matrix that has a
// cycle, rates joined through other states that are equal, or an entry
// whose bound is exceeded is refused, and so is every matrix the Pade
// routine would refuse or treat apart (a non-finite or zero t*H): the
// caller then computes it by Pade.

// The largest order handled; larger systems go to the Pade routine.
constexpr int kTriangularMaxOrder = 10;

// The bound on the rounding error of every entry of an accepted result, as
// a fraction of the larger of the entry and the terms it is formed from (a
// first-order bound).
constexpr double kTriangularRelativeBound = 1e-13;

// exp(t*H) of the m x m matrix H (column-major, leading dimension ldh) into
// expm (m*m doubles, column-major, leading dimension m), when H has the form
// above; false, with expm unspecified, when it is refused.
bool TriangularExponential(int m, double t, const double* h, int ldh, double* expm);
