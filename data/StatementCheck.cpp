// The check of an ss() or addl() statement text: when the column definitions
// are read, so that a statement the encoder or the interpreter would refuse
// (or run wrong) stops the run at once, naming the statement; and again for
// each data row it runs for, with the row's values in place of its columns.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/ReadData.h"
#include "data/StatementStack.h"
#include "data/StatementText.h"
#include "data/TextScan.h"
#include "driver/Utilities.h"
#include "eval/EventStream.h"
#include "mutil/MissingValue.h"

namespace statementtext {

namespace {

std::vector<std::string> ModelDosePoints() {
  std::vector<std::string> names;
  std::vector<char> name(4097);
  for (int i = 0, n = GetNumCompartments(); i < n; ++i) {
    name[0] = '\0';
    GetCompartmentName(&i, name.data());
    name.back() = '\0';
    names.push_back(name.data());
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  return all.empty() ? "none" : all;
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// The instructions a block of ss() or addl() passes over without running
// them (the event stream's own instructions for data rows).
bool PassedOverInBlock(int op) {
  switch (op) {
    case RESET: case OBS: case COVR: case DCOVR: case FCOVR: case SS: case ADDL:
    case DEF: case SET:
      return true;
    default:
      return false;
  }
}

// The check of one block text, token by token. Each step records its
// refusal (the message and the token it stands at) and returns false when
// the token cannot run as written. Without a row, a column's value is not
// known; with one, it is the row's, and an empty cell is refused.
class BlockCheck {
 public:
  BlockCheck(const std::string& text, const char* keyword, bool withRow)
      : text_(text),
        keyword_(keyword),
        where_(std::string(" in the ") + keyword + "() statement"),
        withRow_(withRow) {
    if (!withRow) dosePoints_ = ModelDosePoints();
  }

  bool Token(const char* token, const char* end, const std::vector<unsigned char>& bytes,
             const std::string& column);
  // The end of the text: what waits resolved, every value taken and every
  // block repeated, and a dose given.
  bool End();

  const char* refusedAt = nullptr;
  std::string message;
  std::string column;  // with a row: the column whose value is refused

 private:
  bool Refuse(const char* p, const std::string& text) {
    refusedAt = p;
    message = text;
    return false;
  }
  bool RefuseValue(const StackValue& v, const std::string& text);
  bool Needs(const char* p, const std::string& shown, const char* what) {
    return Refuse(p, shown + where_ + " needs " + what +
                         " before it, and the statement does not give it there");
  }
  bool Value(const char* token, const char* end, const std::vector<unsigned char>& bytes,
             const std::string& column);
  bool TimeStep(const char* p, const std::string& shown);
  bool Dose(const char* p, const std::string& shown, const std::vector<unsigned char>& bytes);
  bool Open(const char* p);
  bool CloseBlock(const char* p);
  bool Repeat(const char* p, const std::string& shown);
  bool RefuseLeftOver(const char* scope);
  bool RefuseUnrepeated();

  const std::string& text_;
  const char* keyword_;
  const std::string where_;
  const bool withRow_;
  std::vector<std::string> dosePoints_;
  BlockStack stack_;
  bool anyToken_ = false;
  bool anyDose_ = false;
};

bool BlockCheck::RefuseValue(const StackValue& v, const std::string& text) {
  if (v.origin == Origin::kRow) {
    column = v.column;
    return Refuse(v.at, text + ", the value of " + v.column + " on this row");
  }
  return Refuse(v.at, text);
}

bool BlockCheck::Token(const char* token, const char* end,
                       const std::vector<unsigned char>& bytes, const std::string& column) {
  anyToken_ = true;
  const std::string shown(token, end);
  const int op = bytes[0];
  if (PassedOverInBlock(op))
    return Refuse(token, shown + where_ +
                             " is not run in a block of ss() or addl(), which runs values, "
                             "operators, dup, dt, the doses bolus(), inf(), bolus2() and "
                             "inf2(), and blocks in parentheses repeated by rp");
  switch (op) {
    case NUM:
    case QUEST:
      return Value(token, end, bytes, column);
    case DUP:
      if (!stack_.Dup()) return Needs(token, shown, "a value");
      return true;
    case ADD: case SUB: case MUL: case DIV: case POW:
      if (!stack_.Operator(op))
        return Refuse(token, shown + where_ + " follows an operator that has no value after it");
      return true;
    case COMMA:
      return stack_.Flush() || Needs(token, shown, "the operands of its operators");
    case DT:
      return TimeStep(token, shown);
    case BOLUS1: case BOLUS2: case INF1: case INF2:
      return Dose(token, shown, bytes);
    case LP:
      return Open(token);
    case RP:
      return CloseBlock(token);
    case RPT:
      return Repeat(token, shown);
    default:
      return true;
  }
}

bool BlockCheck::Value(const char* token, const char* end,
                       const std::vector<unsigned char>& bytes, const std::string& column) {
  StackValue v;
  v.at = token;
  v.end = end;
  if (bytes[0] == NUM) std::memcpy(&v.value, bytes.data() + 1, sizeof v.value);
  if (bytes[0] == QUEST) {
    v.origin = Origin::kUnknown;
  } else if (column.empty()) {
    v.origin = Origin::kWritten;
  } else if (withRow_) {
    v.origin = Origin::kRow;
    v.column = column;
    // The missing-value marker is a tiny positive number: read as a count,
    // a time step or an amount, it would run the block once, or take no
    // time, or dose nothing, in silence.
    if (v.value == MISSING_VALUE) {
      this->column = column;
      return Refuse(token, std::string("the ") + keyword_ + "() statement's block reads " +
                               column + ", which is empty on this row");
    }
  } else {
    v.origin = Origin::kUnknown;
  }
  stack_.Push(v);
  // Far below the interpreter's stack of kStreamStackSize values, also with
  // the counts of the blocks around it that wait there while a block runs.
  if (stack_.Size() > kMaxBlockValues)
    return Refuse(token, std::string(token, end) + where_ + " would be value " +
                             std::to_string(stack_.Size()) +
                             " waiting at once to be taken: a block holds at most " +
                             std::to_string(kMaxBlockValues) + " values waiting at once");
  return true;
}

bool BlockCheck::TimeStep(const char* p, const std::string& shown) {
  std::vector<StackValue> taken;
  if (!stack_.Take(1, &taken)) return Needs(p, shown, "the time step");
  stack_.Level().gives = true;
  const StackValue& dt = taken[0];
  if (dt.origin == Origin::kUnknown) return true;
  if (!std::isfinite(dt.value))
    return RefuseValue(dt, "The time step " + dt.Shown() + " of dt" + where_ +
                               " is no finite number");
  if (dt.value < 0)
    return RefuseValue(dt, "The time step " + dt.Shown() + " of dt" + where_ + " is " +
                               Number(dt.value) + ", which goes back in time");
  return true;
}

bool BlockCheck::Dose(const char* p, const std::string& shown,
                      const std::vector<unsigned char>& bytes) {
  const std::string name(reinterpret_cast<const char*>(bytes.data()) + 1);
  if (!withRow_ && Member(name, dosePoints_) < 0)
    return Refuse(p, shown + where_ + " names the dose point " + name +
                         ", which the model does not have (its dose points: " +
                         Joined(dosePoints_) + ")");
  const bool infusion = bytes[0] == INF1 || bytes[0] == INF2;
  std::vector<StackValue> taken;
  if (!stack_.Take(infusion ? 2 : 1, &taken))
    return Needs(p, shown, infusion ? "the amount and the rate" : "the amount");
  stack_.Level().gives = true;
  anyDose_ = true;
  for (size_t k = 0; k < taken.size(); ++k) {
    const StackValue& v = taken[k];
    const std::string what = k == 0 ? "amount" : "rate";
    if (v.origin == Origin::kUnknown) continue;
    if (!std::isfinite(v.value))
      return RefuseValue(v, "The " + what + " " + v.Shown() + " of " + shown + where_ +
                                " is no finite number");
    // An amount or a rate written in the statement is above 0: a dose of 0
    // or less, or an infusion without a rate, gives nothing (the doses the
    // data give are the data's).
    if (v.origin == Origin::kWritten && v.value <= 0)
      return RefuseValue(v, "The " + what + " " + v.Shown() + " of " + shown + where_ +
                                " is not above 0: " +
                                (k == 0 ? "a dose of it gives nothing, or takes drug out"
                                        : "an infusion runs at a rate above 0"));
  }
  return true;
}

bool BlockCheck::Open(const char* p) {
  // The operators that wait stay with this level: the block runs when its
  // rp comes, after them (the count may be written before the block).
  if (stack_.Depth() + 1 > kMaxBlockNesting)
    return Refuse(p, "The block in parentheses" + where_ + " is nested " +
                         std::to_string(stack_.Depth() + 1) +
                         " deep: blocks in parentheses nest at most " +
                         std::to_string(kMaxBlockNesting) + " deep");
  stack_.Open(p);
  return true;
}

bool BlockCheck::CloseBlock(const char* p) {
  // The statement's end is its first ")" outside the blocks, so a ")" with
  // no block open cannot come from its text; it is refused all the same.
  if (stack_.Depth() == 0)
    return Refuse(p, "')'" + where_ + " closes no block in parentheses");
  if (!stack_.Flush()) return Needs(p, ")", "the operands of its operators");
  if (!RefuseLeftOver(" in its block") || !RefuseUnrepeated()) return false;
  if (!stack_.Level().gives)
    return Refuse(stack_.Level().open,
                  "The block in parentheses" + where_ +
                      " gives nothing: it holds no dose and no time step");
  stack_.Close();
  return true;
}

bool BlockCheck::Repeat(const char* p, const std::string& shown) {
  StackLevel& level = stack_.Level();
  if (level.blocks.empty())
    return Refuse(p, shown + where_ +
                         " repeats no block: it follows a block in parentheses and its "
                         "count, as in (12 dt) 3 rp");
  std::vector<StackValue> taken;
  if (!stack_.Take(1, &taken)) return Needs(p, shown, "the count of its block's runs");
  const StackValue& count = taken[0];
  level.gives = level.gives || level.blocksGive.back();
  level.blocks.pop_back();
  level.blocksGive.pop_back();
  if (count.origin == Origin::kUnknown) return true;
  const double c = count.value;
  // The interpreter runs the block while the count, less one per run, is
  // above 0: a count of 1.5 runs it twice, one of 0 or less never.
  const double runs = c > 0 ? std::ceil(c) : 0;
  const std::string does =
      runs == 0 ? "it would run its block no time" : "it would run its block " +
                                                         Number(runs) + " times";
  const std::string written = count.Shown();
  const std::string head = "The count " + written + " of rp" + where_ + " is " +
                           (written == Number(c) ? "" : Number(c) + ", ");
  if (!std::isfinite(c)) return RefuseValue(count, head + "no finite number");
  if (c >= kMaxRepeatCount)
    return RefuseValue(count, head + "more than " + Number(kMaxRepeatCount) +
                                  " runs of a block");
  // Counts written in the statement say how often the block runs, once at
  // least; a row's count may be 0 (no run on that row), as an ADDL cell may.
  const double least = count.origin == Origin::kWritten ? 1 : 0;
  if (c != std::floor(c) || c < least)
    return RefuseValue(count, head + "not a whole number of at least " + Number(least) +
                                  " (" + does + ")");
  return true;
}

// A value given and never taken would stay on the stack at every run of the
// block (the steady state runs it until the state repeats, addl() once per
// dose): its text would be read and then dropped.
bool BlockCheck::RefuseLeftOver(const char* scope) {
  const StackValue* value = stack_.LeftOver();
  if (!value) return true;
  return Refuse(value->at, value->Shown() + where_ + " is a value that nothing after it" +
                               scope +
                               " takes: each value is taken by a dose (bolus, inf), a time "
                               "step (dt) or the count of rp after it");
}

// A block in parentheses only runs when rp repeats it; without, its doses
// and time steps would be dropped.
bool BlockCheck::RefuseUnrepeated() {
  const StackLevel& level = stack_.Level();
  if (level.blocks.empty()) return true;
  return Refuse(level.blocks.front(),
                "The block in parentheses" + where_ +
                    " is never run: a block runs as often as the count after it says, "
                    "with rp after the count, as in (12 dt) 3 rp");
}

bool BlockCheck::End() {
  const char* end = text_.c_str() + text_.size();
  const std::string example = std::string(keyword_) == "ss"
                                  ? "ss(SS, 1000 bolus(Aa) 12 dt)"
                                  : "addl(ADDL, 12 dt 1000 bolus(Aa))";
  if (!anyToken_)
    return Refuse(end, std::string("The ") + keyword_ +
                           "() statement has no block after its column: it would give no "
                           "dose; the block follows the column, as in " + example);
  if (!stack_.Flush())
    return Refuse(end, std::string("The ") + keyword_ +
                           "() statement ends with an operator that has no value after it");
  if (!RefuseLeftOver("") || !RefuseUnrepeated()) return false;
  if (!anyDose_) {
    const char* start = text_.c_str();
    ScanWhite(start);
    return Refuse(start, std::string("The ") + keyword_ +
                             "() statement's block gives no dose (no bolus(), inf(), "
                             "bolus2() or inf2()), so the statement would give nothing, as "
                             "in " + example);
  }
  return true;
}

// Runs the check over every token of the text; false at the first refusal.
bool CheckTokens(const CReadData& rd, const std::string& text, const char* keyword,
                 const std::vector<double>& rowValues, BlockCheck& check) {
  std::vector<unsigned char> bytes;
  std::string error;
  const char* p = text.c_str();
  for (;;) {
    ScanWhite(p);
    const char* token = p;
    bytes.clear();
    std::string column;
    const int r = ReadToken(rd, p, bytes, rowValues, error, &column);
    if (r < 0) {
      // "'12e' is ..." names the statement after the text; "Expected ')'" at its end.
      const std::string where = std::string(" in the ") + keyword + "() statement";
      const size_t quoted = error.find("' is ");
      if (error[0] == '\'' && quoted != std::string::npos)
        error.insert(quoted + 1, where);
      else
        error += where;
      // At what could not be read: inside the token, where its reader
      // stopped (a number's problem is the number's, from its start).
      ScanWhite(p);
      check.refusedAt = p;
      check.message = error;
      return false;
    }
    if (r == 0) return check.End();
    if (!check.Token(token, p, bytes, column)) return false;
  }
}

}  // namespace

bool CheckOperationText(CReadData& rd, const std::string& text,
                        const char* textStart, const char* keyword) {
  BlockCheck check(text, keyword, false);
  if (CheckTokens(rd, text, keyword, {}, check)) return true;
  rd.SetErrAt(textStart + (check.refusedAt - text.c_str()), check.message);
  return false;
}

std::string CheckOperationRow(const CReadData& rd, const std::string& text,
                              const std::vector<double>& rowValues, const char* keyword,
                              std::string& column) {
  BlockCheck check(text, keyword, true);
  if (CheckTokens(rd, text, keyword, rowValues, check)) return "";
  column = check.column;
  return check.message;
}

}  // namespace statementtext
