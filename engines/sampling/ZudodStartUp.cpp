// The start-up of the ZUDOD engine: MPI and the engine log, its state, the
// model's mu-referencing layout and the classes of the thetas, the common
// start-up, the first MAP estimates as the start posteriors (or the saved
// posteriors of an earlier run), the quasi-random sequence and the iteration
// numbering of the burn-in.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "driver/Random.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/FinalReport.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engine/PosteriorFile.h"
#include "engine/Sobol.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/sampling/SubjectCMatrix.h"
#include "engines/sampling/ZudodRun.h"
#include "engines/sampling/UninformedColumns.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

// Steps 7 to 12: the C-matrix layout, the theta map and the theta classes.
void MuReferencing(ZudodRun& r) {
  getsaemcmatrixsize_(&r.nbaseeta, &r.nextraeta, &r.nbasetheta);
  g.xmusub.create("xmusub", g.hessiandimension);
  g.xmusubnew.create("xmusubnew", g.hessiandimension);
  const int gauss = residualerrorrescaled() ? 1 : 0, nt = g.ntheta;
  r.nmix = nt - gauss - r.nbasetheta;
  ZudodConsole(Record().Text("nBaseEta=").Int(r.nbaseeta));
  ZudodConsole(Record().Text("nExtraEta=").Int(r.nextraeta));
  ZudodConsole(Record().Text("nbaseTheta=").Int(r.nbasetheta));
  ZudodConsole(Record().Text("getntheta=").Int(nt));
  ZudodConsole(Record().Text("numcovariates=").Int(r.nbasetheta - r.nbaseeta - r.nextraeta));
  ZudodConsole(Record().Text("number of mixratio-like parameters=").Int(r.nmix));
  r.ipure = r.nmix + r.nextraeta;
  if (r.nbasetheta <= r.nextraeta) {
    r.ipure = 1;
    if (myid == 0) {
      EngineLog log;
      log.Line("No structural parameter in a model can be expressed simply in terms of ");
      log.Line("unfrozen fixed effect and random effect in such a way that ");
      log.Line("either the structural parameter or its log is a normal random variable.");
      if (nt - r.nbasetheta - gauss > 0)
        log.Line("Thetas not related to residual error will be updated using naive pooled type "
                 "optimization.");
    }
    ZudodConsole(Record().Text("nBasetheta is less or equal to nextraeta."));
    ZudodConsole(Record().Text("lrtheta run is impossible."));
    if (nt - r.nbasetheta - gauss > 0)
      ZudodConsole(Record().Text(
          "Thetas not related to residual error will be updated using naive pooled type "
          "optimization."));
  }
  ZudodConsole(Record().Text("ipure=").Int(r.ipure));
  // The residual error and the thetas the step over the SIR draws moves
  // (the proportional error CMultStdev of a combined error, say) explain the
  // same residuals: moved in turn, the one by that step and the other by the
  // M step's rescaling, they crawl along their ridge for a hundred
  // iterations. So that step optimises the residual error with them.
  z.epsinsir = r.ipure != 0 && g.nchain > 0 ? 1 : 0;
  ZudodConsole(Record().Text("residual error optimised over the SIR draws=").Int(z.epsinsir));
  r.muetamap.assign(g.leneta > 0 ? g.leneta : 1, 0);
  int marked = 0;
  for (int i = 1; i <= g.leneta; ++i) {
    int k = i - 1;
    if (issaemranef_(&k) == 1) r.muetamap[i - 1] = ++marked;
  }
  checkmureferencing("engine7twostage", r.nbaseeta, r.nextraeta, r.nbasetheta, r.muetamap.data());
  // The model fills one entry per C column; the tables hold at least that.
  const int columns = r.nbasetheta > nt ? r.nbasetheta : nt;
  std::vector<int> seq(columns, -1);
  r.ibaccolislog.assign(2 * columns, 0);
  getsaemthetainfo_(seq.data(), r.ibaccolislog.data());
  for (int j = 1; j <= nt; ++j) {
    z.iseqtheta(j) = seq[j - 1] + 1;
    z.maptheta(j) = z.iseqtheta(j);
  }
  SubjectCMatrix c(r.nbaseeta, r.nextraeta, r.nbasetheta);
  const int ncol = r.nbasetheta < nt ? r.nbasetheta : nt;
  for (int s = 1; s <= g.nsub; ++s) {
    c.Fill(s);
    for (int i = r.nbaseeta + 1; i <= r.nbaseeta + r.nextraeta; ++i)
      for (int j = 1; j <= ncol; ++j) {
        const int t = z.iseqtheta(j);
        if (c(i, j) == 1.0 && t >= 1 && t <= nt) z.itypetheta(t) = 1;
      }
  }
  classifytheta(&r.nbaseeta, &r.nextraeta, &r.nbasetheta);
}

