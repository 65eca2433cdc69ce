#pragma once
// Shared set-up of the estimation tests: a run state whose event stream holds
// the two subjects of the interpreter's likelihood reference (deSolve
// predictions and Gaussian log-densities of the model of this build,
// computed once in R: tests/interp/fixtures/ll_fixture.R), the parameter
// vector, the subject records and the fixed-effect/theta map.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/DataBuffer.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "tests/interp/ReferenceSubjects.h"
#include "tests/interp/StreamWriter.h"

namespace estim_test {

using reference_subjects::RefObs;

// Fixed effects of the reference in model order (CMultStdev, tvVmax, tvKm,
// tvV, tvKa, K12, K21) and then CEps; its random effects by the equations'
// slots (Vmax, V, Km, Ka).
inline const std::vector<double> kRefFixef{0.1, 300, 20, 40, 1.1, 0.5, 0.3, 0.4};
inline const std::vector<double> kRefEta{0.1, -0.2, 0.05, 0.15};

inline std::map<int, std::vector<RefObs>> ReadReference() {
  return reference_subjects::ReadReferenceSubjects();
}

inline double RefLL(const std::vector<RefObs>& obs) {
  double s = 0;
  for (const RefObs& o : obs) s += o.ll;
  return s;
}

// Reference subject 1's events without its covariate: the model cannot
// evaluate it ("Covariate 'WT' not set").
constexpr int kSubjectWithoutCovariate = 3;

// The body of reference subject 1 or 2, with WT 60 or 80, or of the subject
// without its covariate.
inline void SubjectBody(StreamWriter& s, int subject,
                        const std::vector<RefObs>& obs) {
  if (subject == kSubjectWithoutCovariate) {
    s.Op(CLR_RESET).Init1().Bolus("Aa", 100).Row();
    double t = 0;
    for (const RefObs& o : obs) {
      s.Advance(o.t - t).Obs("CObs", o.y).Row();
      t = o.t;
    }
    return;
  }
  reference_subjects::WriteReferenceSubject(s, subject, subject == 1 ? 60 : 80,
                                            obs);
}

// The run globals of an estimation over the reference subjects; restored
// (as far as the tests touch them) when the fixture ends.
class EstimRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::filesystem::exists(std::string(TARVEX_SOURCE_DIR) +
                                "/eval/ODESolvePlaceholders.cpp"))
      GTEST_SKIP() << "ODESolve is still the placeholder in this build";
    ref = ReadReference();
    ASSERT_EQ(ref.size(), 2u);
    dOdeRTol = 1e-10;
    dOdeATol = 1e-10;
    savedArgs0 = args[0];
    params.assign(200, 0.0);
    args[0] = params.data();
    // The run's OK flag, as the driver hands it to the model.
    bOK = 1;
    SetArgsOK(args, &bOK, &odeState);
    InitEnable();
    for (size_t i = 0; i < kRefFixef.size(); ++i) params[i] = kRefFixef[i];
    iaTheta2FixefErr.clear();
    for (int i = 0; i < 8; ++i) iaTheta2FixefErr.push_back(i);
    iaFixefErr2Theta = iaTheta2FixefErr;
    nEta5 = 4;
    CheckOmega5Allocated(4);  // the model of this build: 4 random effects
  }

  // The stream of the given reference subjects (a subject may repeat), with
  // level-5 ids 0, 1, ...; builds the subject records and puts the reference
  // random effects into every subject's row.
  void UseSubjects(const std::vector<int>& which) {
    w = StreamWriter();
    w.FirstSubject(0);
    for (size_t k = 0; k < which.size(); ++k) {
      if (k > 0) w.Id(5, static_cast<int>(k));
      const int subject = which[k];
      SubjectBody(w, subject,
                  ref.at(subject == kSubjectWithoutCovariate ? 1 : subject));
    }
    w.End();
    UseStream(static_cast<int>(which.size()));
    for (int i = 0; i < nSubjectRecords; ++i)
      for (int j = 0; j < 4; ++j) subjects[i].rows[4][j] = kRefEta[j];
  }

  // The stream written in w (ended) as both event streams of the run, with
  // nSubjects subjects: the parameter vector's size and the subject records.
  void UseStream(int nSubjects) {
    bytes.assign(w.Bytes().begin(), w.Bytes().end());
    bytes.resize(bytes.size() + 16, 0);
    tarvex.stream1.byteBuf = bytes.data();
    tarvex.stream1.nBytes = static_cast<int>(w.Size());
    tarvex.stream2.byteBuf = bytes.data();
    tarvex.stream2.nBytes = static_cast<int>(w.Size());
    tarvex.nParamCount = static_cast<int>(params.size());
    nid5 = nSubjects;
    tarvex.GetSubjectSpecificArrays();
  }

  void TearDown() override {
    tarvex.stream1.byteBuf = nullptr;
    tarvex.stream1.nBytes = 0;
    tarvex.stream2.byteBuf = nullptr;
    tarvex.stream2.nBytes = 0;
    nid5 = 0;
    nEta5 = 0;
    nSubjectRecords = 0;
    iBootSeed = -1;
    iMethod = 3;
    for (int k = 1; k < 6; ++k) args[k] = nullptr;
    args[0] = savedArgs0;
  }

  std::map<int, std::vector<RefObs>> ref;
  std::vector<double> params;
  StreamWriter w;
  std::vector<unsigned char> bytes;
  double* savedArgs0 = nullptr;
  int odeState = 1;
};

}  // namespace estim_test
