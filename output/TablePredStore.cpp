// The population-prediction store of the user tables: one queue of gathered
// predictions per position of the table's pred(...) list, filled while the
// subject runs with its random effects at zero and consumed, time by time,
// by the rows of the second run.
#include "ModelAPI.h"
#include "MUtil.h"
#include "eval/ModelTime.h"
#include "output/UserTables.h"

std::vector<std::deque<Pred>> preds;
std::vector<bool> havePreds;
std::vector<int> predForwardMap;
std::vector<int> predBackMap;
bool thisObsExactly = false;
bool predGatheringFailed = false;

void InitPredStore() {
  const int n = GetNumObservations();
  if (static_cast<int>(preds.size()) == n) return;
  preds.assign(n > 0 ? n : 0, std::deque<Pred>());
  havePreds.assign(preds.size(), false);
}

std::deque<Pred>* PredQueue(int k) {
  if (k < 0 || k >= static_cast<int>(preds.size())) return nullptr;
  return &preds[k];
}

bool HavePreds(int k) {
  return k >= 0 && k < static_cast<int>(havePreds.size()) && havePreds[k];
}

void AddPred(double time, double pred, int obs, int reset) {
  if (obs < 0 || obs >= static_cast<int>(predBackMap.size())) return;
  std::deque<Pred>* q = PredQueue(predBackMap[obs]);
  if (q == nullptr) return;
  const Pred record{time, pred, obs, reset, false, MISSING_VALUE,
                    thisObsExactly};
  if (!q->empty() && SameModelTime(q->back().dTime, time)) {
    // A prediction made at an observation of this very variable is never
    // replaced by one made at another event of the same time.
    if (!q->back().bExact) q->back() = record;
    return;
  }
  q->push_back(record);
}

namespace {

// Per queue: the last prediction removed, and whether there is one.
std::vector<Pred> consumed;
std::vector<bool> anyConsumed;

}  // namespace

void ConsumePred(int obs, double t) {
  if (obs < 0 || obs >= static_cast<int>(predBackMap.size())) return;
  std::deque<Pred>* q = PredQueue(predBackMap[obs]);
  if (q != nullptr && !q->empty() && SameModelTime(q->front().dTime, t))
    PopPred(predBackMap[obs]);
}

void PopPred(int k) {
  std::deque<Pred>* q = PredQueue(k);
  if (q == nullptr || q->empty()) return;
  if (consumed.size() < preds.size()) {
    consumed.resize(preds.size());
    anyConsumed.resize(preds.size(), false);
  }
  consumed[k] = q->front();
  anyConsumed[k] = true;
  q->pop_front();
}

const Pred* LastConsumedPred(int k) {
  if (k < 0 || k >= static_cast<int>(anyConsumed.size()) || !anyConsumed[k]) return nullptr;
  return &consumed[k];
}

void ForgetConsumedPreds() { anyConsumed.assign(anyConsumed.size(), false); }
