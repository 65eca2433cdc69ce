// The end of the stochastic approximation EM engine: the final parameters
// into the model, the random effects at them, every subject's marginal
// likelihood by importance sampling (small samples until two estimates
// agree, then 2000 draws), the posterior summaries, the engine log, the
// report through the framework, the optional nonparametric step and the end
// of every process but the first.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "driver/EarlyStop.h"
#include "engine/StandardErrors.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "engines/sampling/SampleStatistics.h"
#include "engines/sampling/UninformedColumns.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

void Rows(const double* m, int n) {
  for (int i = 0; i < n; ++i) {
    Record rec;
    for (int j = 0; j < n; ++j) rec.Real(m[i + j * n]);
    SaemConsole(rec);
  }
}

// A stop request in the final pass (a stop.txt other than the one that
// ended the iterations there on some process, or the watcher's flag while
// the modes are searched), decided by every process together: the pass
// ends, its likelihood not computed. A request after the one that ended the
// iterations gets a notice of its own (the first request of the run is
// acknowledged when seen).
bool FinalPassStopped(SaemRun& r) {
  if (r.passstopped) return true;
  const bool earlier = r.stopped;
  int local = NewStopFileExists() || stoprequested_() != 0;
  checkforstop(&local);
  if (!Stopped()) return false;
  r.passstopped = true;
  r.stopped = true;
  saveearlyvars.stopforwritecheck = 1;
  g.iexitcode = 6;
  if (earlier) AnnounceLaterStop();
  return true;
}

// The handed-off parameters become the model's, and the random effects are
// estimated at them: the centre of each subject's envelope and the final
// eta table of the report (gathered on every process). A stop request there
// leaves the random effects of the start-up's last pass.
void FinalParametersAndEtas(SaemRun& r) {
  ParametersFromPacked(g.xbestloglike.data());
  Record rec;
  rec.Text("final xbestloglike=");
  for (int i = 1; i <= r.npack; ++i) rec.Real(g.xbestloglike(i));
  SaemConsole(rec);
  g.iflaginvhblup = 0;
  int mode = 1;
  double f = 0;
  const std::vector<double> start(g.etatable.data(), g.etatable.data() + g.etatable.size());
  estblups(&mode, &f);
  if (FinalPassStopped(r)) {
    for (std::size_t k = 0; k < start.size(); ++k) g.etatable.data()[k] = start[k];
    return;
  }
  endonfailedblups();  // the final estimates: a subject failing there ends the run
  globalblups2();
}

// The likelihood pass ended by a stop request: not computed, nor any
// subject's share of it.
void LikelihoodNotComputed(SaemRun& r) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int s = 1; s <= g.nsub; ++s) g.blupllsub(s) = nan;
  r.llhires = nan;
  SaemConsole(Record().Text("final likelihood pass stopped on request: -LL not computed"));
}

// Subject s's log-likelihood from its envelope at its random effects (the
// mode at the final parameters); small samples repeated until two estimates
// agree within 0.001 (5 to 15 of them), then 2000 draws twice.
double SubjectLikelihood(SaemRun& r, int s, double* lores) {
  const int n = g.leneta;
  SaemSubjectEnvelope(r.scaleburn3[s - 1], s);
  std::FILE* out96 = SaemNumberedFile(96);
  double ll = 0, prev = 0;
  int it = 1;
  for (;;) {
    int nsamp = 50 * n;
    fgintll(&s, &nsamp, r.dsample2.data(), r.wtcond2.data(), &ll);
    // A stop request: the pass's stop check ends it, this subject unfinished.
    if (stoprequested_() != 0) return ll;
    if (out96) Record().Int(s).Int(it).Real(ll).Write(out96);
    if (it > 4 && std::fabs(ll - prev) <= 0.001) break;
    prev = ll;
    if (it == 15) break;
    ++it;
  }
  *lores = ll;
  int nsamp = 2000;
  fgintll(&s, &nsamp, r.dsample2.data(), r.wtcond2.data(), &ll);
  fgintll(&s, &nsamp, r.dsample2.data(), r.wtcond2.data(), &ll);
  if (stoprequested_() != 0) return ll;
  if (std::FILE* out50 = SaemNumberedFile(50))
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) Record().Real(g.omegacholsub(i, j)).Write(out50);
  if (out96) Record().Text("lssample").Int(s).Int(it).Real(ll).Write(out96);
  SaemConsole(Record().Text("final ll=").Int(s).Real(ll));
  return ll;
}

