// The per-subject store of the sub-problem minimiser's Hessian factor:
// column izub of cholsub holds subject izub's lower factor packed column by
// column from the diagonal down; flathess holds the start factor that the
// flat-prior sub-optimisers leave behind.
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

void getizub(int* iz, int* ibh, int* ne) {
  const GlobalVariables& g = global_variables;
  *iz = g.izub;
  *ibh = g.ibluphess;
  *ne = g.leneta;
}

void getcholsub(int* n, double* cholsub1) {
  GlobalVariables& g = global_variables;
  const long long nn = *n;
  for (long long i = 0; i < nn * nn; ++i) cholsub1[i] = 0.0;
  long long k = 1;
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = j; i <= g.leneta; ++i) cholsub1[(i - 1) + (j - 1) * nn] = g.cholsub(k++, g.izub);
}

void putcholsub(double* cholsub1, int* n) {
  GlobalVariables& g = global_variables;
  const long long nn = *n;
  long long k = 1;
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = j; i <= g.leneta; ++i) g.cholsub(k++, g.izub) = cholsub1[(i - 1) + (j - 1) * nn];
}

void getflatchol(int* n, double* cholsub1) {
  GlobalVariables& g = global_variables;
  const long long nn = *n;
  if (nn <= 0) return;
  for (int j = 1; j <= nn; ++j)
    for (int i = j; i <= nn; ++i) cholsub1[(i - 1) + (j - 1) * nn] = g.flathess(i, j);
}
