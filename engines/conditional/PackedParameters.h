#pragma once
// The whole parameter state from a packed vector (thetas, residual standard
// deviation, omega factor): theta, omegalchol, sigmalchol = theta(ntheta),
// sigmasq, omega = L L', the quantities derived from omega, and the model's
// thetas.
void ParametersFromPacked(double* x);
