#pragma once
// State and small routines shared by the two multistep ODE solvers (LSODE
// and LSODA): the process-wide solver block `dls001`, the method
// coefficients, the error weights, the weighted root-mean-square norm, the
// interpolation of the Nordsieck history and the solve with the iteration
// matrix. Every argument is passed by reference; arrays are 1-based in the
// descriptions and column-major.
#include <cstddef>

#include "ode/SolverShared.h"

// The unit roundoff of the multistep solvers: 2^-52.
constexpr double kOdepackUround = 2.220446049250313e-16;

// The solver block: 218 doubles followed by 37 32-bit integers, in this
// order. One problem at a time per process; LSODE and LSODA share it.
struct Dls001 {
  // Doubles.
  double conit;          // 0.5/(NQ + 2), scale of the convergence test
  double crate;          // estimated corrector convergence rate
  double el[13];         // EL(1..L) of the current order
  double elco[12][13];   // ELCO(i, q) = elco[q-1][i-1]
  double hold;           // H at the end of the last step call
  double rmax;           // largest growth factor of H at the next change
  double tesco[12][3];   // TESCO(k, q) = tesco[q-1][k-1]
  double ccmax;          // 0.3: largest abs(RC - 1) before a new matrix
  double el0;            // EL(1) at the last update of RC
  double h;              // step size to try next
  double hmin;           // smallest step size
  double hmxi;           // 1/HMAX, 0 without a limit
  double hu;             // last successful step size
  double rc;             // H*EL(1) now over its value when the matrix was formed
  double tn;             // the integrator's current time
  double uround;         // unit roundoff
  // Integers.
  int init;    // 1 once the first step of the problem succeeded
  int mxstep;  // step limit per driver call
  int mxhnil;  // limit of "T + H = T" warnings
  int nhnil;   // "T + H = T" warnings so far
  int nslast;  // NST at the start of the current driver call
  int nyh;     // rows of YH
  int ialth;   // steps left before a change of step or order is considered
  int ipup;    // positive: form the iteration matrix before the next iteration
  int lmax;    // MAXORD + 1
  int meo;     // the METH whose coefficients ELCO and TESCO hold
  int nqnyh;   // NQ*NYH
  int nslp;    // NST when the matrix was last formed
  int icf;     // corrector failure state of the current step
  int ierpj;   // 1: the matrix routine found the matrix singular
  int iersl;   // 1: the solve found the diagonal matrix singular
  int jcur;    // 1: the matrix was formed for the current step
  int jstart;  // to the step: 0 first, >0 continue, -1 inputs changed, -2 H changed
  int kflag;   // the step's outcome: 0, -1 error test, -2 corrector
  int l;       // NQ + 1
  int lyh, lewt, lacor, lsavf, lwm, liwm;  // 1-based positions in RWORK/IWORK
  int meth;    // 1 Adams, 2 BDF
  int miter;   // corrector iteration type 0..5
  int maxord;  // largest order
  int maxcor;  // 3, corrector iterations per attempt
  int msbp;    // 20, steps after which the matrix is formed again
  int mxncf;   // 10, convergence failures allowed in one step
  int n;       // number of equations
  int nq;      // current order
  int nst;     // steps taken
  int nfe;     // right-hand-side evaluations
  int nje;     // iteration matrices formed
  int nqu;     // order of the last successful step

  double& EL(int i) { return el[i - 1]; }
  double& ELCO(int i, int q) { return elco[q - 1][i - 1]; }
  double& TESCO(int k, int q) { return tesco[q - 1][k - 1]; }
};
static_assert(sizeof(double) * 218 + sizeof(int) * 37 <= sizeof(Dls001) &&
                  sizeof(Dls001) <= sizeof(double) * 218 + sizeof(int) * 38,
              "the solver block holds 218 doubles and 37 integers");
static_assert(offsetof(Dls001, init) == sizeof(double) * 218,
              "the integers follow the 218 doubles");

extern Dls001 dls001;

// Coefficients of every order of method meth (1 Adams, orders 1..12; 2 BDF,
// orders 1..5): elco is ELCO(13,12), tesco TESCO(3,12).
void dcfode(int* meth, double* elco, double* tesco);

// Error weights EWT(i) = RTOL*abs(YCUR(i)) + ATOL, RTOL and ATOL scalars or
// arrays as itol (1..4) says.
void dewset(int* n, int* itol, double* rtol, double* atol, double* ycur, double* ewt);

// Weighted root-mean-square norm sqrt(sum((V(i)*W(i))^2)/N).
double dvnorm(int* n, double* v, double* w);

// The k-th derivative at t of the polynomial interpolating the Nordsieck
// history yh (NYH rows) into dky; iflag 0, -1 for an illegal k (0..NQ), -2
// for a t outside the last step (both with their records in "fort.27").
void dintdy(double* t, int* k, double* yh, int* nyh, double* dky, int* iflag);

// Solves P*x = X in place with the iteration matrix in WM/IWM, as MITER of
// the block says; tem is scratch (unused). Sets IERSL.
void dsolsy(double* wm, int* iwm, double* x, double* tem);


// The matrix routines a step core is given: the one that forms and
// factorises the iteration matrix (PJAC) and the solve with it (SLVS).
using OdePjac = void (*)(long* neq, double* y, double* yh, int* nyh, double* ewt,
                         double* ftem, double* savf, double* wm, int* iwm, OdeRhs f,
                         OdeJac jac);
using OdeSlvs = void (*)(double* wm, int* iwm, double* x, double* tem);
