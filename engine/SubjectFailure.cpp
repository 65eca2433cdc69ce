// The kept failures of the subjects whose model could not be evaluated at a
// trial point, and the end of a run on a subject that cannot be evaluated at
// the estimates.
#include "engine/SubjectFailure.h"

#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

namespace {

// The text of each subject's last failure on this process ("Subject "<id>":
// <message>"), empty when none is kept; sized at the first failure.
std::vector<std::string> kept;

// The longest message handed from one process to the others.
constexpr int kMaxShared = 2000;

const std::string& Kept(int s) {
  static const std::string none;
  return s >= 1 && static_cast<std::size_t>(s) <= kept.size() ? kept[s - 1] : none;
}

// A sum over the processes (no stop request rides on it).
void SumOverProcesses(std::vector<double>& v) {
  int none = 0, n = static_cast<int>(v.size());
  checkforstopsum(&none, v.data(), &n);
}

// The message kept by the lowest-ranked process that holds one, in every
// process; empty when none holds one. Two sums over the processes.
std::string SharedMessage(const std::string& mine) {
  const int procs = global_variables.numprocs > 0 ? global_variables.numprocs : 1;
  std::vector<double> holders(static_cast<std::size_t>(procs), 0.0);
  if (!mine.empty() && myid >= 0 && myid < procs) holders[myid] = 1.0;
  SumOverProcesses(holders);
  int from = -1;
  for (int r = 0; r < procs && from < 0; ++r)
    if (holders[r] > 0.5) from = r;
  if (from < 0) return std::string();
  std::vector<double> chars(kMaxShared, 0.0);
  if (myid == from)
    for (std::size_t i = 0; i < mine.size() && i + 1 < chars.size(); ++i)
      chars[i] = static_cast<unsigned char>(mine[i]);
  SumOverProcesses(chars);
  std::string text;
  for (double c : chars) {
    if (c < 0.5) break;
    text += static_cast<char>(static_cast<unsigned char>(c));
  }
  return text;
}

}  // namespace

void keepsubjectfailure(int s, const CSubjectModelException& e) {
  if (s < 1) return;
  const int n = global_variables.nsub > s ? global_variables.nsub : s;
  if (kept.size() < static_cast<std::size_t>(n)) kept.resize(static_cast<std::size_t>(n));
  kept[s - 1] = e.GetErrorMessage();
}

void forgetsubjectfailure(int s) {
  if (s >= 1 && static_cast<std::size_t>(s) <= kept.size()) kept[s - 1].clear();
}

std::string sharedsubjectfailure(int s) {
  return EngineMpiActive() ? SharedMessage(Kept(s)) : Kept(s);
}

void subjectfailureexit(int s, const char* reason, bool collective) {
  std::string text = Kept(s);
  if (collective && EngineMpiActive()) text = SharedMessage(text);
  if (myid == 0) {
    EngineLog log(false, true);
    log.Line(fortfmt::Record().Text("Fatal error: subject no.=").Int(s).Str());
    log.Line(" " + (text.empty() ? std::string(reason) : text));
  }
  if (!text.empty()) ThrowModelException(text);
  int index = s - 1;
  throwsubjectexception_(&index, reason);
}
