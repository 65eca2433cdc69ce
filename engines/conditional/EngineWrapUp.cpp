// Shared steps of the first-order and Lindstrom-Bates engines.
#include "engines/conditional/EngineWrapUp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "driver/ResultFile.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineReportSupport.h"
#include "engine/EngineRoutines.h"
#include "engine/FinalReport.h"
#include "engine/GlobalVariables.h"
#include "engine/StdErrSupport.h"
#include "engine/StopRequest.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/Nonparametric.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

void AliveRecord(const std::string& name20) {
  if (myid != 0) return;
  Record()
      .Text(Trimmed(name20))
      .Text(" process ")
      .Int(myid + 1)
      .Text(" of ")
      .Int(global_variables.numprocs)
      .Text(" is alive")
      .Write(stdout);
  std::fflush(stdout);
}

bool StabiliseEtas(bool stopTests, EtaStabilisation* out) {
  out->previous = 1e100;
  out->settled = false;
  int mode = 1;
  for (int call = 1; call <= 20; ++call) {
    double b = 0;
    estblups(&mode, &b);
    if (stopTests && saveearlyvars.globalstop != 0) return false;
    out->last = b;
    if (std::fabs(out->previous - b) <= 0.001) {
      out->settled = true;
      return true;
    }
    out->previous = b;
  }
  return true;
}

void WriteLLbySub() {
  GlobalVariables& g = global_variables;
  if (myid != 0) return;
  ResultFile out("LLbysub.dat", ResultFile::Staged);
  for (int i = 1; i <= g.nsub; ++i)
    std::fprintf(out.fp(), "%s     %s\n", fortfmt::IntField(i, 5).c_str(),
                 std::isnan(g.blupllsub(i)) ? "                NA"
                                           : fortfmt::FixedField(g.blupllsub(i), 18, 6).c_str());
  out.Close();
}

std::vector<double> LinearisedTermsBySubject() {
  GlobalVariables& g = global_variables;
  std::vector<double> terms(g.nsub > 0 ? g.nsub : 0, 0.0);
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  for (int s = 1; s <= g.nsub; ++s) {
    if (s % procs != myid) continue;
    g.nobs = g.newsub(s + 1) - g.newsub(s);
    if (g.nobs == 0) continue;
    int isub = s;
    fcnthetad2s2one(&isub, &terms[s - 1]);
  }
  return terms;
}

void MarkStdErrNotComputed(double* stderrtable, int npack0) {
  if (!stderrtable) return;
  const long long n = 3LL * npack0 * npack0;
  for (long long i = 0; i < n; ++i) stderrtable[i] = -99.0;
}

// The framework's standard errors at x, the engine's best vector (all of
// xbestloglike is handed over, as the framework sizes its steps by it).
void EngineStandardErrors(int npack, double* x, double* stderrtable) {
  int n = npack;
  int nx = static_cast<int>(global_variables.xbestloglike.size());
  stderrhess(&n, x, &nx, stderrtable);
}

// The framework's final report: estimates, convergence summary and
// bluptable.dat from the first process, the final residuals from all.
void EngineFinalReport(double* stderrtable, const std::string& name20, int* maxiter, double ll) {
  int id = global_variables.idengine;
  writecheck(stderrtable, &id, name20.c_str(), maxiter, &ll);
}

void EngineNonparametricStep(int* neta, int* nsubj, double* etaout) {
  if (global_variables.iflagnp <= 0) return;
  // A fit that a stop request ended, in any phase, runs no nonparametric
  // step (its passes can take longer than the fit): the run ends as the
  // request asked, and the notice and the warning say so. Decided by every
  // process together, as the step is collective.
  if (FitStoppedTogether()) {
    if (myid == 0) {
      const Record r = Record().Text("Nonparametric step not run: the fit was stopped on request");
      r.Write(stdout);
      std::fflush(stdout);
      EngineLog log;
      log.Record(r);
    }
    return;
  }
  const double t = ProcessorSeconds();
  engine7npar(neta, nsubj, etaout);
  if (myid == 0)
    std::printf(" Nonparametric engine runtime =%s\n",
                fortfmt::FixedField(ProcessorSeconds() - t, 10, 3).c_str());
}

void EngineEtasAndNonparametricStep(int* neta, int* nsubj, double* etaout) {
  GlobalVariables& g = global_variables;
  const long long n = static_cast<long long>(*neta) * *nsubj;
  if (etaout && g.etatable.created())
    for (long long i = 0; i < n && i < g.etatable.size(); ++i) etaout[i] = g.etatable.data()[i];
  EngineNonparametricStep(neta, nsubj, etaout);
}

// The MAP-NP start; the engine then continues from its fixed effects, so the
// best vector is packed again from them (omega and its factor are unchanged).
void EngineMapStart(int* neta) {
  GlobalVariables& g = global_variables;
  if (g.ngetmapnp <= 0) return;
  std::vector<double> etaout((std::size_t)(g.leneta > 0 ? g.leneta : 1) * (g.nsub > 0 ? g.nsub : 1));
  itmapnp(neta, etaout.data());
  stderrsupport::PackInternal(g.xbestloglike.data());
}

void EngineFinishProcesses() {
  GlobalVariables& g = global_variables;
  int ns = g.nsub;
  globalvec(g.blupllsub.data(), &ns);
  logfinal();
  EngineMpiFinalize();
  if (myid != 0) {
    std::fflush(stdout);
    std::exit(0);
  }
}

void NormalExitRecord(const std::string& name20) {
  if (myid != 0) return;
  Record().Text("Normal exit from " + Trimmed(name20) + " engine").Write(stdout);
  Record().Text("Exit code=").Int(global_variables.iexitcode).Write(stdout);
  std::fflush(stdout);
}

double ProcessorSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
