#include "engine/EngineReportSupport.h"

#include <mpi.h>

#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"

std::string EngineName20(const char* name) {
  std::string s;
  for (int k = 0; k < 20 && name && name[k]; ++k) s += name[k];
  s.resize(20, ' ');
  return s;
}

std::string Trimmed(const std::string& text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

bool OdeFailures::Any() const {
  // Any negative code, not the sign of a sum: codes of other signs must not
  // hide a failure.
  for (int c : codes)
    if (c < 0) return true;
  return false;
}

OdeFailures CollectOdeFailures() {
  OdeFailures f;
  if (!EngineMpiActive()) {
    f.codes.assign(1, odeerrorindex);
    f.maxpair[0] = numprintederrors;
    f.maxpair[1] = myid;
    return f;
  }
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  int pair[2] = {numprintederrors, myid};
  MPI_Reduce(pair, f.maxpair, 1, MPI_2INT, MPI_MAXLOC, 0, MPI_COMM_WORLD);
  f.codes.assign((std::size_t)size, 0);
  int mine = odeerrorindex;
  MPI_Gather(&mine, 1, MPI_INT, f.codes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  return f;
}

void EndOdeCollection() {
  odeerrorindex = 0;
  EngineBarrier();
}
