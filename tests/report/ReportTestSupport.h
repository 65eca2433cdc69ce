#pragma once
// Shared set-up of the result-output tests: the estimation tests' run over
// the two reference subjects (tests/estim/EstimTestSupport.h), run in a
// fresh working directory, with the subjects' id texts, units, an engine
// state as an engine leaves it for the accessors, and the run-state values
// that the driver fills before the writers.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "tests/estim/EstimTestSupport.h"
#include "tests/report/ReportModelExtras.h"

namespace report_test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

class OutputRun : public estim_test::EstimRun {
 protected:
  static constexpr int kNPack = 12;  // the model of this build

  void SetUp() override {
    EstimRun::SetUp();
    if (IsSkipped()) return;
    oldDir = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() /
          ("tarvex_report_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    ClearUnits();
    SetVarUnits("CObs", "mg/L");
    SetVarUnits("Aa", "mg");
    SetVarUnits("t", "h");
    reportModel = ReportModelExtras();
    nEta1 = nEta2 = nEta3 = nEta4 = 0;
  }

  // The two reference subjects with the given level-5 id texts, which must
  // sort in this order (positions 0 and 1 of the id table).
  void UseReferenceSubjects(const std::string& id0, const std::string& id1) {
    ASSERT_EQ(tarvex.nIds, 0);
    tarvex.InsertSubjectAt("\x7f\x7f\x7f\x7f", 0);  // the table's last entry
    tarvex.InternSubjectIdString(id0);
    tarvex.InternSubjectIdString(id1);
    ASSERT_EQ(tarvex.LookupSubjectIdString(id0), 0);
    ASSERT_EQ(tarvex.LookupSubjectIdString(id1), 1);
    UseSubjects({1, 2});
    tarvex.nSubjCounted = 2;
    tarvex.nObsCounted = 12;
  }

  // The engine state the omega standard-error accessors read after a
  // sandwich standard-error run: a diagonal omega of nEta5 estimated
  // elements.
  void EngineStateForOmega(int kind) {
    GlobalVariables& g = global_variables;
    g.leneta = nEta5;
    g.ntheta = 8;
    g.npackglobal = kNPack;
    g.iflagstderr = 1;
    g.iflagwhichstderr = kind;
    g.omegamask.create("omegamask", nEta5, nEta5);
    for (int i = 1; i <= nEta5; ++i) g.omegamask(i, i) = 1;
    engineArraysMade = true;
  }

  void TearDown() override {
    if (engineArraysMade) {
      GlobalVariables& g = global_variables;
      if (g.omegamask.created()) g.omegamask.release("omegamask");
      auto& s = standarderrorvariables.sandcovparam_int;
      if (s.created()) s.release("sandcovparam_int");
      auto& h = standarderrorvariables.hesscovparam_int;
      if (h.created()) h.release("hesscovparam_int");
      for (auto* a : {&g.newsub}) if (a->created()) a->release("newsub");
      for (auto* a : {&g.predse, &g.wiresall, &g.wresall, &g.cwresall,
                      &g.pcwresall, &g.cdfpcwresall, &g.cdfyobsall})
        if (a->created()) a->release("framework residuals");
      g.leneta = g.ntheta = g.npackglobal = g.nsub = 0;
      g.iflagstderr = g.iflagwhichstderr = 0;
    }
    for (int i = 0; i < tarvex.nIds; ++i) {
      delete[] tarvex.idTable[i];
      tarvex.idTable[i] = nullptr;
    }
    tarvex.nIds = 0;
    tarvex.sOutFile = "out.txt";
    tarvex.iStderrDiff = 0;
    tarvex.iStderrMethod = 0;
    tarvex.nSubjCounted = tarvex.nObsCounted = 0;
    tarvex.cvMeanNames.clear();
    tarvex.cvMeans.clear();
    tarvex.cvMedianNames.clear();
    tarvex.cvMedians.clear();
    iEngineReturnCode = 0;
    dLLLaplace = 0;
    dEpsShrinkage = 0;
    iBootSamp = iBootTry = 1;
    ClearUnits();
    reportModel = ReportModelExtras();
    if (!oldDir.empty()) std::filesystem::current_path(oldDir);
    if (!dir.empty()) std::filesystem::remove_all(dir);
    EstimRun::TearDown();
  }

  // The framework's per-observation values, as an engine leaves them: the
  // subjects own the given numbers of observations; every array holds
  // base + k for observation k (from 1) of the whole run.
  void FrameworkValues(const std::vector<int>& perSubject) {
    GlobalVariables& g = global_variables;
    engineArraysMade = true;
    g.nsub = static_cast<int>(perSubject.size());
    g.newsub.create("newsub", g.nsub + 1);
    int total = 0;
    g.newsub(1) = 1;
    for (int i = 0; i < g.nsub; ++i) {
      total += perSubject[i];
      g.newsub(i + 2) = 1 + total;
    }
    double base = 100;
    for (auto* a : {&g.predse, &g.wiresall, &g.wresall, &g.cwresall,
                    &g.pcwresall, &g.cdfpcwresall, &g.cdfyobsall}) {
      a->create("framework residuals", total);
      for (int k = 1; k <= total; ++k) (*a)(k) = base + k;
      base += 100;
    }
  }

  std::filesystem::path oldDir, dir;
  bool engineArraysMade = false;
};

}  // namespace report_test