void LikelihoodPass(SaemRun& r) {
  if (r.passstopped) return LikelihoodNotComputed(r);
  const int n = g.leneta, ns = g.nsub;
  SaemConsole(Record().Text("etaomega="));
  Rows(g.omegasubnew.data(), n);
  SaemConsole(Record().Text("iexitcode=").Int(g.iexitcode));
  SaemConsole(Record().Text("computing log likelihood"));
  SaemStartImportancePoints();
  std::vector<double> omegasubmean(static_cast<std::size_t>(n) * n, 0.0);
  double llores = 0, llhires = 0;
  for (int s = 1; s <= ns; ++s) {
    if (FinalPassStopped(r)) return LikelihoodNotComputed(r);
    double lores = 0;
    const double ll = SubjectLikelihood(r, s, &lores);
    llores += lores;
    llhires += ll;
    g.blupllsub(s) = -ll;
    SaemConsole(Record().Text("isub=").Int(s));
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) omegasubmean[(i - 1) + (j - 1) * n] += g.omegasubnew(i, j);
  }
  // A stop request during the last subject ends the pass as one between two.
  if (FinalPassStopped(r)) return LikelihoodNotComputed(r);
  for (double& v : omegasubmean) v /= ns;
  SaemConsole(Record().Text("lores ll=").Real(llores));
  SaemConsole(Record().Text("hires ll=").Real(llhires));
  SaemConsole(Record().Text("check post mean omega"));
  Rows(omegasubmean.data(), n);
  // Mean and covariance of the subjects' random effects, printed only.
  for (int s = 1; s <= ns; ++s) r.wtcond2[s - 1] = 1.0 / ns;
  int nsub = ns, nn = n, ld = n;
  discretestat(&nsub, &nn, g.etatable.data(), &ld, r.wtcond2.data(), &g.xmusubnew(1),
               g.omegasubnew.data(), &ld);
  SaemConsole(SaemValues("grand mean of means", &g.xmusubnew(1), n));
  SaemConsole(Record().Text("cov of posterior means"));
  Rows(g.omegasubnew.data(), n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) g.omegasubnew(i, j) += omegasubmean[(i - 1) + (j - 1) * n];
  SaemConsole(Record().Text("em omega"));
  Rows(g.omegasubnew.data(), n);
  if (std::FILE* out72 = SaemNumberedFile(72))
    for (int s = 1; s <= ns; ++s) SaemValues("", &g.etatable(1, s), n).Write(out72);
  r.llhires = llhires;
}

// The final pass's -LL with its 2000 points, or, when a stop request ended
// the pass (NaN), the words the report has for it.
Record OptImpRecord(const char* label, double llhires) {
  if (std::isnan(llhires))
    return std::move(Record().Text(label).Text(" ").Text(kLikelihoodNotComputed));
  return std::move(Record().Text(label).Real(-llhires).Text(" Npoint=").Int(2000));
}

// The final log block: no convergence is claimed, the engine ran its fixed
// number of iterations (or fewer, stopped; or evaluated only) and its
// estimates passed their checks or not.
void FinalLogBlock(const SaemRun& r) {
  if (myid == 0) {
    EngineLog log(false, true);
    log.Empty();
    if (*r.maxiter == 0) {
      log.Line("SAEM evaluation completed");
      log.Line("exit code=0, LL evaluation only mode, no optimization performed");
    } else {
      log.Record(Record().Text("SAEM iterations completed:").Int(r.done).Text(" of").Int(
          *r.maxiter));
      log.Line("a fixed number of iterations, no convergence test");
      if (r.checkstopped)
        log.Line("exit code=6, stopped by stop.txt in the check of its end: the averages of "
                 "the iterations, with the likelihood of the final pass");
      else if (g.iexitcode == 6)
        log.Line("exit code=6, stopped by stop.txt: the averages of the iterations completed");
      else if (g.iexitcode == 1)
        log.Line("exit code=1, the iterations settled and the likelihood did not fall");
      else
        log.Record(Record().Text("exit code=").Int(g.iexitcode).Text(
            ", the estimates cannot be trusted (see the warnings)"));
    }
    log.Record(OptImpRecord("OPT IMP -LL=", r.llhires));
    SaemConsole(Record());
    SaemConsole(OptImpRecord("OPT IMP  -LL=", r.llhires));
    log.Empty();
  }
  std::fflush(stdout);
  EngineBarrier();
}

