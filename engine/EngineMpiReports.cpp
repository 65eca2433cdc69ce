// The engine log's header and the reports of an engine's iterations.
#include <cmath>
#include <cstdio>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineReportSupport.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

using fortfmt::GField;
using fortfmt::Record;

namespace {
// Does not flush; callers do so after their last line.
void Console(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}
}  // namespace

// Only the first process opens the log, afresh, but writecfwarning is called on every process; on
// the first it runs while the log is open, between the title and the iteration limit.
void initenginelogfile(const char* enginename, int* maxiter) {
  if (myid == 0) {
    EngineLog log(true);
    log.Record(Record().Text(Trimmed(EngineName20(enginename))).Text(" engine log file "));
    writecfwarning();
    log.Record(Record().Text("MAX ITERS =").Int(*maxiter));
    log.Empty();
  } else {
    writecfwarning();
  }
  EngineBarrier();
}

void iterbeginreport(int* iteration, double* ll) {
  if (myid == 0) {
    const std::string head = Record().Text("Starting iteration ").Int(*iteration).Str();
    const std::string value = " Starting -LL value = " + GField(*ll, 16, 8);
    {
      // The inner block closes the log before the console lines are written, so the file is
      // complete by then.
      EngineLog log;
      log.Empty();
      log.Line(head);
      log.Line(value);
    }
    Console(head);
    Console(value);
    std::fflush(stdout);
  }
  EngineBarrier();
}

void iterendreport(int* iteration, double* ll) {
  // Collected outside the rank test, so every process takes part, and paired with EndOdeCollection
  // at the end on every process too. A return added in between would break that pairing.
  OdeFailures failures = CollectOdeFailures();
  if (myid == 0) {
    // ll is the minimised -LL, so the sign is turned for the progress report: 1234.5 is passed on
    // as -1234.5.
    double loglike = -*ll;
    reportprogress_(iteration, &loglike, global_variables.theta.data());
    EngineLog log;
    log.Line("End of iteration -LL value = " + GField(*ll, 16, 8));
    if (failures.Any()) {
      // Needs the log open, since the explanations reach it through ENGINE_LOG_UNIT.
      ReportOdeErrorCodes(failures.codes.data(), (int)failures.codes.size(), 1,
                          failures.maxpair);
    }
    log.Record(Record().Text("Completed iteration").Int(*iteration));
    log.Empty();
  }
  EndOdeCollection();
}

void writeestimatesthetaresult(double* llend, double* llstart) {
  if (myid == 0) {
    EngineLog log;
    log.Record(Record().Text("   Optimization results: "));
    log.Line("    Starting -LL value = " + GField(*llstart, 16, 8) +
             "   End of iteration -LL value =   " + GField(*llend, 16, 8) + " Gap = " +
             GField(std::fabs(*llend - *llstart), 16, 8));
  }
  // The log has gone out of scope and is closed here, so no process passes the barrier before the
  // lines are in the file.
  EngineBarrier();
}

void iterlimitachieved(int* maxiter, double* a, double* b) {
  // The limit counts as exceeded only once loopcounter has passed it: with maxiter = 100, a
  // loopcounter of 100 returns and 101 sets exit code 4.
  if (*maxiter >= global_variables.loopcounter) return;
  global_variables.iexitcode = 4;
  if (myid == 0) {
    EngineLog log;
    log.Empty();
    log.Record(Record().Text("Convergence not achieved within"));
    log.Record(Record().Text("maximum iteration limit of").Int(*maxiter));
    // The difference is printed with its sign, unlike the absolute gap in
    // writeestimatesthetaresult.
    log.Record(Record().Text("The smallest gap achieved is - ").Real(*a - *b));
  }
  EngineBarrier();
}

void exitcheck(int* maxiter, int* done) {
  // Only a limit of zero means an evaluation run. Otherwise done is left untouched, so the caller
  // must have set it beforehand.
  if (*maxiter != 0) return;
  global_variables.itrmcdcommon = 0;
  if (myid == 0) {
    EngineLog log;
    log.Record(Record().Text("Evaluation run only, no optimization attempted."));
    log.Record(Record().Text("Terminal parameters are same as initial parameters"));
    log.Record(Record().Text("Exitcode = 0"));
    log.Empty();
  }
  EngineBarrier();
  *done = 1;
}

void logconvergence(const char* enginename, double* gap, double* ll) {
  // The other processes return at once, and no barrier follows. Nothing is tested here: the caller
  // has already decided that the fit converged.
  if (myid != 0) return;
  const std::string name = EngineName20(enginename);
  Console(Record().Text(name).Text(" convergence achieved").Str());
  std::fflush(stdout);
  EngineLog log;
  log.Empty();
  log.Record(Record()
                 .Text(name)
                 .Text(" convergence achieved on iteration")
                 .Int(global_variables.loopcounter));
  log.Record(Record().Text("gap = ").Real(*gap));
  log.Record(Record().Text(name).Text(" \\ reduced to less than 0.001"));
  log.Record(Record().Text("Optimal obj -LL value =").Real(*ll));
  log.Empty();
}

void checkprogress(const char* enginename, int* gapreductionindex, int* done) {
  // Counts up to 4 are tolerated and leave done as it was; 5 is the first to end the iterations.
  if (*gapreductionindex <= 4) return;
  Console(Record().Text("FO non convergent, GapReductionIndex =").Int(*gapreductionindex).Str());
  std::fflush(stdout);
  if (myid == 0) {
    EngineLog log;
    log.Empty();
    log.Empty();
    log.Record(Record().Text(EngineName20(enginename)).Text(" noncovergent - gap failed to close"));
  }
  // The negative sign marks the failed end while keeping the minimiser's code: an itrmcdcommon of
  // 3 gives -3.
  global_variables.iexitcode = -global_variables.itrmcdcommon;
  EngineBarrier();
  *done = 1;
}

// Follows the same collect, report and end sequence as iterendreport, but passes on the caller's
// phase where that routine passes 1. The log is opened only when some process's failures were
// collected, so a clean phase adds nothing to it.
void integrationerrormessage(int* phase) {
  OdeFailures failures = CollectOdeFailures();
  if (myid == 0 && failures.Any()) {
    EngineLog log;
    ReportOdeErrorCodes(failures.codes.data(), (int)failures.codes.size(), *phase,
                        failures.maxpair);
  }
  EndOdeCollection();
}
