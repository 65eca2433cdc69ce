#pragma once
// Helpers shared by the row event encoders and the subject encoder: writing
// an instruction to both event streams, and the row tests of the mappings.
#include <string>
#include <vector>

#include "data/ColumnMapping.h"
#include "data/DataBuffer.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "eval/EventStream.h"

namespace encode {

// Refuses a name the stream cannot carry (more than kMaxStreamName
// characters); the run ends with a message naming it.
void CheckStreamName(const std::string& name);

inline void Op(DataBuffer& s, unsigned char op) { s.PutByte(op); }
inline void Num(DataBuffer& s, double v) {
  s.PutByte(NUM);
  s.PutDouble(v);
}
inline void Named(DataBuffer& s, unsigned char op, const std::string& name) {
  CheckStreamName(name);
  s.PutByte(op);
  s.PutString(name.c_str());
}

// The same instruction to both streams.
inline void Op2(CTarvex& run, unsigned char op) {
  Op(run.stream1, op);
  Op(run.stream2, op);
}
inline void Num2(CTarvex& run, double v) {
  Num(run.stream1, v);
  Num(run.stream2, v);
}
inline void Named2(CTarvex& run, unsigned char op, const std::string& name) {
  Named(run.stream1, op, name);
  Named(run.stream2, op, name);
}
inline void Bytes2(CTarvex& run, const std::vector<unsigned char>& bytes) {
  for (unsigned char b : bytes) {
    run.stream1.PutByte(b);
    run.stream2.PutByte(b);
  }
}

// The current row's value in column col; MISSING_VALUE without the column.
inline double RowValue(const CReadData& rd, int col) {
  if (col < 0 || col >= (int)rd.curRow.size()) return MISSING_VALUE;
  return rd.curRow[col];
}

// A mapping applies to the row unless its filter names a column and a text
// that the row's cell does not equal.
inline bool PassesFilter(const CReadData& rd, const CFilter& f) {
  if (f.iCol < 0 || f.sValue.empty()) return true;
  return rd.CurRowText(f.iCol) == f.sValue;
}

// One dose of a row: amount, rate (MISSING_VALUE when none), kind 1 or 2.
struct DoseItem {
  double amount;
  double rate;
  int kind;
  std::string name;
};

// The dose records of an item; withClr puts CLR before it.
void WriteDose(CTarvex& run, const DoseItem& d, bool withClr);

// Data row in the messages: 1-based position in the merged order.
inline int MessageRow(const CTarvex& run) { return run.iRow + 1; }

}  // namespace encode
