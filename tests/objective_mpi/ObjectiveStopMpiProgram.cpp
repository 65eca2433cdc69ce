// The stop check that rides on the reduction of the population objectives, in
// an MPI job over theoph at nlme's estimates: the first-order objective
// (fcnthetad2s2, relinearising every subject) and the random-effect pass with
// its Laplace total (estblups). For each:
//   - the value, the same on every process (printed exactly);
//   - a stop requested on the last process only: every process sees the
//     combined stop, the first-order objective returns 0 everywhere, and all
//     go on together into the next collective call;
//   - a failure on the last process only (a subject of its own with random
//     effects that are not numbers): the first-order value is unusable on
//     every process, no stop is recorded.
// Prints "RESULT ..." lines from the first process; run with one, two and
// three processes, the lines must be the same. A process left behind in a
// collective call hangs the job, which the test's timeout turns into a
// failure.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "driver/EarlyStop.h"
#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "tests/conditional_mpi/TheophMpiSetup.h"

namespace {

GlobalVariables& g = global_variables;

// nlme's maximum-likelihood estimates (reference.txt); idengine 4 (first
// order, relinearising at every evaluation) or 5 (Laplace).
void Prepare(int engine) {
  theophmpi::NlmeEstimates(engine);
  g.iflagrelin = engine == 4 ? 1 : 0;
  g.sigmalchol = g.theta(4);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  g.iflagfocehess = 0;
  g.norderagq = 1;
  g.iflaginvhblup = 0;
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
  saveearlyvars.globalstop = 0;
}

// The packed vector of the current parameters.
std::vector<double> Packed() {
  std::vector<double> x(16, 0.0);
  int ld = g.leneta, npack = 0;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x.data(), &ld, &npack);
  x.resize(npack);
  g.npackglobal = npack;
  return x;
}

double FirstOrder() {
  Prepare(4);
  std::vector<double> x = Packed();
  int n = static_cast<int>(x.size());
  double f = -1;
  fcnthetad2s2(&n, x.data(), &f);
  return f;
}

double Laplace() {
  Prepare(5);
  int mode = 1;
  double f = -1;
  estblups(&mode, &f);
  return f;
}

// True when every process passes true.
bool Everywhere(bool mine) {
  int v = mine ? 1 : 0, all = 0;
  MPI_Allreduce(&v, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return all == 1;
}

bool Agree(double v) {
  double lo = 0, hi = 0;
  MPI_Allreduce(&v, &lo, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(&v, &hi, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return lo == hi;
}

void Result(const char* what, bool ok) {
  if (myid == 0) std::printf("RESULT %s: %s\n", what, ok ? "yes" : "NO");
}

bool Last() { return myid == g.numprocs - 1; }

// A stop request on the last process only, for the objective's one call.
template <class Objective>
void StopOnLastOnly(const char* what, Objective objective, bool valueZero) {
  if (Last()) earlystop_detail::stop.store(true);
  const double f = objective();
  earlystop_detail::stop.store(false);
  const bool stopped = saveearlyvars.globalstop == 1;
  Result(what, Everywhere(stopped && (!valueZero || f == 0.0)));
  saveearlyvars.globalstop = 0;
}

}  // namespace

int main() {
  theophmpi::Start();

  const double fo = FirstOrder();
  Result("first-order value the same on every process", Agree(fo));
  if (myid == 0) std::printf("RESULT first-order value %a\n", fo);
  const double lap = Laplace();
  Result("Laplace value the same on every process", Agree(lap));
  if (myid == 0) std::printf("RESULT Laplace value %a\n", lap);

  StopOnLastOnly("first-order: a stop on the last process stops all, value 0", FirstOrder, true);
  StopOnLastOnly("Laplace: a stop on the last process stops all", Laplace, false);

  // The last process's last subject fails; every other subject is sound.
  Prepare(4);
  std::vector<double> x = Packed();
  int n = static_cast<int>(x.size()), failing = 0;
  for (int s = 1; s <= g.nsub; ++s)
    if (s % g.numprocs == g.numprocs - 1) failing = s;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (Last())
    for (int k = 1; k <= g.leneta; ++k) g.etatable(k, failing) = nan;
  double f = 0;
  fcnthetad2s2(&n, x.data(), &f);
  Result("first-order: a failure on the last process is unusable on all, no stop",
         Everywhere(!isgoodr8(&f) && saveearlyvars.globalstop == 0));

  // And the processes still go on together.
  Result("first-order value again after the failure and the stops",
         Everywhere(FirstOrder() == fo) && Agree(fo));
  std::fflush(stdout);
  MPI_Finalize();
  return 0;
}
