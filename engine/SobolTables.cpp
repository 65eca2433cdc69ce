// The published primitive polynomials and initial direction numbers of the
// Sobol sequence for dimensions 2 to 40 (Bratley and Fox).
#include "engine/Sobol.h"

namespace {

// Entry i - 2 belongs to dimension i. The bits are the coefficients, so 19 (10011 in binary) is
// x^4 + x + 1.
const int kPoly[39] = {3,   7,   11,  13,  19,  25,  37,  59,  47,  61,  55,  41,  67,
                       97,  91,  109, 103, 115, 131, 193, 137, 145, 143, 241, 157, 185,
                       167, 229, 171, 213, 191, 253, 203, 211, 239, 247, 285, 369, 299};

// Column j of the initial direction numbers, starting at dimension kFirst[j].
const int kFirst[9] = {0, 2, 3, 4, 6, 8, 14, 20, 38};
// Column j starts at the first dimension whose polynomial has degree j, so this one has 40 - 3 + 1
// = 38 entries. The entries of column j are odd and below 2^j.
const int kCol2[38] = {1, 3, 1, 3, 1, 3, 3, 1, 3, 1, 3, 1, 3, 1, 1, 3, 1, 3, 1,
                       3, 1, 3, 3, 1, 3, 1, 3, 1, 3, 1, 1, 3, 1, 3, 1, 3, 1, 3};
const int kCol3[37] = {7, 5, 1, 3, 3, 7, 5, 5, 7, 7, 1, 3, 3, 7, 5, 1, 1, 5, 3,
                       3, 1, 7, 5, 1, 3, 3, 7, 5, 1, 1, 5, 7, 7, 5, 1, 3, 3};
const int kCol4[35] = {1, 7,  9,  13, 11, 1, 3,  7,  9,  5, 13, 13, 11, 3,  15, 5, 3,  15,
                       7, 9,  13, 9,  1,  11, 7, 5,  15, 1, 15, 11, 5,  3,  1,  7, 9};
const int kCol5[33] = {9,  3,  27, 15, 29, 21, 23, 19, 11, 25, 7, 13, 17, 1, 25, 29, 3,
                       31, 11, 5,  23, 27, 19, 21, 5,  1,  17, 13, 7, 15, 9, 31, 9};
const int kCol6[27] = {37, 33, 7,  5,  11, 39, 63, 27, 17, 15, 23, 29, 3, 21,
                       13, 31, 25, 9,  49, 33, 19, 29, 11, 19, 27, 15, 25};
const int kCol7[21] = {13, 33, 115, 41, 79, 17, 29,  119, 75, 73, 105,
                       7,  59, 65,  21, 3,  113, 61, 89,  45, 107};
const int kCol8[3] = {7, 23, 39};

}  // namespace

void poly_vinit_define() {
  for (int i = 2; i <= 40; ++i) {
    bdsobl.poly[i] = kPoly[i - 2];
    // Cleared first, because the fill below starts only at dimension kFirst[j] in column j.
    for (int j = 1; j <= 8; ++j) bdsobl.vinit[i][j] = 0;
    bdsobl.vinit[i][1] = 1;
  }
  // Slots 0 and 1 stay null: column 1 is set to 1 directly and the fill starts at column 2.
  const int* cols[9] = {nullptr, nullptr, kCol2, kCol3, kCol4, kCol5, kCol6, kCol7, kCol8};
  for (int j = 2; j <= 8; ++j)
    for (int i = kFirst[j]; i <= 40; ++i) bdsobl.vinit[i][j] = cols[j][i - kFirst[j]];
}

// Entries not set here are zero from the member initialisers, so no clearing loop is needed.
Bdsobl::Bdsobl() {
  // The tables hold their values from the start of the process.
  for (int i = 2; i <= 40; ++i) {
    poly[i] = kPoly[i - 2];
    vinit[i][1] = 1;
  }
  const int* cols[9] = {nullptr, nullptr, kCol2, kCol3, kCol4, kCol5, kCol6, kCol7, kCol8};
  for (int j = 2; j <= 8; ++j)
    for (int i = kFirst[j]; i <= 40; ++i) vinit[i][j] = cols[j][i - kFirst[j]];
}

// Built during static initialisation; another source file's static object may be built earlier and
// must not rely on these tables.
Bdsobl bdsobl;
