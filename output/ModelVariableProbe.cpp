/*
 * Runs subjects under a temporary callback table until one run delivers an observation or a row
 * end, then looks up each name with GetVarValue and collects those found. AskModelVariables
 * installs the table through ProbeScope, whose destructor puts the shared globals back. The
 * probe's asked flag both ends the subject loop and becomes the result.
 */
#include "output/ModelVariableProbe.h"

#include <algorithm>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "eval/Interp.h"
#include "output/OutputRoutines.h"

namespace {

class VariableProbe : public ModelCallbackTable {
 public:
  VariableProbe(const std::vector<std::string>& names, std::set<std::string>& known)
      : names_(names), known_(known) {}
  void OnObserve(double, double, const char*, int, double, double, double, double,
                 double, int) override {
    Ask();
  }
  void OnEndRow(double) override { Ask(); }
  bool asked() const { return asked_; }

 private:
  void Ask() {
    // The run goes on after the first event, so later events must not ask again.
    if (asked_) return;
    asked_ = true;
    for (const std::string& name : names_) {
      double value = 0.0;
      if (GetVarValue(name.c_str(), &value)) known_.insert(name);
    }
  }
  const std::vector<std::string>& names_;
  std::set<std::string>& known_;
  bool asked_ = false;
};

// Puts back what the probe's runs change, also when a run raises.
class ProbeScope {
 public:
  explicit ProbeScope(ModelCallbackTable* table) : subject_(iSubj) {
    std::copy(args + 1, args + 6, rows_);
    SetCallbacks(table);
  }
  ~ProbeScope() {
    SetCallbacks(nullptr);
    std::copy(rows_, rows_ + 5, args + 1);
    iSubj = subject_;
  }
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

 private:
  int subject_;
  // The saved pointers of args[1] to args[5], not the values they point to.
  double* rows_[5];
};

}  // namespace

bool AskModelVariables(const std::vector<std::string>& names,
                       std::set<std::string>& known) {
  if (names.empty()) return true;
  VariableProbe probe(names, known);
  {
    // Ends before probe does, so the callback table is removed while the object it points to still
    // exists.
    ProbeScope scope(&probe);
    const int n = std::min(nid5, nSubjectRecords);
    for (int i = 0; i < n && !probe.asked(); ++i) {
      for (int k = 0; k < 5; ++k) args[k + 1] = subjects[i].rows[k];
      iSubj = i;
      RUNSUBJ();
    }
  }
  // A subject that failed here fails again in the run that follows, which
  // reports it with its own message.
  ClearErrorMsg();
  return probe.asked();
}
