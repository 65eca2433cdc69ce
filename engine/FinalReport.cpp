// The engine's final report: the final estimates on the console, the
// convergence summary in the engine log, "bluptable.dat" with the eta
// shrinkages, and the closing log block (eta shrinkages, run times, exit
// code). The first process writes; only logfinal meets the others.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "driver/ResultFile.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/FinalReport.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserStall.h"
#include "engine/ThetaBounds.h"
#include "engine/StopRequest.h"
#include "ode/FortranFormat.h"

using fortfmt::Layout;
using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
// Half the natural logarithm of 2*pi: the constant part of each observation's Gaussian -LL, which
// the ELS objective leaves out.
constexpr double kHalfLog2Pi = 0.9189385332046727;
// Value of idengine for which there is no "bluptable.dat" and no eta shrinkage block, and for
// which the two WNL lines are logged instead.
constexpr int kNaivePooled = 6;

void Out(const Record& r) { r.Write(stdout); }
void Out(const Layout& l) { l.Write(stdout); }

// Takes the log-likelihood itself, not its negative, and changes the sign as it prints. NaN means
// that there is no value. Omega is printed as its lower triangle, so row i holds i numbers.
void ConsoleEstimates(double loglike, bool gaussian) {
  Out(Record());
  Out(Record().Text("Final parameter estimates"));
  Out(Record());
  Out(Record().Text("theta="));
  for (int i = 1; i <= g.ntheta; ++i) Out(Layout("(i5,10e16.6)").Int(i).Real(g.theta(i)));
  Out(Record());
  Out(Record().Text("omega="));
  for (int i = 1; i <= g.leneta; ++i) {
    Layout row("(5x, 10e16.6)");
    for (int j = 1; j <= i; ++j) row.Real(g.omega(i, j));
    Out(row);
  }
  Out(Record());
  if (gaussian) {
    Out(Record().Text("sigmasq="));
    Out(Layout("(5x,10e16.6)").Real(g.sigmasq));
    Out(Record().Text("sigmaLchol="));
    Out(Layout("(5x,10e16.6)").Real(g.sigmalchol));
    Out(Record());
  }
  Out(Record().Text("-Loglikelihood="));
  // Not computed (a stop request), and so neither what derives from it.
  if (std::isnan(loglike)) {
    Out(Record().Text(kLikelihoodNotComputed));
    Out(Record());
    return;
  }
  Out(Layout("(f14.3)").Real(-loglike));
  Out(Record().Text("-2*Loglikelihood="));
  Out(Layout("(f14.3)").Real(-2 * loglike));
  if (gaussian) {
    Out(Record().Text("ELS Obj. function="));
    // Twice the -LL without its constant part: a -LL of 500 over 100 observations gives 2 * (500 -
    // 91.894) = 816.212.
    Out(Layout("(f14.3)").Real(2 * (-loglike - g.nobstotal * kHalfLog2Pi)));
  }
  Out(Record());
}

// Strips blanks from both ends, so that a blank-padded engine name still compares equal to a plain
// literal; a null pointer gives an empty string. Other white space stays.
std::string Trim(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  // For a string of blanks alone the first loop has emptied it and b is 0, so substr stays in
  // range and returns an empty string.
  return s.substr(b);
}

