#pragma once
// MPI as the engine routines see it. The routines of the framework also run
// without MPI (before an engine starts it, in unit tests, in runs that use no
// engine): then this process is rank 0 of a job of one and every collective
// operation is a no-op.

// True while MPI is initialised and not yet finalised.
bool EngineMpiActive();
// Barrier of all processes; nothing without an active MPI.
void EngineBarrier();
// Settings of the MPI library made before it starts: a process that waits in
// a collective operation gives the processor up while it waits instead of
// spinning, so that the processes of a job sharing a machine with other work
// (or with more processes than cores) do not slow each other down; a job
// whose processes all run on one machine (as Open MPI's launcher reports)
// uses the shared-memory point-to-point layer, which starts faster. A value
// the user set in the environment is kept.
void EngineMpiPrepare();
