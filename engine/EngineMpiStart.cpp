// MPI start-up and the collective stop check, alone or riding on a sum.
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"

// A process started on its own is a job of one: it runs without MPI, where
// every collective is a no-op, and spares the start-up of a singleton MPI
// job (most of a small fit's wall time).
void initializempi(int* ierr) {
  *ierr = EngineMpiStart();
  myid = EngineMpiRank();
  global_variables.numprocs = EngineMpiSize();
  // Once per process, where every process of the job calls it alike.
  static bool jobStarted = false;
  if (!jobStarted && EngineMpiActive()) {
    jobStarted = true;
    mpijobstarted_();
  }
}

void checkforstopsum(int* localstop, double* v, int* n) {
  const int count = *n > 0 ? *n : 0;
  int any = *localstop != 0;
  if (EngineMpiActive()) {
    // The values and, in one more slot, this process's stop request (0 or 1):
    // the sum of that slot counts the processes that ask to stop, exactly.
    static std::vector<double> buffer;
    if (buffer.size() < static_cast<std::size_t>(count) + 1) buffer.resize(count + 1);
    for (int i = 0; i < count; ++i) buffer[i] = v[i];
    buffer[count] = any ? 1.0 : 0.0;
    EngineSumOverProcesses(buffer.data(), buffer.data(), count + 1);
    for (int i = 0; i < count; ++i) v[i] = buffer[i];
    any = buffer[count] > 0.5;
  }
  if (any) RaiseSharedStop();
}

void checkforstop(int* localstop) {
  // Any process's request stops every process; the flag is never cleared
  // here. The first time in a fit the first process gives the notice.
  int any = *localstop != 0;
  if (EngineMpiActive()) {
    std::vector<int> all((std::size_t)EngineMpiSize(), 0);
    EngineAllgatherInt(*localstop != 0, all.data());
    any = 0;
    for (int v : all) any |= v;
  }
  if (any) RaiseSharedStop();
}