// The order of the tests decides the text. A manual stop outranks whatever code the fit left, and
// SAEM's codes 1 and 8 must be caught before the general ranges: otherwise a 1 would be logged as
// "Convergence achieved" and an 8 as "Convergence failed". SAEM's other codes go through the
// general branches.
void StatusBlock(EngineLog& log, const char* enginename) {
  const int code = g.iexitcode;
  if (saveearlyvars.stopforwritecheck != 0) {
    log.Record(Record().Text("RUN MANUALLY STOPPED BEFORE CONVERGENCE"));
  } else if (Trim(enginename) == "SAEM" && (code == 1 || code == 8)) {
    // SAEM runs a fixed number of iterations; its code tells whether its
    // estimates passed their checks.
    log.Record(Record().Text(code == 1 ? "SAEM iterations completed, estimates checked"
                                       : "SAEM estimates cannot be trusted"));
    log.Empty();
    log.Record(Record().Text("TARVEX7 return code=").Int(code));
    log.Empty();
    log.Record(Record().Text(code == 1 ? "Final parameters:" : "Last parameter values:"));
  } else if (code == 0) {
    log.Record(Record().Text("Optimization not attempted"));
    log.Record(Record().Text("Evaluation only (TARVEX7 return code = 0)"));
    log.Record(Record().Text("Parameters evaluated at:"));
  } else if (code >= 1 && code <= 3) {
    log.Record(Record().Text("Convergence achieved"));
    log.Empty();
    log.Record(Record().Text("ITRMCD value on last iteration =").Int(g.itrmcdcommon));
    log.Record(Record().Text("TARVEX7 return code=").Int(code));
    log.Empty();
    log.Record(Record().Text("Optimal parameters:"));
  } else if (code == 4 || code == -4) {
    log.Record(Record().Text("Convergence failed"));
    log.Empty();
    log.Record(Record().Text("Maximum TARVEX7 iteration limit reached"));
    log.Empty();
    log.Record(Record().Text(" ITRMCD value on last iteration=").Int(g.itrmcdcommon));
    log.Record(Record().Text("TARVEX7 return code = ").Int(code));
    log.Empty();
    log.Record(Record().Text("Last parameter values:"));
  } else {
    // Reached by the codes no branch above takes, such as 5, 6, 7, or 8 from an engine other than
    // SAEM. Unlike the others, this branch writes no heading for the parameter lines that follow.
    log.Empty();
    log.Record(Record().Text("Convergence failed"));
    log.Empty();
    log.Record(Record().Text("ITRMCD value on last iteration=").Int(g.itrmcdcommon));
    log.Record(Record().Text("TARVEX7 return code=").Int(code));
  }
}

// Theta index (from 0, negative when frozen) of every fixed effect followed
// by every residual-error parameter.
std::vector<int> ThetaMap(int nfixef, int nerror) {
  const int nf = nfixef + nerror;
  // At least one element, and every entry starts as frozen (-1), so an entry that the call below
  // does not fill is never taken for a theta.
  std::vector<int> map((std::size_t)(nf > 0 ? nf : 1), -1);
  int nth = 0;
  if (nf > 0) getfixeferrtothetamap_(map.data(), &nth);
  return map;
}

void BoundWarning(EngineLog& log, int i, const char* where) {
  const Record r = Record().Text("THETA parameter").Int(i).Text(where);
  Out(r);
  std::fflush(stdout);
  log.Record(r);
}

// The estimated fixed effects fill the first nfree places of theta, ahead of the residual-error
// parameters, which EpsLines writes. The number printed is therefore the place in theta, not the
// fixed effect's number in the model: frozen ones are not counted.
void ThetaLines(EngineLog& log, int nfree) {
  for (int i = 1; i <= nfree && i <= g.ntheta; ++i) {
    log.Line(Layout("(e16.8,5x,2i4,6H THETA ,8x, 8HBOUNDS: ,2e11.3)")
                 .Real(g.theta(i)).Int(i).Int(1).Real(g.thetalo(i)).Real(g.thetahi(i))
                 .Str());
    // The margin is a thousandth of the theta's typical magnitude, but at least 0.001. A typical
    // magnitude of 50 gives 0.05, so a theta of 0.04 over a lower bound of 0 is reported; one of
    // 0.2 gives 0.0002, raised to 0.001. The two tests are independent, and bounds closer together
    // than two margins can set off both.
    const double tol = std::fmax(0.001 * std::fabs(g.typxtheta(i)), 0.001);
    if (g.thetalo(i) + tol > g.theta(i))
      BoundWarning(log, i, " at or below lower bound (bounds not enforced for ZUDOD)");
    if (g.theta(i) > g.thetahi(i) - tol)
      BoundWarning(log, i, " at or above upper bound (bounds not enforced for ZUDOD)");
  }
}

