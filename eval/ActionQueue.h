#pragma once
// Storage of the dosing action queue (its operations are declared in
// MUtil.h). Entries 0 .. zzNAction-1 are sorted by time, then priority,
// equal keys in insertion order; entry 0 is the head. The _Bak set holds the
// queue while a steady-state block is iterated.

constexpr int ACTION_QUEUE_CAPACITY = 10000;

extern double zzDT[ACTION_QUEUE_CAPACITY];
extern int zzPriority[ACTION_QUEUE_CAPACITY];
extern int zzActionCode[ACTION_QUEUE_CAPACITY];
extern int zzActionIArg[ACTION_QUEUE_CAPACITY];
extern double zzActionDArg1[ACTION_QUEUE_CAPACITY];
extern double zzActionDArg2[ACTION_QUEUE_CAPACITY];
extern void* zzActionPArg[ACTION_QUEUE_CAPACITY];
extern int zzNAction;

extern double zzDT_Bak[ACTION_QUEUE_CAPACITY];
extern int zzPriority_Bak[ACTION_QUEUE_CAPACITY];
extern int zzActionCode_Bak[ACTION_QUEUE_CAPACITY];
extern int zzActionIArg_Bak[ACTION_QUEUE_CAPACITY];
extern double zzActionDArg1_Bak[ACTION_QUEUE_CAPACITY];
extern double zzActionDArg2_Bak[ACTION_QUEUE_CAPACITY];
extern void* zzActionPArg_Bak[ACTION_QUEUE_CAPACITY];
extern int zzNAction_Bak;

// InsertAction at the absolute time t rather than at curTime + dtRel: an
// action asked for at a given time (a break time) lands on that very time,
// not on the rounding of (t - curTime) + curTime.
int InsertActionAt(double t, int priority, int code, int iarg, double d1, double d2,
                   void* parg);
