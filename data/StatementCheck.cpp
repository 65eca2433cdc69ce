// The check of an ss() or addl() statement text when the column definitions
// are read, so that a statement the encoder or the interpreter would refuse
// (or run wrong) stops the run at once, naming the statement.
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/ReadData.h"
#include "data/StatementText.h"
#include "data/TextScan.h"
#include "driver/Utilities.h"
#include "eval/EventStream.h"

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

// The value stack of a block as it runs, as far as the text tells it:
// where each value on it was written, the infix operators waiting to be
// resolved, and per block level (the statement's block, then each block in
// parentheses) how deep the stack was when the level began and the nested
// blocks that wait for their count and rp.
struct Level {
  size_t floor;
  const char* open;                 // its "(" (null for the statement's block)
  std::vector<const char*> blocks;  // the "(" of each block not yet repeated
};

// A value on the stack: the token that gave it, where and as written.
struct Value {
  const char* at;
  std::string shown;
};

struct BlockStack {
  std::vector<Value> values;
  int pending = 0;
  std::vector<Level> levels{Level{0, nullptr, {}}};

  // Resolves the pending operators (each takes two values and gives one),
  // then takes n values of the current level; false when they are not there
  // (a level runs again and again, so it cannot take the values below it).
  bool Take(size_t n) {
    const size_t floor = levels.back().floor;
    if (pending > 0) {
      if (values.size() < floor + (size_t)pending + 1) return false;
      values.resize(values.size() - (size_t)pending);
      pending = 0;
    }
    if (values.size() < floor + n) return false;
    values.resize(values.size() - n);
    return true;
  }
};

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

// The check of one block text, token by token. Each step stores its
// message in rd at the token and returns false when the token cannot run
// as written.
class BlockCheck {
 public:
  BlockCheck(CReadData& rd, const std::string& text, const char* textStart,
             const char* keyword)
      : rd_(rd),
        text_(text),
        textStart_(textStart),
        keyword_(keyword),
        where_(std::string(" in the ") + keyword + "() statement"),
        dosePoints_(ModelDosePoints()) {}

  bool Token(const char* token, const std::string& shown,
             const std::vector<unsigned char>& bytes);
  // The end of the text: what is pending resolved, every value taken and
  // every block repeated.
  bool End();

 private:
  const char* At(const char* p) const { return textStart_ + (p - text_.c_str()); }
  bool Refuse(const char* p, const std::string& message) {
    rd_.SetErrAt(At(p), message);
    return false;
  }
  bool Needs(const char* p, const std::string& shown, const char* what) {
    return Refuse(p, shown + where_ + " needs " + what +
                         " before it, and the statement does not give it there");
  }
  bool Dose(const char* p, const std::string& shown, const std::vector<unsigned char>& bytes);
  bool CloseBlock(const char* p);
  bool Repeat(const char* p, const std::string& shown);
  bool RefuseLeftOver(const char* scope);
  bool RefuseUnrepeated();

  CReadData& rd_;
  const std::string& text_;
  const char* textStart_;
  const char* keyword_;
  const std::string where_;
  const std::vector<std::string> dosePoints_;
  BlockStack stack_;
};

bool BlockCheck::Token(const char* token, const std::string& shown,
                       const std::vector<unsigned char>& bytes) {
  const int op = bytes[0];
  if (PassedOverInBlock(op))
    return Refuse(token, shown + where_ +
                             " is not run in a block of ss() or addl(), which runs values, "
                             "operators, dup, dt, the doses bolus(), inf(), bolus2() and "
                             "inf2(), and blocks in parentheses repeated by rp");
  switch (op) {
    case NUM:
    case QUEST:
      stack_.values.push_back({token, shown});
      return true;
    case DUP:
      if (stack_.values.size() <= stack_.levels.back().floor)
        return Needs(token, shown, "a value");
      stack_.values.push_back({token, shown});
      return true;
    case ADD: case SUB: case MUL: case DIV: case POW:
      ++stack_.pending;
      return true;
    case COMMA:
      return stack_.Take(0) || Needs(token, shown, "the operands of its operators");
    case DT:
      return stack_.Take(1) || Needs(token, shown, "the time step");
    case BOLUS1: case BOLUS2: case INF1: case INF2:
      return Dose(token, shown, bytes);
    case LP:
      // The block runs after its count has been given: an operator before
      // it would take the count as its operand.
      if (stack_.pending > 0)
        return Refuse(token, "The block in parentheses" + where_ +
                                 " follows an operator that has no value after it");
      stack_.levels.push_back(Level{stack_.values.size(), token, {}});
      return true;
    case RP:
      return CloseBlock(token);
    case RPT:
      return Repeat(token, shown);
    default:
      return true;
  }
}

