// Settings that the driver and the run modes hand to the model side, the
// histogram buffer and the steady-state counter.
#include "MUtil.h"
#include "eval/ActionQueue.h"

void SetODELevel(int* level) { iODELevel = *level; }
void SetEnableLogTransform(int* on) { bEnableLogTransform = *on; }
void SetLogFloor(double* floor) { _logFloor = *floor; }

// A break action at absolute time *t: the queue raises OnTime there, with
// the clock at exactly *t (queued at *t itself, not at the rounding of
// (*t - curTime) + curTime), so that callers can compare the time they asked
// for with the time reported.
void SetBreakTime(double* t) { InsertActionAt(*t, 2, ACTION_BREAK, 0, 0, 0, nullptr); }

void SetMaxTime(double t) { _dMaxTime = t; }
double GetMaxTime() { return _dMaxTime; }
void _setOnTrajectory(int flag) { _bOnTrajectory = (flag != 0); }

// Empty on purpose: fixed points where a debugger can stop.
void ModelBreakPoint() {}
int DllMain() { return 1; }

namespace {
constexpr int kHistCapacity = 10000;
double hist[kHistCapacity];
int iHist = 0;
int bEnableHistBreak = 0;
int ss_number = 0;
}  // namespace

void InitHist() { iHist = 0; }

int RecordHist(double x) {
  if (iHist < kHistCapacity) hist[iHist++] = x;
  return iHist;
}

void EnableHistBreak(int* on) { bEnableHistBreak = *on; }

void new_ss() { ++ss_number; }
int get_ss_number() { return ss_number; }
