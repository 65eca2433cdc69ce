// The plot mode: each subject's observed points and the model's curves of
// up to two requested variables, at fixed-effect values the plot input
// gives and every random effect at zero, written to a binary plot output for
// a graphical front end.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "data/DataBuffer.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"
#include "engine/EngineRoutines.h"
#include "eval/Interp.h"
#include "modes/PlotMode.h"
#include "modes/RunModeWalk.h"
#include "modes/TarvexModelPlot.h"

ResultFile fplt;
int iCurSub = -1;
int nThetaRead = 0;
int nVarRequest = 0;
std::string saPredVarNameRequest[kPlotMaxRequests];
std::string saObsVarNameRequest[kPlotMaxRequests];
std::vector<double> daSweep;
int nSweep = 0;
int iSweep = 0;
// Sized by the plot run itself (SizeCurveArrays): a run in another mode
// never touches them and pays nothing for them at start-up.
std::vector<double> daObs0Time, daObs0Val, daObs1Time, daObs1Val;
int nObs0 = 0, nObs1 = 0;
std::vector<double> daXVal, daYVal0, daYVal10;
int iVal = 0, nVal = 0;
PlotCallbackTable cbPlot;

namespace {

[[noreturn]] void PlotInputFails(const std::string& path,
                                 const std::string& why) {
  std::fprintf(stderr, "Error: plot input file '%s': %s.\n", VisibleText(path).c_str(),
               VisibleText(why).c_str());
  TarvexErrorExit();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "Error: Failed to open '%s'\n", VisibleText(path).c_str());
    TarvexErrorExit();
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) PlotInputFails(path, "it cannot be read");
  return bytes.str();
}

// The position of a fixed effect or error term of the parameter vector by
// its model name, -1 when the model has none of that name.
int FixefPosition(const std::string& name) {
  const int n = GetNFixef() + GetNError();
  for (int i = 0; i < n; ++i) {
    char model[1024] = "";
    int k = i;
    GetFixefName(&k, model);
    if (name == model) return i;
  }
  return -1;
}

std::string PlotObsName(const std::string& predName) {
  const int nPlot = GetNPlotVar();
  for (int i = 0; i < nPlot; ++i) {
    char obs[1024] = "", pred[1024] = "";
    int flags = 0, k = i;
    GetPlotVarInfo(&k, &flags, obs, pred);
    if (predName == pred) return obs;
  }
  return std::string();
}

// In a time-based model the sweep values are break times: they must not go
// back in time.
void CheckSweepTimes(const std::string& path, const PlotInput& input) {
  if (!TrulyTimeBased()) return;
  for (size_t k = 1; k < input.sweep.size(); ++k)
    if (input.sweep[k] < input.sweep[k - 1])
      PlotInputFails(path, "sweep value " + std::to_string(k + 1) +
                               " is earlier than the one before it; the "
                               "sweep times of a time-based model must not "
                               "decrease");
}

// The curves are those of the first two requested variables: a name the
// model does not know would be drawn as a line of -1 (or, for a model that
// is not time based, swept without effect), so it is refused.
void CheckRequestedVariables(const std::string& path) {
  for (int k = 0; k < nVarRequest && k < 2; ++k) {
    double v = 0;
    if (!GetVarValue(saPredVarNameRequest[k].c_str(), &v))
      PlotInputFails(path, "requested variable " + std::to_string(k + 1) + " '" +
                               saPredVarNameRequest[k] + "' is not a variable of the model");
  }
}

void ReadInput(const std::string& path, bool binary, int& n,
               double& maxTime) {
  const std::string content = ReadWholeFile(path);
  PlotInput input;
  std::string error;
  const bool parsed = binary ? ParsePlotInputBinary(content, input, error)
                             : ParsePlotInputText(content, input, error);
  if (!parsed) PlotInputFails(path, error);
  CheckSweepTimes(path, input);
  ApplyPlotInput(input, n, maxTime);
  CheckRequestedVariables(path);
}

// The curves of a model that is not time based: after the subject's run
// each sweep value is written into the first requested variable and the
// second one read back.
void SweepAfterRun() {
  iVal = 0;
  for (iSweep = 0; iSweep < nSweep; ++iSweep) {
    double x = daSweep[iSweep];
    SetVarValue(saPredVarNameRequest[0].c_str(), &x);
    double y = 0;
    GetVarValue(saPredVarNameRequest[1].c_str(), &y);
    if (iVal < kPlotMaxPoints) {
      daXVal[iVal] = 0;
      daYVal0[iVal] = x;
      daYVal10[iVal] = y;
      ++iVal;
    }
  }
}

