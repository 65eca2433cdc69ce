// The dosing action queue: timed actions (doses, infusion ends, dose marks,
// reports, break times, handlers) that the model queues and that
// AdvanceWithActions performs as the clock reaches them, integrating the
// model from action to action.
#include "eval/ActionQueue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "MUtil.h"

double zzDT[ACTION_QUEUE_CAPACITY];
int zzPriority[ACTION_QUEUE_CAPACITY];
int zzActionCode[ACTION_QUEUE_CAPACITY];
int zzActionIArg[ACTION_QUEUE_CAPACITY];
double zzActionDArg1[ACTION_QUEUE_CAPACITY];
double zzActionDArg2[ACTION_QUEUE_CAPACITY];
void* zzActionPArg[ACTION_QUEUE_CAPACITY];
int zzNAction = 0;

double zzDT_Bak[ACTION_QUEUE_CAPACITY];
int zzPriority_Bak[ACTION_QUEUE_CAPACITY];
int zzActionCode_Bak[ACTION_QUEUE_CAPACITY];
int zzActionIArg_Bak[ACTION_QUEUE_CAPACITY];
double zzActionDArg1_Bak[ACTION_QUEUE_CAPACITY];
double zzActionDArg2_Bak[ACTION_QUEUE_CAPACITY];
void* zzActionPArg_Bak[ACTION_QUEUE_CAPACITY];
int zzNAction_Bak = 0;

namespace {

struct Action {
  double t;
  int priority;
  int code;
  int iarg;
  double d1;
  double d2;
  void* parg;
};

// A refused action would change the subject's dosing without a trace: the
// subject fails instead, with a message naming the action.
void RefuseAction(const char* why, double t, int code) {
  char msg[256];
  std::snprintf(msg, sizeof msg, "Error: dosing action %d at time %.15g %s", code, t, why);
  SetErrorMsg(msg);
  NotOK();
}

Action TakeHead() {
  Action a{zzDT[0], zzPriority[0], zzActionCode[0], zzActionIArg[0],
           zzActionDArg1[0], zzActionDArg2[0], zzActionPArg[0]};
  RemoveActionZero();
  return a;
}

// Dropping out: nothing queued may act any more.
void EmptyQueue() {
  zzNAction = 0;
  std::memset(zzDT, 0, sizeof zzDT);
  std::memset(zzPriority, 0, sizeof zzPriority);
  std::memset(zzActionCode, 0, sizeof zzActionCode);
  std::memset(zzActionIArg, 0, sizeof zzActionIArg);
  std::memset(zzActionDArg1, 0, sizeof zzActionDArg1);
  std::memset(zzActionDArg2, 0, sizeof zzActionDArg2);
  std::fill(zzActionPArg, zzActionPArg + ACTION_QUEUE_CAPACITY, nullptr);
}

void Perform(const Action& a, bool bDuringAdvance) {
  SetModelTime(curTime);
  char name[256] = "";
  int iarg = a.iarg;
  switch (a.code) {
    case ACTION_BOLUS1:
      PerformBolus1(&curTime, globalY, globalR, a.iarg, a.d1, a.d2);
      break;
    case ACTION_INFSTRT1:
      PerformInfStrt1(&curTime, globalY, globalR, globalIRate, a.iarg, a.d1);
      break;
    case ACTION_INFEND1:
      PerformInfEnd1(&curTime, globalY, globalR, globalIRate, a.iarg, a.d1);
      break;
    case ACTION_BOLUS2:
      PerformBolus2(&curTime, globalY, globalR, a.iarg, a.d1, a.d2);
      break;
    case ACTION_INFSTRT2:
      PerformInfStrt2(&curTime, globalY, globalR, globalIRate, a.iarg, a.d1);
      break;
    case ACTION_INFEND2:
      PerformInfEnd2(&curTime, globalY, globalR, globalIRate, a.iarg, a.d1);
      break;
    case ACTION_HANDLER: {
      ActionHandlerRecord* rec = static_cast<ActionHandlerRecord*>(a.parg);
      if (rec != nullptr && rec->iArg >= 0 && rec->func != nullptr) rec->func(rec, rec, globalY);
      break;
    }
    case ACTION_BREAK:
      if (_pcb) _pcb->OnTime(curTime, curTimeLastDose);
      break;
    case ACTION_DOSEMARK:
      curTimeLastDose = curTime;
      iCurWhichDose += 1;
      break;
    case ACTION_BOLUSREPORT1:
    case ACTION_BOLUSREPORT2:
      if (_pcb) {
        GetCompartmentName(&iarg, name);
        _pcb->OnBolus(curTime, curTimeLastDose, a.code == ACTION_BOLUSREPORT1 ? 1 : 2, name,
                      a.d1, bDuringAdvance);
      }
      break;
    case ACTION_INFREPORT1:
    case ACTION_INFREPORT2:
      if (_pcb) {
        GetCompartmentName(&iarg, name);
        _pcb->OnInfusion(curTime, curTimeLastDose, a.code == ACTION_INFREPORT1 ? 1 : 2, name,
                         a.d1, a.d2, bDuringAdvance);
      }
      break;
    default:
      break;  // unknown codes are only removed
  }
}

}  // namespace

