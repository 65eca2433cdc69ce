/* The shared object that carries every MPI call of the engine (MpiCalls.h). */
#include "MpiCalls.h"

#include <mpi.h>

/* Wraps each MPI operation in a static function and hands them all out through one constant table,
   whose address is the caller's only way in. State may be asked at any time; the communicating
   calls need MPI initialised and not yet finalised. */
static int Init(void) { return MPI_Init(NULL, NULL); }

static int State(void) {
  int initialised = 0, finalised = 0;
  MPI_Initialized(&initialised);
  if (!initialised) return 0;
  MPI_Finalized(&finalised);
  return finalised ? 2 : 1;
}

static int Finalize(void) { return MPI_Finalize(); }

static int AbortJob(int status) { return MPI_Abort(MPI_COMM_WORLD, status); }

static int Rank(void) {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank;
}

static int Size(void) {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  return size;
}

static int Barrier(void) { return MPI_Barrier(MPI_COMM_WORLD); }

static int AllreduceSum(const double* in, double* out, int n) {
  /* MPI forbids the same buffer as both input and output, so equal pointers are passed as
     MPI_IN_PLACE. */
  return MPI_Allreduce(in == out ? MPI_IN_PLACE : in, out, n, MPI_DOUBLE, MPI_SUM,
                       MPI_COMM_WORLD);
}

static int AllgatherInt(int mine, int* all) {
  return MPI_Allgather(&mine, 1, MPI_INT, all, 1, MPI_INT, MPI_COMM_WORLD);
}

static int GatherInt(int mine, int* all) {
  return MPI_Gather(&mine, 1, MPI_INT, all, 1, MPI_INT, 0, MPI_COMM_WORLD);
}

static int ReduceMaxloc(const int pair[2], int out[2]) {
  /* Pairs (5,2), (7,3) and (7,1) give (7,1); out is written on rank 0 alone. */
  return MPI_Reduce(pair, out, 1, MPI_2INT, MPI_MAXLOC, 0, MPI_COMM_WORLD);
}

/* Filled by position, so the order must follow the struct: swapping Rank and Size would still
   compile. */
static const struct TarvexMpiCalls calls = {
    TARVEX_MPI_CALLS_VERSION, Init, State, Finalize, AbortJob, Rank, Size, Barrier,
    AllreduceSum, AllgatherInt, GatherInt, ReduceMaxloc};

__attribute__((visibility("default"))) const struct TarvexMpiCalls* tarvex7_mpi_calls(void) {
  return &calls;
}
