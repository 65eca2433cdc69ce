// "doses.csv": every dose the model receives, as the subjects are re-run
// with their estimated random effects, one row per bolus or infusion.
#include <cstdio>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ResultFile.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "eval/Interp.h"
#include "output/DoseIniEstFiles.h"
#include "output/OutputRoutines.h"
#include "output/StrCovPass.h"
#include "output/WriterSubjects.h"

namespace {

ResultFile* fDoseFile = nullptr;  // open while the writer runs
SubjectId dDoseFileId = {{-1, -1, -1, -1, -1}};
double dDoseFileTime = 0.0;
double dDoseFileStripDose = 0.0;
int iDoseFileISub = 0;

}  // namespace

void PrintDoseFileHeader() {
  if (!fDoseFile) return;
  std::fputs("id1,id2,id3,id4,id5,time,dosepoint,amt,rate,path,strip\n", fDoseFile->fp());
  fDoseFile->Flush();
}

void PrintDoseFileLine(const char* dosePoint, double amount, double rate, long path) {
  if (!fDoseFile) return;
  std::FILE* f = fDoseFile->fp();
  std::fputs(MaybeQuotedIdCells(dDoseFileId).c_str(), f);
  std::fprintf(f, ",%.15g,%s,%.15g,%.15g,%ld", dDoseFileTime,
               CsvQuoted(dosePoint ? dosePoint : "").c_str(), amount, rate, path);
  if (dDoseFileStripDose != 0)
    std::fprintf(f, ",%.15g", dDoseFileStripDose);
  else
    std::fputs(",", f);
  std::fputs("\n", f);
}

namespace {

class DoseFileCallbackTable : public ModelCallbackTable {
 public:
  void OnId(const SubjectId& id) override { dDoseFileId = id; }
  void OnCovariate(double t, double, const char*, double) override {
    dDoseFileTime = t;
  }
  void OnStripDose(double t, double, const char*, double value) override {
    dDoseFileTime = t;
    dDoseFileStripDose = value;
  }
  void OnBolus(double t, double, int path, const char* name, double amount,
               bool) override {
    Dose(t, path, name, amount, 0.0);
  }
  void OnInfusion(double t, double, int path, const char* name, double amount,
                  double rate, bool) override {
    Dose(t, path, name, amount, rate);
  }

 private:
  // Doses of a steady-state pre-run are not listed; the stripping dose
  // belongs to the first dose after its record, listed or not.
  static void Dose(double t, int path, const char* name, double amount, double rate) {
    dDoseFileTime = t;
    if (!GetInSS()) PrintDoseFileLine(name, amount, rate, path);
    dDoseFileStripDose = 0.0;
  }
};

DoseFileCallbackTable cbDoseFile;

}  // namespace

namespace {

// The file's pass over the subjects; afterRun, when given, is called after
// each subject's run with its id (another writer that reads the state a run
// leaves, so that the subjects are run once for both).
void DoseFilePass(void (*afterRun)(const SubjectId&)) {
  ResultFile f("doses.csv", ResultFile::Staged);
  SetCallbacks(&cbDoseFile);
  fDoseFile = &f;
  dDoseFileTime = 0.0;
  dDoseFileStripDose = 0.0;
  PrintDoseFileHeader();
  const int nFixef = GetNFixef(), nError = GetNError();
  for (int i = 0; i < nid5; ++i) {
    iDoseFileISub = i;
    PointArgsAtSubject(i, nFixef, nError);
    int subject = i;
    setisub_(&subject);
    RUNSUBJ();
    f.Flush();
    if (afterRun) afterRun(dDoseFileId);
  }
  fDoseFile = nullptr;
  SetCallbacks(nullptr);
  f.Close();
}

}  // namespace

void TarvexOptimization::OutputDoseFile() const { DoseFilePass(nullptr); }

void TarvexOptimization::OutputStrCovAndDoseFile() const {
  StrCovBegin();
  DoseFilePass(StrCovSubject);
  StrCovEnd();
}
