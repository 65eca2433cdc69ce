// The engine framework in every process of an MPI job (run with three).
//   startup:   MPI start-up, the engine log and the start-up with the stub
//              model; every process must end with the same starting vector
//              and objective, and the log must be the one a single process
//              writes (but for the process count); then ODE failures of
//              single processes are collected and reported.
//   stop:      the processes iterate with a stop check each; the first
//              creates "stop.txt"; all must stop at the same iteration.
//   sobolstop: the first process runs the Sobol sequence past its end while
//              the others wait at a barrier; the job must end with status 1.
// Exit status 0 when every check holds.
#include <mpi.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/EarlyStop.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Sobol.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

GlobalVariables& g = global_variables;
int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "process %d: %s\n", myid, what);
    ++failures;
  }
}

// The same value in every process.
bool Agree(double v) {
  double lo = 0, hi = 0;
  MPI_Allreduce(&v, &lo, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(&v, &hi, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return lo == hi;
}

const char* const kExpectedLog =
    " FOCE-LB engine log file \n"
    " MAX ITERS =         100\n\n"
    "\n Model evaluation ODE level used:\n"
    "  3=DVERK non-stiff\n"
    "\n Other flags and run conditions/tolerances:\n\n"
    "         2  NSUB\n"
    "         5  NUMFREEPARAM\n"
    "         2  NUMFREEFIXEF\n"
    "         1  NUMFREEEPS  \n"
    "         2  NUMFREEOMEGAPARAM\n"
    "         2  NUMRANEF\n"
    "         0  Allow Gaussian Fit\n"
    "         3  IDENGINE\n"
    "         0  IFLAGRESTART\n"
    "         0  IFLAGSTDERR \n"
    "         0  IFLAGNP     \n"
    "         0  IFLAGFOCEHESS\n"
    "         1  NORDERAGQ\n"
    "         3  NUMPROCS \n"
    "        13  NDIGITblup \n"
    "         7  NDIGITlagl \n"
    " 0.200E-02  tolmodlinz \n"
    " 0.100E-01  tolstderr  \n"
    "         0  NREP_PCWRES \n"
    "         1  NPRESAMPLE  \n"
    "         0  NGETMAPNP   \n"
    "           0  iflaganagrad\n"
    "           3  iodelevelused\n"
    "           0  iflagstderr \n"
    "\n\n Initial parameter values:\n\n"
    "  0.20000000E+01        1   1 THETA \n"
    "  0.30000000E+01        2   1 THETA \n"
    "  0.50000000E+00        1   1 EPS_STD_DEV\n"
    "  0.25000000E+00        1   1 EPS_VARIANCE\n"
    "  0.10000000E+00        1   1 OMEGA\n"
    "  0.00000000E+00        2   1 OMEGA\n"
    "  0.20000000E+00        2   2 OMEGA\n"
    "  0.75000000E+01        1   1 -LOGLIKE\n"
    "  0.15000000E+02        1   1 -2LL    \n\n";

void StartUp() {
  stubModel = StubModelConfig();
  stubModel.packForReal = true;
  stubModel.evaluationOk = true;
  stubModel.allowGaussian = 0;
  stubModel.thetaLow = {0.1, 0.1, 0.001};
  stubModel.thetaHigh = {100, 100, 10};
  stubModel.obsSigma = {0.5};
  stubModel.llPerObservation = -1.5;
  ResetRunOptions();
  iArgODELevel = 3;
  tarvex.iSample = 300;
  tarvex.iPresample = 0;
  tarvex.iMapNP = 0;
  tarvex.iSirSamp = 10;
  tarvex.bRunFromUI = 0;
  const std::vector<int> obs{2, 3};
  StubSubjects subjectsOfRun(obs);
  nSubjectRecords = 2;
  int method = 3, nfe = 3, nre = 2, ns = 2, no = 5, iwork = 0, lstderr = 0;
  getworkingstoragesizes(&method, &nfe, &nre, &ns, &no, &iwork, &lstderr);
  std::vector<double> params(64, 0.0);
  args[0] = params.data();
  iaTheta2FixefErr = {0, 1, 2};
  g.idengine = 3;
  int maxiter = 100;
  initenginelogfile("FOCE-LB", &maxiter);
  std::vector<double> theta{2.0, 3.0, 0.5}, omega{0.1, 0, 0, 0.2}, etatab(4, 1.0);
  int a1 = 0, nth = 3, ne = 2;
  double llout = 0;
  initengine(&a1, theta.data(), &nth, omega.data(), &ne, &ns, etatab.data(), &llout);

  double f = 0;
  fcntheta1_(&g.ntheta, g.xbestloglike.data(), &f);
  Check(f == 7.5, "initial objective");
  Check(Agree(f), "the objective differs between processes");
  double sum = 0;
  for (int i = 1; i <= g.npackglobal; ++i) sum += g.xbestloglike(i) * i;
  Check(Agree(sum), "the starting vector differs between processes");
  Check(Agree(g.nsubactive), "the active subjects differ between processes");
  MPI_Barrier(MPI_COMM_WORLD);
  if (myid == 0) Check(ReadFileText("tarvex7engine.log") == kExpectedLog, "engine log");

  // A solver failure on the third process alone, then codes of both signs
  // on the others: each collection reports it.
  numprintederrors = 2 * myid;
  odeerrorindex = myid == 2 ? -3 : 0;
  int it = 1;
  double ll = 7.5;
  iterendreport(&it, &ll);
  Check(odeerrorindex == 0, "odeerrorindex not cleared");
  odeerrorindex = myid == 1 ? 4 : (myid == 2 ? -3 : 0);
  int phase = 2;
  integrationerrormessage(&phase);
  if (myid == 0) {
    const std::string log = ReadFileText("tarvex7engine.log");
    const std::string tail = log.substr(std::strlen(kExpectedLog));
    Check(tail.find("End of iteration -LL value =    7.5000000    \n"
                    " ODE solver reported difficulties within current iteration.\n"
                    " Error code =          -3\n") == 0,
          "report of the third process's failure");
    Check(tail.find(" ODE solver reported difficulties within standard error computation.\n"
                    " Error code =          -3\n") != std::string::npos,
          "a positive code elsewhere hid the failure");
  }
  args[0] = nullptr;
}

void StopAtTheSameCheck() {
  stopon_();
  int stoppedAt = -1;
  for (int it = 1; it <= 600; ++it) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * myid));
    if (myid == 0 && it == 5) {
      if (std::FILE* f = std::fopen("stop.txt", "w")) std::fclose(f);
    }
    int localstop = stoprequested_();
    checkforstop(&localstop);
    if (saveearlyvars.globalstop) {
      stoppedAt = it;
      break;
    }
  }
  stopoff_();
  Check(stoppedAt > 0, "no stop within the iteration limit");
  Check(Agree(stoppedAt), "processes stopped at different iterations");
  MPI_Barrier(MPI_COMM_WORLD);
  if (myid == 0) std::remove("stop.txt");
}