void EpsLines(EngineLog& log, const std::vector<int>& map, int nfixef, int nerror, int nfree) {
  if (nerror <= 0) return;
  std::vector<double> s((std::size_t)nerror, 0.0);
  // Walks theta from the last estimated fixed effect. Only estimated error parameters advance it:
  // with nfree = 2 and the first of two error parameters frozen, the second one reads theta(3).
  int counter = nfree;
  for (int e = 1; e <= nerror; ++e) {
    if (map[(std::size_t)(nfixef + e - 1)] < 0) {
      int idx = e - 1;
      // A frozen deviation has no place in theta, so its value is asked of the model, which counts
      // from 0.
      s[(std::size_t)(e - 1)] = getobsstdev_(&idx);
      log.Line(Layout("(e16.8,5x,2i4,12H EPS_STD_DEV,2x,A6)")
                   .Real(s[(std::size_t)(e - 1)]).Int(e).Int(1).Text("FROZEN").Str());
      continue;
    }
    ++counter;
    if (counter > g.ntheta) continue;
    s[(std::size_t)(e - 1)] = g.theta(counter);
    log.Line(Layout("(e16.8,5x,2i4,12H EPS_STD_DEV,2x,8HBOUNDS: ,2e11.3)")
                 .Real(g.theta(counter)).Int(e).Int(1).Real(g.thetalo(counter))
                 .Real(g.thetahi(counter)).Str());
  }
  // A second loop, so that all the deviations come before the variances in the log; s carries them
  // over.
  for (int e = 1; e <= nerror; ++e) {
    const double v = s[(std::size_t)(e - 1)];
    log.Line(Layout("(e16.8,5x,2i4,13H EPS_VARIANCE)").Real(v * v).Int(e).Int(1).Str());
  }
}

void ObjectiveLines(EngineLog& log, double loglike, bool gaussian) {
  // Not computed (a stop request): said in the value's place, and neither
  // ELSOBJ nor -2LL, which derive from it, is written.
  const bool computed = !std::isnan(loglike);
  if (computed)
    log.Line(Layout("(e16.8,5x,2i4,9H -LOGLIKE)").Real(-loglike).Int(1).Int(1).Str());
  else
    log.Line(Layout("(a,5x,2i4,9H -LOGLIKE)").Text(kLikelihoodNotComputed).Int(1).Int(1).Str());
  if (gaussian) {
    // newsub(i) is the first observation of subject i, counted from 1, with one extra entry past
    // the last subject. Subjects with 3 and 4 observations give 1, 4, 8, hence 7 observations.
    const int nobs = g.newsub(g.nsub + 1) - 1;
    if (computed)
      log.Line(Layout("(e16.8,5x,2i4,9H ELSOBJ  )")
                   .Real(2 * (-loglike - nobs * kHalfLog2Pi)).Int(1).Int(1).Str());
    if (g.idengine == kNaivePooled) {
      g.nobstotal = nobs;
      // The cast comes first so that the ratio is not an integer division. With 100 observations,
      // getnsigma_() of 1 and 5 thetas, sigmasq is multiplied by 100 / 97, so 0.04 becomes about
      // 0.04124.
      const double v =
          (double)g.nobstotal / (getnsigma_() + g.nobstotal - g.ntheta + 1) * g.sigmasq;
      log.Line(Layout("(e16.8,5x,2i4,17H EPS_STD_DEV_WNL )").Real(std::sqrt(v)).Int(1).Int(1)
                   .Str());
      log.Line(Layout("(e16.8,5x,2i4,17H EPS_VARIANCE_WNL)").Real(v).Int(1).Int(1).Str());
    }
  } else if (computed) {
    log.Line(Layout("(e16.8,5x,2i4,9H -2LL    )").Real(-2 * loglike).Int(1).Int(1).Str());
  }
}

// Marks standard errors that were not obtained with -99. With no computation requested it only
// says so in the log and leaves both arrays as they are; otherwise only "EM/IT2S" has its arrays
// filled.
void StdErrAbsent(double* sework, int npack, const char* enginename, EngineLog& log) {
  if (g.iflagstderr == 0) {
    log.Empty();
    log.Record(Record().Text(" No std error computation requested"));
    log.Empty();
    return;
  }
  if (Trim(enginename) != "EM/IT2S") return;
  EngineArray<double>& h = standarderrorvariables.hesscovparam_ext;
  for (int i = 1; i <= npack; ++i)
    for (int j = 1; j <= i; ++j) {
      if (sework) {
        // sework is an npack x npack matrix stored by columns, and each pair is written on both
        // sides of the diagonal. With npack = 3, the pair (2, 1) goes to offsets 1 and 3. The
        // pointer may be null, hence the test.
        sework[i + (j - 1) * npack - 1] = -99.0;
        sework[(i - 1) * npack + j - 1] = -99.0;
      }
      if (h.has(i, j)) h(i, j) = -99.0;
    }
}

}  // namespace

