#pragma once
// What a column-definition text reads as, for the tests that compare two
// readings: the error stored, the warnings printed and, one line per
// mapping, everything the mappings hold that the encoding and the result
// writers take from the statements. Two texts whose mappings describe
// alike encode the same event streams from any data file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/ReadData.h"
#include "data/StatementText.h"
#include "eval/EventStream.h"
#include "tests/TempDir.h"

namespace coldeftest {

// A number as its double holds it.
inline std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

inline std::string Filter(const CFilter& f) {
  return f.sColName.empty() ? "" : " (" + f.sColName + " = " + f.sValue + ")";
}

inline std::string Pairs(const NameNumberPairs& pairs) {
  std::string text;
  for (const auto& p : pairs) text += " " + p->sName + "=" + Number(p->dNumber);
  return text;
}

inline std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += " " + n;
  return text;
}

inline std::string Times(const std::vector<double>& times) {
  std::string text;
  for (double t : times) text += " " + Number(t);
  return text;
}

// The instructions of an ss() or addl() block as the encoder writes them (a
// column as its name), without the commas: between values and words that
// no operator joins, a comma only separates.
inline std::string Block(const CReadData& rd, const std::string& text) {
  CReadData probe;
  probe.colNames = rd.colNames;
  std::vector<unsigned char> bytes;
  if (!probe.ConvertTextOpsToBinary(text, bytes, {})) return "[" + probe.sErr + "]";
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const int op = bytes[i++];
    if (op == COMMA) continue;
    out += " " + std::to_string(op);
    if (op == NUM) {
      double v;
      std::memcpy(&v, bytes.data() + i, sizeof v);
      i += sizeof v;
      out += ":" + Number(v);
    } else if (op == BOLUS1 || op == BOLUS2 || op == INF1 || op == INF2 || op == OBS ||
               op == COVR || op == DCOVR || op == FCOVR || op == DEF || op == SET) {
      const char* name = reinterpret_cast<const char*>(bytes.data() + i);
      out += ":" + std::string(name);
      i += std::strlen(name) + 1;
    }
  }
  // A column of the block reads as MISSING_VALUE without a row: its name
  // tells it from another.
  for (const std::string& column : statementtext::ColumnsRead(rd, text)) out += " col:" + column;
  return out;
}

// Everything a mapping holds that the column definitions say, one line.
inline std::string Describe(const CReadData& rd, const CColumnMapping& m) {
  const std::string type = std::to_string(m.GetType()) + ":";
  if (auto* id = MappingAs<CColumnMappingId>(&m)) return type + Names(id->colNames);
  if (auto* d = MappingAs<CColumnMappingDate>(&m))
    return type + d->sColName + " " + d->sFormat + " " + std::to_string(d->iBaseYear);
  if (auto* t = MappingAs<CColumnMappingTime>(&m)) return type + t->sColName;
  if (auto* mdv = MappingAs<CColumnMappingMDV>(&m))
    return type + mdv->sColName + Pairs(mdv->pairs);
  if (auto* c = MappingAs<CColumnMappingCovariate>(&m))
    return type + c->sCovName + "=" + c->sColName + Pairs(c->pairs) + Filter(c->filter) +
           (c->bForward ? " forward" : "");
  if (auto* c = MappingAs<CColumnMappingCarry>(&m)) return type + c->sColName + Filter(c->filter);
  if (auto* e = MappingAs<CColumnMappingEvent>(&m))
    return type + Names(e->eventNames) + " =" + Names(e->colNames) + Filter(e->filter);
  if (auto* o = MappingAs<CColumnMappingObservation>(&m))
    return type + o->sObsName + "=" + o->sColName + Pairs(o->pairs) + Filter(o->filter) +
           " bql " + o->sBQLColName;
  if (auto* d = MappingAs<CColumnMappingDosepoint>(&m))
    return type + d->sDoseName + "=" + d->sAmountColName + " rate " + d->sRateColName +
           (d->bDuration ? " duration" : "") + Filter(d->filter);
  if (auto* r = MappingAs<CColumnMappingReset>(&m))
    return type + r->sColName + Times({r->dLow, r->dHigh});
  if (auto* s = MappingAs<CColumnMappingSteadyState>(&m))
    return type + s->sColName + " [" + Block(rd, s->sOpText) + "]";
  if (auto* a = MappingAs<CColumnMappingADDL>(&m))
    return type + a->sColName + " [" + Block(rd, a->sOpText) + "]";
  if (auto* s = MappingAs<CColumnMappingSSCol>(&m)) return type + s->sColName;
  if (auto* s = MappingAs<CColumnMappingSSOffCol>(&m)) return type + s->sColName;
  if (auto* s = MappingAs<CColumnMappingIICol>(&m)) return type + s->sColName;
  if (auto* s = MappingAs<CColumnMappingADDLCol>(&m)) return type + s->sColName;
  if (auto* t = dynamic_cast<const CColumnMappingTable*>(&m)) {
    std::string on;
    for (const CSpecVar& v : t->specVars)
      if (v.bOn) on += " " + v.name;
    return type + t->sFileName + " vars" + Names(t->varNames) + " covr" + Names(t->covrNames) +
           " dose" + Names(t->doseNames) + " obs" + Names(t->obsTblNames) + " pred" +
           Names(t->predNames) + " times" + Times(t->times) + " specvar" + on + " mode " +
           std::to_string(t->iMode);
  }
  if (auto* s = dynamic_cast<const CColumnMappingSimTbl*>(&m))
    return type + s->sFileName + " vars" + Names(s->varNames) + " covr" + Names(s->covrNames) +
           " dose" + Names(s->doseNames) + " obs" + Names(s->obsTblNames) + " times" +
           Times(s->times) + (s->bTAD ? " TAD" : "") + " mode " + std::to_string(s->iMode);
  return type;
}

// What the column definitions of the text read as: the error stored, the
// warnings printed, and the mappings.
struct Reading {
  std::string error;
  int warnings = 0;
  std::string warningText;
  std::string mappings;
};

inline Reading Read(const std::string& text, const datatest::TempDir& dir) {
  CReadData rd;
  testing::internal::CaptureStderr();
  rd.InitColumnMapping(dir.Write("cols.txt", text));
  const std::string err = testing::internal::GetCapturedStderr();
  Reading r;
  r.error = rd.sErr;
  r.warningText = err;
  for (size_t at = err.find("Warning:"); at != std::string::npos; at = err.find("Warning:", at + 1))
    ++r.warnings;
  for (const auto& m : rd.colmaps) r.mappings += Describe(rd, *m) + "\n";
  return r;
}

}  // namespace coldeftest
