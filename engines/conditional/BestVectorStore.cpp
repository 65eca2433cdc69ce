// The best point of a conditional engine: the lowest objective so far
// (laglbestll), its parameter vector (vecsavebest) and the eta tables that
// went with it, kept in snapshot twins; the subjects' contributions
// (blupllsub) are kept with them, so that a run that ends at its best point
// reports that point's contributions. The Laplacian engine's trial points
// start from the best eta tables, and its minimiser records every
// improvement here.
#include <cmath>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"

namespace {

// Whether f is better than the stored best: strictly lower. A NaN is better
// than nothing, so it is never stored over a best point.
bool Better(double f) { return !std::isnan(f) && f < laglenginevariables.laglbestll; }

// Whole-array copy: the destination takes the source's shape and elements.
void CopyTable(EngineArray<double>& to, const EngineArray<double>& from, const char* name) {
  if (!from.created()) return;
  if (!to.created() || to.dim1() != from.dim1() || to.dim2() != from.dim2() ||
      to.dim3() != from.dim3()) {
    if (to.created()) to.release(name);
    to.create(name, from.dim1(), from.dim2(), from.dim3());
  }
  const long long n = from.size();
  double* d = to.data();
  const double* s = from.data();
  for (long long i = 0; i < n; ++i) d[i] = s[i];
}

void Zero(EngineArray<double>& a) {
  const long long n = a.size();
  double* d = a.data();
  for (long long i = 0; i < n; ++i) d[i] = 0.0;
}

void StoreVector(double* vec, int n) {
  GlobalVariables& g = global_variables;
  for (int i = 1; i <= n; ++i) g.vecsavebest(i) = vec[i - 1];
}

}  // namespace

void saveetatable() {
  GlobalVariables& g = global_variables;
  EstBlupsVariables& b = estblupsvariables;
  CopyTable(g.etatablebest, g.etatable, "etatablebest");
  CopyTable(g.etasdtablebest, g.etasdtable, "etasdtablebest");
  CopyTable(g.cholsubbest, g.cholsub, "cholsubbest");
  CopyTable(g.etainvhessaccbest, g.etainvhessacc, "etainvhessaccbest");
  CopyTable(b.hwrkblupbest, b.hwrkblup, "hwrkblupbest");
  CopyTable(g.blupllsubbest, g.blupllsub, "blupllsubbest");
}

void resetetatable() {
  GlobalVariables& g = global_variables;
  EstBlupsVariables& b = estblupsvariables;
  CopyTable(g.etatable, g.etatablebest, "etatable");
  CopyTable(g.etasdtable, g.etasdtablebest, "etasdtable");
  CopyTable(g.cholsub, g.cholsubbest, "cholsub");
  CopyTable(g.etainvhessacc, g.etainvhessaccbest, "etainvhessacc");
  CopyTable(b.hwrkblup, b.hwrkblupbest, "hwrkblup");
  CopyTable(g.blupllsub, g.blupllsubbest, "blupllsub");
}

void etatabletozero() {
  GlobalVariables& g = global_variables;
  Zero(g.etatable);
  Zero(g.etasdtable);
  Zero(g.cholsub);
  Zero(estblupsvariables.hwrkblup);
}

void etatabletozerobest() {
  GlobalVariables& g = global_variables;
  Zero(g.etatablebest);
  Zero(g.etasdtablebest);
  Zero(g.cholsubbest);
  Zero(estblupsvariables.hwrkblupbest);
}

void putbestvecx(double* f, double* vec, int* n, int* ieng) {
  *ieng = global_variables.idengine;
  if (!Better(*f)) return;
  laglenginevariables.laglbestll = *f;
  StoreVector(vec, *n);
  saveetatable();
}

void getbestvecx(double* f, double* vec, int* n) {
  GlobalVariables& g = global_variables;
  *f = laglenginevariables.laglbestll;
  for (int i = 1; i <= *n; ++i) vec[i - 1] = g.vecsavebest(i);
  resetetatable();
}

void putbestvectorumdriver(double* f, double* vec, int* n) {
  GlobalVariables& g = global_variables;
  if (!MinimiserUsesBestStore() || !Better(*f)) return;
  saveearlyvars.loglikeprevearly = laglenginevariables.laglbestll;
  laglenginevariables.laglbestll = *f;
  StoreVector(vec, *n);
  // The minimiser's unbounded coordinates of the thetas back to thetas.
  boundmapinv(&g.ntheta, g.vecsavebest.data(), vec);
  saveetatable();
}

void getbestvecumdriver(double* f, double* vec, int* n) {
  GlobalVariables& g = global_variables;
  *f = laglenginevariables.laglbestll;
  for (int i = 1; i <= *n; ++i) vec[i - 1] = g.vecsavebest(i);
  // Thetas to the minimiser's unbounded coordinates.
  boundmap(&g.ntheta, g.vecsavebest.data(), vec);
  resetetatable();
}
