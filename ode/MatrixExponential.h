#pragma once
// The matrix exponential exp(t*H) by the irreducible diagonal Pade
// approximant of degree ideg with scaling and squaring; level 6 of the ODE
// driver advances a linear system with it. Arguments by reference, arrays
// 1-based in the comments and column-major:
//   ideg            degree of the approximant (the driver passes 6)
//   m, t, h, ldh    order, time scale, the matrix (read only), its leading
//                   dimension (at least m)
//   wsp, lwsp       work space of at least 4*m*m + ideg + 1 doubles; holds
//                   the result on success
//   ipiv            m pivots
//   iexph           out: exp(t*H) is wsp(iexph) .. wsp(iexph + m*m - 1)
//   ns              out: number of squarings
//   iflag           out: 0 success; -1 ldh < m or t*H has norm 0; -2 work
//                   space too short; -3 t*H has a norm that is not finite;
//                   i > 0 the Pade denominator is singular (pivot i is 0)
// No failure prints or stops: the caller reads the result only when iflag
// is 0. Orders up to 10 run with the order fixed at compile time and the
// LAPACK and BLAS steps inline, by the same operations in the same order.
void dgpadm(int* ideg, int* m, double* t, double* h, int* ldh, double* wsp, int* lwsp,
            int* ipiv, int* iexph, int* ns, int* iflag);

// dgpadm with every order through the general code and the LAPACK (dgesv)
// and BLAS (daxpy, dscal) routines. dgpadm gives the same results to the
// last bit; this form is kept to check that.
void dgpadmGeneral(int* ideg, int* m, double* t, double* h, int* ldh, double* wsp,
                   int* lwsp, int* ipiv, int* iexph, int* ns, int* iflag);

// C = alpha * (A * B) for square matrices of order n (column-major, leading
// dimensions lda, ldb, ldc). Each entry sums its products over k upward and
// is multiplied by alpha after the sum. C must not overlap A or B.
void smmult(int* n, double* a, int* lda, double* b, int* ldb, double* c, int* ldc,
            double* alpha);
