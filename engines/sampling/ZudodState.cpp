// The ZUDOD state at engine start: its arrays sized and cleared, its fixed
// choices in the shared state, and the run-settings block of the engine log.
#include <cstdio>
#include <string>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/SizingNote.h"
#include "engines/sampling/ZudodRoutines.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

// Clamps a negative count to 0, so that no array below is asked for with a negative size: -3 gives
// 0, 7 stays 7.
int Positive(long long n) { return n > 0 ? static_cast<int>(n) : 0; }

// The envelope line of the run-settings block.
Record EnvelopeRecord() {
  // Relies on initvariableszudod having already turned -1 and values below -3 into 0, so that the
  // default case is left with the values above 2, which are printed as the degrees of freedom.
  switch (g.impsampdof) {
    case 0:
      return Record().Text("impsamptype= 0: Multivariate normal envelope ").Text("with accratio =")
          .Real(g.accratio);
    case -2:
      return Record().Text("impsamptype= -2: Normal 2-component mix envelope ")
          .Text("with accratios = 1.0 and ").Real(g.accratio);
    case -3:
      return Record().Text("impsamptype= -3: Normal 3-component mix envelope ")
          .Text("with accratios = 1.414, 1, and ").Real(g.accratio);
    case 1:
      return Record().Text("impsamptype=1: multivariate double exponential ")
          .Text("with covariance = posterior covariance");
    case 2:
      return Record().Text("impsamptype=2: direct sampling ").Text("from population N(0, Omega)");
    default:
      return Record().Text("impsamptype>2 : ").Text("multivariate t sampling ")
          .Text("with covariance = posterior covariance ").Text("and dof = ").Int(g.impsampdof);
  }
}

// The scrambling lines (console, log); empty texts for a value outside 0..3.
void ScramblingLines(EngineLog& log) {
  static const char* const kText[] = {"no scrambling used (iflagscramble= 0)",
                                      "Owen scrambling used (iflagscramble= 1)",
                                      "Faure-Tezuka scrambling used (iflagscramble= 2)",
                                      "Faure-Tezuka scrambling used (iflagscramble= 3)"};
  const int k = g.iflagscramble;
  // Guards the index into the four texts: a value outside 0 to 3 writes nothing.
  if (k < 0 || k > 3) return;
  ZudodConsole(Record().Text(kText[k]));
  log.Record(Record().Text(k == 3 ? "Faure-Tezuka + Owen scrambling used (iflagscramble= 3)"
                                  : kText[k]));
}

// Must run after initvariableszudod, which settles the envelope type, the saved-posterior flag and
// the expansion factor printed here. It opens the log itself, so startenginelogfile calls it on
// process 0 only.
void SettingsBlock(int maxiter) {
  EngineLog log;
  // Serves the lines worded alike in both places; where the wording differs, or only one place
  // gets the line, the two are written separately.
  auto both = [&](const Record& r) {  // log then console
    log.Record(r);
    ZudodConsole(r);
  };
  log.Empty();
  log.Line("ZUDOD run flags and conditions:");
  log.Record(Record().Text("importance sample size Nsamp=").Int(g.nsampset));
  ZudodConsole(Record().Text("importance sampling type=").Int(g.impsampdof));
  log.Record(EnvelopeRecord());
  both(g.impmapflag > 0 ? Record().Text("MAP assistance on, period=").Int(g.impmapflag)
                        : Record().Text("MAP assistance off"));
  if (g.iflagmcpem == 1) {
    both(Record().Text("iflagmcpem=1: Monte Carlo IMPEM sampling used"));
  } else {
    log.Line(Record().Text("iflagmcpem=0: ZUDOD sampling used").Str());
    ZudodConsole(Record().Text("ZUDOD quasirandom sampling used"));
  }
  ScramblingLines(log);
  both(Record().Text("SIR sample size =").Int(g.nchain));
  log.Record(Record().Text("accratio =").Real(g.accratio).Text(" Cholesky(Omega) expansion factor=")
                 .Real(z.expfac_envelope));
  ZudodConsole(Record().Text("accratio =").Real(g.accratio));
  both(Record().Text("runall flag=").Int(g.irunall));
  both(Record().Text("nburn burn-in iterations =").Int(g.nqrburn));
  log.Record(Record().Text("freeze Omega during burn-in flag=").Int(g.ifreezeomegaburn));
  ZudodConsole(Record().Text("freeze Omega burn flag=").Int(g.ifreezeomegaburn));
  both(Record().Text("start from saved posterior flag = ").Int(g.itestposter));
  log.Line(Record().Text("End of ZUDOD run flags and conditions").Str());
  log.Empty();
  ZudodConsole(Record().Text("expfac_envelope=").Real(z.expfac_envelope));
  // ZudodStartUp raises its iteration limit to at least 1, so a maxiter of 0 is recognised here
  // from the caller's own value.
  if (maxiter == 0) {
    log.Line(Record().Text("Evaluation at initial conditions only").Str());
    log.Line(Record().Text("No optimization").Str());
  }
}

}  // namespace

void ZudodConsole(const Record& r) {
  // Every process may call this, but only rank 0 prints, so a line appears once however many
  // processes run.
  if (myid == 0) r.Write(stdout);
}

