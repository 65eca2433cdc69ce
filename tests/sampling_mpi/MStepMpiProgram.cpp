// The M-step and standard-error routines of the sampling engines on orthodont
// at nlme's estimates in an MPI job: writes, from the first process, the
// curvature factors of every subject, the objective over the resampled
// random effects, the score matrix of all subjects, the thetas after the
// theta update and the regression coefficients as exact (hexadecimal)
// values on lines beginning "RESULT", and whether every process holds the
// same values. Run with one and with three processes, the lines must agree.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/sampling/MStepRoutines.h"
#include "tests/models/ModelData.h"

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;
std::map<std::string, std::vector<double>> ref;
std::vector<std::string> lines;  // RESULT lines of this process
bool same = true;                // every process holds what the first holds

void Prepare() {
  for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = ref["theta"][i - 1];
  for (int k = 1; k <= 4; ++k) g.omega(k) = ref["omega"][k - 1];
  g.idengine = 1;
  updatedecomp();
  g.ndigitblup = 13;
  g.lensigma = 1;
  g.sigmalchol = g.theta(g.ntheta);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  g.nchain = 3;
  z.samplesir.create("samplesir", g.leneta, static_cast<long long>(g.nchain) * g.nsub);
  z.scoremat.create("scoremat", g.ntheta, g.ntheta);
  z.choleskyfactor.create("choleskyfactor", g.leneta, g.leneta, g.nsub);
  z.itypetheta.create("itypetheta", 2 * g.ntheta);
  const int kinds[4] = {0, 1, 0, 3};
  for (int i = 1; i <= 4; ++i) z.itypetheta(i) = kinds[i - 1];
}

