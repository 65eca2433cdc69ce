#pragma once
// Small routines of the sampling engines on weighted random-effect samples
// and parameter histories. They work only on the arrays they are given, keep
// no state and never allocate. Every argument is passed by reference (as a
// pointer); matrices are stored column by column with a leading dimension,
// one sample per column.

// mean = sum_j wt(j) x_j and cov = sum_j wt(j) (x_j x_j' - mean mean') over
// the nsamp columns x_j (neta values each) of sample; the weights are used as
// passed (not normalised). Only rows and columns 1..neta of cov are written;
// its upper triangle is computed and mirrored into the lower one.
void discretestat(int* nsamp, int* neta, double* sample, int* ldsample, double* wt, double* mean,
                  double* cov, int* ldcov);

// out = mu + L z for the n x n lower triangle of L (leading dimension ldL);
// out must not share storage with mu, L or z.
void simmn(int* n, double* mu, double* L, int* ldL, double* z, double* out);

// The resampling pick: the smallest k in 1..n with w(1) + ... + w(k) >= u,
// n when there is none, 0 when n <= 0.
int isir(double* u, double* w, int* n);

// The t statistic |slope / standard error| of the least-squares line through
// x(1..n) against 1..n: 0 for a zero slope, 10 for a perfect line with a
// slope or for n <= 0.
void checkflat(double* x, int* n, double* stat);
