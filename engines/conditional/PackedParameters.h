#pragma once
// The whole parameter state from a packed vector (thetas, residual standard
// deviation, omega factor): theta, omegalchol, sigmalchol = theta(ntheta),
// sigmasq, omega = L L' (its frozen elements held, FrozenOmega.h), the
// quantities derived from omega, and the model's thetas.
void ParametersFromPacked(double* x);
