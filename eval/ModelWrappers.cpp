#include "eval/ModelWrappers.h"

// The state vectors themselves (globalY, globalR, globalIRate) belong to the
// interpreter unit; these wrappers read the current infusion rates there.

#include "MUtil.h"
#include "ModelAPI.h"

void DerivWrapped(long* pN, double* pt, double* y, double* r) {
  Deriv(pN, pt, y, r, globalIRate);
}

void GradientDerivWrapped(long* pN, double* pt, double* y, double* r) {
  GradientDeriv(pN, pt, y, r, globalIRate);
}

void JacobianWrapped(int* pN, double* pt, double* y, int* pBandLower, int* pBandUpper,
                     double* jac, int* pNRJ) {
  Jacobian(pN, pt, y, globalIRate, pBandLower, pBandUpper, jac, pNRJ);
}

void GradientJacobianWrapped(int* pN, double* pt, double* y, int* pBandLower,
                             int* pBandUpper, double* jac, int* pNRJ) {
  GradientJacobian(pN, pt, y, globalIRate, pBandLower, pBandUpper, jac, pNRJ);
}
