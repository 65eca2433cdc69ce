// The evaluation-only path of the stochastic approximation EM engine
// (iteration limit 0): ten passes in which every subject's chain runs for
// nsampset samples at the initial omega, with the subject's sample moments
// dumped, and then the thetas without random effects and each error term's
// variance re-estimated from the random effects the chains hold. The
// parameters it ends with are packed for the final stage, which reports
// the likelihood at them.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "engines/sampling/SampleStatistics.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

struct PassCounters {
  int iaccept1 = 0, ntry1 = 0, iaccept3 = 0, ntry3 = 0, iaccept4 = 0, ntry4 = 0;
};

// The integer quotient the rate columns show (0 unless every try passed).
int Quotient(int a, int b) { return b > 0 ? a / b : 0; }

void Opening(SaemRun& r) {
  const int n = g.leneta;
  SaemConsole(Record().Text("LL eval only section"));
  SaemConsole(Record().Text("starting parameter vector"));
  for (int i = 1; i <= g.npackglobal; ++i) SaemConsole(Record().Int(i).Real(g.xbestloglike(i)));
  for (int i = 1; i <= n; ++i) {
    for (int j = i + 1; j <= n; ++j) g.omegalchol(i, j) = 0;
    Record a, b;
    for (int j = 1; j <= n; ++j) {
      a.Real(g.omega(i, j));
      b.Real(g.omegalchol(i, j));
    }
    SaemConsole(a);
    SaemConsole(b);
    SaemConsole(Record());
  }
  SaemConsole(Record().Text("nsub=").Int(g.nsub));
  SaemConsole(Record().Text("Nburn,Nsamp=").Int(g.nburn).Int(1));
  initmcmc(r.samplemcmc2.data(), r.scaleburn3.data(), r.scaleburn4.data(), r.iaccmcmc3.data(),
           r.iaccmcmc4.data(), r.ntrymcmc3.data(), r.ntrymcmc4.data());
}

// nsampset samples of subject s's chain, their moments and records.
void SampleSubject(SaemRun& r, int s, PassCounters& c, std::vector<double>& etabar,
                   std::vector<double>& etaomega, int* count, double* sumf) {
  const int n = g.leneta, nsamp = g.nsampset;
  int nmh = 3;
  g.izub = s;
  int s0 = s - 1;
  setisub_(&s0);
  double* x = r.samplemcmc2.data() + static_cast<long long>(s - 1) * n;
  seteta_(x);
  std::FILE* out51 = SaemNumberedFile(51);
  for (int k = 1; k <= nsamp; ++k) {
    double* f = &g.blupllsub(s);
    getsamp1(x, f, &nmh, &c.ntry1, &c.iaccept1);
    getsamp3(x, f, &nmh, &c.ntry3, &c.iaccept3, r.scaleburn3.data(), r.iaccmcmc3.data(),
             r.ntrymcmc3.data());
    getsamp4(x, f, &nmh, &c.ntry4, &c.iaccept4, r.scaleburn4.data(), r.iaccmcmc4.data(),
             r.ntrymcmc4.data());
    r.wtcond2[k - 1] = 1.0 / nsamp;
    double* column = r.dsample2.data() + static_cast<long long>(k - 1) * n;
    for (int i = 0; i < n; ++i) column[i] = x[i];
    ++*count;
    *sumf += g.blupllsub(s);
    double w = 1.0 / *count;
    int nn = n, ld = n;
    incomega(column, &nn, &w, etaomega.data(), &ld, etabar.data());
    if (k % 100 == 0 && out51) {
      Record rec;
      rec.Int(s);
      for (int i = 0; i < n; ++i) rec.Real(column[i]);
      rec.Write(out51);
    }
  }
  SaemConsole(Record().Text("iaccept1, ntry1, rate=").Int(c.iaccept1).Int(c.ntry1).Int(
      Quotient(c.iaccept1, c.ntry1)));
  SaemConsole(Record().Text("iaccept3, ntry3, rate=").Int(c.iaccept3).Int(c.ntry3).Int(
      Quotient(c.iaccept3, c.ntry3)).Real(r.scaleburn3[s - 1]));
  SaemConsole(Record().Text("iaccept4, ntry4, rate=").Int(c.iaccept4).Int(c.ntry4).Int(
      Quotient(c.iaccept4, c.ntry4)).Real(r.scaleburn4[s - 1]));
  SaemConsole(Record().Text("xnllave=").Real(*sumf / nsamp));
  int ns = nsamp, nn = n, ld = n;
  discretestat(&ns, &nn, r.dsample2.data(), &ld, r.wtcond2.data(), &g.xmusubnew(1),
               g.omegasubnew.data(), &ld);
  std::FILE* out41 = SaemNumberedFile(41);
  for (int i = 1; i <= n; ++i) {
    Record rec;
    for (int j = 1; j <= n; ++j) rec.Real(g.omegasubnew(i, j));
    SaemConsole(rec);
    if (out41) rec.Write(out41);
  }
  SaemConsole(SaemValues("mean=", &g.xmusubnew(1), n));
  if (std::FILE* out43 = SaemNumberedFile(43)) SaemValues("", &g.xmusubnew(1), n).Write(out43);
}

