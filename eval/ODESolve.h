#pragma once
// The ODE integration driver's level choice and the hook of the matrix
// exponential; ODESolve itself is declared with the runtime library.

// The ODE level in use for a run: `requested` is the command line's level
// (above 7 automatic), `jacobianInfo` the model's Jacobian information (-1
// without differential equations, 0 no analytic Jacobian, 1 analytic, 2 or
// more also linear), `gammaDelayCount` the model's gamma-delay state count.
int ChooseODELevel(int requested, int jacobianInfo, int gammaDelayCount);

// The matrix exponential exp(t*H) in the calling sequence of the level-6
// solver, that of the Pade routine dgpadm (degree, order, t, H, leading
// dimension, work space and its length, pivots, result position, squarings,
// flag). By default level 6 takes the exponential of a system without
// cycles from its triangular form (TriangularExponential) and every other
// from dgpadm. A routine installed here computes every exponential;
// installing none restores the default.
using MatrixExponentialRoutine = void (*)(int* ideg, int* m, double* t, double* h,
                                          int* ldh, double* wsp, int* lwsp, int* ipiv,
                                          int* iexph, int* ns, int* iflag);
void SetMatrixExponentialRoutine(MatrixExponentialRoutine routine);

// A cap on the ODE tolerances (/rtol, /atol) of the integrations that
// follow: each is the smaller of the run's own and the cap; 0, the default,
// leaves the run's own. A caller that differences solutions at steps too
// small for the run's tolerances integrates more tightly while it does so,
// and sets the cap back to 0 after.
void SetODEToleranceCap(double cap);

// Sizes of the driver's work storage, for inspection.
struct ODESolveStorage {
  int rworkCapacity;
  int iworkCapacity;
  int lwork;
  int jworkCapacity;
  int oldM;
  double oldDt;
};
ODESolveStorage GetODESolveStorage();
