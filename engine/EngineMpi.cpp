#include "engine/EngineMpi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/mpi/MpiCalls.h"

#ifndef TARVEX_MPI_MODULE
#define TARVEX_MPI_MODULE "libtarvex7_mpi.so"
#endif

namespace {

const char kModuleName[] = "libtarvex7_mpi.so";

// The folder of the running executable, with its trailing slash; "" when it
// cannot be read.
std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  return slash ? std::string(path, static_cast<std::size_t>(slash + 1 - path)) : std::string();
}

[[noreturn]] void CannotLoad(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error: this process was started by an MPI launcher, but %s\n",
               what.c_str());
  std::fflush(stderr);
  std::exit(1);
}

// The shared object beside the executable (an installed copy), else the one
// of the build that compiled this engine.
const TarvexMpiCalls* LoadCalls() {
  std::string path = ExecutableFolder() + kModuleName;
  if (::access(path.c_str(), R_OK) != 0) path = TARVEX_MPI_MODULE;
  if (::access(path.c_str(), R_OK) != 0)
    CannotLoad(std::string("the MPI layer ") + kModuleName +
               " is neither beside the executable nor at '" + TARVEX_MPI_MODULE + "'");
  // Global, as MPI libraries that load components of their own require.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!module) CannotLoad("the MPI layer '" + path + "' cannot be loaded: " + ::dlerror());
  auto entry = reinterpret_cast<TarvexMpiCallsEntry>(::dlsym(module, "tarvex7_mpi_calls"));
  const TarvexMpiCalls* calls = entry ? entry() : nullptr;
  if (!calls || calls->version != TARVEX_MPI_CALLS_VERSION)
    CannotLoad("the MPI layer '" + path + "' belongs to another build");
  return calls;
}

// The MPI layer of a launched process, loaded on first use; null in a
// process started on its own.
const TarvexMpiCalls* Calls() {
  static const TarvexMpiCalls* const calls = EngineMpiLaunched() ? LoadCalls() : nullptr;
  return calls;
}

// The layer while MPI is active, else null.
const TarvexMpiCalls* ActiveCalls() {
  const TarvexMpiCalls* calls = Calls();
  return calls && calls->state() == 1 ? calls : nullptr;
}

}  // namespace

bool EngineMpiLaunched() {
  static const bool launched = [] {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "OMPI_COMM_WORLD_RANK", "PMIX_RANK",
                             "PMI_RANK", "PMI_SIZE"}) {
      const char* value = std::getenv(name);
      if (value && *value) return true;
    }
    return false;
  }();
  return launched;
}

void EngineMpiLoad() { (void)Calls(); }

bool EngineMpiActive() { return ActiveCalls() != nullptr; }

int EngineMpiStart() {
  const TarvexMpiCalls* calls = Calls();
  if (!calls || calls->state() != 0) return 0;
  EngineMpiPrepare();
  return calls->init();
}

void EngineMpiFinalize() {
  if (const TarvexMpiCalls* calls = ActiveCalls()) calls->finalize();
}

void EngineMpiAbort(int status) {
  if (const TarvexMpiCalls* calls = ActiveCalls()) calls->abort_job(status);
}

int EngineMpiRank() {
  const TarvexMpiCalls* calls = ActiveCalls();
  return calls ? calls->rank() : 0;
}

int EngineMpiSize() {
  const TarvexMpiCalls* calls = ActiveCalls();
  return calls ? calls->size() : 1;
}

void EngineBarrier() {
  if (const TarvexMpiCalls* calls = ActiveCalls()) calls->barrier();
}

void EngineSumOverProcesses(const double* in, double* out, int n) {
  if (const TarvexMpiCalls* calls = ActiveCalls()) {
    calls->allreduce_sum(in, out, n);
  } else if (in != out) {
    for (int i = 0; i < n; ++i) out[i] = in[i];
  }
}

bool EngineSameDecision(bool mine) {
  if (!ActiveCalls()) return mine;
  const int rank = EngineMpiRank();
  const double in = rank == 0 && mine ? 1.0 : 0.0;
  double first = 0;
  EngineSumOverProcesses(&in, &first, 1);
  const bool decided = first != 0;
  if (decided != mine)
    std::fprintf(stderr,
                 "Process %d of the MPI job decided otherwise than the first process at a "
                 "check of the fit (from values that should agree): it follows the first "
                 "process.\n",
                 rank);
  return decided;
}

void EngineAllgatherInt(int mine, int* all) {
  if (const TarvexMpiCalls* calls = ActiveCalls()) {
    calls->allgather_int(mine, all);
  } else {
    all[0] = mine;
  }
}

void EngineGatherInt(int mine, int* all) {
  if (const TarvexMpiCalls* calls = ActiveCalls()) {
    calls->gather_int(mine, all);
  } else {
    all[0] = mine;
  }
}

void EngineReduceMaxLoc(const int pair[2], int out[2]) {
  if (const TarvexMpiCalls* calls = ActiveCalls()) {
    calls->reduce_maxloc(pair, out);
  } else {
    out[0] = pair[0];
    out[1] = pair[1];
  }
}

void EngineMpiPrepare() {
  // Open MPI reads its settings from OMPI_MCA_ variables when MPI starts;
  // other MPI libraries ignore the variables.
  setenv("OMPI_MCA_mpi_yield_when_idle", "1", 0);
  // Open MPI's launcher tells each process the size of the job and how many
  // of its processes run on this machine. When they all do, they exchange
  // through shared memory, and the point-to-point layer that does that
  // itself (ob1) starts in a fraction of the time of the default one, which
  // first brings up a network library: 0.2 s of every job's start-up on a
  // small machine. Jobs across machines, other launchers and a layer named
  // in the environment keep their choice.
  const char* size = std::getenv("OMPI_COMM_WORLD_SIZE");
  const char* local = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE");
  if (size != nullptr && local != nullptr && std::strcmp(size, local) == 0) {
    setenv("OMPI_MCA_pml", "ob1", 0);
  }
}
