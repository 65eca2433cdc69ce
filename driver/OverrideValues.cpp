// The values of the fixed-effect override files: the fixed effects they
// name, what their value cells set, what they say of a value that is not
// quite what it writes, and records that set a fixed effect again.
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "data/EdgeMarks.h"
#include "driver/ModelException.h"
#include "driver/OverridePlaces.h"
#include "driver/OverrideTable.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/ThetaBounds.h"

namespace {

const char* const kWhat[3] = {"lower bound", "initial value", "upper bound"};

// The engines read a bound of magnitude 1e10 or more as no bound (as stored
// override files rely on): a cell that sets one is said, with what the
// fixed effect is then bounded by on that side.
void NoteBoundReadAsNone(ValueCell& c, const std::string& name, const char* side) {
  if (c.value == MISSING_VALUE || !nobound(c.value)) return;
  const std::string noted = "is of magnitude 1e10 or more, which is read as no bound: " +
                            VisibleText(name) + " has no " + side + " bound";
  c.problem = c.problem.empty() ? noted : c.problem + "; it " + noted;
}

std::string ValueText(double v) {
  if (v == MISSING_VALUE) return "(none)";
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// Whether the name is one of the model's residual-error standard
// deviations, which the report lists after the fixed effects.
bool IsResidualErrorName(const std::string& name) {
  std::vector<char> buffer(4097);
  for (int k = 0, n = GetNError(); k < n; ++k) {
    buffer[0] = '\0';
    GetErrorName(&k, buffer.data());
    buffer.back() = '\0';
    if (name == buffer.data()) return true;
  }
  return false;
}

}  // namespace

bool IsFixedEffect(const std::string& name) {
  double v[3];
  return GetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]) != 0;
}

std::string FixedEffectNamedAlike(const std::string& name) {
  std::vector<char> buffer(4097);
  for (int i = 0, n = GetNFixef(); i < n; ++i) {
    buffer[0] = '\0';
    GetFixefName(&i, buffer.data());
    buffer.back() = '\0';
    if (DifferOnlyByEdgeMarks(name, buffer.data())) return buffer.data();
  }
  return "";
}

std::string NotAFixedEffect(const std::string& name, const char* option) {
  const std::string shown = "'" + VisibleText(name) + "'";
  if (IsResidualErrorName(name))
    return shown + " is a residual-error standard deviation, which " + option +
           " does not set (it starts from the model's own initial value)";
  return shown + " is not a fixed effect of the model";
}

void RefuseOverrideLine(const std::string& where, int line, const std::string& words) {
  if (!IsFirstProcess()) AwaitEndOfFirstProcess();
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s, line %d: %s\n", where.c_str(), line, words.c_str());
  TarvexErrorExit();
}

void WarnOfValueCells(const std::string& where, int line, const std::string& name,
                      const ValueCells& cells) {
  if (!IsFirstProcess()) return;  // the first process of a job warns
  for (int k = 0; k < 3; ++k) {
    ValueCell c = cells[k];
    if (k != 1) NoteBoundReadAsNone(c, name, k == 0 ? "lower" : "upper");
    if (c.problem.empty()) continue;
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: %s, line %d, column %s: '%s' %s.\n", where.c_str(), line,
                 VisibleText(c.column).c_str(), VisibleText(c.text).c_str(), c.problem.c_str());
  }
}

int ApplyOverride(const std::string& name, const ValueCells& cells, const std::string& place) {
  double v[3] = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
  GetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]);
  int set = 0;
  for (int k = 0; k < 3; ++k) {
    if (cells[k].value == MISSING_VALUE) continue;
    v[k] = cells[k].value;
    ++set;
    NoteOverridePlace(name, k, place);
  }
  SetFixefLowInitHigh(name.c_str(), &v[0], &v[1], &v[2]);
  return set;
}

void OverrideRepeats::Note(const std::string& name, const std::string& shown, int line,
                           const ValueCells& cells) {
  auto found = m_seen.find(name);
  const bool first = found == m_seen.end();
  Seen& seen = m_seen[name];
  if (first) seen.firstLine = line;
  std::string replaced;
  for (int k = 0; k < 3; ++k) {
    const double v = cells[k].value;
    if (v == MISSING_VALUE) continue;
    Set& set = seen.values[k];
    if (set.value != MISSING_VALUE && set.value != v)
      replaced += std::string(replaced.empty() ? "" : " and ") + "its " + kWhat[k] + " " +
                  ValueText(v) + " replaces " + ValueText(set.value) + " of line " +
                  std::to_string(set.line);
    set = {v, line};
  }
  if (first || !IsFirstProcess()) return;  // the first process of a job warns
  std::fflush(stdout);
  if (replaced.empty())
    std::fprintf(stderr,
                 "Warning: %s, line %d: %s is set on line %d as well; the lines set none of its "
                 "values differently, so both are used.\n",
                 m_where.c_str(), line, shown.c_str(), seen.firstLine);
  else
    std::fprintf(stderr,
                 "Warning: %s, line %d: %s is set on line %d as well; line %d is read after it, "
                 "so %s.\n",
                 m_where.c_str(), line, shown.c_str(), seen.firstLine, line, replaced.c_str());
}
