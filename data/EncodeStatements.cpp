// Row event encoders for steady-state and additional-dose statements and
// additional-dose columns, and the conversion of statement texts into
// stream bytes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/ColDefParserInternal.h"
#include "data/EncodeInternal.h"
#include "data/InputChecks.h"
#include "data/StatementText.h"
#include "data/TextScan.h"
#include "driver/ModelException.h"
#include "driver/Utilities.h"

using namespace encode;

namespace {

struct NamedWord {
  const char* word;
  unsigned char op;
  bool isFunction;  // def, set: a function name follows
};

// Words followed by "( name )", in the order they are tried.
const NamedWord kNamedWords[] = {
    {"bolus", BOLUS1, false}, {"inf", INF1, false},   {"bolus2", BOLUS2, false},
    {"inf2", INF2, false},    {"ob", OBS, false},     {"cov", COVR, false},
    {"dcov", DCOVR, false},   {"fcov", FCOVR, false}, {"def", DEF, true},
    {"set", SET, true},
};

// Single characters and whole words that stand for one instruction.
struct Sign {
  char c;
  unsigned char op;
  bool See(const char*& p) const { return SeeChar(p, c); }
};
struct Word {
  const char* word;
  unsigned char op;
  bool See(const char*& p) const { return SeeWord(p, word); }
};

// Appends the instruction of the first entry (sign or word) that follows;
// false when none does.
template <class Entry, size_t N>
bool SeeOneOf(const char*& p, const Entry (&entries)[N],
              std::vector<unsigned char>& out) {
  for (const Entry& e : entries)
    if (e.See(p)) {
      out.push_back(e.op);
      return true;
    }
  return false;
}

// In the order they are tried (a number is tried between the two groups of
// words, so that "-5" is a number and "- 5" a subtraction).
const Sign kBlockSigns[] = {{')', RP}, {'?', QUEST}, {'(', LP}};
const Word kTimeStep[] = {{"dt", DT}};
const Word kPlainWords[] = {{"rt", RESET}, {"rp", RPT}, {"ss", SS}, {"addl", ADDL}};
const Word kDup[] = {{"dup", DUP}};
const Sign kOperators[] = {{',', COMMA}, {'+', ADD}, {'-', SUB},
                           {'*', MUL},   {'/', DIV}, {'^', POW}};

void PutDouble(std::vector<unsigned char>& out, double v) {
  unsigned char b[8];
  std::memcpy(b, &v, 8);
  out.insert(out.end(), b, b + 8);
}

}  // namespace

namespace statementtext {

int ReadToken(const CReadData& rd, const char*& p,
              std::vector<unsigned char>& out,
              const std::vector<double>& rowValues, std::string& error,
              std::string* column) {
  ScanWhite(p);
  if (!*p) return 0;
  if (SeeOneOf(p, kBlockSigns, out) || SeeOneOf(p, kTimeStep, out)) return 1;
  for (const NamedWord& w : kNamedWords) {
    // Words match whole, so trying these before "rt", "rp", "ss" and
    // "addl" reads every text as the listed order would.
    if (!SeeWord(p, w.word)) continue;
    if (!SeeChar(p, '(')) {
      error = "Expected '('";
      return -1;
    }
    std::string name;
    if (!SeeId(p, name, 0)) {
      error = w.isFunction ? "Expected funcname" : "Expected varname";
      return -1;
    }
    if ((int)name.size() > kMaxStreamName) {
      error = "Name '" + name.substr(0, 40) + "...' is longer than 255 characters";
      return -1;
    }
    if (!SeeChar(p, ')')) {
      error = "Expected ')'";
      return -1;
    }
    out.push_back(w.op);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return 1;
  }
  if (SeeOneOf(p, kPlainWords, out)) return 1;
  double v;
  const char* start = p;
  NumberFlaw flaw;
  if (SeeNum(p, v, false, &flaw)) {
    // "." and "NA" are the data's missing values: no value a block can run
    // with (a count of it would run once, a time step of it take no time).
    if (v == MISSING_VALUE) {
      error = "'" + std::string(start, p) + "' is a missing value, not a number";
      p = start;
      return -1;
    }
    error = coldef::NumberAsWrittenProblem(start, p, flaw);
    if (!error.empty()) {
      p = start;
      return -1;
    }
    out.push_back(NUM);
    PutDouble(out, v);
    return 1;
  }
  if (SeeOneOf(p, kDup, out) || SeeOneOf(p, kOperators, out)) return 1;
  std::string name;
  if (SeeId(p, name, 1)) {
    const int col = rd.ColNameIndex(name.c_str(), 1);
    out.push_back(NUM);
    PutDouble(out, col >= 0 && col < (int)rowValues.size() ? rowValues[col]
                                                           : MISSING_VALUE);
    if (column) *column = name;
    return 1;
  }
  // Nothing reads this token: stop rather than loop on it.
  error = std::string("Unexpected text '") + VisibleText(std::string(p).substr(0, 40)) + "'";
  return -1;
}

std::vector<std::string> ColumnsRead(const CReadData& rd, const std::string& text) {
  std::vector<std::string> columns;
  const std::vector<double> noRow;
  std::vector<unsigned char> bytes;
  std::string error;
  const char* p = text.c_str();
  for (;;) {
    std::string column;
    bytes.clear();
    if (ReadToken(rd, p, bytes, noRow, error, &column) <= 0) break;
    if (!column.empty()) columns.push_back(column);
  }
  return columns;
}

}  // namespace statementtext

