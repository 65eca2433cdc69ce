#pragma once
// Typical sizes of the packed parameters as the fixed-effect minimiser of
// the conditional engines uses them: its scaling, the size of its steps and
// its scaled-gradient test.

// The floors below which a packed entry's own magnitude is not taken as its
// typical size: a theta's (the floor that the Laplacian engine also gives the
// typical size of its bound mapping), and an element of omega's Cholesky
// factor's (a random effect's standard deviation of 0.1, a variance of 0.01).
constexpr double kThetaTypicalSizeFloor = 0.01;
constexpr double kFactorTypicalSizeFloor = 0.1;

// typx holds npackglobal typical sizes from the packing (the magnitudes of the
// current parameters, in model coordinates). A magnitude is a poor scale for
// an entry near 0: a theta that starts at 1e-6, or a random effect whose
// variance starts at 1e-5, far below its optimum, gets steps too short to
// move it and a gradient test that no longer sees its slope; the fit is then
// reported converged at its start. (The objective depends on an element of
// omega's factor through its square, so its slope there vanishes with the
// element itself, and the factor needs the larger floor.) Every entry that
// is not exactly 0 therefore takes at least its floor; an entry of the
// factor that is exactly 0 takes its row's standard deviation
// (zerofactortypicalsizes), floored the same way; a theta that is exactly 0
// keeps 0, which the minimiser reads as 1. The entries of thetas with bounds
// are left to the caller, whose mapped coordinates have their own scale.
void floortypicalsizes(double* typx);