void SizeCurveArrays() {
  for (std::vector<double>* v : {&daObs0Time, &daObs0Val, &daObs1Time, &daObs1Val})
    v->assign(kPlotMaxObs, 0.0);
  for (std::vector<double>* v : {&daXVal, &daYVal0, &daYVal10}) v->assign(kPlotMaxPoints, 0.0);
}

}  // namespace

void ApplyPlotInput(const PlotInput& input, int& n, double& maxTime) {
  nThetaRead = static_cast<int>(input.fixefs.size());
  for (const auto& fixef : input.fixefs) {
    const int i = FixefPosition(fixef.first);
    if (i >= 0 && args[0]) args[0][i] = fixef.second;
  }
  nVarRequest = static_cast<int>(input.requests.size());
  for (int k = 0; k < kPlotMaxRequests; ++k) {
    saPredVarNameRequest[k] = k < nVarRequest ? input.requests[k] : "";
    saObsVarNameRequest[k] =
        k < nVarRequest ? PlotObsName(input.requests[k]) : "";
  }
  // Sweep values past the last that a subject block can hold are read and
  // dropped; the drain limit still covers them.
  const size_t kept =
      std::min(input.sweep.size(), static_cast<size_t>(kPlotMaxPoints));
  daSweep.assign(input.sweep.begin(), input.sweep.begin() + kept);
  nSweep = static_cast<int>(kept);
  for (size_t k = 0; k < input.sweep.size(); ++k) {
    if (k == 0 || input.sweep[k] > maxTime) maxTime = input.sweep[k];
    n = 1;
  }
}

void ReadPlotInputFile(const std::string& path, int& n, double& maxTime) {
  ReadInput(path, true, n, maxTime);
}

void ReadPlotInputAsciiFile(const std::string& path, int& n,
                            double& maxTime) {
  ReadInput(path, false, n, maxTime);
}

int PlotTheta(int* ok) {
  // Every random effect is zero in a plot run: the walk reads them from the
  // random-effect storage, which is cleared first.
  if (args[0]) {
    const int start = GetNFixef() + GetNError();
    std::fill(args[0] + start, args[0] + tarvex.GetParamCount(), 0.0);
  }
  const bool timeBased = TrulyTimeBased() != 0;
  return WalkRunModeSubjectsWarning(
      tarvex, ok, [&] { if (!timeBased && nVarRequest >= 2) SweepAfterRun(); }, "curves",
      tarvex.sPlotOutFile);
}

void TarvexModelPlot::RunModelPlot() const {
  // The mode runs in every process of a job started with several: only the
  // first writes the output.
  if (!IsFirstProcess()) return;
  InitFixefErrorEstimate();
  getodelevelused_(&iODELevelUsed);
  SetODELevel(&iODELevelUsed);

  int n = 0;
  double maxTime = -1;
  if (m_tarvex->sPlotInFile.empty())
    ReadPlotInputAsciiFile(m_tarvex->sPlotInAsciiFile, n, maxTime);
  else
    ReadPlotInputFile(m_tarvex->sPlotInFile, n, maxTime);
  SetMaxTime(maxTime);
  SizeCurveArrays();
  SetCallbacks(&cbPlot);

  const std::string& out = m_tarvex->sPlotOutFile;
  // A file that cannot be opened is reported in the plot mode's own words.
  if (out.empty() || !fplt.TryOpen(out, ResultFile::Staged)) {
    std::fprintf(stderr, "Error: Failed to open output file '%s'\n",
                 VisibleText(out).c_str());
    TarvexErrorExit();
  }

  int ok = 1;
  StartPlotOutputFile();
  const int failed = PlotTheta(&ok);
  const int nSubjects = iSubj;
  FinishPlotOutputFile();
  SetCallbacks(nullptr);
  // An output of no subject replaces nothing.
  if (EverySubjectFailed(failed, nSubjects))
    fplt.Abandon();
  else
    fplt.Close();
  if (!ok) ThrowFailedSubjects(failed, nSubjects, "plot run", "curves", out);
}
