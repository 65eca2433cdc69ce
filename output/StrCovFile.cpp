// "StrCov.txt": each subject's structural parameters paired with its
// covariates, both as they stand after the subject's last event.
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ResultFile.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "output/OutputRoutines.h"
#include "output/StrCovPass.h"
#include "output/WriterSubjects.h"

namespace {

const SubjectId kIdleId = {{-1, 0, 0, 0, 0}};

class CStrCovState {
 public:
  // Reads the names from the model and opens the file (a file that cannot be
  // opened ends the run); returns 1.
  int Init() {
    Clear();
    nStructural = GetNumStructural();
    nCovariates = GetNumCovariates();
    for (int i = 0; i < nStructural; ++i) structuralNames.push_back(Name(GetStructuralName, i));
    for (int i = 0; i < nCovariates; ++i) covariateNames.push_back(Name(GetCovariateName, i));
    file.Open("StrCov.txt", ResultFile::Staged);
    return 1;
  }

  // The lines of the subject just run.
  void GenDataLine() {
    if (!file.is_open()) return;
    std::string ids = CsvQuoted(IdLevelText(id, 0));
    for (int level = 1; level < 5; ++level) ids += ", " + CsvQuoted(IdLevelText(id, level));
    for (const std::string& s : structuralNames) {
      for (const std::string& c : covariateNames) {
        double sValue = 0.0, cValue = 0.0;
        GetVarValue(s.c_str(), &sValue);
        GetVarValue(c.c_str(), &cValue);
        std::fprintf(file.fp(), "%s, %s, %s, %.15g, %.15g\n", ids.c_str(),
                     CsvQuoted(s).c_str(), CsvQuoted(c).c_str(), sValue, cValue);
      }
    }
    file.Flush();
  }

  // Closes the file (every check made) and forgets the names.
  void Clear() {
    file.Close();
    structuralNames.clear();
    covariateNames.clear();
    nStructural = nCovariates = 0;
    id = kIdleId;
  }

  int nStructural = 0;
  int nCovariates = 0;
  std::vector<std::string> structuralNames;
  std::vector<std::string> covariateNames;
  SubjectId id = kIdleId;
  ResultFile file;

 private:
  template <typename F>
  static std::string Name(F get, int i) {
    char name[1024] = "";
    get(&i, name);
    name[sizeof name - 1] = '\0';
    return name;
  }
};

CStrCovState strCovState;

class StrCovCallbackTable : public ModelCallbackTable {
 public:
  void OnId(const SubjectId& id) override { strCovState.id = id; }
};

StrCovCallbackTable cbStrCov;

}  // namespace

void StrCovBegin() { strCovState.Init(); }

void StrCovSubject(const SubjectId& id) {
  strCovState.id = id;
  strCovState.GenDataLine();
}

void StrCovEnd() { strCovState.Clear(); }

void TarvexOptimization::OutputStrCov() const {
  StrCovBegin();
  SetCallbacks(&cbStrCov);
  const int nFixef = GetNFixef(), nError = GetNError();
  for (int i = 0; i < nid5; ++i) {
    PointArgsAtSubject(i, nFixef, nError);
    int subject = i;
    setisub_(&subject);
    RUNSUBJ();
    strCovState.GenDataLine();
  }
  SetCallbacks(nullptr);
  StrCovEnd();
}
