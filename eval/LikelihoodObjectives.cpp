// Subject likelihood objectives over the interpreter's likelihood mode.
#include "eval/LikelihoodObjectives.h"

#include <cmath>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ModelException.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "eval/Interp.h"

namespace {

constexpr double kLog2Pi = 1.8378770664093456;

// Not (|x| <= largest double): infinities and NaN.
bool NotFinite(double x) { return !(std::fabs(x) <= 1.7976931348623157e308); }

// A scratch buffer that is created with max(10, n) elements and, whenever a
// call needs more, replaced by n + n/2 zeroed elements; never shrunk.
class Scratch {
 public:
  double* Need(int n) {
    if (v_.empty()) {
      v_.assign(n > 10 ? n : 10, 0.0);
    } else if (n > static_cast<int>(v_.size())) {
      v_.assign(n + n / 2, 0.0);
    }
    return v_.data();
  }

 private:
  std::vector<double> v_;
};

// Raises the subject's model message when it has one; returns otherwise.
void ReportSubjectFailure(const SubjectId& id) {
  ThrowSubjectModelException(id.data[4]);
}

// The engine's current thetas into the fixed-effect vector (left there).
void PutEngineThetas() {
  static int nTheta = -1;
  static std::vector<double> theta;
  if (nTheta < 0) {
    nTheta = GetNTheta();
    theta.assign(nTheta > 0 ? nTheta : 0, 0.0);
  }
  if (nTheta <= 0) return;
  gettheta(&nTheta, theta.data());
  for (int i = 0; i < nTheta; ++i) args[0][iaTheta2FixefErr[i]] = theta[i];
}

// The prior term of the trial etas in the row of entry 5 of args; a
// non-finite density ends the run.
double EtaPrior() {
  const double p = GetMVNLogDensity(nEta5, args[5], detOmega5, omega5inv);
  if (NotFinite(p))
    ThrowModelException("error estimating eta5: possibly too-small omega");
  return p;
}

// The shared body of llEta5 and llEta5MCMC.
void EtaObjective(int n, double* eta, double* f, int bPrior,
                  const unsigned char* stream, bool fetchOmega,
                  Scratch& save) {
  for (int i = 0; i < n; ++i) {
    if (NotFinite(eta[i])) {
      *f = kObjectiveFailure;
      return;
    }
  }
  double* row = args[5];
  double* saved = save.Need(n);
  for (int i = 0; i < n; ++i) {
    saved[i] = row[i];
    row[i] = eta[i];
  }
  double ll = 0.0, scratch = 0.0;
  int nObs = 0, ok = 1;
  const unsigned char* p = stream;
  LLOneSubject(0, &nObs, &p, restartId, &ok, &ll, &scratch);
  if (!ok) {
    // The row goes back first: a caller that rejects the point goes on.
    for (int i = 0; i < n; ++i) row[i] = saved[i];
    ReportSubjectFailure(restartId);
    *f = kObjectiveFailure;
    return;
  }
  double h = ll;
  if (bPrior) {
    if (fetchOmega) getomega(&nEta5, omega5, omega5inv, &detOmega5);
    h += EtaPrior();
  }
  for (int i = 0; i < n; ++i) row[i] = saved[i];
  *f = -h;
}

}  // namespace

namespace {

// The thetas put in place of their fixed effects for one objective, and the
// fixed effects as they were put back at its end.
class ThetasInPlace {
 public:
  ThetasInPlace(int n, const double* theta, Scratch& save) : n_(n) {
    for (int i = 0; i < n; ++i) {
      if (NotFinite(theta[i])) {
        char name[4096] = {0};
        int k = iaTheta2FixefErr[i];
        GetFixefName(&k, name);
        name[sizeof name - 1] = '\0';
        ThrowModelException(std::string("error estimating theta: infinite ") +
                            name);
      }
    }
    saved_ = save.Need(n);
    for (int i = 0; i < n; ++i) {
      saved_[i] = args[0][iaTheta2FixefErr[i]];
      args[0][iaTheta2FixefErr[i]] = theta[i];
    }
  }
  ~ThetasInPlace() {
    for (int i = 0; i < n_; ++i) args[0][iaTheta2FixefErr[i]] = saved_[i];
  }
  ThetasInPlace(const ThetasInPlace&) = delete;
  ThetasInPlace& operator=(const ThetasInPlace&) = delete;

