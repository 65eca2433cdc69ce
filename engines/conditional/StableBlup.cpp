// Settling the random effects at one packed parameter vector: the eta pass is
// repeated, each pass starting from the previous pass's etas and Hessian
// factors, until the population objective stops changing; the result is kept
// only when it is not worse than the best point of the best-vector store.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/EtaSnapshot.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engine/StopRequest.h"
#include "ode/FortranFormat.h"

namespace {

// The single-precision 0.001 that the settling test compares with.
constexpr double kSettled = 0.0010000000474974513;
constexpr int kMaxPasses = 20;

void StoreIfBetter(double f, double* x, int* n) {
  putbestvecx(&f, x, n, &global_variables.idengine);
}

// Step 5: the stabilisation ended worse than the best point; go back to it.
void ReturnToBest(int* n, double* x, double* f, double* fneg) {
  if (myid == 0) {
    fortfmt::Record().Text("Stabilization did not produce better blups").Write(stdout);
    std::fflush(stdout);
  }
  getbestvecx(f, x, n);
  *fneg = -*f;
}

}  // namespace

void stableblup(int* n, double* x, double* f, double* fneg) {
  GlobalVariables& g = global_variables;
  double fprev = 0;
  fcnlaglthetad2(n, x, &fprev);
  // A stop request leaves the etas, x and the values as they are: the
  // caller ends its phase.
  if (Stopped()) return;
  EtaSnapshot snapshot;
  snapshot.Take();
  g.ibluphess = 1;
  const double best = laglenginevariables.laglbestll;
  int mode = 1;
  double fk = 0;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    estblups(&mode, &fk);
    if (Stopped()) return;
    *fneg = -fk;
    if (isgoodr8(fneg) != 1) {
      if (fprev <= best) {
        snapshot.Restore();
        *f = fprev;
        *fneg = -fprev;
        StoreIfBetter(*f, x, n);
        return;
      }
      ReturnToBest(n, x, f, fneg);
      return;
    }
    if (std::fabs(fk - fprev) < kSettled || pass == kMaxPasses) break;
    snapshot.Take();
    fprev = fk;
  }
  if (fk <= best || fprev <= best) {
    *f = fk;
    StoreIfBetter(*f, x, n);
    return;
  }
  ReturnToBest(n, x, f, fneg);
}
