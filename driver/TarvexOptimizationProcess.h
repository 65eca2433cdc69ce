#pragma once
// Whether this process is the first of its job: rank 0 of MPI when MPI has
// started, otherwise the rank that the MPI launcher gives the process in its
// environment; a process started without a launcher is the first.
bool IsFirstProcess();
