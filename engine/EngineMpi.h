#pragma once
// MPI as the engine routines see it. The routines of the framework also run
// without MPI (before an engine starts it, in unit tests, in runs that use no
// engine): then this process is rank 0 of a job of one and every collective
// operation is a no-op.
//
// The MPI library itself is reached through a shared object of this build
// (engine/mpi/MpiCalls.h), loaded only in a process that an MPI launcher
// started: a process started on its own maps no MPI library at all. A
// launched process that cannot load it ends with status 1.

// True when an MPI launcher (Open MPI's mpirun, a PMIx or PMI launcher)
// started this process: it is a process of an MPI job, even of a job of one.
bool EngineMpiLaunched();
// Loads the MPI layer in a process that an MPI launcher started, so that a
// layer that cannot be loaded ends the process (status 1) before the run
// writes anything; nothing in a process started on its own.
void EngineMpiLoad();
// True while MPI is initialised and not yet finalised.
bool EngineMpiActive();
// Starts MPI in a process that a launcher started, once (EngineMpiPrepare
// first), and returns MPI's error code; 0 and nothing else in a process
// started on its own or when MPI has already been started.
int EngineMpiStart();
// Finalises MPI while it is active; nothing otherwise.
void EngineMpiFinalize();
// Ends the whole MPI job with the status while MPI is active; returns
// otherwise, and the caller ends its own process.
void EngineMpiAbort(int status);
// This process's rank and the number of processes: 0 and 1 without an
// active MPI.
int EngineMpiRank();
int EngineMpiSize();
// Barrier of all processes; nothing without an active MPI.
void EngineBarrier();
// Collective operations of an active MPI, by every process in the same
// order: the sums of n doubles over the processes into out everywhere (in
// may equal out); one integer of every process by rank into all everywhere;
// the same into all on the first process only; and on the first process the
// largest pair[0] of all processes with, in out[1], the smallest pair[1]
// among the processes that hold it. Without an active MPI each gives this
// process's own values.
void EngineSumOverProcesses(const double* in, double* out, int n);
// A decision that leads to collective operations (a verdict, a restart, an
// undone step, a probe), taken by every process as the first process takes
// it: a collective operation. Every value a decision rests on is one that
// every process holds alike (gathered from the processes that computed it);
// were one to differ all the same, the processes would not part ways, each
// waiting in a collective operation the others never enter. A process whose
// own decision differs says so on its standard error stream. Without an
// active MPI, the decision itself.
bool EngineSameDecision(bool mine);
void EngineAllgatherInt(int mine, int* all);
void EngineGatherInt(int mine, int* all);
void EngineReduceMaxLoc(const int pair[2], int out[2]);
// Settings of the MPI library made before it starts: a process that waits in
// a collective operation gives the processor up while it waits instead of
// spinning, so that the processes of a job sharing a machine with other work
// (or with more processes than cores) do not slow each other down; a job
// whose processes all run on one machine (as Open MPI's launcher reports)
// uses the shared-memory point-to-point layer, which starts faster. A value
// the user set in the environment is kept.
void EngineMpiPrepare();