// The values as exact text lines, and whether all processes hold them.
void Result(const std::string& what, const double* v, int n) {
  std::vector<double> all(static_cast<std::size_t>(n) * g.numprocs);
  MPI_Gather(v, n, MPI_DOUBLE, all.data(), n, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  if (myid != 0) return;
  for (int r = 1; r < g.numprocs; ++r)
    if (std::memcmp(all.data(), &all[static_cast<std::size_t>(r) * n], n * sizeof(double)) != 0) {
      same = false;
      lines.push_back("RESULT " + what + " differ between processes");
    }
  for (int k = 0; k < n; ++k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %d %a", k + 1, v[k]);
    lines.push_back("RESULT " + what + buf);
  }
}

// The packed Hessian factor of subject s as its owner holds it; the other
// processes hold a stale column with a NaN and an Inf.
void CurvatureFactors() {
  for (int s = 1; s <= g.nsub; ++s) {
    if (s % g.numprocs == myid) {
      g.cholsub(1, s) = 1.0 + 0.1 * s;
      g.cholsub(2, s) = 0.05 * s - 0.4;
      g.cholsub(3, s) = 0.5 + 0.01 * s;
    } else {
      g.cholsub(1, s) = NAN;
      g.cholsub(2, s) = INFINITY;
      g.cholsub(3, s) = -1.0;
    }
    int isub = s, info = 0;
    qncurv(&isub, &info);
    if (info != 0) lines.push_back("RESULT qncurv failed for subject " + std::to_string(s));
  }
  Result("choleskyfactor", z.choleskyfactor.data(), static_cast<int>(z.choleskyfactor.size()));
}

// Draws near nlme's conditional modes: deterministic, the same everywhere.
void Draws() {
  for (int s = 1; s <= g.nsub; ++s)
    for (int c = 1; c <= g.nchain; ++c) {
      const long long col = static_cast<long long>(s - 1) * g.nchain + c;
      z.samplesir(1, col) = 0.4 * std::sin(1.3 * s + c);
      z.samplesir(2, col) = 0.05 * std::cos(0.7 * s - c);
    }
}

void Scores() {
  const int nsamp = 7;
  std::vector<double> samples(2 * nsamp), wt(nsamp);
  std::vector<double> before(g.theta.data(), g.theta.data() + g.ntheta);
  bool unchanged = true;
  for (int s = 1; s <= g.nsub; ++s) {
    double sum = 0;
    for (int i = 0; i < nsamp; ++i) {
      samples[2 * i] = 0.5 * std::sin(s + 0.9 * i);
      samples[2 * i + 1] = 0.04 * std::cos(2.0 * s - i);
      wt[i] = 1.0 + ((s + i) % 4);
      sum += wt[i];
    }
    for (double& w : wt) w /= sum;
    if (s % 5 == 0) wt[2] = 0.0;
    int isub = s, n = nsamp;
    scoretheta(&isub, &n, samples.data(), wt.data());
    unchanged = unchanged &&
                std::memcmp(before.data(), g.theta.data(), before.size() * sizeof(double)) == 0;
  }
  const double flag = unchanged ? 1.0 : 0.0;
  Result("theta unchanged by the scores (1)", &flag, 1);
  Result("scoremat", z.scoremat.data(), static_cast<int>(z.scoremat.size()));
}

// A stop requested on the last process only, during the score of one
// subject: every process sees it from the one all-reduce it rides on, and
// the score matrix is left as it was everywhere.
void ScoreStopOnLastOnly() {
  const int nsamp = 7;
  std::vector<double> samples(2 * nsamp, 0.1), wt(nsamp, 1.0 / nsamp);
  const std::vector<double> before(z.scoremat.data(), z.scoremat.data() + z.scoremat.size());
  if (myid == g.numprocs - 1) earlystop_detail::stop.store(true);
  int isub = 1, n = nsamp;
  scoretheta(&isub, &n, samples.data(), wt.data());
  earlystop_detail::stop.store(false);
  const bool kept =
      std::memcmp(before.data(), z.scoremat.data(), before.size() * sizeof(double)) == 0;
  const double flag = saveearlyvars.globalstop == 1 && kept ? 1.0 : 0.0;
  Result("a stop on the last process stops the score everywhere, scoremat kept (1)", &flag, 1);
  saveearlyvars.globalstop = 0;
}

void ThetaUpdate() {
  int n = g.ntheta;
  std::vector<double> x(g.theta.data(), g.theta.data() + g.ntheta);
  x[1] = 1.0;
  double f = 0;
  fcnefmpi(&n, x.data(), &f);
  Result("fcnefmpi", &f, 1);
  g.ibluphess = 1;
  g.iflathess = 0;
  z.insidenpsir = 1;
  npsir(&f);
  z.insidenpsir = 0;
  Result("npsir objective", &f, 1);
  Result("theta after npsir", g.theta.data(), g.ntheta);
  const double switches[2] = {static_cast<double>(g.ibluphess), static_cast<double>(g.iflathess)};
  Result("ibluphess and iflathess after npsir", switches, 2);
}

void Regression() {
  std::vector<double> means(static_cast<std::size_t>(2) * g.nsub);
  for (int s = 1; s <= g.nsub; ++s) {
    means[2 * (s - 1)] = 22 + std::sin(s);
    means[2 * (s - 1) + 1] = 0.6 + 0.1 * std::cos(s);
  }
  std::vector<double> atb(g.ntheta, 0.0);
  int nparam = g.ntheta + g.leneta, maxiter = 0, nbase = 2, nextra = 0, ncol = 3;
  int islog[3] = {0, 0, 0}, map[2] = {1, 2};
  lrtheta(&nparam, atb.data(), means.data(), &maxiter, islog, &nbase, &nextra, &ncol, map);
  Result("atb", atb.data(), g.ntheta);
}

}  // namespace

int main() {
  int ierr = 0;
  initializempi(&ierr);
  ref = refmodel::ReadReferenceFile(std::string(TARVEX_MODEL_DIR) + "/reference.txt");
  refmodel::ReadModelDataInProcessDirectory(TARVEX_MODEL_DIR, 5);
  Prepare();
  CurvatureFactors();
  Draws();
  Scores();
  ScoreStopOnLastOnly();
  ThetaUpdate();
  Regression();
  if (myid == 0) {
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    std::printf("RESULT values %s\n", same ? "same on every process" : "differ");
  }
  std::fflush(stdout);
  MPI_Finalize();
  return 0;
}
