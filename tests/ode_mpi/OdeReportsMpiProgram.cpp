// Every process of a two-process MPI job writes three Runge-Kutta-Verner
// failure reports into one working directory. The first process then checks
// that "fort.27" holds every process's reports (nobody truncated another's
// file) and that every case line is intact. Exit status 0 on success.
#include <mpi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineRoutines.h"
#include "ode/Dverk.h"
#include "ode/MessageUnit.h"

namespace {
void Decay(long*, double*, double* y, double* r) { r[0] = -y[0]; }
}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  const std::string dir = argc > 1 ? argv[1] : "run";
  if (rank == 0) {
    mkdir(dir.c_str(), 0755);
    std::remove((dir + "/fort.27").c_str());
  }
  MPI_Barrier(MPI_COMM_WORLD);
  if (chdir(dir.c_str()) != 0) MPI_Abort(MPI_COMM_WORLD, 2);
  myid = rank;
  for (int i = 0; i < 3; ++i) {
    int n = 1, nw = 1, ind = 2;
    double x = 0.0, xend = 1.0, y = 1.0, tol = 0.0;
    std::vector<double> c(24, 0.0), w(9, 0.0);
    dverk(&n, Decay, &x, &y, &xend, &tol, &ind, c.data(), &nw, w.data());
  }
  odemsg::Close();
  MPI_Barrier(MPI_COMM_WORLD);

  int failures = 0;
  if (rank == 0) {
    std::ifstream in("fort.27");
    std::string line;
    std::map<int, int> casesByProcess;
    int headers = 0;
    while (std::getline(in, line)) {
      if (line == " To prevent the file size from becoming too large, ") ++headers;
      if (line.rfind(" Case #", 0) == 0) {
        int caseNo = 0, proc = -1;
        char tail = 0;
        if (std::sscanf(line.c_str(), " Case # %d Thread # %d%c", &caseNo, &proc, &tail) != 2 ||
            line.size() != 41) {
          std::fprintf(stderr, "broken case line: '%s'\n", line.c_str());
          ++failures;
        }
        ++casesByProcess[proc];
      }
    }
    if (headers != size) {
      std::fprintf(stderr, "%d file headers, expected %d\n", headers, size);
      ++failures;
    }
    for (int p = 0; p < size; ++p) {
      if (casesByProcess[p] != 3) {
        std::fprintf(stderr, "process %d: %d reports, expected 3\n", p, casesByProcess[p]);
        ++failures;
      }
    }
  }
  MPI_Finalize();
  return failures == 0 ? 0 : 1;
}
