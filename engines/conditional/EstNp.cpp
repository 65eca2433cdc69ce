// One estimate of the discrete random-effect distribution on the current
// support points, with its summary against the parametric one.
#include <cstdio>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engines/conditional/Nonparametric.h"
#include "ode/FortranFormat.h"

using fortfmt::Layout;
using fortfmt::Record;

// Turns the current support points into a discrete random-effect distribution and compares it with
// the parametric one. estnp announces the run, has primaldual fill xprob from psimat, then forms
// means and second moments both from the subjects' etas and from the weighted points. It stores
// the objective in the shared nonparenginevariables before Report runs, because Report reads it
// there rather than as an argument. psimat, candtable and summaxlog must therefore be filled
// before the call.
NonparEngineVariables nonparenginevariables;

namespace {

void Opening(int npoint) {
  if (myid == 0) {
    Record().Text("Number of starting support points=").Int(npoint).Write(stdout);
    Record().Write(stdout);
    Record().Text(" Nonparametric engine log").Write(stdout);
    Record().Text(" fobj = -LL(discrete eta distribution | theta)").Write(stdout);
    Record().Write(stdout);
    std::fflush(stdout);
  }
  // Stands outside the rank test because every process has to reach the barrier; inside it, the
  // first process would wait for the others forever.
  EngineBarrier();
}

// One row of 5 + 2 * 16 = 37 columns, shared by console and log so both show the same digits.
Layout EtaRecord(int j, double a, double m) {
  return std::move(Layout("(i5,2e16.6)").Int(j).Real(a).Real(m));
}

Layout PairRecord(int j, int i, double o, double b, double c) {
  return std::move(Layout("(2i5,3e16.6)").Int(j).Int(i).Real(o).Real(b).Real(c));
}

// Summary of the first process: console and engine log, in the order the
// pharmacometrician reads them; a failed log write ends the block.
void Report(int ne, const std::vector<double>& a, const std::vector<double>& m,
            const std::vector<double>& covblup, const std::vector<double>& cnp) {
  GlobalVariables& g = global_variables;
  const double ll = nonparenginevariables.fobjllnpar;
  EngineLog log(false, true);
  Record().Write(stdout);
  Record().Text("LLnp=").Real(ll).Write(stdout);
  Record().Write(stdout);
  for (const char* l : {"entering primal-dual probability optimization",
                        "Computing max likelihood NP discrete distribution",
                        "on current support points",
                        "entering primal-dual probability optimization"})
    Record().Text(l).Write(stdout);
  log.Empty();
  log.Line("Computing max likelihood NP discrete distribution");
  log.Line("on current support points");
  log.Empty();
  log.Line("Summary statistics for optimized NP distribution");
  log.Empty();
  const char* etaHead = "   i     ave. eta(i)    np mean eta(i) ";
  std::printf("\n%s\n\n", etaHead);
  log.Line(etaHead);
  log.Empty();
  for (int i = 1; i <= ne; ++i) {
    const Layout r = EtaRecord(i, a[i - 1], m[i - 1]);
    r.Write(stdout);
    log.Line(r.Str());
  }
  const char* pairHead = "   i    j       Omega         Omegablup       OmegaNP";
  std::printf("\n%s\n\n", pairHead);
  log.Empty();
  log.Line(pairHead);
  log.Empty();
  // Only pairs with i <= j are printed, as the matrices are symmetric: ne = 3 gives 6 rows.
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= j; ++i) {
      // Same column-major layout as estnp fills: with ne = 3, j = 3 and i = 2 give k = 5.
      const std::size_t k = (std::size_t)(i - 1) * ne + (j - 1);
      const Layout r = PairRecord(j, i, g.omega(j, i), covblup[k], cnp[k]);
      r.Write(stdout);
      log.Line(r.Str());
    }
  std::fflush(stdout);
}

}  // namespace

void estnp(int* npoint, double* xprob) {
  GlobalVariables& g = global_variables;
  NonparEngineVariables& v = nonparenginevariables;
  const int ne = g.leneta, ns = g.nsub, np = *npoint;
  Opening(np);
  double fobj = 0, gap = 0;
  int nsub = ns;
  primaldual(v.psimat.data(), npoint, &nsub, xprob, v.dualvar.data(), v.price.data(), &fobj, &gap);
  // After a stop fobjllnpar keeps its previous value and no summary is written.
  if (Stopped()) return;

  std::vector<double> a(ne, 0.0), m(ne, 0.0);
  for (int j = 1; j <= ne; ++j) {
    // Mean of the points weighted by xprob, over the point count read before the solver received
    // npoint.
    for (int k = 1; k <= np; ++k) m[j - 1] += v.candtable(j, k) * xprob[k - 1];
    for (int i = 1; i <= ns; ++i) a[j - 1] += g.etatable(j, i) * (1.0 / ns);
    EtaRecord(j, a[j - 1], m[j - 1]).Write(stdout);
  }
  std::vector<double> covblup((std::size_t)ne * ne, 0.0), cnp((std::size_t)ne * ne, 0.0);
  for (int j = 1; j <= ne; ++j)
    for (int l = 1; l <= ne; ++l) {
      // b is a second moment about zero, while c has the product of means taken off below. Points
      // -1 and 3 at probability 0.5 each give c = 5 and mean 1, so cnp holds 4.
      double b = 0, c = 0;
      for (int i = 1; i <= ns; ++i) b += g.etatable(j, i) * (1.0 / ns) * g.etatable(l, i);
      for (int k = 1; k <= np; ++k) c += xprob[k - 1] * v.candtable(j, k) * v.candtable(l, k);
      covblup[(std::size_t)(l - 1) * ne + (j - 1)] = b;
      cnp[(std::size_t)(l - 1) * ne + (j - 1)] = c - m[j - 1] * m[l - 1];
    }
  v.fobjllnpar = fobj + v.summaxlog;
  if (myid == 0) Report(ne, a, m, covblup, cnp);
  EngineBarrier();
}
