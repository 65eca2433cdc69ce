// The plot output: a binary file of little-endian int32 numbers, IEEE
// doubles and strings of one length byte, with the model's fixed effects
// and plot variables in its header and one block per subject.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "modes/PlotMode.h"

namespace {

// Takes the lowest byte first by shifting, so the file has the same layout whatever the byte order
// of the machine. The marker 9876 (0x2694) written with n = 4 gives the bytes 148, 38, 0, 0.
void WriteBytes(FILE* f, std::uint64_t u, int n) {
  for (int b = 0; b < n; ++b)
    std::fputc(static_cast<int>((u >> (8 * b)) & 0xFF), f);
}

// Passes the address of its own copy of i, so the caller's loop counter is out of the call's
// reach.
std::string FixefName(int i) {
  char name[1024] = "";
  GetFixefName(&i, name);
  return name;
}

struct PlotVarInfo {
  std::string obs, pred;
  int flags = 0;
};
PlotVarInfo PlotVar(int i) {
  char obs[1024] = "", pred[1024] = "";
  PlotVarInfo v;
  GetPlotVarInfo(&i, &v.flags, obs, pred);
  v.obs = obs;
  v.pred = pred;
  return v;
}

// The count goes first, then x and y alternate; n = 0 writes the count alone. n must not exceed
// the size of either list, as the indexing is unchecked.
void WritePairs(FILE* f, int n, const std::vector<double>& x,
                const std::vector<double>& y) {
  WriteInt(f, n);
  for (int k = 0; k < n; ++k) {
    WriteDouble(f, x[k]);
    WriteDouble(f, y[k]);
  }
}

}  // namespace

void WriteInt(FILE* f, int v) {
  std::uint32_t u;
  // Copying the bits into an unsigned type keeps the shifts well defined for negative numbers: -1
  // becomes four bytes of 255.
  std::memcpy(&u, &v, sizeof u);
  WriteBytes(f, u, 4);
}

void WriteDouble(FILE* f, double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  WriteBytes(f, u, 8);
}

void WriteString(FILE* f, const std::string& text) {
  // Checked before anything is written, because the length has to fit the single byte in front of
  // the text.
  if (text.size() >= static_cast<std::size_t>(kPlotMaxNameBytes))
    ThrowModelException("The text \"" + text.substr(0, 40) + "...\" is " +
                        std::to_string(text.size()) +
                        " bytes long; a plot file holds texts of at most " +
                        std::to_string(kPlotMaxNameBytes - 1) + " bytes");
  std::fputc(static_cast<int>(text.size()), f);
  std::fwrite(text.data(), 1, text.size(), f);
}

// Needs an open fplt and an applied plot input, since the header takes its values from args[0] and
// the request names.
void StartPlotOutputFile() {
  fplt.check_is_open();
  FILE* f = fplt.fp();
  WriteInt(f, kPlotMagic);
  WriteInt(f, TrulyTimeBased() ? 1 : 0);
  const int nFixef = GetNFixef();
  WriteInt(f, nFixef);
  for (int i = 0; i < nFixef; ++i) {
    WriteString(f, FixefName(i));
    WriteDouble(f, args[0] ? args[0][i] : 0.0);
  }
  const int nPlot = GetNPlotVar();
  WriteInt(f, nPlot);
  std::vector<PlotVarInfo> vars;
  for (int i = 0; i < nPlot; ++i) {
    vars.push_back(PlotVar(i));
    WriteString(f, vars.back().pred);
    WriteInt(f, vars.back().flags);
  }
  WriteInt(f, nid5);
  // The requests that name a plot variable's prediction, in request order.
  std::vector<const PlotVarInfo*> matched;
  for (int k = 0; k < nVarRequest; ++k)
    for (const PlotVarInfo& v : vars)
      if (v.pred == saPredVarNameRequest[k]) {
        // Pointers into vars stay valid because vars no longer grows at this point. A request
        // without a matching plot variable adds nothing, so the count written can be below
        // nVarRequest.
        matched.push_back(&v);
        break;
      }
  WriteInt(f, static_cast<int>(matched.size()));
  for (const PlotVarInfo* v : matched) {
    WriteString(f, v->pred);
    WriteInt(f, (v->flags & 2) ? 1 : 0);
    WriteInt(f, 2);
  }
}

void OnPlotStartSubject(const SubjectId& id) {
  // Only the counters are reset; old array contents remain, and the counts decide how much of them
  // is written.
  nObs0 = nObs1 = iVal = iSweep = 0;
  if (TrulyTimeBased() && nSweep > 0) SetBreakTime(&daSweep[0]);
  fplt.check_is_open();
  for (int level = 0; level < 5; ++level)
    WriteString(fplt.fp(), tarvex.IdText(id.data[level]));
}

void OnPlotEndSubject() {
  // No block has been started yet, so there is nothing to end and no marker is written.
  if (iCurSub < 0) return;
  fplt.check_is_open();
  FILE* f = fplt.fp();
  nVal = iVal;
  if (nVarRequest >= 1) {
    WritePairs(f, nObs0, daObs0Time, daObs0Val);
    WritePairs(f, nVal, daXVal, daYVal0);
  }
  // The second variable's curve reuses the x values and the count of the first.
  if (nVarRequest >= 2) {
    WritePairs(f, nObs1, daObs1Time, daObs1Val);
    WritePairs(f, nVal, daXVal, daYVal10);
  }
  WriteInt(f, kPlotEndOfSubject);
}

void FinishPlotOutputFile() {
  if (iCurSub >= 0) OnPlotEndSubject();
}
