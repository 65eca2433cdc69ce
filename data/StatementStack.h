#pragma once
// The value stack of an ss() or addl() block as the interpreter will run it,
// followed token by token when the block is checked: the values given, the
// infix operators waiting (resolved in the interpreter's order and
// precedence, so that a value is known wherever the interpreter would know
// it), and the blocks in parentheses nested in one another.
#include <cstddef>
#include <string>
#include <vector>

namespace statementtext {

// Where a value comes from: numbers written in the statement (and results
// of them alone), a data row's cell (the block read for a row), or
// neither (a column's value before the data are read, "?").
enum class Origin { kUnknown, kWritten, kRow };

struct StackValue {
  // The text that gave it: its token, or for a result of operators the
  // text from its first operand's token to the end of its last.
  const char* at = nullptr;
  const char* end = nullptr;
  Origin origin = Origin::kUnknown;
  double value = 0;          // known unless kUnknown
  std::string column;        // a kRow value's column (the first, for a result)
  std::string Shown() const { return std::string(at, end); }
};

// One block level: the statement's block, then each block in parentheses.
struct StackLevel {
  std::size_t floor = 0;                 // values below belong to outer levels
  const char* open = nullptr;            // its "(" (null for the statement's)
  int outerOperators = 0;                // the outer level's waiting operators
  bool gives = false;                    // a dose or a time step runs in it
  std::vector<const char*> blocks;       // the "(" of each block not yet repeated
  std::vector<bool> blocksGive;          // whether each of them gives something
};

class BlockStack {
 public:
  BlockStack() : levels_{StackLevel{}} {}

  void Push(const StackValue& v) { values_.push_back(v); }
  // DUP: a copy of the top value of the level; false when it has none.
  bool Dup();
  // An operator instruction (ADD ... POW): resolves the waiting operators
  // it does not outrank, then waits itself; false when one of those lacks
  // an operand within the level.
  bool Operator(int op);
  // Resolves every waiting operator (COMMA, and before every instruction
  // that takes values); false when one lacks an operand within the level.
  bool Flush();
  // Flush, then takes n values of the level into taken (top last); false
  // when they are not there (a level runs again and again, so it cannot
  // take the values below it).
  bool Take(std::size_t n, std::vector<StackValue>* taken = nullptr);
  // "(" opens a level: the waiting operators stay with the outer level and
  // are resolved when its rp comes (the block runs after them).
  void Open(const char* open);
  // ")" closes the level (after its checks) and restores the outer one's
  // waiting operators.
  void Close();

  std::size_t Depth() const { return levels_.size() - 1; }
  std::size_t Size() const { return values_.size(); }
  StackLevel& Level() { return levels_.back(); }
  // The first value the level holds beyond its floor, or null.
  const StackValue* LeftOver() const;

 private:
  bool Binary(int bit);
  bool Resolve(int bit);

  std::vector<StackValue> values_;
  int operators_ = 0;  // waiting operators: ADD 1, SUB 2, MUL 4, DIV 8, POW 16
  std::vector<StackLevel> levels_;
};

}  // namespace statementtext
