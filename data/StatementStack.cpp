// The value stack of an ss() or addl() block, followed as the interpreter
// runs it (eval/InterpCore.cpp): the same operator order and precedence, so
// that the values the checks test are those the block will run with.
#include "data/StatementStack.h"

#include <cmath>

#include "eval/EventStream.h"

namespace statementtext {

namespace {

double Apply(int bit, double a, double b) {
  switch (bit) {
    case 1: return a + b;
    case 2: return a - b;
    case 4: return a * b;
    case 8: return a / b;
    default: return std::pow(a, b);
  }
}

}  // namespace

bool BlockStack::Binary(int bit) {
  if (values_.size() < Level().floor + 2) return false;
  const StackValue b = values_.back();
  values_.pop_back();
  StackValue& a = values_.back();
  if (a.origin == Origin::kUnknown || b.origin == Origin::kUnknown) {
    a.origin = Origin::kUnknown;
  } else {
    a.value = Apply(bit, a.value, b.value);
    if (a.origin != Origin::kRow && b.origin == Origin::kRow) {
      a.origin = Origin::kRow;
      a.column = b.column;
    }
  }
  a.end = b.end;
  return true;
}

// The interpreter's SetFlag: the waiting operators that the new one (bit; 0
// for none) does not outrank are resolved, division first, then
// multiplication, subtraction and addition.
bool BlockStack::Resolve(int bit) {
  if (operators_ < bit) {
    operators_ |= bit;
    return true;
  }
  for (int pending : {8, 4, 2, 1}) {
    if (!(operators_ & pending)) continue;
    if (!Binary(pending)) return false;
    operators_ &= ~pending;
    if (pending != 1 && bit > operators_) break;
  }
  operators_ |= bit;
  return true;
}

bool BlockStack::Operator(int op) {
  const int bit = 1 << (op - ADD);
  if ((operators_ & 16) && operators_ >= bit) {
    if (!Binary(16)) return false;
    operators_ &= ~16;
  }
  return Resolve(bit);
}

bool BlockStack::Flush() {
  if (operators_ & 16) {
    if (!Binary(16)) return false;
    operators_ &= ~16;
  }
  return Resolve(0);
}

bool BlockStack::Dup() {
  if (values_.size() <= Level().floor) return false;
  values_.push_back(values_.back());
  return true;
}

bool BlockStack::Take(std::size_t n, std::vector<StackValue>* taken) {
  if (!Flush() || values_.size() < Level().floor + n) return false;
  if (taken) taken->assign(values_.end() - (long)n, values_.end());
  values_.resize(values_.size() - n);
  return true;
}

void BlockStack::Open(const char* open) {
  StackLevel level;
  level.floor = values_.size();
  level.open = open;
  level.outerOperators = operators_;
  operators_ = 0;
  levels_.push_back(level);
}

void BlockStack::Close() {
  const StackLevel inner = levels_.back();
  levels_.pop_back();
  operators_ = inner.outerOperators;
  levels_.back().blocks.push_back(inner.open);
  levels_.back().blocksGive.push_back(inner.gives);
}

const StackValue* BlockStack::LeftOver() const {
  const StackLevel& level = levels_.back();
  return values_.size() > level.floor ? &values_[level.floor] : nullptr;
}

}  // namespace statementtext
