#pragma once
// The reference LAPACK and BLAS routines the framework calls, through their
// Fortran symbols (every argument by reference, hidden character lengths
// after the visible arguments).
#include <cstddef>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uploLen);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uploLen);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a,
             const int* lda, double* b, const int* ldb, int* info, std::size_t uploLen);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
            double* w, double* work, const int* lwork, int* info, std::size_t jobzLen,
            std::size_t uploLen);
double ddot_(const int* n, const double* x, const int* incx, const double* y,
             const int* incy);
}

extern "C" double dnrm2_(const int* n, const double* x, const int* incx);
