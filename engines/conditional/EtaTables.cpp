// Per-subject results across processes: subject s belongs to the process
// whose rank is s mod numprocs, which alone holds its column until these
// routines combine the columns; totals are summed in subject order.
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"

void kahansum(double* x, int* n, double* s) {
  double sum = 0;
  for (int i = 0; i < *n; ++i) sum += x[i];
  *s = sum;
}

void globalvec(double* v, int* n) {
  if (!EngineMpiActive()) return;
  const int count = *n > 0 ? *n : 0;
  std::vector<double>& scratch = conditionalwork.reduceScratch;
  if (scratch.size() < static_cast<std::size_t>(count) + 1) scratch.resize(count + 1);
  for (int i = 0; i < count; ++i) scratch[i] = v[i];
  EngineSumOverProcesses(scratch.data(), v, count);
}

void globalblups2() {
  GlobalVariables& g = global_variables;
  if (g.leneta <= 0 || !EngineMpiActive()) return;
  const int ne = g.leneta, ns = g.nsub > 0 ? g.nsub : 0;
  const int procs = g.numprocs > 0 ? g.numprocs : 1;
  const long long count = static_cast<long long>(ne) * ns;
  std::vector<double>& copy = conditionalwork.reduceScratch;
  if (copy.size() < static_cast<std::size_t>(count) + 1) copy.resize(count + 1);
  for (int s = 1; s <= ns; ++s) {
    const bool mine = s % procs == myid;
    for (int k = 1; k <= ne; ++k)
      copy[(k - 1) + static_cast<long long>(s - 1) * ne] = mine ? g.etatable(k, s) : 0.0;
  }
  // The owner's column plus zeros from every other process: the owner's
  // values exactly, whatever the others held.
  EngineSumOverProcesses(copy.data(), g.etatable.data(), static_cast<int>(count));
}
