#pragma once
// Shared set-up of the tests of the sampling engines' M-step routines on
// orthodont: the engine sized for the model and set to nlme's estimates as
// ZUDOD holds them (engine 1), ZUDOD's arrays for the resampled random
// effects and the score matrix, and the subject objective in closed form from
// data.csv itself (the model is linear and Gaussian), independent of the
// engine's evaluation:
//   f(theta, eta) = -sum_k log N(y_k; b0 + b1 (age_k - 11), CEps^2)
//                   - log N(eta; 0, omega),
//   b0 = tvb0 + dB0dMale MALE + nb0, b1 = tvb1 + nb1.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "engine/EngineGroups.h"
#include "engine/OmegaHelpers.h"
#include "tests/models/EngineAtReference.h"

namespace orthodont {

using refmodel::Reference;

struct Child {
  int id = 0;
  double male = 0;
  std::vector<double> age, dist;
};

// The children of data.csv in data order (the engine's subject order).
inline std::vector<Child> Children() {
  std::vector<Child> children;
  std::ifstream in(refmodel::ModelFile("data.csv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    double id = 0, age = 0, dist = 0, male = 0;
    char c1, c2, c3;
    if (!(s >> id >> c1 >> age >> c2 >> dist >> c3 >> male)) continue;
    if (children.empty() || children.back().id != static_cast<int>(id)) {
      children.push_back(Child());
      children.back().id = static_cast<int>(id);
      children.back().male = male;
    }
    children.back().age.push_back(age);
    children.back().dist.push_back(dist);
  }
  return children;
}

// Occurrences of the word in the text.
inline int Occurrences(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++n;
  return n;
}

// Residuals of the child at theta (4 values) and eta (2 values).
inline std::vector<double> Residuals(const Child& c, const double* theta, const double* eta) {
  const double b0 = theta[0] + theta[1] * c.male + eta[0], b1 = theta[2] + eta[1];
  std::vector<double> r;
  for (std::size_t k = 0; k < c.age.size(); ++k)
    r.push_back(c.dist[k] - b0 - b1 * (c.age[k] - 11));
  return r;
}

// -log N(eta; 0, omega) for the 2 x 2 omega (column-major).
inline double MinusLogPrior(const double* eta, const double* omega) {
  const double det = omega[0] * omega[3] - omega[1] * omega[2];
  const double q = (omega[3] * eta[0] * eta[0] - 2 * omega[1] * eta[0] * eta[1] +
                    omega[0] * eta[1] * eta[1]) / det;
  return std::log(2 * M_PI) + 0.5 * std::log(det) + 0.5 * q;
}

inline double Objective(const Child& c, const double* theta, const double* eta,
                        const double* omega) {
  const double s = theta[3];
  double f = 0;
  for (double r : Residuals(c, theta, eta))
    f += 0.5 * std::log(2 * M_PI) + std::log(s) + r * r / (2 * s * s);
  return f + MinusLogPrior(eta, omega);
}

// The derivatives of Objective by the four thetas.
inline std::vector<double> Gradient(const Child& c, const double* theta, const double* eta) {
  const double s = theta[3];
  double sr = 0, srt = 0, srr = 0;
  const std::vector<double> r = Residuals(c, theta, eta);
  for (std::size_t k = 0; k < r.size(); ++k) {
    sr += r[k];
    srt += r[k] * (c.age[k] - 11);
    srr += r[k] * r[k];
  }
  const double s2 = s * s, n = static_cast<double>(r.size());
  return {-sr / s2, -c.male * sr / s2, -srt / s2, n / s - srr / (s2 * s)};
}

// The engine at nlme's estimates as ZUDOD runs it, with nchain resampled
// random effects per subject and the score matrix; one process.
class MStep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { refmodel::SizeEngine(); }
  void SetUp() override {
    refmodel::PrepareEngine(ref, 1, 0, 1);
    GlobalVariables& g = global_variables;
    g.sigmalchol = g.theta(g.ntheta);
    g.sigmasq = g.sigmalchol * g.sigmalchol;
    g.nchain = 2;
    ZudodLocalVariables& z = zudodlocalvariables;
    z.samplesir.create("samplesir", g.leneta, static_cast<long long>(g.nchain) * g.nsub);
    z.scoremat.create("scoremat", g.ntheta, g.ntheta);
    g.xmusub.create("xmusub", g.hessiandimension);
    z.insidenpsir = 0;
    myid = 0;
    children = Children();
    ASSERT_EQ(static_cast<int>(children.size()), g.nsub);
  }
  void TearDown() override {
    ZudodLocalVariables& z = zudodlocalvariables;
    z.samplesir.release("samplesir");
    z.scoremat.release("scoremat");
    global_variables.xmusub.release("xmusub");
    z.insidenpsir = 0;
    global_variables.ibluphess = global_variables.iflathess = 0;
    earlystop_detail::stop.store(false);
    saveearlyvars.globalstop = 0;
    SetCallbacks(nullptr);
  }
  std::vector<double> Theta() const {
    const GlobalVariables& g = global_variables;
    return std::vector<double>(g.theta.data(), g.theta.data() + g.ntheta);
  }
  std::vector<double> Omega() const {
    const GlobalVariables& g = global_variables;
    return {g.omega(1, 1), g.omega(2, 1), g.omega(1, 2), g.omega(2, 2)};
  }
  // nlme's conditional modes of the subject, moved by the offsets.
  std::vector<double> EtaNear(int s, double d0, double d1) const {
    const std::vector<double>& e = ref["eta_" + std::to_string(children[s - 1].id)];
    return {e[0] + d0, e[1] + d1};
  }
  Reference ref;
  std::vector<Child> children;
};

// Sets the process's stop flag at the start of the model's k-th subject run
// from its installation on, as the stop watcher would between two runs.
class StopAtRun : public ModelCallbackTable {
 public:
  explicit StopAtRun(int k) : k_(k) {}
  void OnId(const SubjectId&) override {
    if (++runs_ == k_) earlystop_detail::stop.store(true);
  }
  int Runs() const { return runs_; }

 private:
  int k_, runs_ = 0;
};

}  // namespace orthodont
