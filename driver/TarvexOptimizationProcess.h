#pragma once
// Whether this process is the first of its job: rank 0 of MPI when MPI has
// started, otherwise the rank that the MPI launcher gives the process in its
// environment; a process started without a launcher is the first.
bool IsFirstProcess();

// On a process other than the first, after an error that ends every process
// of the job alike: waits for the launcher, which ends the job once the first
// process has said why and ended with its status, so that the job says it
// once. Returns after some seconds when no such end comes (the first process
// still runs, or the launcher lets the others go on), and the caller then
// says its error itself.
void AwaitEndOfFirstProcess();