int InsertAction(double dtRel, int priority, int code, int iarg, double d1, double d2,
                 void* parg) {
  return InsertActionAt(dtRel + curTime, priority, code, iarg, d1, d2, parg);
}

int InsertActionAt(double t, int priority, int code, int iarg, double d1, double d2,
                   void* parg) {
  if (std::isnan(t)) {
    RefuseAction("has no valid time", t, code);
    return 0;
  }
  if (t < curTime) {
    RefuseAction("lies before the current time", t, code);
    return 0;
  }
  if (zzNAction >= ACTION_QUEUE_CAPACITY) {
    RefuseAction("does not fit: the queue holds 10000 actions", t, code);
    return 0;
  }
  int p = 0;
  while (p < zzNAction && (zzDT[p] < t || (zzDT[p] == t && zzPriority[p] <= priority))) ++p;
  const int n = zzNAction - p;
  if (n > 0) {  // mostly the queue is empty or the action goes last
    std::memmove(zzDT + p + 1, zzDT + p, n * sizeof zzDT[0]);
    std::memmove(zzPriority + p + 1, zzPriority + p, n * sizeof zzPriority[0]);
    std::memmove(zzActionCode + p + 1, zzActionCode + p, n * sizeof zzActionCode[0]);
    std::memmove(zzActionIArg + p + 1, zzActionIArg + p, n * sizeof zzActionIArg[0]);
    std::memmove(zzActionDArg1 + p + 1, zzActionDArg1 + p, n * sizeof zzActionDArg1[0]);
    std::memmove(zzActionDArg2 + p + 1, zzActionDArg2 + p, n * sizeof zzActionDArg2[0]);
    std::memmove(zzActionPArg + p + 1, zzActionPArg + p, n * sizeof zzActionPArg[0]);
  }
  zzDT[p] = t;
  zzPriority[p] = priority;
  zzActionCode[p] = code;
  zzActionIArg[p] = iarg;
  zzActionDArg1[p] = d1;
  zzActionDArg2[p] = d2;
  zzActionPArg[p] = parg;
  ++zzNAction;
  return 1;
}