int CReadData::ConvertTextOpsToBinary(const std::string& text,
                                      std::vector<unsigned char>& out,
                                      const std::vector<double>& rowValues) {
  const char* p = text.c_str();
  std::string error;
  for (;;) {
    const int r = statementtext::ReadToken(*this, p, out, rowValues, error);
    if (r == 0) return 1;
    if (r < 0) {
      SetErr(error);
      return 0;
    }
  }
}

namespace {

// Refuses a cell of the current row that the encoding cannot take as
// written: the data file, its line and the column, then what is wrong.
[[noreturn]] void RefuseCell(const CReadData& rd, const std::string& column,
                             const std::string& what) {
  std::fprintf(stderr, "Error: Data file '%s', line %d, column %s: %s.\n",
               VisibleText(rd.sFileName).c_str(), rd.RowLine(rd.iCurRow),
               VisibleText(column).c_str(), VisibleText(what).c_str());
  TarvexErrorExit();
}

// The block of an ss() or addl() statement with the row's values: an empty
// cell it reads, a count of its own that is no whole number, or a negative
// time step, is refused naming the cell.
void CheckBlockForRow(const CReadData& rd, const std::string& text, const char* keyword) {
  std::string column;
  const std::string problem =
      statementtext::CheckOperationRow(rd, text, rd.curRow, keyword, column);
  if (!problem.empty()) RefuseCell(rd, column, problem);
}

// An additional-dose count of the row (an addl() statement's column, or the
// addlcol() column): a whole number of further doses, 0 for none. Read in
// part (2.7 as 3, the interpreter rounding it; -1 as none), a count would
// give other doses than written.
void CheckAdditionalDoseCount(const CReadData& rd, int col, double n) {
  char count[40];
  std::snprintf(count, sizeof count, "%.15g", n);
  const std::string head = std::string("the additional-dose count ") + count;
  const char* rule = "; a count is a whole number of further doses, 0 for none";
  const double runs = std::floor(n + 0.5);
  if (!std::isfinite(n) || n >= kMaxRepeatCount)
    RefuseCell(rd, ColumnName(rd, col),
               head + " is more than " + std::to_string((long)kMaxRepeatCount) + rule);
  if (n < 0)
    RefuseCell(rd, ColumnName(rd, col), head + " is negative and would give no dose" + rule);
  if (n != std::floor(n)) {
    std::snprintf(count, sizeof count, "%.15g", runs);
    RefuseCell(rd, ColumnName(rd, col),
               head + " is not a whole number and would give " + count + rule);
  }
}

// Converts a statement for the current row; a text that cannot be converted
// ends the run with a message, so no statement is written incomplete.
std::vector<unsigned char> ConvertOrExit(CTarvex& run, CReadData& rd,
                                         const std::string& text,
                                         const char* kind) {
  std::vector<unsigned char> bytes;
  if (!rd.ConvertTextOpsToBinary(text, bytes, rd.curRow)) {
    std::fprintf(stderr,
                 "Error: Data file: vicinity of data row %d: %s in the %s "
                 "statement '%s'.\n",
                 MessageRow(run), rd.sErr.c_str(), kind, text.c_str());
    NoteRowPlace(RowPlace{&rd, rd.iCurRow});
    TarvexErrorExit();
  }
  return bytes;
}

}  // namespace