// Writes one block per random effect: a row for each subject, then the summary over subjects. The
// shrinkages it stores on the way are needed later, as logfinal prints eta_shrink.
void WriteBlupTable() {
  ResultFile out("bluptable.dat", ResultFile::Staged);
  std::FILE* f = out.fp();
  if (g.izudod == 1) {
    Record().Text(" ENGINE ID = ZUDOD").Write(f);
    Record().Text(" FOLLOWING ETA RELATED ITEMS USE A EBD MEAN ESTIMATED ETA").Write(f);
  } else {
    Record().Text(" ENGINE ID =").Int(g.idengine).Write(f);
    Record().Text(" FOLLOWING ETA RELATED ITEMS USE A MAP (EBD MODE) ESTIMATED ETA").Write(f);
  }
  Record().Write(f);
  const int ns = g.nsub;
  for (int k = 1; k <= g.leneta; ++k) {
    Record()
        .Text("##ID  ETA_SEQ     ETA_VAL         ETA_SE         OMEGA_SD      ETA_SE/OMEGA_SD "
              "SHRINK_SUB_VAR  SHRINK_SUB_SD")
        .Write(f);
    const double omkk = g.omega(k, k), omsd = std::sqrt(omkk);
    double sum = 0, sumsq = 0, sumsdsq = 0;
    for (int i = 1; i <= ns; ++i) {
      const double eta = g.etatable(k, i), sd = g.etasdtable(k, i);
      const double r = sd / omsd, r2 = r * r;
      // With an eta's standard error of 0.3 and an omega deviation of 0.5, r2 is 0.36 and the
      // shrinkage 1 - 0.8 = 0.2. From r2 = 1 upwards the root would have no real value or be zero,
      // so the shrinkage is set to 1.
      const double shrink = r2 < 1 ? 1 - std::sqrt(1 - r2) : 1.0;
      Layout("(2I5,6f16.6)").Int(i).Int(k).Real(eta).Real(sd).Real(omsd).Real(r).Real(r2)
          .Real(shrink).Write(f);
      // The variance ratio is what is kept by subject, not the deviation form in the last column.
      g.etashrinkbysub(k, i) = r2;
      sum += eta;
      sumsq += eta * eta;
      sumsdsq += sd * sd;
    }
    const double m = sum / ns;
    // The variance divides by ns, not ns - 1. Etas of 0.1, -0.1, 0.3 and -0.3 give 0.05; against
    // an omega of 0.09 the variance shrinkage is 0.444 and the deviation shrinkage 0.255.
    const double v = sumsq / ns - m * m;
    const double sd = std::sqrt(v);
    const double se = sd / std::sqrt((double)ns);
    const double shrinkSd = 1 - sd / omsd;
    g.eta_shrink(k) = shrinkSd;
    Layout("(f16.8,'  !eta_mean' )").Real(m).Write(f);
    Layout("(f16.8,'  !eta_std_dev' )").Real(sd).Write(f);
    Layout("(f16.8,'  !eta_mean_std_err')").Real(se).Write(f);
    Layout("(f16.8,'  !|etamean|/eta_mean_std_err' )").Real(std::fabs(m) / se).Write(f);
    Layout("(f16.8,'  !shrinkage_sdv = 1 - eta_sdv/omegasd(j,j)')").Real(shrinkSd).Write(f);
    Layout("(f16.8,'  !shrinkage_var = 1 - eta_var/omega(j,j)')").Real(1 - v / omkk).Write(f);
    // Equals the mean of the subjects' r2 column, since omega is the same for all of them.
    Layout("(f16.8,'  !shrinkageebd_var = etaebd_var/omega(j,j)')")
        .Real(sumsdsq / ns / omkk)
        .Write(f);
    Record().Write(f);
  }
  out.Close();
}

