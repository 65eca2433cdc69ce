// Unit expressions, tree family, and their reduction to a canonical text.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/TextScan.h"
#include "data/UnitExpr.h"
#include "data/UnitExprInternal.h"

// ------------------------------------------------------------------ CUNode

bool CUNode::Equal(const CUNode* o) const {
  // Compares structure, not meaning: exp(a*b) and exp(b*a) differ and stay separate factors.
  if (!o) return false;
  if (kind != o->kind || !(dValue == o->dValue) || sName != o->sName)
    return false;
  // Both sides must have or lack an operand alike; the recursion below starts from this node's
  // operands and would miss one that only the other has.
  if ((pLeft == nullptr) != (o->pLeft == nullptr)) return false;
  if ((pRight == nullptr) != (o->pRight == nullptr)) return false;
  if (pLeft && !pLeft->Equal(o->pLeft)) return false;
  if (pRight && !pRight->Equal(o->pRight)) return false;
  return true;
}

static const int kMaxPower = 64;

// The kinds that count as one whole factor. A function call is such a factor, and its argument is
// never split up.
static bool IsTerm(char kind) {
  return kind == 'N' || kind == 'X' || kind == 'L' || kind == 'l';
}

// Gives an upper bound on the slots GetPowerTerms fills, since a repeated unit counts again here:
// mg/mL*mg counts 3 but yields two terms. The two walks must descend into the same nodes, or the
// arrays sized from this count could overrun.
void CUNode::CountPowerTerms(int& count) const {
  if (IsTerm(kind)) {
    count++;
  } else if (kind == '*' || kind == '/') {
    if (pLeft) pLeft->CountPowerTerms(count);
    if (pRight) pRight->CountPowerTerms(count);
  } else if (kind == '^') {
    if (pLeft) pLeft->CountPowerTerms(count);
  }
}

// Carries the power down from the root and flips its sign right of a "/": mg/(mL/h) gives mg 1, mL
// -1 and h 1. Exponents multiply on the way, so (m^2)^3 reaches m with 6. The caller starts count
// at 0, and the terms point into the tree, which keeps owning them.
void CUNode::GetPowerTerms(int power, int& count, CUNode** terms,
                           int* powers) {
  switch (kind) {
    case '*':
      pLeft->GetPowerTerms(power, count, terms, powers);
      pRight->GetPowerTerms(power, count, terms, powers);
      return;
    case '/':
      pLeft->GetPowerTerms(power, count, terms, powers);
      pRight->GetPowerTerms(-power, count, terms, powers);
      return;
    case '^':
      // Only a whole-number exponent changes the power of its base.
      // Powers beyond kMaxPower are no sensible unit and would only blow
      // up the canonical text; such an exponent is ignored like any other
      // that is not a whole number.
      if (pRight && pRight->kind == 'D' && std::isfinite(pRight->dValue) &&
          pRight->dValue == std::floor(pRight->dValue) &&
          std::fabs(pRight->dValue * power) <= kMaxPower)
        power *= (int)pRight->dValue;
      pLeft->GetPowerTerms(power, count, terms, powers);
      return;
    // A plain number is no factor and leaves no trace in the canonical text: 10*mg reduces to mg.
    case 'D':
      return;
    default:
      // Equal terms are merged into one entry. One that cancels, as in L/L, stays in the list with
      // power 0, and SimpUnitExpr drops it.
      for (int i = 0; i < count; i++)
        if (terms[i]->Equal(this)) {
          powers[i] += power;
          return;
        }
      terms[count] = this;
      powers[count] = power;
      count++;
  }
}

void CUNode::ToString(char parent, std::string& out) const {
  char number[64];
  switch (kind) {
    case 'N':
      out += sName;
      break;
    case 'D':
      std::snprintf(number, sizeof number, "%g", dValue);
      out += number;
      break;
    case 'X':
    case 'L':
    case 'l':
      out += kind == 'X' ? "exp(" : kind == 'L' ? "log(" : "ln(";
      if (pLeft) pLeft->ToString(kind, out);
      out += ")";
      break;
    default:  // '*', '/', '^' inside an operand of exp, log or ln
      if (pLeft) pLeft->ToString(kind, out);
      out += kind;
      if (pRight) pRight->ToString(kind, out);
      break;
  }
  (void)parent;
}

// ------------------------------------------------------------ tree parsers

int ParsOddballUnit(const char*& p, CUNode*& root) {
  // An end of text counts as an odd unit with an empty name, because the scan succeeds there. The
  // caller owns the new node.
  std::string text;
  if (!ScanOddballUnitText(p, &text)) return 0;
  root = new CUNode();
  root->kind = 'N';
  root->sName = text;
  return 1;
}

// Tries a number, then a name or function, then a parenthesis, and last an odd unit. root is
// written only on success, so callers have nothing to free after a failure.
int ParsUnitPrim(const char*& p, CUNode*& root) {
  UnitNestingGuard guard;
  if (guard.TooDeep()) return 0;
  ScanWhite(p);
  const char* start = p;
  double v;
  if (SeeNum(p, v, false)) {
    root = new CUNode();
    root->kind = 'D';
    root->dValue = v;
    return 1;
  }
  std::string id;
  if (SeeId(p, id, 0)) {
    char fn = 0;
    // Function names match in either case, so EXP(mg) and exp(mg) become the same kind of node and
    // can cancel.
    if (strcasecmp(id.c_str(), "exp") == 0) fn = 'X';
    else if (strcasecmp(id.c_str(), "log") == 0) fn = 'L';
    else if (strcasecmp(id.c_str(), "ln") == 0) fn = 'l';
    if (!fn) {
      root = new CUNode();
      root->kind = 'N';
      root->sName = id;
      return 1;
    }
    // A function name must have its argument in parentheses. Without it the primary fails with the
    // cursor back at the name; an argument already built is freed when its ")" is missing.
    CUNode* arg = nullptr;
    if (SeeChar(p, '(') && ParsUnitExpr(p, arg)) {
      if (SeeChar(p, ')')) {
        root = new CUNode(fn, arg, nullptr);
        return 1;
      }
      delete arg;
    }
    p = start;
    return 0;
  }
  if (SeeChar(p, '(')) {
    CUNode* inner = nullptr;
    if (ParsUnitExpr(p, inner)) {
      if (SeeChar(p, ')')) {
        root = inner;
        return 1;
      }
      delete inner;
    }
    p = start;
  }
  if (ParsOddballUnit(p, root)) return 1;
  p = start;
  return 0;
}

