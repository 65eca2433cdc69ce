// Covariate values used from the start of a subject over its empty cells.
#include "data/CovariateCarryBack.h"

#include <cstdio>
#include <string>

#include "data/InputChecks.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

// Remembers, in each covariate mapping, the first empty row met before a value, then turns it into
// a warning text once a value arrives. The empty row must be noted before the value, which
// otherwise finds nothing to report. The closing report only reads the stored text and count.
void NoteCovariateEmptyBeforeFirst(const CReadData& rd, CColumnMappingCovariate& m) {
  if (!m.bMarked && m.iEmptyRowBeforeFirst < 0) m.iEmptyRowBeforeFirst = rd.iCurRow;
}

void NoteCovariateFirstValue(const CReadData& rd, CColumnMappingCovariate& m, int block) {
  const int empty = m.iEmptyRowBeforeFirst;
  // Row 0 is a valid row, so only a negative one means no empty cell was noted. A second block of
  // the same subject also stops here and adds nothing to the count.
  if (empty < 0 || m.iLastCarriedBackSubject == nid5) return;
  m.iLastCarriedBackSubject = nid5;
  if (m.nCarriedBack++ > 0) return;
  const int row = rd.iCurRow;
  // Cells lie row by row: with 5 columns, row 2, column 3 is at 2 * 5 + 3 = 13.
  const std::string value =
      m.iCol >= 0 && m.iCol < rd.nCol && row >= 0 && row < rd.nRow
          ? VisibleText(rd.cellText[(size_t)row * rd.nCol + m.iCol])
          : std::string();
  m.sFirstCarriedBack =
      "Data file '" + VisibleText(rd.sFileName) + "', line " +
      std::to_string(rd.RowLine(empty)) + ", column " + VisibleText(m.sColName) +
      ": covariate " + m.sCovName + " is empty, and " +
      RowSubjectWords(rd, row) + " gives it no value " + (block > 0 ? "after its reset " : "") +
      "before line " + std::to_string(rd.RowLine(row)) + ", whose " + value +
      (block > 0 ? " is used from the reset on" : " is used from the subject's start");
}

void WarnOfCovariatesCarriedBack(const CTarvex& run) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  for (const CReadData* rd : {&run.rd1, &run.rd2, &run.rd4})
    for (int at : rd->MappingsOfType(CMT_Covariate)) {
      const auto* m = MappingAs<CColumnMappingCovariate>(rd->colmaps[at].get());
      if (!m || m->nCarriedBack == 0) continue;
      // The stored text already covers one subject, so a count of 3 reports 2 more.
      const int more = m->nCarriedBack - 1;
      std::string likewise;
      if (more > 0)
        likewise = " (likewise for " + std::to_string(more) + " more " +
                   (more > 1 ? "subjects" : "subject") + ")";
      std::fflush(stdout);
      std::fprintf(stderr, "Warning: %s%s.\n", m->sFirstCarriedBack.c_str(), likewise.c_str());
    }
}
