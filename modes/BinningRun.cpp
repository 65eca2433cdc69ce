// The binning run of the predictive check: its callbacks, which collect the
// observations of the current observable in the current stratum, the walk
// over the subjects, and CTarvex::GetBinInfo, which bins what was collected.
#include <cstdio>
#include <cstring>
#include <set>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "modes/BinDataCollector.h"
#include "modes/Binning.h"
#include "modes/PredCheckOptions.h"
#include "modes/RunModeWalk.h"

BinCallbackTable cbGetBin;

namespace {

// The x value of an observation by the collector's x-axis variable.
double ObservationX(const std::string& xVar, double t, double tLastDose,
                    double pred, double observed) {
  if (xVar.empty() || xVar == "t") return t;
  if (xVar == "TAD") return t - tLastDose;
  if (xVar == "PRED") return pred;
  if (xVar == "DV") return observed;
  double value = 0.0;
  if (!GetVarValue(xVar.c_str(), &value)) return 0.0;
  return value;
}

// Points pGetBinCollector, which the callbacks fill, at a collector for as
// long as the object lives.
class CollectorScope {
 public:
  explicit CollectorScope(CGetBinDataCollector* c) : saved_(pGetBinCollector) {
    pGetBinCollector = c;
  }
  ~CollectorScope() { pGetBinCollector = saved_; }
  CollectorScope(const CollectorScope&) = delete;
  CollectorScope& operator=(const CollectorScope&) = delete;

 private:
  CGetBinDataCollector* saved_;
};

// Says why observations were collected but k-means formed no bin; they
// then take part in no binned statistic. (Given centres always form bins:
// a list without a number is refused on the command line.)
void WarnNoBins(const CGetBinDataCollector& c) {
  std::fprintf(stderr,
               "Warning: k-means binning of '%s' formed no bins: the most "
               "frequent number of observations per profile is 0 (resets "
               "before the first observation); give the bins with "
               "/predcenters or /predboundaries, or use /prednobin.\n",
               c.obsName.c_str());
}

}  // namespace

void BinCallbackTable::OnObserve(double t, double tLastDose, const char* name,
                                 int /*category*/, double pred,
                                 double /*simulated*/, double observed,
                                 double /*sd*/, double /*factor*/, int bBql) {
  CGetBinDataCollector* c = pGetBinCollector;
  if (!c || !name || c->obsName != name) return;
  if (!IsActiveStratum(*c)) return;
  if (t == -1) t = 0;
  const double x = ObservationX(c->xVarName, t, tLastDose, pred, observed);
  c->xValues.push_back(x);
  c->dvValues.push_back(observed);
  c->bqlFlags.push_back(bBql == 1);
  c->resetIndices.push_back(static_cast<double>(iCurWhichReset));
  c->AddSubjectId();
  const size_t p = static_cast<size_t>(c->profileObsCount);
  if (c->sumXByPosition.size() <= p) {
    c->sumXByPosition.resize(p + 1, 0.0);
    c->countByPosition.resize(p + 1, 0);
  }
  c->sumXByPosition[p] += x;
  ++c->countByPosition[p];
  ++c->profileObsCount;
}

void BinCallbackTable::OnId(const SubjectId& id) {
  CGetBinDataCollector* c = pGetBinCollector;
  if (!c) return;
  c->profileObsCount = 0;
  c->SetSubjectId(id);
}

void BinCallbackTable::OnEndId() {
  CGetBinDataCollector* c = pGetBinCollector;
  if (!c) return;
  if (c->profileObsCount != 0) c->CountProfileLength(c->profileObsCount);
  ++c->subjectCount;
}

void BinCallbackTable::OnReset() {
  CGetBinDataCollector* c = pGetBinCollector;
  if (!c || !IsActiveStratum(*c)) return;
  c->CountProfileLength(c->profileObsCount);
}

namespace {

// Asks the model, at the first observation of a run, which of the names it
// knows as variables (a compartment's amount has a value only while a
// subject runs). Its draws are fixed, so that the run's random stream is
// left as it was.
class XVariableProbe : public ModelCallbackTable {
 public:
  explicit XVariableProbe(const std::vector<std::string>& names) : names_(names) {}
  double GetUniform() override { return 0.5; }
  double GetNormal() override { return 0.0; }
  void OnObserve(double, double, const char*, int, double, double, double, double,
                 double, int) override {
    if (asked_) return;
    asked_ = true;
    for (const std::string& name : names_) {
      double value = 0.0;
      if (GetVarValue(name.c_str(), &value)) known_.insert(name);
    }
  }
  bool asked() const { return asked_; }
  const std::set<std::string>& known() const { return known_; }

 private:
  std::vector<std::string> names_;
  bool asked_ = false;
  std::set<std::string> known_;
};

}  // namespace

std::set<std::string> XAxisModelVariables(const CTarvex& state,
                                          const std::vector<std::string>& names) {
  std::vector<std::string> asked;
  for (const std::string& name : names)
    if (!IsBuiltInXVariable(name)) asked.push_back(name);
  if (asked.empty()) return {};
  XVariableProbe probe(asked);
  bool failed = false;
  {
    ScopedCallbacks installed(&probe);
    WalkRunModeSubjects(state, 1, [&](const SubjectId&, int subjectOK) {
      failed = !subjectOK;
      return subjectOK && !probe.asked();
    });
  }
  // A failure here is the binning run's to report, with its own message.
  if (failed) ClearErrorMsg();
  if (probe.asked()) return probe.known();
  // No observation, or a subject that failed before one: the names cannot
  // be asked, and are taken as they are.
  return std::set<std::string>(asked.begin(), asked.end());
}

void GetBinTheta(int& ok) {
  WalkRunModeSubjects(tarvex, 1, [&ok](const SubjectId& id, int subjectOK) {
    if (!subjectOK) {
      ok = 0;
      ThrowWalkSubjectFailure(id, "binning run");
    }
    return true;
  });
}

void CTarvex::GetBinInfo(std::vector<double>& centres,
                         std::vector<double>& lowerBounds,
                         std::vector<double>& upperBounds,
                         std::vector<int>& binIndices,
                         CGetBinDataCollector& collector) const {
  collector.ResetSubjectIds();
  {
    CollectorScope filled(&collector);
    ScopedCallbacks installed(&cbGetBin);
    int ok = 1;
    GetBinTheta(ok);
  }
  for (size_t p = 0; p < collector.sumXByPosition.size(); ++p)
    if (collector.countByPosition[p] > 0)
      collector.sumXByPosition[p] /= collector.countByPosition[p];

  BinSet bins = BinObservations(collector, iWhichBinOption, sBinCenters,
                                sBinBoundaries);
  if (bins.centres.empty() && collector.Size() > 0 && iWhichBinOption == 1)
    WarnNoBins(collector);
  centres.swap(bins.centres);
  lowerBounds.swap(bins.lowerBounds);
  upperBounds.swap(bins.upperBounds);
  binIndices.swap(bins.binIndices);
}