// The check of the end (SaemProbeEnd), with the watcher on as in every
// other method's check of its end: the probe looks for a request after each
// of its evaluations, all processes together, and a request ends the fit at
// the end being checked, the averages of all the iterations with the
// likelihood and the subjects' shares of it that the final pass computed
// (the probe puts back what its evaluations overwrote), ReturnCode 6. A
// stop.txt made since the final pass's last look is seen as the check
// begins. After a stop in the iterations or the final pass it does not run.
void CheckEnd(SaemRun& r) {
  if (r.stopped || *r.maxiter <= 0 || g.iexitcode != 1) return;
  {
    StopPhaseScope phase(kStopInEndCheck);
    if (!isstopon_()) stopon_();
    if (!StopRequestedTogether()) SaemProbeEnd(r);
  }
  // The check's collective looks took every request made during it: one
  // made after its last evaluation cut nothing short, and the fit stands.
  if (isstopon_()) stopoff_();
  if (!Stopped()) return;
  saveearlyvars.globalstop = 0;
  saveearlyvars.stopforwritecheck = 1;
  g.iexitcode = 6;
  r.checkstopped = true;
}

// Whether the fit can be trusted (SaemJudgeFit), where it can, the check of
// its end (CheckEnd), and the thetas the regression held named
// (UninformedColumns.h): after the check, which leaves them out of its
// moves, so that what it finds is said beside them.
void JudgeAndCheckEnd(SaemRun& r) {
  SaemJudgeFit(r);
  CheckEnd(r);
  judgeuninformedthetas();
}

void ReportAndSteps(SaemRun& r) {
  g.tenginerun = ProcessorSeconds() - r.t0;
  g.finalenginell = r.llhires;
  const double t = ProcessorSeconds();
  // SAEM computes no standard errors: a request for them is answered so.
  const bool asked = g.iflagstderr != 0;
  g.iflagstderr = 0;
  if (asked) {
    stderrnotcomputed(r.stderrtable,
                      "Std error computation requested, but SAEM computes no standard errors");
    EngineWarning("Standard errors: SAEM (method " + std::to_string(g.imethod) +
                  ") computes none, and /xstderr is ignored (methods 1 and 3 to 6 "
                  "compute them).");
  } else {
    EngineStandardErrors(r.npack, g.xbestloglike.data(), r.stderrtable);
  }
  if (g.iflagstderr != 0) {
    int phase = 2;
    integrationerrormessage(&phase);
  }
  g.tstderrrun = ProcessorSeconds() - t;
  EngineFinalReport(r.stderrtable, r.name, r.maxiter, r.llhires);
  EngineBarrier();
  EngineEtasAndNonparametricStep(r.neta, r.nsubj, r.etaout);
  std::fflush(stdout);
}

}  // namespace

void SaemEndStoppedInStartUp(SaemRun& r) {
  EndStoppedInStartUp(r, r.t0, false, [] {
    SaemCloseNumberedFiles();
    if (g.xmusub.created()) g.xmusub.release("xmusub");
    if (g.xmusubnew.created()) g.xmusubnew.release("xmusubnew");
  });
}

void SaemFinish(SaemRun& r) {
  // The final pass is stoppable too: the watcher ends the modes' pass at
  // once, and the likelihood pass looks for stop.txt before each subject.
  // The stop.txt that ended the iterations asks for no more: touching it
  // again, or creating it anew, ends the pass. Iterations that ran to their
  // end leave no file to pass over: one there now was made after their last
  // look, and ends the pass.
  SetStopPhase(kStopInFinalPass);
  if (r.stopped) PassOverStopFileAsItIs();
  if (!isstopon_()) stopon_();
  FinalParametersAndEtas(r);
  LikelihoodPass(r);
  if (isstopon_()) stopoff_();
  ForgetPassedOverStopFile();
  saveearlyvars.globalstop = 0;
  JudgeAndCheckEnd(r);
  FinalLogBlock(r);
  ReportAndSteps(r);
  logfinal();
  SaemCloseNumberedFiles();
  if (g.xmusub.created()) g.xmusub.release("xmusub");
  if (g.xmusubnew.created()) g.xmusubnew.release("xmusubnew");
  EngineMpiFinalize();
  if (myid != 0) {
    std::fflush(stdout);
    std::exit(0);
  }
  SaemConsole(Record().Text("Normal exit from SAEM engine, exit code=").Int(g.iexitcode));
  std::fflush(stdout);
}
