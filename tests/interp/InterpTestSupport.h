#pragma once
// Shared set-up of the interpreter tests: the parameter table of the model of
// this build, a recording callback table and helpers that run one subject of
// a stream written with StreamWriter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/RunOptions.h"
#include "eval/Interp.h"
#include "tests/interp/StreamWriter.h"

namespace interp_test {

// Fixed effects in model order (CMultStdev, tvVmax, tvKm, tvV, tvKa, K12,
// K21) and then CEps; random effects by the equations' slots (Vmax, V, Km,
// Ka).
struct Params {
  std::vector<double> fixef{0.1, 300, 20, 40, 1.1, 0.5, 0.3, 0.4};
  std::vector<double> eta{0, 0, 0, 0};
};

// The model's parameter table, OK flag and solver start state.
struct ModelHarness {
  double fix[64] = {};
  double eta[16] = {};
  double* args[6] = {};
  int ok = 1;
  int state = 1;

  ModelHarness() {
    args[0] = fix;
    for (int i = 1; i <= 5; ++i) args[i] = eta;
    SetArgsOK(args, &ok, &state);
    InitEnable();
  }
  void Set(const Params& p) {
    for (size_t i = 0; i < p.fixef.size(); ++i) fix[i] = p.fixef[i];
    for (size_t i = 0; i < p.eta.size(); ++i) eta[i] = p.eta[i];
  }
};

// Records the events of a run as short texts.
class Recorder : public ModelCallbackTable {
 public:
  std::vector<std::string> events;
  bool dropOutOnCovariate = false;
  // Called when the last event has run, before the queue is drained.
  std::function<void()> onAfterLast;

  void Add(const std::string& fmt, double a = 0, double b = 0) {
    std::vector<char> buf(fmt.size() + 64);
    std::snprintf(buf.data(), buf.size(), fmt.c_str(), a, b);
    events.push_back(buf.data());
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  void OnObserve(double t, double, const char*, int, double pred, double,
                 double, double, double, int) override {
    Add("Observe t=%g pred=%g", t, pred);
  }
  void OnId(const SubjectId&) override { Add("Id"); }
  void AfterLastEvent() override {
    Add("AfterLastEvent");
    if (onAfterLast) onAfterLast();
  }
  void OnEndId() override { Add("EndId"); }
  void OnCovariate(double t, double, const char* name, double v) override {
    Add(std::string("Covariate ") + name + " t=%g v=%g", t, v);
    if (dropOutOnCovariate) StartDroppingOut();
  }
  void OnInit1() override { Add("Init1"); }
  void OnEndRow(double t) override { Add("EndRow t=%g", t); }
  void OnStripDose(double t, double, const char*, double v) override {
    Add("StripDose t=%g v=%g", t, v);
  }
  void OnBolus(double t, double, int, const char*, double amount,
               bool) override {
    Add("Bolus t=%g amt=%g", t, amount);
  }
  void OnInfusion(double, double, int, const char*, double amount,
                  double rate, bool) override {
    Add("Infusion amt=%g rate=%g", amount, rate);
  }
  void OnReset() override { Add("Reset"); }
  void OnTableMark(int which) override { Add("TableMark %g", which); }
  void OnAddl() override { Add("Addl"); }
};

// Installs a callback table for the lifetime of the guard.
struct CallbackGuard {
  explicit CallbackGuard(ModelCallbackTable* t) { SetCallbacks(t); }
  ~CallbackGuard() { SetCallbacks(nullptr); }
};

inline SubjectId Sid(int id5) {
  SubjectId id;
  for (int i = 0; i < 4; ++i) id.data[i] = -1;
  id.data[4] = id5;
  return id;
}

// A stream of one subject: the five id records, the body written by `body`,
// the end byte. Returns the writer; SubjectStart gives the first instruction.
template <class F>
StreamWriter OneSubject(F body) {
  StreamWriter w;
  w.FirstSubject(0);
  body(w);
  w.End();
  return w;
}
inline const unsigned char* SubjectStart(const StreamWriter& w) {
  return w.At(5 * kIdRecordSize);
}

struct LLResult {
  double ll = 0;
  int nObs = 0;
  int ok = 1;
  const unsigned char* end = nullptr;
};

// The writer holds the stream that `start` points into.
inline LLResult RunLL(const StreamWriter&, const unsigned char* start) {
  LLResult r;
  const unsigned char* p = start;
  double scratch = 0;
  LLOneSubject(0, &r.nObs, &p, Sid(0), &r.ok, &r.ll, &scratch);
  r.end = p;
  return r;
}
inline LLResult RunLL(const StreamWriter& w) { return RunLL(w, SubjectStart(w)); }

// The state vector of the model of this build: Aa, A1, A2.
inline double Aa() { return globalY[0]; }

// The ODE integration driver may still be the placeholder that ends the
// process; tests that integrate say so and skip.
inline bool OdeSolverIsPlaceholder() {
  return std::filesystem::exists(std::string(TARVEX_SOURCE_DIR) +
                                 "/eval/ODESolvePlaceholders.cpp");
}
#define SKIP_WITHOUT_ODE_SOLVER()                                         \
  do {                                                                    \
    if (interp_test::OdeSolverIsPlaceholder())                            \
      GTEST_SKIP() << "ODESolve is still the placeholder in this build"; \
  } while (0)

// A test at the parameters of the reference fixtures
// (fixtures/reference_parameters.R): the harness at Params' fixed effects
// with the random effects the fixtures use, and solver tolerances of 1e-10,
// tight enough that a comparison shows the model, not the solver. Skipped
// without an ODE solver.
class ReferenceParametersTest : public ::testing::Test {
 protected:
  ModelHarness harness;
  void SetUp() override {
    SKIP_WITHOUT_ODE_SOLVER();
    Params p;
    p.eta = {0.1, -0.2, 0.05, 0.15};  // slots Vmax, V, Km, Ka
    harness.Set(p);
    dOdeRTol = 1e-10;
    dOdeATol = 1e-10;
  }
};

}  // namespace interp_test
