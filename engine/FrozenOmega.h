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
