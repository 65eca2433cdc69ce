// "iniest.csv": every fixed effect with the model's initial value and
// bounds, listed once with the first subject's ids.
#include <cstdio>
#include <string>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ResultFile.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "engine/ThetaBounds.h"
#include "output/DoseIniEstFiles.h"
#include "output/OutputRoutines.h"
#include "output/WriterSubjects.h"

namespace {

ResultFile* fIniEstFile = nullptr;  // open while the writer runs
SubjectId dIniEstFileId = {{-1, -1, -1, -1, -1}};
int iIniEstFileISub = 0;

void PrintValueCell(double v) {
  if (v == MISSING_VALUE)
    std::fputs(",", fIniEstFile->fp());
  else
    std::fprintf(fIniEstFile->fp(), ",%.15g", v);
}

// A bound the engines read as none (missing, or of magnitude 1e10 or more)
// is written as none: the file lists the bounds the run used.
void PrintBoundCell(double v) { PrintValueCell(nobound(v) ? MISSING_VALUE : v); }

}  // namespace

void PrintIniEstFileHeader() {
  if (!fIniEstFile) return;
  std::fputs("id1,id2,id3,id4,id5,parameter,initial,low,high\n", fIniEstFile->fp());
  fIniEstFile->Flush();
}

void PrintIniEstFileLine(const char* name, double low, double initial, double high) {
  if (!fIniEstFile) return;
  std::FILE* f = fIniEstFile->fp();
  std::fputs(MaybeQuotedIdCells(dIniEstFileId).c_str(), f);
  std::fprintf(f, ",%s", MaybeQuote(std::string(name ? name : "")).c_str());
  PrintValueCell(initial);
  PrintBoundCell(low);
  PrintBoundCell(high);
  std::fputs("\n", f);
  fIniEstFile->Flush();
}

namespace {

class IniEstCallbackTable : public ModelCallbackTable {
 public:
  void OnId(const SubjectId& id) override {
    dIniEstFileId = id;
    const int nFixef = GetNFixef();
    for (int i = 0; i < nFixef; ++i) {
      char name[1024] = "";
      int k = i;
      GetFixefName(&k, name);
      name[sizeof name - 1] = '\0';
      double low = 0, initial = 0, high = 0;
      GetFixefLowInitHigh(name, &low, &initial, &high);
      // A fixed effect that the engine does not estimate as a theta.
      if (i < static_cast<int>(iaFixefErr2Theta.size()) && iaFixefErr2Theta[i] == -2)
        initial = 0;
      PrintIniEstFileLine(name, low, initial, high);
    }
  }
};

IniEstCallbackTable cbIniEstFile;

}  // namespace

void TarvexOptimization::OutputIniEstFile() const {
  ResultFile f("iniest.csv", ResultFile::Staged);
  SetCallbacks(&cbIniEstFile);
  fIniEstFile = &f;
  PrintIniEstFileHeader();
  if (nid5 > 0) {
    iIniEstFileISub = 0;
    PointArgsAtSubject(0, GetNFixef(), GetNError());
    int subject = 0;
    setisub_(&subject);
    RUNSUBJ();
    f.Flush();
  }
  fIniEstFile = nullptr;
  SetCallbacks(nullptr);
  f.Close();
}
