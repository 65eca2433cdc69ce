#pragma once
// The framework routines every estimation engine runs: MPI start-up, the
// engine log and its common reports, the collective stop check, the ODE
// failure report, the initial solution report and the engine start-up.
// Every argument is passed by reference (as a pointer). Unless stated
// otherwise every process calls each routine: collective operations come
// first and are made by all processes, then the first process alone writes,
// then all meet at a barrier. An engine name is a text of up to 20
// characters (blank-padded, or ended by a NUL before that).
#include <string>

// Starts MPI (unless it runs already) and sets myid and numprocs; ierr
// receives the MPI error code.
void initializempi(int* ierr);
// Starts "tarvex7engine.log" afresh with the engine's header.
void initenginelogfile(const char* enginename, int* maxiter);
// Start and end of an iteration with its objective (-log-likelihood); the end
// report also collects the ODE failures of all processes and writes the
// progress file.
void iterbeginreport(int* iteration, double* ll);
void iterendreport(int* iteration, double* ll);
void writeestimatesthetaresult(double* llend, double* llstart);
// When loopcounter has passed maxiter: iexitcode = 4 and the gap a - b is
// logged. Returns at once (no barrier) otherwise.
void iterlimitachieved(int* maxiter, double* a, double* b);
// When maxiter is 0: an evaluation-only run; done = 1.
void exitcheck(int* maxiter, int* done);
// Convergence message of the first process (no barrier).
void logconvergence(const char* enginename, double* gap, double* ll);
// When the index exceeds 4: non-convergence, iexitcode = -itrmcdcommon,
// done = 1.
void checkprogress(const char* enginename, int* gapreductionindex, int* done);
// Collects the ODE failures of all processes and reports them under the
// phase (2 standard errors, 3 post hoc, 4 VIF, else the current iteration).
void integrationerrormessage(int* phase);
// saveearlyvars.globalstop = 1 when any process passes a non-zero localstop.
void checkforstop(int* localstop);
// The stop check riding on a sum over the processes: the n doubles of v are
// replaced by their sums over the processes (in place, as globalvec does) and
// globalstop is set as checkforstop sets it, in one collective operation.
// While a stop is in effect the sums are not meant to be used.
void checkforstopsum(int* localstop, double* v, int* n);
// One ODE failure report on the first process with the log open: codes holds
// each process's failure code by rank, maxpair the largest failure-report
// count of a process and its rank.
void reportodeerrors(int* codes, int* phase, int* maxpair);

// The closed-form warning of the log header (first process, log open).
void writecfwarning();
// The initial solution block of the log (first process).
void writeinitialsol(double* xloglike);

// The start-up of every engine: initial parameters, settings, bound checks,
// omega structure, packed starting vector, parameter names, standard-error
// formats, the initial objective, presampling, stabilisation and the initial
// solution report.
void initengine(int* a1, double* theta0, int* nth0, double* omega0, int* ne, int* ns,
                double* etatab, double* llout);

// A warning about the engine's fit (text without "Warning: "): the first
// process prints it on the standard error stream and in the engine log, and
// keeps it for the text report (getenginewarnings). No collective operation.
void EngineWarning(const std::string& text);
// A warning of the run already said on the standard error stream (in its
// own words there): appended to the engine log, when the run has one, and
// kept for the text report only.
void RecordRunWarning(const std::string& text);
