#pragma once
// Helpers of the nonparametric step shared by its files.

// "nparsupport.asc", "etameansnp.asc" and the console line on how far the
// estimate is from a fixed point of EM (first process only).
void WriteNparResults(const double* xprob, int npoint);
