// The closed-form warning of the log header and the initial solution block.
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"

using fortfmt::EField;
using fortfmt::IntField;
using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;

// A level outside 0 to 7 gives a null pointer, on which writeinitialsol leaves the text line out;
// the number itself is still written as iodelevelused.
const char* OdeLevelText(int level) {
  static const char* const texts[8] = {
      " 0=none",
      " 1=stiff, numeric jacobian)",
      " 2=LSODE stiff (analytic jacobian)",
      " 3=DVERK non-stiff",
      " 4=LSODA auto, numeric jacobian",
      " 5=LSODA auto, analytic jacobian",
      " 6=matrix exponent",
      " 7=DOPRI5 non-stiff"};
  return level >= 0 && level <= 7 ? texts[level] : nullptr;
}

// "(e16.8,5x,2i4,nH text)": a value, two indices and a label.
std::string ValueLine(double v, int i, int j, const char* label) {
  return EField(v, 16, 8) + "     " + IntField(i, 4) + IntField(j, 4) + label;
}

struct FreeCounts {
  int fixef = 0;  // fixed effects with a theta (not frozen)
  int eps = 0;    // residual-error parameters with a theta
};

// The map holds the fixed effects first and the residual-error parameters after them, and a
// negative entry marks one without a theta. With nfixef 3, nerror 1 and a map of 1, -1, 2, 3, the
// counts are fixef 2 and eps 1.
FreeCounts CountFree(int nfixef, int nerror) {
  FreeCounts c;
  const int nf = nfixef + nerror;
  // Filled with -1, so that an entry the call below does not set counts as having no theta.
  std::vector<int> map((std::size_t)(nf > 0 ? nf : 1), -1);
  int nth = 0;
  if (nf > 0) getfixeferrtothetamap_(map.data(), &nth);
  for (int k = 0; k < nf; ++k) {
    if (map[(std::size_t)k] < 0) continue;
    if (k < nfixef)
      ++c.fixef;
    else
      ++c.eps;
  }
  return c;
}

}  // namespace

// Writes nothing unless this is process 0, the log is open and the count from getncfmacro1_ is
// positive.
void writecfwarning() {
  if (myid != 0 || !OpenEngineLog()) return;
  if (getncfmacro1_() <= 0) return;
  EngineLog& log = *OpenEngineLog();
  log.Record(Record().Text("Closed-form model can give incorrect results"));
  log.Record(Record().Text("  if time-varying model parameters are present."));
  log.Empty();
}

