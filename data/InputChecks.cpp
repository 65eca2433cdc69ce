// Mapped columns the data file lacks, the missing id column, and a model
// with dose points whose data give no dose.
#include "data/InputChecks.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/DataBuffer.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "eval/EventStream.h"

namespace {

// "  data file 'x' has no column 'C'" (with the note when the file has no
// names line), then the end of the run.
[[noreturn]] void NoColumn(const CReadData& rd, const std::string& column,
                           const char* role) {
  std::fprintf(stderr, "  data file '%s' has no column '%s'%s%s\n",
               rd.sFileName.c_str(), column.c_str(), role, NoNamesLineNote(rd).c_str());
  TarvexErrorExit();
}

}  // namespace

std::string NoNamesLineNote(const CReadData& rd) {
  if (!rd.sHeaderLine.empty()) return "";
  std::string first = rd.sFirstRowText;
  if (first.size() > 120) first = first.substr(0, 120) + "...";
  const std::string line = rd.rowLine.empty() ? "" : std::to_string(rd.rowLine[0]);
  return "\n  data file '" + rd.sFileName +
         "' has no names line (a line that begins with \"##\"), so its columns "
         "have no names;\n  its first data row, line " + line + ", is: " + first +
         "\n  (write \"##\" before the column names to make that line the names line)";
}

void RefuseMappingsWithoutColumns(const CReadData& rd) {
  for (const auto& m : rd.colmaps) {
    if (const auto* c = MappingAs<CColumnMappingCovariate>(m.get())) {
      if (c->iCol >= 0) continue;
      std::fprintf(stderr, "Error: Covariate %s is not mapped to an existing column.\n",
                   c->sCovName.c_str());
      NoColumn(rd, c->sColName, "");
    } else if (const auto* o = MappingAs<CColumnMappingObservation>(m.get())) {
      if (o->iCol >= 0) continue;
      std::fprintf(stderr, "Error: Observation %s is not mapped to an existing column.\n",
                   o->sObsName.c_str());
      NoColumn(rd, o->sColName, "");
    } else if (const auto* d = MappingAs<CColumnMappingDosepoint>(m.get())) {
      // Without its amount column a dose statement gives no dose, and
      // without its rate or duration column an infusion becomes a bolus.
      const bool noAmount = d->iAmountCol < 0;
      const bool noRate = !d->sRateColName.empty() && d->iRateCol < 0;
      if (!noAmount && !noRate) continue;
      std::fprintf(stderr, "Error: Dose point %s is not mapped to an existing column.\n",
                   d->sDoseName.c_str());
      if (noAmount) NoColumn(rd, d->sAmountColName, " (its amounts)");
      NoColumn(rd, d->sRateColName, d->bDuration ? " (its durations)" : " (its rates)");
    }
  }
}

void RefuseMissingIdColumn(const CReadData& rd) {
  std::fprintf(stderr, "Error: Must have an ID column in primary dataset\n");
  for (const auto& m : rd.colmaps) {
    const auto* id = MappingAs<CColumnMappingId>(m.get());
    if (!id) continue;
    for (size_t i = 0; i < id->colNames.size(); ++i)
      if (i >= id->iCols.size() || id->iCols[i] < 0) NoColumn(rd, id->colNames[i], "");
  }
  TarvexErrorExit();
}

void WarnWhenNoDose(const CTarvex& run) {
  const int nDosePoints = GetNumCompartments();
  if (nDosePoints <= 0 || !run.stream1.byteBuf) return;
  const unsigned char* p = run.stream1.byteBuf;
  const unsigned char* const end = p + run.stream1.nBytes;
  bool anySubject = false;
  while (p < end && *p != OP_END) {
    const int op = *p++;
    if (op >= BOLUS1 && op <= INF2) return;
    if (op == ID5) anySubject = true;
    p = StreamSkipOperands(op, p);
  }
  if (!anySubject) return;
  std::string names;
  std::vector<char> name(4097);
  for (int i = 0; i < nDosePoints && i < 5; ++i) {
    name[0] = '\0';
    GetCompartmentName(&i, name.data());
    name.back() = '\0';
    names += (i ? ", " : "") + std::string(name.data());
  }
  if (nDosePoints > 5) names += ", ...";
  std::string files = "data file '" + run.sDataFile1 + "' gives";
  if (run.rd2.nRow > 0)
    files = "data files '" + run.sDataFile1 + "' and '" + run.sDataFile2 + "' give";
  std::fprintf(stderr,
               "Warning: the model has dose points (%s) but %s no dose at "
               "all; check the dose statements of the column definitions and "
               "the amount column.\n",
               names.c_str(), files.c_str());
}

std::string SubjectWords(const int ids[5]) {
  std::string words;
  for (int k = 0; k < 5; ++k) {
    if (ids[k] < 0) continue;
    words += std::string(words.empty() ? "subject \"" : ", \"") + tarvex.IdText(ids[k]) + "\"";
  }
  return words.empty() ? "subject \"\"" : words;
}
