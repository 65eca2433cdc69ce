// The importance-sampling integration (every envelope kind, quasi-random and
// Monte-Carlo points) and the presampling of every subject of sleepstudy at
// lme4's fit, in an MPI job: the first process writes each subject's
// log-likelihood and a hash of every output bit (samples, weights, moments,
// residual statistic, starting random effects, factors) on lines beginning
// "RESULT". Run with one, two and three processes, the lines must agree.
#include <mpi.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/EngineRunSetup.h"
#include "driver/EarlyStop.h"
#include "driver/Random.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/Sobol.h"
#include "engines/sampling/ImportanceSampling.h"
#include "tests/models/ModelData.h"

namespace {

GlobalVariables& g = global_variables;

// Reads and encodes the model's data in a directory of this process's own
// (the start-up files of the input), then works in the shared directory.
void LoadData() {
  refmodel::ReadModelDataInProcessDirectory(TARVEX_MODEL_DIR, 1);
  if (chdir("..") != 0) std::perror("chdir");
}

// lme4's estimates; the ZUDOD state that the routines read.
void Prepare() {
  auto ref = refmodel::ReadReferenceFile(std::string(TARVEX_MODEL_DIR) + "/reference.txt");
  const std::vector<double>& theta = ref["theta"];
  const std::vector<double>& omega = ref["omega"];
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = theta[(std::size_t)i - 1];
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i) g.omega(i, j) = omega[(std::size_t)((j - 1) * 2 + i - 1)];
  g.idengine = 1;
  updatedecomp();
  g.sigmalchol = g.theta(g.ntheta);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  g.lensigma = 1;
  g.accratio = 0.7;
  g.xmusub.create("xmusub", g.hessiandimension);
  g.xmusubnew.create("xmusubnew", g.hessiandimension);
  zudodlocalvariables.choleskyfactor.create("choleskyfactor", 2, 2, g.nsub);
}

void StartPoints() {
  int seed = -1;
  dran3(seed);
  enginesetup::StartSobol(2);
}

// FNV-1a over the bits of the values.
struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void Add(const double* v, long long n) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v);
    for (long long k = 0; k < n * (long long)sizeof(double); ++k) h = (h ^ b[k]) * 1099511628211ull;
  }
  void Add(double v) { Add(&v, 1); }
};

void Result(const std::string& text) {
  if (myid == 0) std::printf("RESULT %s\n", text.c_str());
}

std::string Hex(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// Every subject integrated with nsamp samples of the envelope kind, from an
// envelope around a point of the subject's own with half omega's factor.
void IntegrateAll(int kind, int mcpem, int nsamp) {
  g.impsampdof = kind;
  g.iflagmcpem = mcpem;
  StartPoints();
  std::vector<double> samples((std::size_t)2 * nsamp), weights((std::size_t)nsamp);
  Hash hash;
  for (int s = 1; s <= g.nsub; ++s) {
    g.xmusub(1) = 10.0 * std::sin(s);
    g.xmusub(2) = 2.0 * std::cos(s);
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 2; ++i) g.omegacholsub(i, j) = 0.5 * g.omegalchol(i, j);
    double ll = 0;
    int isub = s, n = nsamp;
    fgintegrate(&isub, &n, samples.data(), weights.data(), &ll);
    hash.Add(samples.data(), (long long)samples.size());
    hash.Add(weights.data(), (long long)weights.size());
    hash.Add(g.xmusubnew.data(), 2);
    hash.Add(g.omegasubnew.data(), 4);
    hash.Add(g.wtsumzscore);
    hash.Add(ll);
    Result("kind " + std::to_string(kind) + " mcpem " + std::to_string(mcpem) + " N " +
           std::to_string(nsamp) + " subject " + std::to_string(s) + " ll " + Hex(ll));
  }
  Result("kind " + std::to_string(kind) + " mcpem " + std::to_string(mcpem) + " N " +
         std::to_string(nsamp) + " hash " + std::to_string(hash.h));
}

