// Stand-ins for the framework services that the Laplacian and iterated
// two-stage engines call at their ends (see LaglServices.h).
#include "engines/conditional/LaglServices.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <mpi.h>

#include "driver/Placeholder.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"

// With iflagstderr 0 the table keeps whatever the caller left in it; otherwise every process fills
// its own table and process 0 alone prints the message.
void LaglStandardErrors(int npack, double*, double* stderrtable) {
  if (global_variables.iflagstderr == 0) return;
  if (stderrtable) {
    // The table must hold 3 npack² values, 48 for npack 4; 3LL makes the product 64-bit before it
    // can overflow an int.
    const long long n = 3LL * npack * npack;
    for (long long i = 0; i < n; ++i) stderrtable[i] = -99.0;
  }
  if (myid == 0) {
    fortfmt::Record().Text("Standard errors are not available in this build.").Write(stdout);
    std::fflush(stdout);
  }
}

void LaglFinalReport(double*, const std::string&, int*, double) {}

void LaglLogSummary() {}

void LaglNonparametric(int*, int*, double*) {
  if (global_variables.iflagnp <= 0) return;
  PlaceholderReached("the nonparametric step (/xnp)");
}

void LaglMapStart(int*) {
  PlaceholderReached("the naive-pooled MAP start of the random effects");
}

void LaglFinishProcesses() {
  // Every process must finalise before the others exit below; only process 0 returns to the
  // caller, with MPI no longer usable.
  if (EngineMpiActive()) MPI_Finalize();
  if (myid != 0) {
    std::fflush(stdout);
    std::exit(0);
  }
}
