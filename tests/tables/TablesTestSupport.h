#pragma once
// Shared set-up of the user-table tests: the estimation tests' run state
// (model, parameter vector, reference subjects), a fresh working directory,
// subject-id texts, and tables made in the main dataset's column mappings.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "mutil/Subject.h"
#include "output/UserTables.h"
#include "tests/estim/EstimTestSupport.h"

namespace tables_test {

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// What a table statement says, as the column-definition reader stores it.
struct TableStatement {
  std::string file = "t.csv";
  std::vector<std::string> vars, covr, dose, obs, pred;
  std::vector<double> times;
  std::vector<std::string> specvar;  // TAD, IRES, Weight, IWRES
  int mode = TBL_MODE_ALL;
};

class TablesRun : public estim_test::EstimRun {
 protected:
  void SetUp() override {
    EstimRun::SetUp();
    if (IsSkipped()) return;
    oldDir = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() /
          ("tarvex_tables_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    tarvex.InsertSubjectAt("\x7f\x7f\x7f\x7f", 0);  // the table's last entry
    savedMaxTime = GetMaxTime();
  }

  void TearDown() override {
    if (!IsSkipped()) {
      SetCallbacks(nullptr);
      StopPredGathering();
      SetMaxTime(savedMaxTime);
      for (auto& m : tarvex.rd1.colmaps)
        if (m->GetType() == CMT_Table)
          static_cast<CColumnMappingTable&>(*m).CloseFile();
      tarvex.rd1.colmaps.clear();
      for (int i = 0; i < tarvex.nIds; ++i) {
        delete[] tarvex.idTable[i];
        tarvex.idTable[i] = nullptr;
      }
      tarvex.nIds = 0;
      ptb = nullptr;
      std::filesystem::current_path(oldDir);
      std::filesystem::remove_all(dir);
    }
    EstimRun::TearDown();
  }

  // A table of the main dataset, its file opened.
  CColumnMappingTable& AddTable(const TableStatement& s) {
    auto t = std::make_shared<CColumnMappingTable>();
    t->sFileName = s.file;
    t->varNames = s.vars;
    t->covrNames = s.covr;
    t->doseNames = s.dose;
    t->obsTblNames = s.obs;
    t->predNames = s.pred;
    t->times = s.times;
    t->Sort();
    for (CSpecVar& v : t->specVars)
      for (const std::string& on : s.specvar)
        if (v.name == on) v.bOn = true;
    t->iMode = s.mode;
    t->OpenFile();
    tarvex.rd1.colmaps.push_back(t);
    return *t;
  }

  // The level-5 id of a subject with this id text (interned in the run's id
  // table; every level above it unused).
  SubjectId IdOf(const std::string& text) {
    tarvex.InternSubjectIdString(text);
    SubjectId id = {{-1, -1, -1, -1, tarvex.LookupSubjectIdString(text)}};
    return id;
  }

  std::vector<std::string> Finish(CColumnMappingTable& t) {
    tarvex.rd1.FinishTbl();
    t.CloseFile();
    return ReadLines(t.sFileName);
  }

  std::filesystem::path oldDir, dir;
  double savedMaxTime = -1;
};

}  // namespace tables_test
