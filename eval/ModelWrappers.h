#pragma once
// The wrappers that give the ODE solvers the model's right-hand side and
// Jacobian with the current infusion rates (globalIRate) inserted.
void DerivWrapped(long* pN, double* pt, double* y, double* r);
void GradientDerivWrapped(long* pN, double* pt, double* y, double* r);
void JacobianWrapped(int* pN, double* pt, double* y, int* pBandLower, int* pBandUpper,
                     double* jac, int* pNRJ);
void GradientJacobianWrapped(int* pN, double* pt, double* y, int* pBandLower,
                             int* pBandUpper, double* jac, int* pNRJ);