void SigmaRecords() {
  SaemConsole(Record().Text("sigmalchol=").Real(g.sigmalchol));
  SaemConsole(Record().Text("sigmasq=").Real(g.sigmasq));
}

// The thetas without random effects and the residual variance from the
// chains' random effects. The fixed-effect objective reads them from the eta
// table (one column per subject); with the sampler's flag set it would read
// one shared vector for every subject.
void ThetasFromChains(SaemRun& r) {
  const int n = g.leneta, nfix = getntheta_();
  g.iusemhsample = 1;
  SaemConsole(Record().Text("nfix=").Int(nfix));
  g.idengine = 5;
  if (std::FILE* out49 = SaemNumberedFile(49))
    for (int s = 1; s <= g.nsub; ++s)
      SaemValues("", r.samplemcmc2.data() + static_cast<long long>(s - 1) * n, n).Write(out49);
  for (int s = 1; s <= g.nsub; ++s)
    for (int i = 1; i <= n; ++i) g.etatable(i, s) = r.samplemcmc2[(i - 1) + (s - 1) * n];
  g.iusemhsample = 0;
  SigmaRecords();
  double f = 0, f2 = 0;
  int nt = nfix;
  estflattheta(&f);
  fcnthetampi(&nt, g.theta.data(), &f2);
  SaemConsole(Record().Text("fcnthetampi for above theta=").Real(f2));
  const bool gaussian = allowgaussianfit_() == 1;
  if (gaussian && g.nobstotal > 0) {
    // Every subject evaluated here at its chain state: the predictions of
    // the objective above exist only on the process that owns the subject.
    SaemResidualTerms& terms = saemenginevariables.terms;
    SaemClearResidualTerms(terms);
    for (int s = 1; s <= g.nsub; ++s) {
      g.izub = s;
      int s0 = s - 1;
      setisub_(&s0);
      double* x = r.samplemcmc2.data() + static_cast<long long>(s - 1) * n;
      seteta_(x);
      if (std::isfinite(SaemObjective(x))) SaemAddSubjectResiduals(terms);
    }
    std::FILE* out70 = SaemNumberedFile(70);
    for (int i = 1; i <= g.nobstotal; ++i)
      if (out70) Record().Real(g.predvalue(i)).Real(g.yobs(i)).Real(g.varfun(i)).Write(out70);
    // Each error term's variance from its own observations at the chains'
    // random effects, within its theta's bounds.
    SaemUpdateResidualTerms(terms, SaemTermFactor(terms, terms.mainSlot));
    SaemConsole(Record().Text("direct sigma=").Real(g.sigmalchol).Real(g.sigmasq));
    SigmaRecords();
  }
  estflattheta(&f);
  estflattheta(&f);
  SaemConsole(Record().Text("after zeroed sample:"));
  for (int rep = 0; rep < 2; ++rep) {
    estflattheta(&f);
    if (gaussian) {
      g.sigmalchol = g.theta(nfix);
      g.sigmasq = g.sigmalchol * g.sigmalchol;
    }
    SigmaRecords();
  }
  g.iusemhsample = 1;
}

}  // namespace

void SaemEvaluationOnly(SaemRun& r) {
  const int n = g.leneta;
  Opening(r);
  for (int pass = 1; pass <= 10; ++pass) {
    PassCounters c;
    std::vector<double> etabar(n, 0.0), etaomega(static_cast<std::size_t>(n) * n, 0.0);
    int count = 0;
    double sumf = 0;
    for (int s = 1; s <= g.nsub; ++s) SampleSubject(r, s, c, etabar, etaomega, &count, &sumf);
    SaemConsole(Record().Text("end of kiter loop over subs"));
    SaemConsole(Record().Text("icountmhsamp=").Int(count));
    SaemConsole(Record().Text("etaomega="));
    for (int i = 0; i < n; ++i) {
      Record rec;
      for (int j = 0; j < n; ++j) rec.Real(etaomega[i + j * n]);
      SaemConsole(rec);
    }
    ThetasFromChains(r);
    SaemCheckThetasFinite("its re-estimation of the thetas and the residual error from the "
                          "chains' random effects (evaluation-only pass " +
                          std::to_string(pass) + " of 10)");
  }
  SaemConsole(Record());
  SaemConsole(Record().Text("end theta"));
  for (int i = 1; i <= getntheta_(); ++i) SaemConsole(Record().Int(i).Real(g.theta(i)));
  SaemConsole(Record().Text("end omegalchol"));
  for (int i = 1; i <= n; ++i) {
    Record a;
    for (int j = 1; j <= n; ++j) a.Real(g.omegalchol(i, j));
    SaemConsole(a);
  }
  SaemConsole(Record().Text("end omega"));
  for (int i = 1; i <= n; ++i) {
    Record a;
    for (int j = 1; j <= n; ++j) a.Real(g.omega(i, j));
    SaemConsole(a);
  }
  settheta_(g.theta.data());
  int ld = n > 0 ? n : 1, npack = 0;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.xbestloglike.data(),
                   &ld, &npack);
}
