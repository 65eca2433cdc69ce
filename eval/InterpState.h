#pragma once
// Process-wide state of the interpreter unit, shared by the main loop, the
// steady-state and additional-dose interpreters and the scans. Not part of
// the interface of the interpreter: include eval/Interp.h for that.
//
// The event stream is built from outside input, so every push, pop and name
// copy is checked: an overflow or underflow fails the subject with a stored
// model message instead of touching memory outside the fixed stacks.
#include <vector>

#include "ModelAPI.h"
#include "eval/EventStream.h"

constexpr int kInterpStackSize = kStreamStackSize;

extern const unsigned char* pc;
extern double dStack[kInterpStackSize];
extern int ndStack;
extern const unsigned char* pcStack[kInterpStackSize];
extern int npcStack;
extern const unsigned char* pcRunStack[kInterpStackSize];
extern int nRunStack;
extern int flags;
extern char idbuf[kMaxStreamName + 1];
extern int _bInSS;
extern unsigned char _extraSS;

extern std::vector<double> gY, gR, gIRate;
extern double* globalY;
extern double* globalR;
extern double* globalIRate;
extern size_t nIntegAll, nCFMacro, nUrine, nEvent;

namespace interp_detail {

// Set when the stream of the current subject broke a limit; the loops end the
// subject at their next test. Cleared at the start of every run of Interp and
// of every scan.
extern bool bStreamFault;
// Set while a scan runs: a fault then only stops the scan's arithmetic and
// touches no model state.
extern bool bScanning;
// The OK flag of the current run (null in scans and when the caller gave none).
extern int* pRunOK;

// Records a stream fault: stores `msg` as the model message (the first one of
// the subject wins), clears the run's OK flag and marks the fault.
void StreamFault(const char* msg);

// True once the subject can go no further: a stream fault, the run's OK flag
// cleared or the model's OK flag cleared.
inline bool RunFailed(const int* pOK) {
  return bStreamFault || (pOK && *pOK == 0) || !IsOK();
}

inline bool Push(double v) {
  if (ndStack >= kInterpStackSize) {
    StreamFault("Error: event stream value stack overflow.");
    return false;
  }
  dStack[ndStack++] = v;
  return true;
}

inline double Pop() {
  if (ndStack <= 0) {
    StreamFault("Error: event stream value stack underflow.");
    return 0.0;
  }
  return dStack[--ndStack];
}

inline double Top() {
  if (ndStack <= 0) {
    StreamFault("Error: event stream value stack underflow.");
    return 0.0;
  }
  return dStack[ndStack - 1];
}

inline void PushBlock(const unsigned char* start) {
  if (npcStack >= kInterpStackSize) {
    StreamFault("Error: event stream block stack overflow.");
    return;
  }
  pcStack[npcStack++] = start;
}

// The most recent block, or null (after a fault) when none is open.
inline const unsigned char* TopBlock() {
  if (npcStack <= 0) {
    StreamFault("Error: event stream block without a block start.");
    return nullptr;
  }
  return pcStack[npcStack - 1];
}

inline void PopBlock() {
  if (npcStack > 0) --npcStack;
}

// Checks the count on top of the stack at an RPT; false after a fault.
inline bool RepeatCountInRange(double c) {
  if (c < kMaxRepeatCount) return true;
  StreamFault("Error: event stream repeat count out of range.");
  return false;
}

// Copies the name operand at pc into idbuf and moves pc past it. A name
// longer than kMaxStreamName characters is a stream fault (idbuf is then
// empty); pc still moves past the whole name.
void ReadName();

// Steps pc over instructions (blocks as a whole) up to the next id record or
// the end byte.
void SkipToSubjectEnd();

// Hands a dose of the stream (its dose point's name already in idbuf) to the
// model's scheduler of its kind (BOLUS1, BOLUS2, INF1, INF2). A dose that the
// model queues nothing for would be lost without a trace: the subject then
// fails with a message naming the dose point, its kind, amount and time.
void ScheduleDose(int op, int mark, double tRel, double amount, double rate, int addl);

// Resolves every pending operator (POW first, then the others).
void Flush();
// Applies an operator instruction (ADD ... POW).
void ApplyOperator(int op);

// Executes the instructions that every block interpreter shares (NUM, QUEST,
// DUP, COMMA and the operators); returns false for any other opcode.
bool ExecValueOp(int op);

// One pass of the RPT whose count is on top of the value stack: when the
// count is used up, drops it and its block and returns null; otherwise counts
// it down and returns the block to run. Null after a stream fault as well.
const unsigned char* NextRepeatPass();
// Executes an RPT whose opcode stands at rptPos (pc already past it).
void DoRepeat(const unsigned char* rptPos);

}  // namespace interp_detail