 private:
  int n_;
  double* saved_;
};

// Runs subject record s with the rows of the random-effect layout, adding
// its log-likelihood to *ll; false when its model run failed.
bool AddSubjectRecord(int s, double* ll) {
  const SubjectRecord& r = subjects[s];
  for (int k = 0; k < 5; ++k) args[k + 1] = r.rows[k];
  const unsigned char* p = r.pos1;
  int nObs = 0, ok = 1;
  double scratch = 0.0;
  LLOneSubject(0, &nObs, &p, r.id, &ok, ll, &scratch);
  return ok != 0;
}

}  // namespace

void llTheta(int* n, double* theta, double* f,
             const unsigned char* /*stream*/) {
  static Scratch save;
  ThetasInPlace thetas(*n, theta, save);

  // Every subject of the subject records, in record order, with the rows of
  // the random-effect layout: the same subjects, in the same order, that the
  // engines reach through the bridge (after a bootstrap draw, the replicate).
  InitHist();
  double ll = 0.0;
  bool failed = false;
  iSubj = 0;
  for (int s = 0; s < nSubjectRecords && subjects; ++s) {
    if (!AddSubjectRecord(s, &ll)) {
      ReportSubjectFailure(subjects[s].id);
      failed = true;
      break;
    }
    ++iSubj;
  }
  *f = failed ? kObjectiveFailure : -ll;
}

void llThetaBySubject(int* n, double* theta, double* values) {
  static Scratch save;
  ThetasInPlace thetas(*n, theta, save);
  InitHist();
  for (int s = 0; s < nSubjectRecords && subjects; ++s) {
    iSubj = s;
    double ll = 0.0;
    const bool ok = AddSubjectRecord(s, &ll);
    values[s] = ok ? -ll : std::nan("");
  }
  iSubj = nSubjectRecords;
}

void llEta5(int n, double* eta, double* f, int bPrior,
            const unsigned char* stream) {
  static Scratch save;
  PutEngineThetas();
  EtaObjective(n, eta, f, bPrior, stream, true, save);
}

void llEta5MCMC(int n, double* eta, double* f, int bPrior,
                const unsigned char* stream) {
  static Scratch save;
  EtaObjective(n, eta, f, bPrior, stream, false, save);
}

void llEta5Grad(int n, double* eta, double* f, double* grad, int bPrior,
                const unsigned char* stream) {
  static Scratch save, gradBuf, popBuf;
  PutEngineThetas();
  double* dLLdEta = gradBuf.Need(n > nEta5 ? n : nEta5);
  double* dLLdEtaPop = popBuf.Need(n > nEta5 ? n : nEta5);
  for (int i = 0; i < n; ++i) dLLdEta[i] = dLLdEtaPop[i] = 0.0;
  auto finish = [&](double value) {
    *f = value;
    for (int i = 0; i < n; ++i) grad[i] = -dLLdEta[i];
  };
  for (int i = 0; i < n; ++i) {
    if (NotFinite(eta[i])) return finish(kObjectiveFailure);
  }
  double* row = args[5];
  double* saved = save.Need(n);
  for (int i = 0; i < n; ++i) {
    saved[i] = row[i];
    row[i] = eta[i];
  }
  double ll = 0.0;
  int nObs = 0, ok = 1;
  const unsigned char* p = stream;
  LLOneSubject(1, &nObs, &p, restartId, &ok, &ll, dLLdEta);
  if (!ok) {
    for (int i = 0; i < n; ++i) row[i] = saved[i];
    ReportSubjectFailure(restartId);
    return finish(kObjectiveFailure);
  }
  double h = ll;
  if (bPrior) {
    getomega(&nEta5, omega5, omega5inv, &detOmega5);
    h += EtaPrior();
    GetMVNLogDensityGrad(nEta5, row, omega5inv, dLLdEtaPop);
    for (int i = 0; i < n; ++i) dLLdEta[i] += dLLdEtaPop[i];
  }
  for (int i = 0; i < n; ++i) row[i] = saved[i];
  finish(-h);
}

double GetMVNLogDensity(int n, double* x, double det, double* ainv) {
  static Scratch qBuf;
  if (!(det > 0)) return -0.0;
  double* q = qBuf.Need(n);
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int l = 0; l < n; ++l) sum += ainv[i * n + l] * x[l];
    q[i] = sum;
  }
  for (int i = 0; i < n; ++i) s += x[i] * q[i];
  return -0.5 * ((n * kLog2Pi + std::log(det)) + s);
}

void GetMVNLogDensityGrad(int n, double* x, double* ainv, double* g) {
  MatMulTo(1, n, x, n, ainv, g);
  for (int i = 0; i < n; ++i) g[i] = -g[i];
}
