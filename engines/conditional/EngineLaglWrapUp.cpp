// The end of a Laplacian run: stop handling, the final vector, the final
// checks and "LLbysub.dat", the standard errors, the final eta pass and the
// report, and the end of every process but the first.
#include <cstdio>
#include <ctime>

#include "driver/ResultFile.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineReportSupport.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/StopRequest.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/FreshModes.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "ode/FortranFormat.h"
#include "engines/sampling/UninformedColumns.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;
LaglEngineVariables& lv = laglenginevariables;

void CopyVec(double* to, const double* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

EngineArray<double>* LaglArrays[] = {
    &lv.xlagl, &lv.xplslagl, &lv.typxlagl, &lv.gplslagl, &lv.hwrklagl,
    &lv.hessiandiagonallagl, &lv.gradientcurrentiterlagl, &lv.newtonstepdirectionlagl,
    &lv.diagonalscalingmatrixlagl, &lv.wrklagl, &lv.gradientdifferencelagl,
    &lv.hessianmultiplysteplagl};
const char* LaglNames[] = {
    "xlagl", "xplslagl", "typxlagl", "gplslagl", "hwrklagl", "hessiandiagonallagl",
    "gradientcurrentiterlagl", "newtonstepdirectionlagl", "diagonalscalingmatrixlagl",
    "wrklagl", "gradientdifferencelagl", "hessianmultiplysteplagl"};

// Step 1 and 2: the stop watcher, a user stop, and the limit of 100 major
// iterations. A loop that ran out of major iterations without a decision has
// not converged: it reports 4, the code of an iteration limit, which the
// report and the guide document (0 would read as an evaluation-only run),
// and records that this limit, not /n, ended it, so that the warning can
// say which limit it was.
void EndOfLoop(LaglRun& r, bool ranloop) {
  saveearlyvars.stopforwritecheck = 0;
  const bool watching = isstopon_() != 0;
  StopWatcherOffTogether();
  if (watching) r.f = lv.laglbestll;
  if (saveearlyvars.globalstop != 0) {
    r.itrmcd = 6;
    saveearlyvars.globalstop = 0;
    g.iexitcode = 6;
    saveearlyvars.stopforwritecheck = 1;
    r.stopwrite = true;
  }
  if (g.loopcounter >= kLaglMaxMajor) {
    r.itrmcd = 4;
    Console(Record().Text("LoopCounterlim = ").Int(kLaglMaxMajor));
    Console(Record().Text("maximum number of outer iterations is reached"));
  }
  if (ranloop && !r.decided && !r.stopwrite) {
    g.iexitcode = 4;
    g.imajorcapreached = kLaglMaxMajor;
    // The objective reported is the one at the estimates.
    FreshModesDrop(r.npack);
    r.f = lv.laglbestll;
  }
}

// Step 3: the final vector into the parameter state and every copy of it.
void FinalVector(LaglRun& r) {
  std::vector<double> x(r.npack + 1, 0.0);
  if (*r.maxiter <= 0) {
    CopyVec(x.data(), lv.xplslagl.data(), r.npack);
  } else {
    double bestll = 0;
    getbestvecx(&bestll, x.data(), &r.npack);
    Console(Record().Text("LAGLBestLL = ").Real(bestll));
    Console(Record().Text("retrieved LAGLBestLL x-coord solution"));
    for (int i = 1; i <= r.npack; ++i) Console(Record().Int(i).Real(x[i - 1]));
  }
  ParametersFromPacked(x.data());
  int ld = g.leneta > 0 ? g.leneta : 1, np = 0;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, r.savex.data(), &ld, &np);
  CopyVec(lv.xplslagl.data(), r.savex.data(), r.npack);
  CopyVec(g.xpls.data(), r.savex.data(), r.npack);
  CopyVec(g.xbestloglike.data(), r.savex.data(), r.npack);
}

// Steps 4 and 5: times and the summary of the minimisation.
void RunSummary(LaglRun& r) {
  g.tenginerun = ProcessorSeconds() - r.t0;
  int phase = 3;
  integrationerrormessage(&phase);
  if (myid == 0) {
    Console(Record().Text("stabilized -LL value = ").Real(r.f));
    Console(Record().Text("main engine time in secs=").Real(g.tenginerun));
    Console(Record().Text(" exit code from umdriver =").Int(g.iexitcode));
    EngineLog log;
    if (r.itrmcd == 0) {
      log.Line("No optimization attempted - maxiters=0");
    } else if (r.itrmcd == 6) {
      log.Line("MANUAL STOP");
      log.Line("User pushed stop button in UI");
    } else {
      log.Line("Main umdriver optimization for engine 5 terminated");
      log.Record(Record().Text("ITRMCD exit code from umdriver = ").Int(r.itrmcd));
      log.Line("1,2,3 = probable success, 4 = maxiterations reached");
      log.Line("7 = Linesearch failed to find any good gradient to move");
    }
    if (g.imajorcapreached != 0)
      log.Record(Record().Text("Limit of major iterations (restarts of the minimiser) reached:")
                     .Int(g.imajorcapreached).Text(" after").Int(g.itotaliter)
                     .Text(" iterations, below the iteration limit").Int(*r.maxiter));
  }
  std::fflush(stdout);
  EngineBarrier();
}