void AdvanceWithActions(int bGenGradients, double dt, int bTimeAdvances, int bAllPriorities,
                        bool bDuringAdvance) {
  bool first = true;
  SetModelTime(curTime);
  // When the clock moves, the advance ends at the fixed time tStop: what is
  // left of it is tStop - curTime after each pass, not dt less the steps
  // taken, whose rounding would add up over the actions met on the way (a
  // long data interval crossed by many breaks ended visibly off its time).
  const double tStop = curTime + dt;
  auto takeStep = [&](double step) {
    if (bTimeAdvances)
      dt = tStop - curTime;
    else
      dt -= step;
  };
  while (std::fabs(dt) <= DBL_MAX && (dt > 0 || first)) {
    if (_bDroppingOut) {
      EmptyQueue();
      return;
    }
    // A head before the clock can never be reached; without this the pass
    // would repeat forever. Only a restored or outside-edited queue can hold
    // one, since InsertAction refuses such times.
    while (zzNAction > 0 && zzDT[0] < curTime) {
      RefuseAction("lies before the current time", zzDT[0], zzActionCode[0]);
      RemoveActionZero();
    }
    SetModelTime(curTime);
    const double tEnd = bTimeAdvances ? tStop : curTime + dt;
    double step, target;
    if (zzNAction > 0 && tEnd > zzDT[0]) {
      step = zzDT[0] - curTime;
      target = zzDT[0];
    } else {
      step = dt;
      target = tEnd;
    }
    if (step > 0) {
      ModelBreakPoint();
      double t = curTime;
      Advance(bGenGradients, iODELevel, &t, step, bTimeAdvances, globalY);
      ModelBreakPoint();
      if (bTimeAdvances) curTime = target;
      SetModelTime(curTime);
      // A failed interval leaves the state short of the clock: an action
      // performed now (a break that records values, a dose report) would
      // pass the values where the solver stopped for those of its time. The
      // subject's run is over; nothing queued acts any more.
      if (!IsOK()) {
        EmptyQueue();
        return;
      }
    }
    if (!bTimeAdvances && step != 0) {
      if (step < 0) step = 0;
      for (int i = 0; i < zzNAction; ++i) zzDT[i] = std::max(curTime, zzDT[i] - step);
    } else {
      step = std::max(0.0, step);
    }
    if (zzNAction == 0 || curTime != zzDT[0]) {
      takeStep(step);
      first = false;
    } else {
      for (;;) {
        if (dt <= 0 && zzPriority[0] > 1 && !bAllPriorities) {
          takeStep(step);
          first = false;
          break;
        }
        // The head leaves the queue before it acts, so that an action the
        // performer queues cannot be taken for it.
        const Action a = TakeHead();
        Perform(a, bDuringAdvance);
        if (zzNAction == 0 || zzDT[0] != curTime) {
          takeStep(step);
          first = true;
          break;
        }
      }
    }
    dt = std::max(0.0, dt);
  }
  if (_bDroppingOut) EmptyQueue();
  ModelBreakPoint();
}

void CleanOutActionList(int bGenGradients) {
  while (zzNAction > 0 && std::isfinite(zzDT[0]) && (_dMaxTime < 0 || _dMaxTime >= curTime)) {
    EvalSParms(globalY);
    AdvanceWithActions(bGenGradients, zzDT[0] - curTime, 1, 1, false);
  }
}

namespace {

// Copies the first n entries of every queue array to its backup (toBackup) or
// back from it.
void CopyQueueArrays(int n, bool toBackup) {
  auto copy = [n, toBackup](auto* live, auto* backup) {
    if (toBackup)
      std::copy(live, live + n, backup);
    else
      std::copy(backup, backup + n, live);
  };
  copy(zzDT, zzDT_Bak);
  copy(zzPriority, zzPriority_Bak);
  copy(zzActionCode, zzActionCode_Bak);
  copy(zzActionIArg, zzActionIArg_Bak);
  copy(zzActionDArg1, zzActionDArg1_Bak);
  copy(zzActionDArg2, zzActionDArg2_Bak);
  copy(zzActionPArg, zzActionPArg_Bak);
}

}  // namespace

void SaveEventQueue() {
  CopyQueueArrays(zzNAction, true);
  zzNAction_Bak = zzNAction;
  zzNAction = 0;
}

void RestoreEventQueue() {
  CopyQueueArrays(zzNAction_Bak, false);
  zzNAction = zzNAction_Bak;
  zzNAction_Bak = 0;
}

void ClearActions() { zzNAction = 0; }

void RemoveActionZero() {
  if (zzNAction <= 0) return;
  const int n = zzNAction - 1;
  if (n > 0) {  // mostly the head was the only action
    std::memmove(zzDT, zzDT + 1, n * sizeof zzDT[0]);
    std::memmove(zzPriority, zzPriority + 1, n * sizeof zzPriority[0]);
    std::memmove(zzActionCode, zzActionCode + 1, n * sizeof zzActionCode[0]);
    std::memmove(zzActionIArg, zzActionIArg + 1, n * sizeof zzActionIArg[0]);
    std::memmove(zzActionDArg1, zzActionDArg1 + 1, n * sizeof zzActionDArg1[0]);
    std::memmove(zzActionDArg2, zzActionDArg2 + 1, n * sizeof zzActionDArg2[0]);
    std::memmove(zzActionPArg, zzActionPArg + 1, n * sizeof zzActionPArg[0]);
  }
  zzNAction = n;
}
