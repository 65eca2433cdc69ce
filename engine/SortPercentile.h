#pragma once
// Small statistical routines of the engines: an index sort of reals, the
// mid-rank percentile of a value within a sample, the sample correlation, the
// gradient-evaluation counter and a random shuffle. Every argument is passed
// by reference (as a pointer); index values count from 1.

// index receives 1..n ordered so that data(index(1)) <= ... <= data(index(n));
// data is not moved. Quicksort with a median-of-three pivot and a final
// straight insertion.
void qsortr8(int* n, double* data, int* index);
// p = (below + 0.5) / (below + above + 1) with below the sample values under x
// and above those at or over x (NaN in neither); 0.5 for an empty sample.
void percentile(int* n, double* x, double* sample, double* p);
// Sample correlation coefficient of x and y (NaN for n <= 0).
void corrcoef(int* n, double* x, double* y, double* r);
// global_variables.icountgrad + 1.
void incrementgrad();
// Random shuffle of n 8-byte values with the process-wide generator dran3.
void knuth_shuf(double* x, int* n);
