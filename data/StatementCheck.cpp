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

// The depth of the value stack while the block runs once, as far as it can
// be known without the data: values pushed, and infix operators waiting to
// be resolved.
struct StackDepth {
  int values = 0;
  int pending = 0;
  bool known = true;  // false from a nested block on (run any number of times)

  // Resolves the pending operators (each takes two values and gives one),
  // then takes n values; false when they are not there.
  bool Take(int n) {
    if (!known) return true;
    if (pending > 0) {
      if (values < pending + 1) return false;
      values -= pending;
      pending = 0;
    }
    if (values < n) return false;
    values -= n;
    return true;
  }
};

}  // namespace

bool CheckOperationText(CReadData& rd, const std::string& text,
                        const char* textStart, const char* keyword) {
  const std::string where = std::string(" in the ") + keyword + "() statement";
  const std::vector<std::string> dosePoints = ModelDosePoints();
  const std::vector<double> noRow;
  StackDepth depth;
  const char* p = text.c_str();
  std::vector<unsigned char> bytes;
  std::string error;
  for (;;) {
    ScanWhite(p);
    const char* token = p;
    const char* at = textStart + (token - text.c_str());
    bytes.clear();
    const int r = ReadToken(rd, p, bytes, noRow, error);
    if (r < 0) {
      rd.SetErrAt(at, error + where);
      return false;
    }
    if (r == 0) break;
    const std::string shown(token, p - token);
    const int op = bytes[0];
    bool ok = true;
    const char* needs = "";
    switch (op) {
      case NUM:
      case QUEST:
        if (depth.known) ++depth.values;
        break;
      case DUP:
        ok = !depth.known || depth.values > 0;
        needs = "a value";
        if (depth.known) ++depth.values;
        break;
      case ADD: case SUB: case MUL: case DIV: case POW:
        if (depth.known) ++depth.pending;
        break;
      case COMMA:
        ok = depth.Take(0);
        needs = "the operands of its operators";
        break;
      case DT:
        ok = depth.Take(1);
        needs = "the time step";
        break;
      case BOLUS1: case BOLUS2: case INF1: case INF2: {
        const std::string name(reinterpret_cast<const char*>(bytes.data()) + 1);
        if (Member(name, dosePoints) < 0) {
          rd.SetErrAt(at, shown + where + " names the dose point " + name +
                              ", which the model does not have (its dose points: " +
                              Joined(dosePoints) + ")");
          return false;
        }
        const bool infusion = op == INF1 || op == INF2;
        ok = depth.Take(infusion ? 2 : 1);
        needs = infusion ? "the amount and the rate" : "the amount";
        break;
      }
      case LP:
        // A nested block runs as often as the count before its RPT says:
        // what follows cannot be counted without the data.
        depth.known = false;
        break;
      default:  // passed over in a block: no values taken
        break;
    }
    if (!ok) {
      rd.SetErrAt(at, shown + where + " needs " + needs +
                          " before it, and the statement does not give it there");
      return false;
    }
  }
  // The end of the block resolves what is still pending.
  if (!depth.Take(0)) {
    rd.SetErrAt(textStart + text.size(),
                std::string("The ") + keyword +
                    "() statement ends with an operator that has no value after it");
    return false;
  }
  return true;
}

}  // namespace statementtext
