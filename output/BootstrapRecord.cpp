// The bootstrap record files: each bootstrap replicate appends its final
// estimates to a text record file, a binary record file with the same values
// and, for a report named *.txt, a comma-separated table.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/BootstrapReplicate.h"
#include "driver/ResultFile.h"
#include "driver/RunFiles.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "driver/Utilities.h"
#include "output/TextReportParts.h"

namespace {

constexpr int kRecordMark = 9875;

// Writes each value to the text file and, little-endian whatever the
// machine, to the binary file.
class RecordWriter {
 public:
  RecordWriter(FILE* text, FILE* bin) : text_(text), bin_(bin) {}
  void Int(int v) {
    std::fprintf(text_, "%i\n", v);
    Bytes(static_cast<std::uint32_t>(v), 4);
  }
  void Double(double v) {
    std::fprintf(text_, "%.15e\n", v);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Bytes(bits, 8);
  }

 private:
  void Bytes(std::uint64_t v, int n) {
    if (!bin_) return;
    unsigned char b[8];
    for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    std::fwrite(b, 1, n, bin_);
  }
  FILE* text_;
  FILE* bin_;
};

// The model's value of the named variable; fallback when it has none.
double ValueByName(const std::string& name, double fallback = 0.0) {
  double v = 0.0;
  return GetVarValue(name.c_str(), &v) ? v : fallback;
}

}  // namespace

void TarvexOptimization::OutputEstimatesBootstrap(int nFixef, int /*nRanef5*/,
                                                  int nError) const {
  using text_report::ErrorName;
  using text_report::FixefName;
  using text_report::Ranef5Name;
  using text_report::SecondaryName;
  // Text record, binary record and, for a report *.txt, the table.
  const std::vector<std::string> names = BootstrapRecordFiles(state->sOutFile);
  if (names.empty()) return;
  BeginBootstrapRows();
  // Each file gets the run's record appended to a copy of it, and
  // BootSubj.csv the subjects drawn; the copies replace the files as one set
  // (the run's, when it is open), the records first: an end of the process
  // between two renames (a power cut, SIGKILL; the interrupts are held back)
  // can leave a replicate's record without its subjects in BootSubj.csv,
  // never its subjects without their record.
  ResultSet replicate;
  ResultFile textFile(names[0], ResultFile::StagedAppend);
  ResultFile binFile(names[1], ResultFile::StagedAppend);
  ResultFile csvFile;
  struct stat st;
  const bool existed = names.size() > 2 && ::stat(names[2].c_str(), &st) == 0;
  if (names.size() > 2) csvFile.Open(names[2], ResultFile::StagedAppend);
  FILE* text = textFile.fp();
  FILE* bin = binFile.fp();
  FILE* csv = csvFile.fp();

  int nPack = 0;
  GetNPack(&nPack);
  std::vector<double> fixef(nFixef), errors(nError);
  for (int i = 0; i < nFixef; ++i) fixef[i] = ValueByName(FixefName(i));
  for (int k = 0; k < nError; ++k) errors[k] = args[0] ? args[0][nFixef + k] : 0.0;
  const int nSec = GetNSecondary();
  std::vector<double> sec(nSec > 0 ? nSec : 0, 0.0);
  if (nSec > 0) {
    int n = 0;
    GetSecondary(&n, sec.data());
  }
  std::vector<double> lower;
  for (int i = 0; i < nEta5; ++i)
    for (int j = 0; j <= i; ++j) lower.push_back(omega5[i + j * nEta5]);

  RecordWriter w(text, bin);
  w.Int(kRecordMark);
  w.Double(dLLLaplace);
  w.Int(nPack);
  w.Int(state->nObsCounted);
  w.Int(state->nSubjCounted);
  w.Int(nFixef + nError);
  for (double v : fixef) w.Double(v);
  for (double v : errors) w.Double(v);
  w.Int(nSec > 0 ? nSec : 0);
  for (double v : sec) w.Double(v);
  w.Int(nEta5);
  for (double v : lower) w.Double(v);

  if (csv) {
    if (!existed) {
      std::fputs("\"ReturnCode\",\"LL\"", csv);
      for (int i = 0; i < nFixef; ++i) std::fprintf(csv, ",%s", CsvQuoted(FixefName(i)).c_str());
      for (int k = 0; k < nError; ++k) std::fprintf(csv, ",%s", CsvQuoted(ErrorName(k)).c_str());
      for (int s = 0; s < nSec; ++s)
        std::fprintf(csv, ",%s", CsvQuoted(SecondaryName(s)).c_str());
      for (int i = 0; i < nEta5; ++i)
        for (int j = 0; j <= i; ++j)
          std::fprintf(csv, ",%s",
                       CsvQuoted("omega(" + Ranef5Name(i) + "," + Ranef5Name(j) + ")").c_str());
      std::fputs("\n", csv);
      csvFile.Flush();
    }
    // A likelihood the method did not compute (method 100) is missing: NA.
    std::fprintf(csv, "%g,", static_cast<double>(iEngineReturnCode));
    if (std::isnan(dLLLaplace))
      std::fputs("NA", csv);
    else
      std::fprintf(csv, "%g", dLLLaplace);
    for (double v : fixef) std::fprintf(csv, ",%.15g", v);
    for (double v : errors) std::fprintf(csv, ",%.15g", v);
    // A secondary parameter the model holds under no variable name keeps
    // the value of the record rather than a false 0.
    for (int s = 0; s < nSec; ++s)
      std::fprintf(csv, ",%.15g", ValueByName(SecondaryName(s), sec[s]));
    for (double v : lower) std::fprintf(csv, ",%.15g", v);
    std::fputs("\n", csv);
  }
  for (ResultFile* f : {&textFile, &binFile, &csvFile}) f->Finish();
  for (ResultFile* f : {&textFile, &binFile, &csvFile}) f->Commit();
  text_report::Context c;
  c.state = state;
  text_report::WriteBootSubj(c);
  if (replicate.Collects()) CommitReplicateResults(replicate);
}
