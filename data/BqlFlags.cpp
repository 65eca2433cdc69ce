// BQL flags that would not censor the rows they seem to (words, refused),
// and the warning of a flag on a row without a value.
#include "data/BqlFlags.h"

#include <cstdio>
#include <string>

#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "ode/FortranFormat.h"

namespace {

// The first row of a kind and how many rows are of it.
struct Rows {
  int first = -1;
  int count = 0;
  void Add(int r) {
    if (first < 0) first = r;
    ++count;
  }
  // " (3 later rows too)" after the first row's words.
  std::string Later() const {
    if (count < 2) return "";
    return " (" + std::to_string(count - 1) + (count > 2 ? " later rows" : " later row") +
           " too)";
  }
};

// Whether the cell text holds something that is neither a number nor a
// missing-value marker (the data reader read it as missing).
bool IsWord(const char* text) {
  if (!*text) return false;
  const char* p = text;
  double v;
  return SeeNum(p, v, true) == 0;
}

bool RowLeftOut(const CReadData& rd, int r, const CFilter& f) {
  const size_t base = (size_t)r * rd.nCol;
  if (f.iCol >= 0 && f.iCol < rd.nCol && !f.sValue.empty() && rd.cellText[base + f.iCol] != f.sValue)
    return true;
  if (rd.iMDVCol < 0 || rd.iMDVCol >= rd.nCol) return false;
  const double mdv = rd.data[base + rd.iMDVCol];
  return mdv != 0 && mdv != MISSING_VALUE;
}

void WarnOfMapping(const CReadData& rd, const CColumnMappingObservation& o) {
  const int flagCol = o.iBQLCol, valueCol = o.iCol;
  if (flagCol < 0 || flagCol >= rd.nCol || valueCol < 0 || valueCol >= rd.nCol) return;
  Rows words, empty;
  for (int r = 0; r < rd.nRow; ++r) {
    if (RowLeftOut(rd, r, o.filter)) continue;
    const size_t base = (size_t)r * rd.nCol;
    if (IsWord(rd.cellText.c_str(base + flagCol))) words.Add(r);
    else if (BqlFlagSet(rd.data[base + flagCol]) && rd.data[base + valueCol] == MISSING_VALUE)
      empty.Add(r);
  }
  const std::string flags = ColumnName(rd, flagCol), values = ColumnName(rd, valueCol);
  if (words.first >= 0) {
    // A word is no flag the reader can take as written: read as missing, the
    // rows it flags would be fitted as measured values, not censored.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: Data file '%s', line %d, column %s: the BQL flag '%s' of %s is not a "
                 "number%s: read as missing, the rows flagged with words would not be "
                 "censored, and those with a value in %s would be fitted as measured values; "
                 "write the flags as 1 (below the quantification limit) and 0.\n",
                 VisibleText(rd.sFileName).c_str(), rd.RowLine(words.first), flags.c_str(),
                 VisibleText(rd.cellText.c_str((size_t)words.first * rd.nCol + flagCol)).c_str(),
                 o.sObsName.c_str(), words.Later().c_str(), values.c_str());
    TarvexErrorExit();
  }
  if (empty.first < 0) return;
  std::string outcome;
  if (o.dLLOQ > 0)
    outcome = "it is counted as a censored observation at the model's limit of "
              "quantification, " + fortfmt::CText("%g", o.dLLOQ);
  else
    outcome = "the row is not an observation (the model gives " + o.sObsName +
              " no limit of quantification to censor it at; give the limit in " + values + ")";
  std::fprintf(stderr,
               "Warning: Data file '%s', line %d: the row is flagged below the quantification "
               "limit in %s but has no value in %s: %s%s.\n",
               VisibleText(rd.sFileName).c_str(), rd.RowLine(empty.first), flags.c_str(),
               values.c_str(),
               outcome.c_str(), empty.Later().c_str());
}

}  // namespace

void WarnOfBqlFlags(const CReadData& rd) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  for (const auto& m : rd.colmaps)
    if (const auto* o = MappingAs<CColumnMappingObservation>(m.get())) WarnOfMapping(rd, *o);
}