// The exponent is read by the same routine, so powers group from the right: a^2^3 is a^(2^3). Its
// exponent is then a "^" node, not a number, and GetPowerTerms leaves the power of a unchanged.
int ParsUnitFactor(const char*& p, CUNode*& root) {
  UnitNestingGuard guard;
  if (guard.TooDeep()) return 0;
  CUNode* base = nullptr;
  if (!ParsUnitPrim(p, base)) return 0;
  const char* beforeOp = p;
  // The doubled star has to be taken here, before the product loop can see its first "*" as a
  // multiplication.
  if (SeeChar(p, '^') || SeeChar(p, '*', '*')) {
    CUNode* exponent = nullptr;
    if (!ParsUnitFactor(p, exponent)) {
      // "^" without an operand: the factor is the base alone.
      p = beforeOp;
      root = base;
      return 1;
    }
    root = new CUNode('^', base, exponent);
    return 1;
  }
  root = base;
  return 1;
}

int ParsUnitProduct(const char*& p, CUNode*& root) {
  const char* start = p;
  CUNode* tree = nullptr;
  if (!ParsUnitFactor(p, tree)) {
    p = start;
    return 0;
  }
  for (;;) {
    char op;
    if (SeeChar(p, '*'))
      op = '*';
    else if (SeeChar(p, '/'))
      op = '/';
    else
      break;
    CUNode* next = nullptr;
    if (!ParsUnitPrim(p, next)) {
      delete tree;
      p = start;
      return 0;
    }
    // The tree grows to the left, so a/b/c is (a/b)/c and both b and c end in the denominator.
    tree = new CUNode(op, tree, next);
  }
  root = tree;
  return 1;
}

int ParsUnitExpr(const char*& p, CUNode*& root) {
  return ParsUnitProduct(p, root);
}

// ------------------------------------------------------------ canonical text

namespace {

// The terms with the given sign of power, each repeated |power| times,
// joined by "*"; count receives the number of factors written.
std::string JoinFactors(const std::vector<CUNode*>& terms,
                        const std::vector<int>& powers, int sign, int& count) {
  std::string text;
  count = 0;
  for (size_t i = 0; i < terms.size(); i++) {
    // For a term of the other sign n is negative and the inner loop does not run. With sign -1, a
    // power of -2 for s writes s*s.
    int n = powers[i] * sign;
    for (int k = 0; k < n; k++) {
      if (count++) text += "*";
      terms[i]->ToString(0, text);
    }
  }
  return text;
}

}  // namespace

// The nesting guard does not bound a long chain such as a*b*c: a loop reads it, but the left-deep
// tree it leaves is walked and destroyed by recursion.
static const size_t kMaxUnitText = 4096;

// Collects signed powers from the tree and writes the positive ones over the negative ones, so
// mg/mL/h becomes mg/(mL*h) and a unit with nothing on top, such as 1/h, keeps the 1.
void SimpUnitExpr(const char* text, std::string& result) {
  result.clear();
  // A unit text is short; a longer one is no unit (and its tree would be
  // deep enough to strain the stack).
  if (!text || std::strlen(text) > kMaxUnitText) return;
  const char* p = text;
  CUNode* root = nullptr;
  if (!ParsUnitExpr(p, root)) return;
  int count = 0;
  root->CountPowerTerms(count);
  std::vector<CUNode*> terms(count + 10);
  std::vector<int> powers(count + 10);
  int n = 0;
  root->GetPowerTerms(1, n, terms.data(), powers.data());
  std::vector<CUNode*> keptTerms;
  std::vector<int> keptPowers;
  for (int i = 0; i < n; i++)
    if (powers[i] != 0) {
      keptTerms.push_back(terms[i]);
      keptPowers.push_back(powers[i]);
    }
  int nNum, nDen;
  std::string num = JoinFactors(keptTerms, keptPowers, 1, nNum);
  std::string den = JoinFactors(keptTerms, keptPowers, -1, nDen);
  if (nNum == 0 && nDen == 0)
    result.clear();
  else if (nDen == 0)
    result = num;
  else
    result = (nNum ? num : std::string("1")) + "/" +
             (nDen == 1 ? den : "(" + den + ")");
  // The tree goes last, since the kept terms point into it and JoinFactors reads their nodes.
  delete root;
}

bool IsDimensionlessUnit(const char* text) {
  // The empty text must be refused here: it parses as a unit with an empty name, whose canonical
  // text is empty too, and would pass as dimensionless.
  if (!text || !*text || std::strlen(text) > kMaxUnitText) return false;
  const char* p = text;
  CUNode* root = nullptr;
  const bool read = ParsUnitExpr(p, root) != 0;
  delete root;
  if (!read) return false;
  std::string simple;
  SimpUnitExpr(text, simple);
  // An empty result alone would not tell an unreadable text from one without factors; the parse
  // above has ruled out the first.
  return simple.empty();
}