namespace {

void FinalReportText(double* sework, int* idengine, const char* enginename, double* loglike) {
  const double ll = *loglike;
  const bool gaussian = allowgaussianfit_() == 1;
  ConsoleEstimates(ll, gaussian);
  std::fflush(stdout);

  const int nfixef = getnfixef_(), nerror = getnerror_();
  const std::vector<int> map = ThetaMap(nfixef, nerror);
  // Counts the fixed effects alone; EpsLines goes on from this number to find the residual-error
  // thetas.
  int nfree = 0;
  for (int k = 0; k < nfixef; ++k)
    if (map[(std::size_t)k] >= 0) ++nfree;

  std::vector<double> x((std::size_t)(g.npackglobal > 0 ? g.npackglobal : 1), 0.0);
  int npack = g.npackglobal;
  {
    EngineLog log(false, true);
    log.Empty();
    log.Record(Record().Text("Engine Convergence Summary:"));
    StatusBlock(log, enginename);
    log.Empty();
    ThetaLines(log, nfree);
    EpsLines(log, map, nfixef, nerror, nfree);
    for (int i = 1; i <= g.leneta; ++i)
      for (int j = 1; j <= i; ++j)
        log.Line(Layout("(e16.8,5x,2i4,6H OMEGA)").Real(g.omega(i, j)).Int(i).Int(j).Str());
    ObjectiveLines(log, ll, gaussian);
    if (g.npackglobal > 0) {
      // Without random effects the call still gets a leading dimension of 1 and a valid address in
      // place of omega.
      int ld = g.leneta > 0 ? g.leneta : 1;
      double none[1] = {0};
      packparameters1_(g.theta.data(), g.leneta > 0 ? g.omega.data() : none, &g.sigmalchol,
                       x.data(), &ld, &npack);
    }
    StdErrAbsent(sework, npack, enginename, log);
  }
  // Comes after the log's block has closed. The condition agrees with logfinal's: the pooled
  // engine gets no table and no shrinkage lines.
  if (g.leneta > 0 && *idengine != kNaivePooled) WriteBlupTable();
}

}  // namespace

// Every process calls it: the first writes the report and "bluptable.dat",
// then all share the final residual pass.
void writecheck(double* sework, int* idengine, const char* enginename, int*, double* loglike) {
  ReportMinimiserStall();
  warnestimatesatbound();
  if (myid == 0) FinalReportText(sework, idengine, enginename, loglike);
  // Outside the rank test because the pass combines values over the processes: run by the first
  // alone, it would wait for the others. It also rebuilds newsub, so it follows the report, whose
  // observation count comes from newsub as the fit left it.
  FinalResiduals();
}

// Has to follow writecheck, which fills the eta shrinkages printed here.
void logfinal() {
  WarnOfStopOnRequest();
  if (myid == 0) {
    {
      EngineLog log(false, true);
      if (g.idengine != kNaivePooled) {
        log.Empty();
        log.Record(Record().Text("ETA SHRINKAGES"));
        for (int k = 1; k <= g.leneta; ++k)
          log.Line(Layout("('   eta-shrinkage(',i2,') = ', f16.5)").Int(k).Real(g.eta_shrink(k))
                       .Str());
      }
      // Both run times are formatted once, so the log and the console show the same text.
      const std::string engineTime =
          Layout("('   engine runtime (secs) =',f11.3)").Real(g.tenginerun).Str();
      const std::string stderrTime =
          Layout("('   stderr runtime (secs) =',f11.3)").Real(g.tstderrrun).Str();
      log.Empty();
      log.Record(Record().Text("RUNTIMES"));
      log.Empty();
      log.Line(engineTime);
      log.Line(stderrTime);
      log.Empty();
      log.Record(Record().Text("EXITCODE ").Int(g.iexitcode));
      if (g.iexitcode == 6) log.Record(Record().Text("RUN MANUALLY TERMINATED BEFORE CONVERGENCE"));
      if (g.iexitcode == 7) {
        log.Record(Record().Text(
            "Linesearch failed using central difference gradient or central difference "
            "gradient failed."));
        log.Record(Record().Text("Function value was out of range."));
      }
      Out(Record());
      Out(Record().Text("RUNTIMES"));
      Out(Record());
      std::printf("%s\n%s\n", engineTime.c_str(), stderrTime.c_str());
      std::fflush(stdout);
    }
  }
  // Every process must reach this call, so it stays outside the rank test. By then the first
  // process's log object has gone out of scope, and the others go on only after the closing block
  // has been written.
  EngineBarrier();
}
