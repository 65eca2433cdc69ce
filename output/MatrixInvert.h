#pragma once
// Inverse and determinant of a square matrix by Crout's LU decomposition
// with implicit partial pivoting (each row scaled by its largest element when
// pivots are compared), then forward and back substitution against each
// column of the identity.

// n: order; a: n x n doubles, element (i, j) at i + j n, read only;
// inverse: n x n doubles, same layout. singular is 0 when inverse and
// determinant were written; 1 when the matrix was refused: an order of 0 or
// less (nothing written) or a row of exact zeros (determinant 1.0, inverse
// untouched). Any other singular matrix is not refused: an exactly zero
// pivot is replaced by 1e-20, so the determinant is tiny and the inverse
// huge; callers that must reject such matrices test them themselves.
void MatrixInvert(int n, const double* a, double* inverse, double& determinant,
                  int& singular);