void CReadData::HandlePossibleSteadyStateEvents(CTarvex& run, int& flag,
                                                int& doseFlag) {
  for (int at : MappingsOfType(CMT_SteadyState)) {
    const auto& cm = colmaps[at];
    auto* m = MappingAs<CColumnMappingSteadyState>(cm.get());
    if (!m) continue;
    const double x = RowValue(*this, m->iCol);
    if (m->iCol < 0 || x == MISSING_VALUE || x == 0) continue;
    CheckBlockForRow(*this, m->sOpText, "ss");
    const std::vector<unsigned char> bytes =
        ConvertOrExit(run, *this, m->sOpText, "ss()");
    Op2(run, CLR);
    Op2(run, LP);
    Bytes2(run, bytes);
    Op2(run, SSEND);
    Op2(run, RP);
    Op2(run, SS);
    flag = 1;
    doseFlag = 1;
  }
}

void CReadData::HandlePossibleADDLEvents(CTarvex& run, int& flag,
                                         int& doseFlag) {
  for (int at : MappingsOfType(CMT_ADDL)) {
    const auto& cm = colmaps[at];
    auto* m = MappingAs<CColumnMappingADDL>(cm.get());
    if (!m) continue;
    const double x = RowValue(*this, m->iCol);
    if (m->iCol < 0 || x == MISSING_VALUE || x == 0) continue;
    CheckAdditionalDoseCount(*this, m->iCol, x);
    CheckBlockForRow(*this, m->sOpText, "addl");
    const std::vector<unsigned char> bytes =
        ConvertOrExit(run, *this, m->sOpText, "addl()");
    Op2(run, CLR);
    Num2(run, x);
    Op2(run, LP);
    Bytes2(run, bytes);
    Op2(run, RP);
    Op2(run, ADDL);
    flag = 1;
    doseFlag = 1;
  }
}

void CReadData::HandlePossibleADDLColEvents(CTarvex& run, int& flag,
                                            int& doseFlag) {
  for (int at : MappingsOfType(CMT_ADDLCol)) {
    const auto& cm = colmaps[at];
    auto* m = MappingAs<CColumnMappingADDLCol>(cm.get());
    if (!m) continue;
    const double n = RowValue(*this, m->iCol);
    if (iIICol < 0) {
      std::fprintf(stderr,
                   "Error: ADDL has no interdose interval: column definition file '%s' maps "
                   "additional doses (addlcol, column %s of data file '%s') but no interdose "
                   "interval column; map it with iicol(...)\n",
                   VisibleText(sColDefFileName).c_str(), ColumnName(*this, m->iCol).c_str(),
                   VisibleText(sFileName).c_str());
      TarvexErrorExit();
    }
    const double ii = RowValue(*this, iIICol);
    if (ii <= 0) {
      std::fprintf(stderr,
                   "Error: ADDL interdose interval %g is not positive: data file '%s', "
                   "line %d, column %s\n",
                   ii, VisibleText(sFileName).c_str(), RowLine(iCurRow),
                   ColumnName(*this, iIICol).c_str());
      TarvexErrorExit();
    }
    double off = 0;
    if (iSSCol >= 0 && iSSOffCol >= 0) off = GetSSOff();
    if (off < 0) {
      std::fprintf(stderr,
                   "Error: ADDL offset %g is negative: data file '%s', line %d, column %s "
                   "(the steady-state offset)\n",
                   off, VisibleText(sFileName).c_str(), RowLine(iCurRow),
                   ColumnName(*this, iSSOffCol).c_str());
      TarvexErrorExit();
    }
    if (n == MISSING_VALUE || n == 0) continue;
    CheckAdditionalDoseCount(*this, m->iCol, n);
    // The missing-value marker is a tiny positive number: an empty interval
    // cell would pass the test above and space the doses by nothing.
    if (ii == MISSING_VALUE) {
      std::fprintf(stderr,
                   "Error: Data file: vicinity of data row %d: additional "
                   "doses (%g) without an interdose interval.\n",
                   MessageRow(run), n);
      NoteRowPlace(RowPlace{this, iCurRow});
      TarvexErrorExit();
    }
    std::vector<double> amounts, rates;
    std::vector<int> kinds;
    std::vector<std::string> names;
    RecordDoseEvents(amounts, rates, kinds, names);
    Op2(run, CLR);
    Num2(run, n);
    Num2(run, off);
    Op2(run, LP);
    Num2(run, ii);
    Op2(run, DT);
    for (size_t i = 0; i < amounts.size(); ++i)
      WriteDose(run, DoseItem{amounts[i], rates[i], kinds[i], names[i]}, true);
    Op2(run, RP);
    Op2(run, ADDLNM);
    flag = 1;
    doseFlag = 1;
  }
}
