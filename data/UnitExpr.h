#pragma once
// Unit expressions such as mg, ng/mL or exp(mg/L). The scanning family
// evaluates an expression against named scales (the data reader uses it to
// find where a unit text ends); the tree family builds a CUNode tree, which
// SimpUnitExpr reduces to one canonical text (numerator/denominator).
#include <string>
#include <vector>

// One node of a unit tree; owns its operands.
class CUNode {
 public:
  // 'N' name, 'D' number, '*', '/', '^' power, 'X' exp, 'L' log, 'l' ln.
  char kind = 'N';
  double dValue = 0.0;
  std::string sName;
  CUNode* pLeft = nullptr;   // left of * and /, base of ^, argument of X L l
  CUNode* pRight = nullptr;  // right of * and /, exponent of ^

  CUNode() {}
  CUNode(char k, CUNode* left, CUNode* right)
      : kind(k), pLeft(left), pRight(right) {}
  ~CUNode() {
    delete pLeft;
    delete pRight;
  }
  CUNode(const CUNode&) = delete;
  CUNode& operator=(const CUNode&) = delete;

  bool Equal(const CUNode* other) const;
  void CountPowerTerms(int& count) const;
  void GetPowerTerms(int power, int& count, CUNode** terms, int* powers);
  void ToString(char parent, std::string& out) const;
};

// ---- scanning family: value of the expression ----
int ParsUnitExpr(const char*& p, const std::vector<std::string>& names,
                 const std::vector<double>& values, double& scale);
int ParsUnitProduct(const char*& p, const std::vector<std::string>& names,
                    const std::vector<double>& values, double& scale);
int ParsUnitPrim(const char*& p, const std::vector<std::string>& names,
                 const std::vector<double>& values, double& scale);
int ParsOddballUnit(const char*& p, const std::vector<std::string>& names,
                    const std::vector<double>& values, double& scale);

// ---- tree family ----
int ParsUnitExpr(const char*& p, CUNode*& root);
int ParsUnitProduct(const char*& p, CUNode*& root);
int ParsUnitFactor(const char*& p, CUNode*& root);
int ParsUnitPrim(const char*& p, CUNode*& root);
int ParsOddballUnit(const char*& p, CUNode*& root);

// Canonical text of a unit expression; empty when it cannot be read or
// reduces to no factor.
void SimpUnitExpr(const char* text, std::string& result);
// Whether a unit text reads as a unit expression that reduces to no factor:
// a number such as "0" or "1" (the unit of a log-parameter or a count) or a
// ratio such as "L/L".
bool IsDimensionlessUnit(const char* text);
