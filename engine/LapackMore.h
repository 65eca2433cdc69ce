#pragma once
// Further reference LAPACK routines through their Fortran symbols (every
// argument by reference, hidden character lengths after the visible ones).
#include <cstddef>

extern "C" {
void dtrtrs_(const char* uplo, const char* trans, const char* diag, const int* n,
             const int* nrhs, const double* a, const int* lda, double* b, const int* ldb,
             int* info, std::size_t uploLen, std::size_t transLen, std::size_t diagLen);
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, int* info, std::size_t compzLen);
void dtrtri_(const char* uplo, const char* diag, const int* n, double* a, const int* lda,
             int* info, std::size_t uploLen, std::size_t diagLen);
}
