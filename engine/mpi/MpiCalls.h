/* The MPI operations of the engine as the shared object "libtarvex7_mpi.so"
 * (MpiCalls.c) provides them: plain C types only, so that the engine itself
 * needs neither the MPI headers nor the MPI library. The engine loads the
 * object only in a process that an MPI launcher started
 * (engine/EngineMpi.cpp); a process started on its own maps no MPI library
 * at all. Every operation works on MPI_COMM_WORLD and returns the MPI error
 * code. */
#ifndef TARVEX_ENGINE_MPI_CALLS_H
#define TARVEX_ENGINE_MPI_CALLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever the table changes: the engine refuses a shared object
 * whose table has another version. */
#define TARVEX_MPI_CALLS_VERSION 1

struct TarvexMpiCalls {
  int version;
  int (*init)(void);
  /* 0 before MPI is initialised, 1 while it runs, 2 once it is finalised. */
  int (*state)(void);
  int (*finalize)(void);
  int (*abort_job)(int status);
  int (*rank)(void);
  int (*size)(void);
  int (*barrier)(void);
  /* Sums of n doubles over the processes into out on every process; in may
   * equal out (the sum then replaces the values). */
  int (*allreduce_sum)(const double* in, double* out, int n);
  /* One integer of every process, by rank, into all on every process. */
  int (*allgather_int)(int mine, int* all);
  /* One integer of every process, by rank, into all on the first process. */
  int (*gather_int)(int mine, int* all);
  /* On the first process: the largest pair[0] of all processes and, in
   * out[1], the smallest pair[1] among the processes that hold it. */
  int (*reduce_maxloc)(const int pair[2], int out[2]);
};

/* The one symbol the shared object exports. */
const struct TarvexMpiCalls* tarvex7_mpi_calls(void);
typedef const struct TarvexMpiCalls* (*TarvexMpiCallsEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