// Steps 16 to 20: the first MAP estimates become the start posteriors.
void FirstMap(ZudodRun& r) {
  int mode = 1;
  g.ibluphess = 0;
  estblups(&mode, &r.mapobj);
  if (Stopped()) return;
  endonfailedblups();  // the start estimates: a subject failing there ends the run
  g.ibluphess = 1;
  globalblups2();
  for (int s = 1; s <= g.nsub; ++s)
    for (int k = 1; k <= g.leneta; ++k) z.eta_mean2(k, s) = g.etatable(k, s);
  g.stdvec = g.sigmalchol;
  setmainstdev_(&g.sigmalchol);
  const long long n = static_cast<long long>(g.leneta) * g.nsub;
  for (long long i = 1; i <= n; ++i) r.etaout[i - 1] = g.etatable(i);
  writezudodhistorytheta(g.theta.data(), g.ntheta);
  settheta_(g.theta.data());
  ZudodConsole(Record().Text("starting zudod OmegaLchol="));
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = 1; i < j; ++i) g.omegalchol(i, j) = 0.0;
  for (int i = 1; i <= g.leneta; ++i) {
    Record row;
    for (int j = 1; j <= g.leneta; ++j) row.Real(g.omegalchol(i, j));
    ZudodConsole(row);
  }
  std::fflush(stdout);
  EngineBarrier();
}

// The saved posteriors, used only when every process could read them all
// and every subject can be evaluated at them: the processes then take the
// same start (and the same collective steps). The reason a file is refused,
// "" when it is used.
std::string ReadSavedPosteriors(ZudodRun& r) {
  std::vector<double> values;
  std::string problem;
  bool notReadWhole = false;
  double failed = ReadPosteriorFile(g.nsub, g.leneta, values, problem, &notReadWhole) ? 0 : 1;
  // A file whose text is not read as written is no start to fall back from:
  // the run ends, naming the line.
  if (notReadWhole) RefusePosteriorFile(problem);
  int one = 1;
  globalvec(&failed, &one);
  if (failed == 0) problem = SavedPosteriorsNotUsable(values);
  else if (problem.empty())
    problem = "posteriors.dat could not be read by every process";
  r.ifailread = failed == 0 && problem.empty() ? 0 : 1;
  if (r.ifailread == 0) UsePosteriorValues(g.nsub, g.leneta, values, z.eta_mean2.data());
  return problem;
}

// Steps 23 to 26: the saved posteriors when asked for, else the MAP start.
// A posterior file is only a better start: one that cannot be used (missing,
// of other counts, cut short, holding a value that is not finite or at which
// a subject cannot be evaluated) is refused whole (nothing of it reaches the
// envelopes) with a warning that names the file and the line, and the run
// goes on from the MAP start; one whose text is not read whole ends the run.
void StartPosteriors(ZudodRun& r) {
  r.ifailread = -1;
  std::string problem;
  if (g.itestposter == 1) {
    problem = ReadSavedPosteriors(r);
    ZudodConsole(Record().Text(g.itestui == 1 ? "ifailread from ui=" : "ifailread from cmd=")
                .Int(r.ifailread));
    if (r.ifailread != 0 && myid == 0) {
      std::fprintf(stderr,
                   "Warning: %s; the saved posteriors are not used: the run starts from the "
                   "standard posterior initialization.\n",
                   problem.c_str());
      std::fflush(stderr);
    }
  }
  if (g.ngetmapnp > 0) {
    itmapnp(r.neta, z.eta_mean2.data());
    Record line;
    line.Text(" post itmapnp theta=");
    for (int i = 1; i <= g.ntheta; ++i) line.Real(g.theta(i));
    ZudodConsole(line);
  }
  if (g.itestposter == 1 && myid == 0) {
    EngineLog log;
    log.Empty();
    log.Line("Posterior dist. mean/covariances input requested");
    log.Line("Attempt to read posterior.dat");
    if (r.ifailread == 0) {
      log.Line("Attempt successful to import posteriors");
    } else {
      log.Line("Attempt failed so no imported posteriors");
      log.Line(problem);
      log.Line("Using standard posterior initialization");
    }
    log.Empty();
  }
  EngineBarrier();
  if (g.itestposter == 1 && r.ifailread == 0) {
    z.cycleloop = 1;
  } else {
    z.cycleloop = 0;
    map_initialization();
  }
}