bool BlockCheck::Dose(const char* p, const std::string& shown,
                      const std::vector<unsigned char>& bytes) {
  const std::string name(reinterpret_cast<const char*>(bytes.data()) + 1);
  if (Member(name, dosePoints_) < 0)
    return Refuse(p, shown + where_ + " names the dose point " + name +
                         ", which the model does not have (its dose points: " +
                         Joined(dosePoints_) + ")");
  const bool infusion = bytes[0] == INF1 || bytes[0] == INF2;
  return stack_.Take(infusion ? 2 : 1) ||
         Needs(p, shown, infusion ? "the amount and the rate" : "the amount");
}

bool BlockCheck::CloseBlock(const char* p) {
  // The statement's end is its first ")" outside the blocks, so a ")" with
  // no block open cannot come from its text; it is refused all the same.
  if (stack_.levels.size() == 1)
    return Refuse(p, "')'" + where_ + " closes no block in parentheses");
  if (!stack_.Take(0)) return Needs(p, ")", "the operands of its operators");
  if (!RefuseLeftOver(" in its block") || !RefuseUnrepeated()) return false;
  const char* open = stack_.levels.back().open;
  stack_.levels.pop_back();
  stack_.levels.back().blocks.push_back(open);
  return true;
}

bool BlockCheck::Repeat(const char* p, const std::string& shown) {
  if (stack_.levels.back().blocks.empty())
    return Refuse(p, shown + where_ +
                         " repeats no block: it follows a block in parentheses and its "
                         "count, as in (12 dt) 3 rp");
  if (!stack_.Take(1)) return Needs(p, shown, "the count of its block's runs");
  stack_.levels.back().blocks.pop_back();
  return true;
}

// A value given and never taken would stay on the stack at every run of the
// block (the steady state runs it until the state repeats, addl() once per
// dose): its text would be read and then dropped.
bool BlockCheck::RefuseLeftOver(const char* scope) {
  const Level& level = stack_.levels.back();
  if (stack_.values.size() <= level.floor) return true;
  const Value& value = stack_.values[level.floor];
  return Refuse(value.at, value.shown + where_ + " is a value that nothing after it" + scope +
                              " takes: each value is taken by a dose (bolus, inf), a time "
                              "step (dt) or the count of rp after it");
}

// A block in parentheses only runs when rp repeats it; without, its doses
// and time steps would be dropped.
bool BlockCheck::RefuseUnrepeated() {
  const Level& level = stack_.levels.back();
  if (level.blocks.empty()) return true;
  return Refuse(level.blocks.front(),
                "The block in parentheses" + where_ +
                    " is never run: a block runs as often as the count after it says, "
                    "with rp after the count, as in (12 dt) 3 rp");
}

bool BlockCheck::End() {
  if (!stack_.Take(0)) {
    rd_.SetErrAt(textStart_ + text_.size(),
                 std::string("The ") + keyword_ +
                     "() statement ends with an operator that has no value after it");
    return false;
  }
  return RefuseLeftOver("") && RefuseUnrepeated();
}

}  // namespace

bool CheckOperationText(CReadData& rd, const std::string& text,
                        const char* textStart, const char* keyword) {
  BlockCheck check(rd, text, textStart, keyword);
  const std::vector<double> noRow;
  std::vector<unsigned char> bytes;
  std::string error;
  const char* p = text.c_str();
  for (;;) {
    ScanWhite(p);
    const char* token = p;
    bytes.clear();
    const int r = ReadToken(rd, p, bytes, noRow, error);
    if (r < 0) {
      rd.SetErrAt(textStart + (token - text.c_str()),
                  error + " in the " + keyword + "() statement");
      return false;
    }
    if (r == 0) return check.End();
    if (!check.Token(token, std::string(token, p - token), bytes)) return false;
  }
}

}  // namespace statementtext