// Besides writing the block, this stores nobstotal when a Gaussian fit is allowed, and StallLimit
// later reads that count.
void writeinitialsol(double* xloglike) {
  int level = 0;
  getodelevelused_(&level);
  const int nfixef = getnfixef_();
  const int nerror = getnerror_();
  const FreeCounts free = CountFree(nfixef, nerror);
  const bool naivePooled = g.idengine == 6;
  const int allowGaussian = allowgaussianfit_();

  EngineLog log(false, true);
  log.Empty();
  log.Record(Record().Text("Model evaluation ODE level used:"));
  if (const char* text = OdeLevelText(level)) log.Record(Record().Text(text));
  log.Empty();
  log.Record(Record().Text("Other flags and run conditions/tolerances:"));
  log.Empty();
  auto item = [&](int v, const char* label) { log.Line(IntField(v, 10) + label); };
  item(g.nsub, "  NSUB");
  // The naive pooled engine (6) counts thetas alone. With npackglobal 9 and ntheta 6, the other
  // engines show 9 free parameters, 3 of them for omega; engine 6 shows 6 and 0.
  item(naivePooled ? g.ntheta : g.npackglobal, "  NUMFREEPARAM");
  item(free.fixef, "  NUMFREEFIXEF");
  item(free.eps, "  NUMFREEEPS  ");
  item(naivePooled ? 0 : g.npackglobal - g.ntheta, "  NUMFREEOMEGAPARAM");
  item(g.leneta, "  NUMRANEF");
  item(allowGaussian, "  Allow Gaussian Fit");
  item(g.idengine, "  IDENGINE");
  item(g.iflagrestart, "  IFLAGRESTART");
  item(g.iflagstderr, "  IFLAGSTDERR ");
  item(g.iflagnp, "  IFLAGNP     ");
  item(g.iflagfocehess, "  IFLAGFOCEHESS");
  item(g.norderagq, "  NORDERAGQ");
  item(g.numprocs, "  NUMPROCS ");
  item(g.ndigitblup, "  NDIGITblup ");
  item(g.ndigitlagl, "  NDIGITlagl ");
  log.Line(EField(g.tolmodlinz, 10, 3) + "  tolmodlinz ");
  log.Line(EField(g.tolstderr, 10, 3) + "  tolstderr  ");
  item(g.nrep_pcwres, "  NREP_PCWRES ");
  item(g.npresample, "  NPRESAMPLE  ");
  item(g.ngetmapnp, "  NGETMAPNP   ");
  log.Record(Record().Int(g.iflaganagrad).Text(" iflaganagrad"));
  log.Record(Record().Int(level).Text(" iodelevelused"));
  log.Record(Record().Int(g.iflagstderr).Text(" iflagstderr "));
  if (g.iflagstderr > 0) log.Record(Record().Int(g.iflagwhichstderr).Text(" iflagwhichstderr"));
  log.Empty();
  log.Empty();
  log.Record(Record().Text("Initial parameter values:"));
  log.Empty();
  // The index is the position among the thetas, not among all fixed effects: frozen ones have no
  // line, and the free ones are read from the front of theta.
  for (int i = 1; i <= free.fixef; ++i) log.Line(ValueLine(g.theta(i), i, 1, " THETA "));
  std::vector<double> sd((std::size_t)(nerror > 0 ? nerror : 0));
  for (int i = 1; i <= nerror; ++i) {
    // getobsstdev_ takes its index from 0 and by address, hence the separate variable beside the
    // loop's count from 1.
    int k = i - 1;
    sd[(std::size_t)k] = getobsstdev_(&k);
  }
  for (int i = 1; i <= nerror; ++i) log.Line(ValueLine(sd[(std::size_t)i - 1], i, 1, " EPS_STD_DEV"));
  for (int i = 1; i <= nerror; ++i) {
    const double s = sd[(std::size_t)i - 1];
    log.Line(ValueLine(s * s, i, 1, " EPS_VARIANCE"));
  }
  // Only the lower triangle with its diagonal is written: for leneta 2 the entries (1,1), (2,1)
  // and (2,2).
  for (int i = 1; i <= g.leneta; ++i)
    for (int j = 1; j <= i; ++j) log.Line(ValueLine(g.omega(i, j), i, j, " OMEGA"));
  log.Line(ValueLine(*xloglike, 1, 1, " -LOGLIKE"));
  if (allowGaussian > 0) {
    // The entry after the last subject's holds the start of a subject that would follow, counted
    // from 1. Three subjects with 4, 5 and 6 observations have starts 1, 5, 10 and 16, so nobs is
    // 15.
    const int nobs = g.newsub(g.nsub + 1) - 1;
    g.nobstotal = nobs;
    int n = nobs;
    // elsnmobj doubles the objective after taking off the 2 pi constant of each observation,
    // whereas the -2LL of the other branch is the plain double.
    log.Line(ValueLine(elsnmobj(xloglike, &n), 1, 1, " ELSOBJ  "));
    log.Empty();
    log.Record(Record().Text("Total # Subjects     =").Int(g.nsub));
    log.Record(Record().Text("Total # Observations =").Int(nobs));
  } else {
    log.Line(ValueLine(2 * *xloglike, 1, 1, " -2LL    "));
  }
  log.Empty();
}
