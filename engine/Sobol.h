#pragma once
// The quasi-random Sobol sequence of Bratley and Fox (up to 40 dimensions)
// with the random linear scramblings of Hong and Hickernell: Owen-type
// (random lower-triangular matrices and digital shifts), Faure-Tezuka (one
// random upper-triangular matrix and shift) or both. The scrambling bits come
// from a subtract-with-borrow generator of its own (uni), seeded from a fixed
// table, so every process of every run makes the same scramblings for the
// same sequence of calls. One sequence per process; every argument is passed
// by reference (as a pointer).

// The largest dimension of the sequence: the direction numbers are tabled up
// to it.
constexpr int kSobolMaxDimension = 40;

// The state of the generator.
struct Bdsobl {
  int s = 0;       // dimension of the points
  int maxcol = 0;  // binary digits of the largest point count asked for
  int sv[40][31] = {};  // sv[i-1][j-1]: direction number of dimension i, column j
  int count = 0;        // points made since the last initialisation
  int lastq[40] = {};   // numerators of the last point
  double recipd = 0;    // 2^-(digits of the numerators)
  int poly[41] = {};    // poly[i], i = 2..40: primitive polynomial of dimension i
  int vinit[41][9] = {};  // vinit[i][j], i = 2..40, j = 1..8: initial direction numbers
  Bdsobl();
};
extern Bdsobl bdsobl;

// Initialises the sequence. flag[0] = (1 <= dimen <= 40), flag[1] = (1 <=
// atmost <= 2^30 - 1); when either is false nothing else changes but the
// dimension. taus: the t-value for dimen <= 13, else -1. quasi (40 values)
// receives the first point. max: scrambled digits (31 at most); iflag: 0
// none, 1 Owen-type, 2 Faure-Tezuka, 3 both (any other value: as 0).
void insobl(bool* flag, int* dimen, int* atmost, int* taus, double* quasi, int* max,
            int* iflag);
// The next point (s values in [0, 1)). The sequence holds 2^maxcol - 1 points
// after the first; asking for more ends the process (FortranStop).
void gosobl(double* quasi);
void getsobolcount(int* n);
// Writes the published polynomial and initial direction-number tables.
void poly_vinit_define();
// The scrambling matrices: lsm[p][i] is row i (1..max) of dimension p's
// lower-triangular matrix as a maxcol-bit mask (column j at weight
// 2^(maxcol-j)); usm[i][j] (1-based within 0..31) the upper-triangular one.
void gncrml(int* max, int lsm[40][32], int* shift);
void gncrmu(int usm[32][32], int* ushift);
// Next uniform number in [0, 1) of the scrambling generator.
double uni();
