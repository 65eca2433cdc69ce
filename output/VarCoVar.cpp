// "VarCoVar.csv": the covariance matrix of the estimates as a square table
// with the parameter names along both edges.
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "driver/ResultFile.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "driver/Utilities.h"
#include "output/OutputRoutines.h"

void TarvexOptimization::OutputVarCovarCSV(int nFixef, int nRanef5, int nError,
                                           const std::vector<double>& table) const {
  const char* const path = "VarCoVar.csv";
  int nPack = 0;
  GetNPack(&nPack);
  const int kind = state->iStderrMethod;
  // Not written: one left by an earlier run goes when the fit's results
  // take their names (driver/RunFiles.h, FitResultNames).
  if (nPack < 1 || !state->IsStderrTableOK(nPack, kind, table)) return;
  ResultFile out(path, ResultFile::Staged);
  FILE* f = out.fp();
  std::vector<int> index;
  std::vector<std::string> names;
  state->GetIaStderrIndex(nFixef, nRanef5, nError, index, names);
  const int block = kind == 2 ? 2 : kind == 1 ? 1 : 0;
  auto value = [&](int p, int q) { return StderrTableCovariance(table, nPack, block, p, q); };

  std::fputs("\"\"", f);
  for (const std::string& n : names) std::fprintf(f, ",%s", CsvQuoted(n).c_str());
  std::fputs("\n", f);
  out.Flush();
  for (size_t r = 0; r < names.size(); ++r) {
    std::fputs(CsvQuoted(names[r]).c_str(), f);
    for (size_t c = 0; c < names.size(); ++c)
      std::fprintf(f, ",%9.8g", value(index[r], index[c]));
    std::fputs("\n", f);
    out.Flush();
  }
  out.Close();
}
