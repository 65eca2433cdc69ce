// "ParDer.csv": for every subject, Gaussian observed variable and fixed
// effect, the forward-difference sensitivity of the prediction to the fixed
// effect on an even time grid of each reset block, scaled by the square root
// of the variance-function value. A first pass finds the end time of every
// subject's blocks; a second samples the prediction at break times, once
// unperturbed and once per perturbed fixed effect.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ModelException.h"
#include "driver/ResultFile.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "eval/ODEErrorReporter.h"
#include "output/OutputRoutines.h"
#include "output/WriterSubjects.h"

namespace {

constexpr int kMaxPoints = 1000;    // grid points kept per subject run
constexpr size_t kMaxNameSize = 512;  // bytes of a prediction name, NUL included

struct PDState {
  int whichReset = 0;
  int count = 0;
  double dt = 0.0;
  int nSteps = 0;
  SubjectId id = {{-1, -1, -1, -1, -1}};
  char predVarName[kMaxNameSize] = "";
  int block[kMaxPoints] = {};
  double time[kMaxPoints] = {};
  double pred[kMaxPoints] = {};
  double vf[kMaxPoints] = {};
  double pred0[kMaxPoints] = {};
  double vf0[kMaxPoints] = {};

  void ClearPoints() {
    count = 0;
    for (int p = 0; p < kMaxPoints; ++p) {
      block[p] = 0;
      time[p] = pred[p] = vf[p] = 0.0;
    }
  }
};

PDState pdState;
// Per subject, the end time of each of its reset blocks (-1 until an event).
std::vector<std::vector<double>> times;
// The block being run: its subject and number in `times`.
int currentSubject = 0, currentBlock = 0;
bool overflowed = false;  // a run met the point limit
double pendingBreak = -1.0;  // time of the break queued last, -1 once taken

// Where a run outside the first pass's subjects records its end time.
double spareEnd = -1.0;

double& CurrentEnd() {
  if (currentSubject < 0 || currentSubject >= static_cast<int>(times.size()) ||
      currentBlock >= static_cast<int>(times[currentSubject].size()))
    return spareEnd;
  return times[currentSubject][currentBlock];
}

class MaxtimeCallbackTable : public ModelCallbackTable {
 public:
  void OnId(const SubjectId&) override { NewBlock(true); }
  void OnReset() override {
    ClearActions();
    NewBlock(false);
  }
  void OnObserve(double t, double, const char*, int, double, double, double, double,
                 double, int) override {
    Raise(t == -1 ? 0.0 : t);
  }
  void OnCovariate(double t, double, const char*, double) override { Raise(t); }
  void OnBolus(double t, double, int, const char*, double, bool) override { Raise(t); }
  void OnInfusion(double t, double, int, const char*, double, double, bool) override {
    Raise(t);
  }

 private:
  static void NewBlock(bool first) {
    currentSubject = iSubj;
    pdState.whichReset = first ? 0 : pdState.whichReset + 1;
    if (currentSubject >= 0 && currentSubject < static_cast<int>(times.size())) {
      times[currentSubject].push_back(-1.0);
      currentBlock = static_cast<int>(times[currentSubject].size()) - 1;
    }
    double zero = 0.0;
    SetBreakTime(&zero);
  }
  static void Raise(double t) {
    if (t > CurrentEnd()) CurrentEnd() = t;
  }
};

class PDCallbackTable : public ModelCallbackTable {
 public:
  void OnId(const SubjectId& id) override {
    pdState.whichReset = 0;
    pdState.count = 0;
    pdState.id = id;
    currentSubject = iSubj;
    EnterBlock();
  }
  void OnReset() override {
    TakePendingBreakAtClock();
    ++pdState.whichReset;
    ClearActions();
    EnterBlock();
  }
  void AfterLastEvent() override {
    TakePendingBreakAtClock();
    ClearActions();
  }
  void OnTime(double t, double) override {
    if (pdState.dt <= 0) return;  // a block without a grid
    if (pdState.count >= kMaxPoints) {
      overflowed = true;
      return;
    }
    double value = 0.0, vf = 1.0;
    GetVarValue(pdState.predVarName, &value);
    int nGaussian = 0;
    GetNumGaussianObs(&nGaussian);
    for (int j = 0; j < nGaussian; ++j) {
      char name[4096] = "";
      int k = j;
      GetPredName(&k, name);
      name[sizeof name - 1] = '\0';
      if (std::strcmp(name, pdState.predVarName) == 0) {
        GetObsVF(&k, &vf, globalY);
        break;
      }
    }
    pendingBreak = -1.0;
    const int p = pdState.count++;
    pdState.block[p] = pdState.whichReset;
    pdState.time[p] = t;
    pdState.pred[p] = value;
    pdState.vf[p] = vf;

    const double limit = GetMaxTime();
    const double dt = pdState.dt, half = dt / 2;
    double next = t + dt;
    if (std::fabs(next - limit) < half)
      next = limit;
    else if (next > limit + half)
      return;
    pendingBreak = next;
    SetBreakTime(&next);
  }

 private:
  // The clock is a sum of the data's time steps, and breaks split those
  // steps, so the last event of a block can come a rounding short of the end
  // time that the first pass found, and the break queued there would be
  // dropped with the queue: it is taken at the clock instead.
  void TakePendingBreakAtClock() {
    if (pendingBreak < 0) return;
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(pendingBreak));
    if (std::fabs(pendingBreak - curTime) <= tolerance) OnTime(curTime, curTimeLastDose);
    pendingBreak = -1.0;
  }

