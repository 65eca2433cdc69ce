// Steady-state and additional-dose blocks.
#include "eval/SteadyState.h"

#include <cmath>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "eval/Interp.h"
#include "eval/InterpState.h"

using namespace interp_detail;

namespace {

// Pops a dose's values (amount, and the rate for an infusion).
bool PopDose(int op, double* amount, double* rate) {
  Flush();
  *rate = 0;
  if (op == INF1 || op == INF2) *rate = Pop();
  *amount = Pop();
  return !bStreamFault;
}

// Runs a block from `block` to its RP (or an end byte or id record) with the
// given executor for DT and doses; shared loop of InterpSS and InterpADDL.
// `nested` runs one more pass of the most recent block (the RPT body).
template <class OnDT, class OnDose, class Nested>
void RunBlock(const unsigned char* block, const int* pOK, OnDT onDT,
              OnDose onDose, Nested nested) {
  pc = block;
  for (;;) {
    if (RunFailed(pOK)) return;
    int op = *pc;
    if (op == OP_END || OpIsIdRecord(op)) return;
    const unsigned char* opPos = pc;
    ++pc;
    if (op > kLastOpCode || ExecValueOp(op)) continue;
    switch (op) {
      case DT: {
        Flush();
        double dt = Pop();
        if (!bStreamFault) onDT(dt);
        break;
      }
      case BOLUS1: case BOLUS2: case INF1: case INF2: {
        ReadName();
        double amount, rate;
        if (!bStreamFault && PopDose(op, &amount, &rate))
          onDose(op, amount, rate);
        break;
      }
      case LP: {
        const unsigned char* start = pc;
        ScanOverRP(pc);
        PushBlock(start);
        break;
      }
      case RPT: {
        // Runs the block below the count until the count is used up; each
        // pass is a nested run that returns at the block's RP.
        for (;;) {
          const unsigned char* inner = NextRepeatPass();
          if (bStreamFault) return;
          if (!inner) break;
          nested(inner);
          if (RunFailed(pOK)) return;
        }
        pc = opPos + 1;
        break;
      }
      case RP:
        Flush();
        return;
      default:
        pc = StreamSkipOperands(op, pc);
        break;
    }
  }
}

}  // namespace

void InterpSS(int bGenGradients, const unsigned char* block, int* pOK,
              int bTimeAdvances, int mark) {
  RunBlock(
      block, pOK,
      [&](double dt) {
        if (std::isfinite(dt))
          AdvanceWithActions(bGenGradients, dt, bTimeAdvances, 0, true);
      },
      [&](int op, double amount, double rate) {
        ScheduleDose(op, mark, 0, amount, rate, 0);
        AdvanceWithActions(bGenGradients, 0, bTimeAdvances, 0, false);
      },
      [&](const unsigned char* inner) {
        InterpSS(bGenGradients, inner, pOK, bTimeAdvances, mark);
      });
}

void InterpADDL(int bGenGradients, const unsigned char* block, int* pOK,
                double* pT) {
  RunBlock(
      block, pOK, [&](double dt) { *pT += dt; },
      [&](int op, double amount, double rate) {
        ScheduleDose(op, 1, *pT - curTime, amount, rate, 1);
      },
      [&](const unsigned char* inner) {
        InterpADDL(bGenGradients, inner, pOK, pT);
      });
}

void DoAdditionalDoses(int bGenGradients, int* pOK, bool bWithOffset) {
  double offset = bWithOffset ? Pop() : 0.0;
  double count = Pop();
  Flush();
  if (bStreamFault) return;
  // The count comes from the data: refuse one that cannot be a number of
  // doses rather than loop for ever or overflow the conversion.
  if (!(std::fabs(count) < kMaxRepeatCount) || !std::isfinite(offset)) {
    StreamFault("Error: additional-dose count or offset out of range.");
    return;
  }
  long n = static_cast<long>(std::floor(count + 0.5));
  const unsigned char* block = TopBlock();
  if (!block) return;
  const unsigned char* resume = pc;
  double t = curTime + offset;
  for (long k = 0; k < n; ++k) {
    InterpADDL(bGenGradients, block, pOK, &t);
    if (RunFailed(pOK)) break;
  }
  pc = resume;
  PopBlock();
  if (offset == 0 && _pcb) _pcb->OnAddl();
}

// ---------------------------------------------------------------------------
// Steady state.