void RunPastTheSequenceEnd() {
  if (myid == 0) {
    bool flag[2];
    int dimen = 2, atmost = 15, taus = 0, max = 31, iflag = 0;
    double q[40];
    insobl(flag, &dimen, &atmost, &taus, q, &max, &iflag);
    for (int k = 0; k < 16; ++k) gosobl(q);
  }
  MPI_Barrier(MPI_COMM_WORLD);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  ResetEngineState();
  int ierr = -1;
  initializempi(&ierr);
  Check(ierr == MPI_SUCCESS, "MPI start-up");
  int size = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  Check(g.numprocs == size, "numprocs");
  // Each process's console goes to a file of its own.
  const std::string out = "console." + std::to_string(myid);
  std::fflush(stdout);
  if (!std::freopen(out.c_str(), "w", stdout)) MPI_Abort(MPI_COMM_WORLD, 2);
  if (mode == "startup") {
    StartUp();
    std::fflush(stdout);
    const bool printed = ReadFileText(out).find("Initial thetas and bounds") != std::string::npos;
    Check(myid == 0 ? printed : !printed, "only the first process prints the bounds table");
  } else if (mode == "stop") {
    StopAtTheSameCheck();
  } else if (mode == "sobolstop") {
    RunPastTheSequenceEnd();
    Check(false, "the sequence's end did not stop the job");
  } else {
    Check(false, "unknown mode");
  }
  int all = 0;
  MPI_Allreduce(&failures, &all, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  MPI_Finalize();
  return all == 0 ? 0 : 1;
}