  // The grid of the block just entered: from 0 to its end time in n steps.
  static void EnterBlock() {
    pendingBreak = -1.0;
    double end = -1.0;  // a block the first pass did not see gets no grid
    if (currentSubject >= 0 && currentSubject < static_cast<int>(times.size()) &&
        pdState.whichReset < static_cast<int>(times[currentSubject].size()))
      end = times[currentSubject][pdState.whichReset];
    SetMaxTime(end);
    pdState.dt = end / pdState.nSteps;
    if (end <= 0) return;
    double zero = 0.0;
    SetBreakTime(&zero);
  }
};

MaxtimeCallbackTable cbMaxTime;
PDCallbackTable cbPD;

std::string Name(void (*get)(int*, char*), int i) {
  char name[4096] = "";
  get(&i, name);
  name[sizeof name - 1] = '\0';
  return name;
}

// First pass: every block's end time; false (reported) when a block has no
// event after time 0 or a run would need more grid points than are kept.
bool FindEndTimes(int nFixef, int nError, int nSteps) {
  times.assign(nid5 > 0 ? nid5 : 0, {});
  SetCallbacks(&cbMaxTime);
  bool ok = true;
  for (int i = 0; i < nid5 && ok; ++i) {
    PointArgsAtSubject(i, nFixef, nError);
    int subject = i;
    setisub_(&subject);
    RUNSUBJ();
    for (double end : times[i]) ok = ok && end > 0;
    if (!ok) {
      std::fputs("Error: Cannot determine subject's end time.\n", stderr);
      break;
    }
    const long long points = static_cast<long long>(times[i].size()) * (nSteps + 1LL);
    if (points > kMaxPoints) {
      std::fprintf(stderr,
                   "Error: /pardern %d asks for %lld points in one run of subject %d, "
                   "more than the %d that are kept; \"ParDer.csv\" is not written.\n",
                   nSteps, points, i + 1, kMaxPoints);
      ok = false;
    }
  }
  SetCallbacks(nullptr);
  return ok;
}

void WriteRows(ResultFile& f, const std::string& obsName, const std::string& fixefName,
               double delta) {
  const std::string ids = MaybeQuotedIdCells(pdState.id);
  const std::string names = "," + MaybeQuote(std::string(pdState.predVarName)) + "," +
                            MaybeQuote(obsName) + "," + MaybeQuote(fixefName);
  for (int p = 0; p < pdState.count; ++p) {
    const double deriv = (pdState.pred[p] - pdState.pred0[p]) / delta / std::sqrt(pdState.vf0[p]);
    std::fprintf(f.fp(), "%s,%d,%.15g,%.15g,%.15g%s\n", ids.c_str(), pdState.block[p],
                 pdState.time[p], pdState.pred0[p], deriv, names.c_str());
    f.Flush();
  }
}

// Second pass for one subject and one Gaussian observed variable.
void SubjectRows(ResultFile& f, int i, int nFixef, const std::string& obsName, double delta) {
  pdState.ClearPoints();
  int subject = i;
  setisub_(&subject);
  RUNSUBJ();
  std::memcpy(pdState.pred0, pdState.pred, sizeof pdState.pred);
  std::memcpy(pdState.vf0, pdState.vf, sizeof pdState.vf);
  for (int k = 0; k < nFixef; ++k) {
    const double x = args[0][k];
    args[0][k] = x + delta;
    setisub_(&subject);
    RUNSUBJ();
    args[0][k] = x;
    WriteRows(f, obsName, Name(GetFixefName, k), delta);
  }
}

}  // namespace

void TarvexOptimization::OutputPartialDerivatives(int nFixef, int /*nRanef5*/,
                                                  int nError) const {
  const int nSteps = state->nParDerSteps;
  if (!TrulyTimeBased() || nSteps <= 0 || !args[0]) return;
  const double delta = state->dParDerDelta > 0 ? state->dParDerDelta : 1e-5;
  const double savedMaxTime = GetMaxTime();
  // A file that was asked for and cannot be made ends the run: its reason
  // is on the standard error stream.
  if (!FindEndTimes(nFixef, nError, nSteps)) TarvexErrorExit();

  int nGaussian = 0;
  GetNumGaussianObs(&nGaussian);
  std::vector<std::string> predNames, obsNames;
  for (int j = 0; j < nGaussian; ++j) {
    predNames.push_back(Name(GetPredName, j));
    obsNames.push_back(Name(GetObsName, j));
    if (predNames.back().size() >= kMaxNameSize) {
      std::fprintf(stderr,
                   "Error: the prediction name \"%.40s...\" is longer than %zu "
                   "characters; \"ParDer.csv\" is not written.\n",
                   predNames.back().c_str(), kMaxNameSize - 1);
      TarvexErrorExit();
    }
  }

  ResultFile f("ParDer.csv", ResultFile::Staged);
  pdState = PDState();
  pdState.nSteps = nSteps;
  overflowed = false;
  SetCallbacks(&cbPD);
  std::fputs("id1,id2,id3,id4,id5,WhichReset,Time,IPred,Deriv,PredName,ObsName,Parameter\n",
             f.fp());
  f.Flush();
  starthandlingodeerrors_();
  reporter.SetODEErrorLocation("generation of Partial Derivatives worksheet.");

  for (int i = 0; i < nid5; ++i) {
    PointArgsAtSubject(i, nFixef, nError);
    for (int j = 0; j < nGaussian; ++j) {
      std::snprintf(pdState.predVarName, sizeof pdState.predVarName, "%s",
                    predNames[j].c_str());
      SubjectRows(f, i, nFixef, obsNames[j], delta);
    }
  }

  SetCallbacks(nullptr);
  f.Close();
  stophandlingodeerrors_();
  reporter.SetODEErrorLocation("");
  SetMaxTime(savedMaxTime);
  if (overflowed)
    std::fprintf(stderr, "Warning: a run of \"ParDer.csv\" met the limit of %d grid points; "
                         "its later points are missing.\n", kMaxPoints);
}