namespace {

// Work vectors (zvec stays zero), allocated on the first steady-state record of the process.
std::vector<double> zvec, ssY0, ssY1, ssY2, ssY3, ssVec;

size_t StateSize() { return nIntegAll + 6 * nCFMacro; }

void GetState(std::vector<double>& v) {
  for (size_t i = 0; i < nIntegAll; ++i) v[i] = globalY[i];
  if (nCFMacro > 0) GetAllCFState(v.data() + nIntegAll);
  ClearSSIrrelevantState(v.data());
}

void InstallState(std::vector<double>& v) {
  for (size_t i = 0; i < nIntegAll; ++i) globalY[i] = v[i];
  if (nCFMacro > 0) SetAllCFState(v.data() + nIntegAll);
}

double Dist(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (size_t i = 0; i < StateSize(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

// The state repeats. An exact repeat (d = 0) counts as converged too, so a
// steady state of all zeros (or a model with no state) is not a failure.
bool Converged(double d, const std::vector<double>& y) {
  return 1e-5 * Dist(y, zvec) > d || d == 0;
}

void ExtraInterval(int g, const unsigned char* block, int* pOK, int hasDelay) {
  _extraSS = 1;
  InterpSS(g, block, pOK, hasDelay, 0);
  _extraSS = 0;
}

// Extrapolated iteration; true when converged, false to fall back to plain
// iteration; `failed` set when the subject failed inside an interval.
bool Accelerated(int g, const unsigned char* block, int* pOK, bool* failed) {
  const size_t n = StateSize();
  for (int k = 0;; ++k) {
    GetState(ssY0);
    InterpSS(g, block, pOK, 0, 0);
    if ((*failed = RunFailed(pOK))) return false;
    GetState(ssY1);
    double d1 = Dist(ssY1, ssY0);
    if (Converged(d1, ssY1)) return true;
    InterpSS(g, block, pOK, 0, 0);
    if ((*failed = RunFailed(pOK))) return false;
    GetState(ssY2);
    double d2 = Dist(ssY2, ssY0);
    double denom = 2 * d1 - d2;
    if (denom == 0) return false;
    double f = d1 * d1 / denom;
    for (size_t i = 0; i < n; ++i) ssVec[i] = ssY2[i] - ssY0[i];
    if (std::fabs(f) > 5 * d2) return false;
    for (size_t i = 0; i < n; ++i) ssY3[i] = ssY0[i] + f * ssVec[i] / d2;
    InstallState(ssY3);
    for (size_t i = nIntegAll; i < n; ++i)
      if (ssY3[i] < 0) return false;
    if (k > 18) return false;
  }
}

}  // namespace

void GetSS(int bGenGradients, int* pOK) {
  Flush();
  if (bStreamFault) return;
  _bInSS = 1;
  const unsigned char* block = TopBlock();
  if (!block) return;
  const unsigned char* resume = pc;
  if (zvec.empty()) {
    for (auto* v : {&zvec, &ssY0, &ssY1, &ssY2, &ssY3, &ssVec})
      v->assign(StateSize() + 1, 0.0);
  }
  const int hasDelay = HasDelay() ? 1 : 0;
  SaveEventQueue();
  const double t0 = curTime;
  curTime = 0;
  new_ss();

  // On a failure inside an interval the instruction stops where it is; the
  // subject ends at the next test of the main loop.
  InterpSS(bGenGradients, block, pOK, hasDelay, 1);
  if (RunFailed(pOK)) return;
  InterpSS(bGenGradients, block, pOK, hasDelay, 0);
  if (RunFailed(pOK)) return;

  bool converged = false;
  bool failed = false;
  if (!hasDelay) {
    converged = Accelerated(bGenGradients, block, pOK, &failed);
    if (failed) return;
  }
  if (!converged) {
    GetState(ssY0);
    for (int i = 0; i < 1000 && !converged; ++i) {
      InterpSS(bGenGradients, block, pOK, hasDelay, 0);
      if (RunFailed(pOK)) return;
      GetState(ssY1);
      converged = Converged(Dist(ssY1, ssY0), ssY1);
      ssY0.swap(ssY1);
    }
  }
  if (hasDelay) ExtraInterval(bGenGradients, block, pOK, hasDelay);
  if (!converged) SetErrorMessageWithParams("Error: unable to achieve steady-state.");
  curTime = t0;
  RestoreEventQueue();
  pc = resume;
  if (!converged) {
    if (pOK) {
      *pOK = 0;
      return;
    }
  }
  if ((!pOK || *pOK) && IsOK() && !bStreamFault) {
    PopBlock();
    _bInSS = 0;
  }
}