// A stop requested on the last process only, before a subject's samples: it
// rides on the subject's one all-reduce, so every process stops, leaves the
// outputs as they were and keeps its generators in step with the others;
// the next subject is then integrated as ever.
void StopOnLastOnly() {
  g.impsampdof = 0;
  g.iflagmcpem = 0;
  StartPoints();
  const int nsamp = 60;
  std::vector<double> samples((std::size_t)2 * nsamp), weights((std::size_t)nsamp, 7.0);
  double ll = 7;
  int isub = 1, n = nsamp;
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i) g.omegacholsub(i, j) = 0.5 * g.omegalchol(i, j);
  if (myid == g.numprocs - 1) earlystop_detail::stop.store(true);
  fgintegrate(&isub, &n, samples.data(), weights.data(), &ll);
  earlystop_detail::stop.store(false);
  int mine = saveearlyvars.globalstop == 1 && ll == 7 &&
             weights == std::vector<double>((std::size_t)nsamp, 7.0);
  int all = 0;
  MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  Result(std::string("a stop on the last process stops every process, outputs unwritten: ") +
         (all ? "yes" : "NO"));
  int state[kDran3StateSize];
  dran3get(state);
  std::vector<int> lo(state, state + kDran3StateSize), hi = lo;
  MPI_Allreduce(state, lo.data(), kDran3StateSize, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(state, hi.data(), kDran3StateSize, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  Result(std::string("the generators in step after the stop: ") + (lo == hi ? "yes" : "NO"));
  saveearlyvars.globalstop = 0;
  isub = 2;
  fgintegrate(&isub, &n, samples.data(), weights.data(), &ll);
  Result("after the stop, subject 2 ll " + Hex(ll));
}

void PresampleAll() {
  const int N = 30;
  g.npresample = N;
  g.iflagmcpem = 0;
  StartPoints();
  std::vector<double> points((std::size_t)2 * N), vectors(points.size());
  double quasi[40];
  for (int k = 0; k < N; ++k) {
    gosobl(quasi);
    points[(std::size_t)(2 * k)] = quasi[0];
    points[(std::size_t)(2 * k + 1)] = quasi[1];
  }
  // Each process in a directory of its own: the diagnostic file shows which
  // processes wrote it.
  const std::string dir = "rank" + std::to_string(myid);
  if (chdir(dir.c_str()) != 0) std::perror("chdir");
  std::remove("fort.31");
  Hash hash;
  for (int s = 1; s <= g.nsub; ++s) {
    int isub = s;
    double ll = 0;
    fgpresampledir2(&isub, points.data(), vectors.data(), &ll);
    hash.Add(vectors.data(), (long long)vectors.size());
    hash.Add(&g.etatable(1, s), 2);
    hash.Add(&zudodlocalvariables.choleskyfactor(1, 1, s), 4);
    hash.Add(g.xmusubnew.data(), 2);
    hash.Add(g.wtsumzscore);
    Result("presample subject " + std::to_string(s) + " ll " + Hex(ll) + " start " +
           Hex(g.etatable(1, s)) + " " + Hex(g.etatable(2, s)));
  }
  Result("presample hash " + std::to_string(hash.h));
  std::ifstream in("fort.31");
  std::string line;
  int records = 0;
  while (std::getline(in, line)) ++records;
  if (chdir("..") != 0) std::perror("chdir");
  std::vector<int> all((std::size_t)g.numprocs);
  MPI_Gather(&records, 1, MPI_INT, all.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (myid == 0) {
    bool othersNone = true;
    for (int r = 1; r < g.numprocs; ++r) othersNone = othersNone && all[(std::size_t)r] == 0;
    std::printf("RESULT fort.31 records %d on the first process%s\n", records,
                othersNone ? " only" : " and others");
  }
}

}  // namespace

int main() {
  int ierr = 0;
  initializempi(&ierr);
  LoadData();
  Prepare();
  for (int kind : {0, -2, -3, 1, 2, 5})
    for (int mcpem : {0, 1}) IntegrateAll(kind, mcpem, 60);
  // More processes than samples: the processes without one add zeros.
  IntegrateAll(0, 0, 2);
  IntegrateAll(5, 0, 1);
  StopOnLastOnly();
  PresampleAll();
  std::fflush(stdout);
  MPI_Finalize();
  return 0;
}