// Step 27: burn-in iterations carry the numbers 1 - nqrburn to 0, unless
// omega is frozen during the burn-in.
void IterationNumbering() {
  g.nomegaburn = 0;
  if (g.ifreezeomegaburn == 1 || g.nqrburn < 0) {
    g.nomegaburn = std::abs(g.nqrburn);
    g.nqrburn = 0;
    g.loopcounter = 1;
  } else {
    g.loopcounter = 1 - g.nqrburn;
  }
}

}  // namespace

// The model cannot be fitted by this engine: the reason in the engine log,
// then the end of the run with a failure status on every process (never an
// evaluation-only result that looks like a fit). The standard error stream
// gets one line, the driver's "Error: " line of the exception, which says
// why and what to do.
void zudodmodelnotsuitable() {
  static const char* const kLines[] = {"Model not suitable for ZUDOD analysis",
                                       "Possibly nonlinear covariate model or",
                                       "some other unimplemented feature "};
  if (myid == 0) {
    EngineLog log;
    log.Empty();
    log.Line("FATAL ERROR IN ZUDOD!");
    for (const char* line : kLines) log.Line(line);
  }
  EngineBarrier();
  EngineMpiFinalize();
  if (myid != 0) std::exit(1);
  ThrowModelException(std::string("Model not suitable for ZUDOD analysis: ") +
                      kNoMuReferencedForm);
}

void ZudodStartSequence(bool discard) {
  bool flag[2] = {false, false};
  int dimen = g.leneta + (g.impsampdof > 2 ? 1 : 0), atmost = 1000000000, taus = 0;
  int bits = g.iflagscramble == 2 ? 30 : 31, scramble = g.iflagscramble;
  insobl(flag, &dimen, &atmost, &taus, g.quasi.data(), &bits, &scramble);
  if (discard)
    for (int k = 0; k < 1024; ++k) gosobl(g.quasi.data());
}

void ZudodStartUp(ZudodRun& r) {
  poly_vinit_define();
  int ierr = 0;
  initializempi(&ierr);
  AliveRecord(r.name);
  EngineBarrier();
  initvariableszudod(r.neta, r.maxiter, r.nsubj);
  startenginelogfile(r.name, r.maxiter);
  EngineBarrier();
  r.t0 = ProcessorSeconds();
  if (canusesaem_() == 0) zudodmodelnotsuitable();
  MuReferencing(r);
  forgetregressionuninformed();
  int seed = -1;
  dran3(seed);
  BeginStoppableFit();
  initengine(r.maxiter, r.theta0, r.nth, r.omega0, r.neta, r.nsubj, r.etaout, &r.mapobj);
  if (StartUpStopped()) return;
  // Begun once the start is evaluated, so that a run refused there leaves
  // the histories of the run before.
  openzudodhistory();
  z.npack = g.npackglobal;
  g.isinglesub = 0;
  for (int i = 1; i <= z.npack; ++i) {
    g.xpls(i) = g.xbestloglike(i);
    g.typx(i) = g.typxbestloglike(i);
  }
  g.sigmalchol = std::sqrt(g.sigmasq);
  FirstMap(r);
  if (StartUpStopped()) return;
  z.acclikeold = -r.mapobj;
  g.iexitcode = 4;
  ZudodStartSequence(true);
  r.limit = *r.maxiter > 1 ? *r.maxiter : 1;
  StartPosteriors(r);
  if (StartUpStopped()) return;
  r.startTheta.assign(g.theta.data(), g.theta.data() + g.ntheta);
  IterationNumbering();
  r.nparam = g.ntheta + g.leneta;
}
