// The mean of each mu-referenced random effect of one subject that the
// coefficients predict: the subject's C matrix times the coefficient vector,
// indexed by C row.
#include "engine/GlobalVariables.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/SubjectCMatrix.h"

void predetamu(int* isub, double* atb, int* nbaseeta, int* nextraeta, int* nbasetheta,
               int* muetamap) {
  GlobalVariables& g = global_variables;
  checkmureferencing("predetamu", *nbaseeta, *nextraeta, *nbasetheta, muetamap);
  SubjectCMatrix c(*nbaseeta, *nextraeta, *nbasetheta);
  c.Fill(*isub);
  for (int k = 1; k <= g.leneta; ++k) g.xmusub(k) = 0.0;
  for (int k = 1; k <= g.leneta; ++k) {
    const int r = muetamap[k - 1];
    if (r == 0) continue;
    double s = 0;
    for (int q = 1; q <= *nbasetheta; ++q) s += c(r, q) * atb[q - 1];
    g.xmusub(r) = s;
  }
}
