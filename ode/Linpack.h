#pragma once
// Gaussian elimination with partial pivoting for full and banded matrices,
// in the column-oriented form of the classic linear-algebra package: the
// factorisation and the solve that the stiff ODE solvers use on their
// iteration matrix. Every argument is passed by reference; indices are
// 1-based in the description, storage is column-major.
//
// Full storage: the n x n matrix in rows 1..n of an array with leading
// dimension lda >= n. After dgefa the upper triangle holds U and the strict
// lower triangle the elimination multipliers with their sign reversed.
//
// Band storage: with ml sub- and mu super-diagonals and m = ml + mu + 1,
// A(i,j) lives in row i - j + m of column j (lda >= 2*ml + mu + 1); rows
// 1..ml are fill-in space that dgbfa clears itself.
//
// ipvt: n pivot rows (ipvt(n) = n). info: 0, or the column of the last step
// whose pivot was exactly zero. The solves never look at info: a zero pivot
// there divides by zero.

// Factorises the full matrix a in place.
void dgefa(double* a, int* lda, int* n, int* ipvt, int* info);
// Solves A*x = b (job 0) or transpose(A)*x = b (any other job) in place in b.
void dgesl(double* a, int* lda, int* n, int* ipvt, double* b, int* job);
// Factorises the band matrix abd in place.
void dgbfa(double* abd, int* lda, int* n, int* ml, int* mu, int* ipvt, int* info);
// Band counterpart of dgesl.
void dgbsl(double* abd, int* lda, int* n, int* ml, int* mu, int* ipvt, double* b,
           int* job);