void initvariableszudod(int* neta, int* maxiter, int* nsub) {
  const int ne = Positive(*neta), nt = Positive(g.ntheta), ns = Positive(*nsub);
  const int hd = Positive(g.hessiandimension), nsamp = Positive(g.nsampset);
  int nbaseeta = 0, nextraeta = 0, nbasetheta = 0;
  // Asked for here because atb needs the C-matrix column count; MuReferencing later asks again and
  // keeps the sizes in the run.
  getsaemcmatrixsize_(&nbaseeta, &nextraeta, &nbasetheta);
  // Takes the larger of the theta count and the C column count: 5 thetas and 7 columns give 7
  // entries.
  z.atb.create("atb", nt > nbasetheta ? nt : nbasetheta);
  z.ratiolouis.create("ratiolouis", ne);
  z.iseqtheta.create("iseqtheta", nt);
  // Holds -1 until MuReferencing stores each theta's position, counted from 1.
  for (int i = 1; i <= nt; ++i) z.iseqtheta(i) = -1;
  // The ten extra entries keep the array non-empty even when maxiter is 0.
  z.histll.create("histll", Positive(*maxiter) + 10);
  {
    const SizingNote note("the importance samples of a subject", "nsampset", nsamp,
                          kSampleSource);
    // One column of leneta values per sample, with its weight at the same index in wtcond2;
    // fgintegrate and scoretheta are handed both.
    z.dsample2.create("dsample2", g.leneta, nsamp);
    z.wtcond2.create("wtcond2", nsamp);
  }
  z.xmusubnewall.create("xmusubnewall", hd);
  z.histparam.create("histparam", hd, 10);
  z.thetasave.create("thetasave", nt);
  z.eta_mean2.create("eta_mean2", g.leneta, ns);
  z.iflat.create("iflat", hd);
  z.maptheta.create("maptheta", nt);
  z.itypetheta.create("itypetheta", 2 * nt);
  z.scatterall.create("scatterall", g.leneta, g.leneta);
  z.omegasubmean.create("omegasubmean", ne, ne);
  {
    const SizingNote note("the SIR samples of all subjects", "nchain", g.nchain,
                          kSirSampleSource);
    // The product is formed in 64 bits: 3000 samples for 1000000 subjects make 3e9 columns, more
    // than an int holds.
    z.samplesir.create("samplesir", g.leneta, static_cast<long long>(Positive(g.nchain)) * ns);
  }
  // Created only when absent, and not released by releasevariableszudod, so factors already held
  // survive another start of the engine.
  if (!z.choleskyfactor.created()) z.choleskyfactor.create("choleskyfactor", g.leneta, g.leneta, ns);
  z.numflat = 0;
  // Element count of one subject's lower triangle, diagonal included: leneta 4 gives 10.
  z.iblockchol = g.leneta * (g.leneta + 1) / 2;
  g.idengine = 1;
  g.iflagrelin = 0;
  g.iexitcode = 0;
  g.norderagq = 1;
  g.iflagfocehess = 1;
  g.iflagilswt = 0;
  g.iflaginvhblup = 0;
  // Provisional: IterationNumbering sets the first real number once the burn-in settings are
  // known.
  g.loopcounter = 0;
  // Unsupported envelope types fall back to 0, the normal envelope, before the log reports the
  // type or ZudodStartSequence derives its dimension from it.
  if (g.impsampdof < -3 || g.impsampdof == -1) g.impsampdof = 0;
  g.itestui = getrunfromui_();
  // In a run from the UI its choice replaces the flag; otherwise the flag keeps the value it had.
  // StartPosteriors reads it later.
  if (g.itestui == 1) g.itestposter = startfromsavedposteriors_();
  // The factor is accratio to the power -1/leneta. With accratio 0.25 and leneta 2 it is 2;
  // scaling a 2 x 2 Cholesky factor by 2 multiplies its determinant by 4, which is 1/accratio.
  // Without etas the power is 0 and the factor 1.
  double base = g.accratio, power = g.leneta > 0 ? -1.0 / g.leneta : 0.0;
  z.expfac_envelope = pow_(&base, &power);
}

// Leaves out choleskyfactor, which outlives the run, and scoremat, which standarderrorzudod
// creates and releases itself.
void releasevariableszudod() {
  z.atb.release("atb");
  z.ratiolouis.release("ratiolouis");
  z.iseqtheta.release("iseqtheta");
  z.histll.release("histll");
  z.dsample2.release("dsample2");
  z.wtcond2.release("wtcond2");
  z.xmusubnewall.release("xmusubnewall");
  z.histparam.release("histparam");
  z.thetasave.release("thetasave");
  z.eta_mean2.release("eta_mean2");
  z.iflat.release("iflat");
  z.maptheta.release("maptheta");
  z.itypetheta.release("itypetheta");
  z.scatterall.release("scatterall");
  z.omegasubmean.release("omegasubmean");
  z.samplesir.release("samplesir");
}

void startenginelogfile(const std::string& name20, int* maxiter) {
  initenginelogfile(name20.c_str(), maxiter);
  // The log is initialised by every process, but the settings are written by rank 0 alone.
  if (myid == 0) SettingsBlock(*maxiter);
}
