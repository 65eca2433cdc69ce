#pragma once
// LSODA: the Livermore multistep solver that switches on its own between the
// nonstiff Adams methods (orders 1..12, functional iteration) and the stiff
// BDF methods (orders 1..5, chord iteration with an iteration matrix). It
// shares the solver block `dls001`, the coefficients, the error weights, the
// interpolation and the linear solve with LSODE (ode/OdepackCommon.h) and
// keeps its own switching state in `dlsa01`. Every argument is passed by
// reference; arrays are 1-based in the descriptions and column-major.
#include "ode/OdepackCommon.h"

// The switching block: 22 doubles followed by 9 integers, in this order.
struct Dlsa01 {
  double tsw;       // TN at the last method switch
  double cm1[12];   // CM1(q) = TESCO(2,q)*ELCO(q+1,q), Adams order q
  double cm2[5];    // the same for BDF
  double pdest;     // Lipschitz estimate of the current Adams step
  double pdlast;    // last nonzero PDEST; 0 after a switch
  double ratio;     // 5: step advantage that a switch to BDF needs
  double pdnorm;    // norm of the Jacobian of the last iteration matrix
  int insufr;       // RWORK room: 0 both methods, 2 current only, 1 after a switch
  int insufi;       // IWORK room, likewise
  int ixpr;         // 1: write the switch records
  int icount;       // successful steps before the next switching test
  int irflag;       // 1: the last step size was cut by the Adams stability limit
  int jtyp;         // the problem's Jacobian type JT
  int mused;        // method of the last successful step, 0 before the first
  int mxordn;       // largest Adams order
  int mxords;       // largest BDF order
};
static_assert(sizeof(double) * 22 + sizeof(int) * 9 <= sizeof(Dlsa01) &&
                  sizeof(Dlsa01) <= sizeof(double) * 22 + sizeof(int) * 10,
              "the switching block holds 22 doubles and 9 integers");

extern Dlsa01 dlsa01;

// The Jacobian routine of LSODA: JAC(NEQ, T, Y, ML, MU, PD, NROWPD).
using LsodaJac = OdeJac;

// Integrates dy/dt = F(t, y) from T towards TOUT (see the calling sequence:
// ITOL 1..4, ITASK 1..5, ISTATE 1 first call / 2 continue / 3 changed
// inputs, IOPT 0/1, JT 1 full supplied, 2 full by differences, 4 band
// supplied, 5 band by differences). On return ISTATE is 2 on success or
// negative: -1 step limit, -2 too much accuracy, -3 illegal input, -4 error
// test failures, -5 corrector failures, -6 an error weight became <= 0, -7
// work array too short for the method now needed. Messages go to "fort.27";
// ISTATE is copied into the solvers' error index at every return that sets
// it. IWARN is set to 1 when TOUT is too close to T to start.
void dlsoda(OdeRhs f, int* neq, double* y, double* t, double* tout, int* itol, double* rtol,
            double* atol, int* itask, int* istate, int* iopt, double* rwork, int* lrw,
            int* iwork, int* liw, LsodaJac jac, int* jt, int* iwarn);

// The iteration-matrix and linear-solve routines handed to the step core.
using LsodaPjac = OdePjac;
using LsodaSlvs = OdeSlvs;

// One step (KFLAG in dls001: 0 success, -1 error test, -2 corrector). On
// return METH and MITER hold the method for the next step; METH different
// from MUSED means the step core switched methods.
void dstoda(long* neq, double* y, double* yh, int* nyh, double* yh1, double* ewt,
            double* savf, double* acor, double* wm, int* iwm, OdeRhs f, LsodaJac jac,
            LsodaPjac pjac, LsodaSlvs slvs);

// Forms and factorises P = I - H*EL0*J for MITER 1, 2, 4, 5 and sets PDNORM
// to the norm of J (MITER 3 does nothing). IERPJ = 1 for a zero pivot.
void dprja(long* neq, double* y, double* yh, int* nyh, double* ewt, double* ftem,
           double* savf, double* wm, int* iwm, OdeRhs f, LsodaJac jac);

// Weighted max norm: max over i of abs(V(i))*W(i), 0 for n < 1.
double dmnorm(int* n, double* v, double* w);
// The matrix norm consistent with it for an n x n matrix (leading dimension
// n): max over i of W(i) * sum over j of abs(A(i,j))/W(j).
double dfnorm(int* n, double* a, double* w);
// The same for a band matrix in band storage (leading dimension nra, element
// (i,j) in row i - j + mu + 1).
double dbnorm(int* n, double* a, int* nra, int* ml, int* mu, double* w);