// Step 6: a final objective out of range ends the run on every process,
// naming the subject whose model cannot be evaluated when that is the cause.
void CheckFinalValue(LaglRun& r) {
  if (isgoodr8(&r.f) == 1) return;
  endonfailedblups();
  if (myid == 0) {
    Record rec = Record().Text("Fatal error: in engine 5 final -LL value is out of range: ").Real(r.f);
    {
      EngineLog log;
      log.Record(rec);
    }
    rec.Write(stdout);
    std::fflush(stdout);
  }
  throwmodelexception_();
}

// "LLbysub.dat" with its closing record of the total and the sum.
void WriteLaglLLbySub(double f) {
  if (myid != 0) return;
  ResultFile file("LLbysub.dat", ResultFile::Staged);
  std::FILE* out = file.fp();
  double sum = 0;
  for (int j = 1; j <= g.nsub; ++j) {
    std::fprintf(out, "%s     %s\n", fortfmt::IntField(j, 5).c_str(),
                 fortfmt::FixedField(g.blupllsub(j), 18, 6).c_str());
    sum += g.blupllsub(j);
  }
  std::fprintf(out, "%s\n", Record().Text("totlaplace, sumllbysub = ").Real(f).Real(sum).Str().c_str());
  file.Close();
}

// Step 7: per-subject contributions, "LLbysub.dat" and the total.
void Totals(LaglRun& r) {
  int ns = g.nsub;
  globalvec(g.blupllsub.data(), &ns);
  WriteLaglLLbySub(r.f);
  EngineBarrier();
  g.finalenginell = -r.f;
  Console(Record().Text("TOTLAPLACE = ").Real(-r.f));
  Console(Record().Text("Elapsed Engine Run Time = ").Text(fortfmt::FixedField(g.tenginerun, 14, 3)));
  std::fflush(stdout);
  EngineBarrier();
}

// Steps 8 and 9: standard errors unless the user stopped the run.
void StandardErrors(LaglRun& r) {
  if (!r.stopwrite) {
    const double t = ProcessorSeconds();
    if (!isstopon_()) stopon_();
    EngineStandardErrors(r.npack, lv.xplslagl.data(), r.stderrtable);
    StopWatcherOffTogether();
    if (g.iflagstderr != 0) {
      double bestll = 0;
      getbestvecx(&bestll, g.xbestloglike.data(), &r.npack);
      int phase = 2;
      integrationerrormessage(&phase);
    }
    g.tstderrrun = ProcessorSeconds() - t;
    if (myid == 0) {
      if (saveearlyvars.globalstop != 0) {
        Record rec = Record().Text("StopEarly was requested during SE calculation");
        rec.Write(stdout);
        EngineLog log;
        log.Record(rec);
      }
      Console(Record().Text("std error time=").Text(fortfmt::FixedField(g.tstderrrun, 14, 3)));
      Console(Record());
    }
    std::fflush(stdout);
    EngineBarrier();
  }
  if (r.stopwrite || saveearlyvars.globalstop != 0) {
    // -99 marks "not computed", as everywhere in the area: a 0 would read as
    // a standard error.
    MarkStdErrNotComputed(r.stderrtable, r.npack);
    if (g.iflagwhichstderr == 3) g.iflagwhichstderr = 1;
    saveearlyvars.globalstop = 0;
    r.stopped = true;
  }
}

// Steps 10 and 11: the final eta pass at the best vector, the report, the
// random effects out and the optional nonparametric step. A fit that a stop
// request ended (in its iterations or its standard errors) reports the best
// point as its evaluation left it: the etas, the subjects' shares and the
// etas' standard deviations that the best-vector store keeps, without a pass
// that would form every subject's Hessian again at the same modes.
void FinalEtaPass(LaglRun& r) {
  int ld = g.leneta > 0 ? g.leneta : 1;
  double sd = 0;
  unpackparameters1_(g.theta.data(), g.diomegalchol.data(), &sd, g.xbestloglike.data(), &ld);
  g.isinglesub = 0;
  g.iflaginvhblup = 1;
  if (r.stopped) {
    ParametersFromPacked(g.xbestloglike.data());
    resetetatable();
    heldetadeviations();
  } else {
    double f = 0;
    fcnlaglthetad2(&r.npack, g.xbestloglike.data(), &f);
  }
  globalblups2();
  judgefitteduninformed();
  EngineFinalReport(r.stderrtable, r.name, r.maxiter, g.finalenginell);
  EngineBarrier();
  EngineEtasAndNonparametricStep(r.neta, r.nsubj, r.etaout);
  std::fflush(stdout);
  EngineBarrier();
}

}  // namespace

void initlaglvariables(int* h) {
  const long long n = *h > 0 ? *h : 0;
  for (int i = 0; i < 12; ++i) {
    if (LaglArrays[i] == &lv.hwrklagl)
      LaglArrays[i]->create(LaglNames[i], n, n);
    else
      LaglArrays[i]->create(LaglNames[i], n);
  }
}

void freelaglvariables() {
  for (int i = 0; i < 12; ++i)
    if (LaglArrays[i]->created()) LaglArrays[i]->release(LaglNames[i]);
}

void LaglWrapUp(LaglRun& r, bool ranloop) {
  EndOfLoop(r, ranloop);
  FinalVector(r);
  RunSummary(r);
  CheckFinalValue(r);
  Totals(r);
  StandardErrors(r);
  FinalEtaPass(r);
  freelaglvariables();
  EngineFinishProcesses();
  Console(Record().Text("Normal exit from engine 5, exit code =").Int(g.iexitcode));
  std::fflush(stdout);
}
