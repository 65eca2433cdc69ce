// Copies of the engine's results for the driver side, which never reads the
// engine state directly. Every copy stays inside the table it reads, whatever
// state a stopped or unfinished run left: a request beyond a table copies
// only what the table holds.
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

namespace {

GlobalVariables& g = global_variables;

// Number of random effects whose rows and columns `a` (NE x NE) holds, at
// most n.
int SquareExtent(const EngineArray<double>& a, int n) {
  int m = n < g.leneta ? n : g.leneta;
  while (m > 0 && !a.has(m, m)) --m;
  return m > 0 ? m : 0;
}

// Copies the lower triangle of `a` into both triangles of out (order n).
void CopySymmetric(const EngineArray<double>& a, int n, double* out) {
  const int m = SquareExtent(a, n);
  for (int j = 1; j <= m; ++j)
    for (int i = j; i <= m; ++i) {
      const double v = a(i, j);
      out[(i - 1) + (long long)(j - 1) * n] = v;
      out[(j - 1) + (long long)(i - 1) * n] = v;
    }
}

// First observation and count of subject isub (from 1), limited to the
// observations that `a` holds; count 0 for an unknown subject.
int SubjectObservations(int isub, const EngineArray<double>* a, long long& first) {
  first = 0;
  if (isub < 1 || isub > g.nsub || !g.newsub.has(isub + 1)) return 0;
  first = g.newsub(isub);
  long long n = (long long)g.newsub(isub + 1) - first;
  if (n < 1 || first < 1) return 0;
  if (a && first + n - 1 > a->size()) n = a->size() - first + 1;
  return n > 0 ? (int)n : 0;
}

void CopySubjectColumn(const EngineArray<double>& a, const int* isub, double* v) {
  long long first = 0;
  const int n = SubjectObservations(*isub, &a, first);
  for (int k = 0; k < n; ++k) v[k] = a(first + k);
}

}  // namespace

void gettheta(int* n, double* th) {
  const long long m = *n < g.theta.size() ? *n : g.theta.size();
  for (long long i = 1; i <= m; ++i) th[i - 1] = g.theta(i);
}

void getomega(int* n, double* om, double* ominv, double* det) {
  *det = 1;
  if (*n <= 0) return;
  CopySymmetric(g.omega, *n, om);
  CopySymmetric(g.omegainv, *n, ominv);
  // det(omega) from the factor that the last updatedecomp left.
  const int m = SquareExtent(g.omegalchol, *n);
  double d = 1;
  for (int i = 1; i <= m; ++i) d *= g.omegalchol(i, i);
  *det = d * d;
}

void getomegachol(int* n, double* ch) {
  if (*n <= 0) return;
  CopySymmetric(g.omegalchol, *n, ch);
}

void getlaplaceengine(double* ll) { *ll = g.finalenginell; }

void getreturncode(int* code) { *code = g.iexitcode; }

void getmajorcap(int* cap, int* iterations) {
  *cap = g.imajorcapreached;
  *iterations = g.itotaliter;
}

void geteps_shrink(double* x) { *x = g.eps_shrink; }

void geteta_shrink(double* v) {
  for (long long i = 1; i <= g.leneta && i <= g.eta_shrink.size(); ++i) v[i - 1] = g.eta_shrink(i);
}

void geteta_shrinkbysub(int* isub, double* v) {
  const int s = *isub + 1;
  if (s < 1 || s > g.nsub) return;
  for (int i = 1; i <= g.leneta; ++i) {
    if (!g.etashrinkbysub.has(i, s)) break;
    v[i - 1] = g.etashrinkbysub(i, s);
  }
}

void getnobs(int* isub, int* nobs) {
  long long first = 0;
  *nobs = SubjectObservations(*isub, nullptr, first);
}

void getwres(int* isub, double* v) { CopySubjectColumn(g.wresall, isub, v); }
void getcwres(int* isub, double* v) { CopySubjectColumn(g.cwresall, isub, v); }
void getwires(int* isub, double* v) { CopySubjectColumn(g.wiresall, isub, v); }
void getpcwres(int* isub, double* v) { CopySubjectColumn(g.pcwresall, isub, v); }
void getcdfpcwres(int* isub, double* v) { CopySubjectColumn(g.cdfpcwresall, isub, v); }
void getcdfyobs(int* isub, double* v) { CopySubjectColumn(g.cdfyobsall, isub, v); }
void getpredse(int* isub, double* v) { CopySubjectColumn(g.predse, isub, v); }

void getllbysub(int* ns, double* v) {
  *ns = g.nsub;
  for (long long i = 1; i <= g.nsub && i <= g.blupllsub.size(); ++i) v[i - 1] = g.blupllsub(i);
}
