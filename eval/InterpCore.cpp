// The interpreter's process-wide state, its stacks and its infix operators.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ModelAPI.h"
#include "MUtil.h"
#include "eval/ActionQueue.h"
#include "eval/Interp.h"
#include "eval/InterpState.h"

const unsigned char* pc = nullptr;
double dStack[kInterpStackSize];
int ndStack = 0;
const unsigned char* pcStack[kInterpStackSize];
int npcStack = 0;
const unsigned char* pcRunStack[kInterpStackSize];
int nRunStack = 0;
int flags = 0;
char idbuf[kMaxStreamName + 1];
int _bInSS = 0;
unsigned char _extraSS = 0;

std::vector<double> gY, gR, gIRate;
double* globalY = nullptr;
double* globalR = nullptr;
double* globalIRate = nullptr;
size_t nIntegAll = 0, nCFMacro = 0, nUrine = 0, nEvent = 0;

namespace {
// Sizes the state vectors from the model before the program's entry point
// runs; the vectors live until the process ends.
struct InterpSizing {
  InterpSizing() {
    nIntegAll = static_cast<size_t>(GetNintegAll());
    nCFMacro = static_cast<size_t>(GetNcfmacro());
    nUrine = static_cast<size_t>(GetNurine());
    nEvent = static_cast<size_t>(GetNevent());
    gY.assign(static_cast<size_t>(GetNIntegGradientDeriv()), 0.0);
    gR.assign(static_cast<size_t>(GetNIntegGradientDeriv()), 0.0);
    gIRate.assign(
        static_cast<size_t>(GetGammaDelayDEStart(0) + GetGammaDelayDECount()),
        0.0);
    globalY = gY.data();
    globalR = gR.data();
    globalIRate = gIRate.data();
  }
};
InterpSizing interpSizing;
}  // namespace

namespace interp_detail {

bool bStreamFault = false;
bool bScanning = false;
int* pRunOK = nullptr;

namespace {

// The subject's run fails: through the caller's flag when it gave one.
void FailRun() {
  if (pRunOK) {
    *pRunOK = 0;
  } else {
    NotOK();
  }
}

}  // namespace

void StreamFault(const char* msg) {
  if (bScanning) {
    bStreamFault = true;
    return;
  }
  if (!bStreamFault) SetErrorMsg(msg);
  bStreamFault = true;
  FailRun();
}

void ScheduleDose(int op, int mark, double tRel, double amount, double rate, int addl) {
  const int cpt = GetCompartmentNumber(idbuf);
  const int queued = zzNAction;
  switch (op) {
    case BOLUS1: ScheduleBolus1(mark, tRel, cpt, amount, addl); break;
    case BOLUS2: ScheduleBolus2(mark, tRel, cpt, amount, addl); break;
    case INF1: ScheduleIV1(mark, tRel, cpt, amount, rate, addl); break;
    default: ScheduleIV2(mark, tRel, cpt, amount, rate, addl); break;
  }
  // A dose of nothing, or an infusion without a rate, may rightly queue
  // nothing; a refused action has failed the subject already.
  const bool infusion = op == INF1 || op == INF2;
  if (zzNAction != queued || amount == 0 || (infusion && !(rate > 0)) || !IsOK()) return;
  char msg[2 * kMaxStreamName + 300];  // the dose point's name twice
  if (op == BOLUS2 || op == INF2)
    std::snprintf(msg, sizeof msg,
                  "the model has no second dose point in %s (dose2, bolus2, inf2), so the "
                  "dose of %g at time %g would be lost; a dose into %s is written dose()",
                  idbuf, amount, curTime + tRel, idbuf);
  else
    std::snprintf(msg, sizeof msg,
                  "the model takes no %s into %s, so the dose of %g at time %g would be lost",
                  infusion ? "infusion" : "bolus", idbuf, amount, curTime + tRel);
  SetErrorMsg(msg);
  FailRun();
}

void ReadName() {
  const char* name = reinterpret_cast<const char*>(pc);
  size_t len = std::strlen(name);
  pc += len + 1;
  if (len > static_cast<size_t>(kMaxStreamName)) {
    idbuf[0] = '\0';
    StreamFault("Error: event stream name longer than 255 characters.");
    return;
  }
  std::memcpy(idbuf, name, len + 1);
}

namespace {
// Replaces the two top values a (below) and b (top) by op(a, b).
template <class F>
void Binary(F f) {
  if (ndStack < 2) {
    StreamFault("Error: event stream value stack underflow.");
    return;
  }
  double b = dStack[ndStack - 1];
  double a = dStack[ndStack - 2];
  dStack[ndStack - 2] = f(a, b);
  --ndStack;
}

void ResolvePow() {
  Binary([](double a, double b) { return pow(a, b); });
  flags &= ~16;
}

}  // namespace

const unsigned char* NextRepeatPass() {
  Flush();
  double c = Top();
  if (bStreamFault) return nullptr;
  if (!(c > 0)) {
    Pop();
    PopBlock();
    return nullptr;
  }
  if (!RepeatCountInRange(c)) return nullptr;
  const unsigned char* block = TopBlock();
  if (!block) return nullptr;
  dStack[ndStack - 1] = c - 1;
  return block;
}

// RPT: the block below the count runs next and its RP comes back here,
// until the count is used up. Shared by the interpreter and the scans.
void DoRepeat(const unsigned char* rptPos) {
  const unsigned char* block = NextRepeatPass();
  if (!block) return;
  if (nRunStack >= kInterpStackSize) {
    StreamFault("Error: event stream return stack overflow.");
    return;
  }
  pcRunStack[nRunStack++] = rptPos;
  pc = block;
}

void SkipToSubjectEnd() {
  for (;;) {
    int op = *pc;
    if (op == OP_END || OpIsIdRecord(op)) return;
    ++pc;
    if (op == LP) {
      ScanOverRP(pc);
    } else {
      pc = StreamSkipOperands(op, pc);
    }
  }
}

void Flush() {
  if (flags & 16) ResolvePow();
  SetFlag(0);
}

void ApplyOperator(int op) {
  int bit = 1 << (op - ADD);  // ADD 1, SUB 2, MUL 4, DIV 8, POW 16
  if ((flags & 16) && flags >= bit) ResolvePow();
  SetFlag(bit);
}

bool ExecValueOp(int op) {
  switch (op) {
    case NUM:
      Push(StreamReadDouble(pc));
      pc += 8;
      return true;
    case QUEST:
      Push(MISSING_VALUE);
      return true;
    case DUP:
      Push(Top());
      return true;
    case COMMA:
      Flush();
      return true;
    case ADD:
    case SUB:
    case MUL:
    case DIV:
    case POW:
      ApplyOperator(op);
      return true;
    default:
      return false;
  }
}

}  // namespace interp_detail

using interp_detail::Binary;

void SetFlag(int bit) {
  if (flags < bit) {
    flags |= bit;
    return;
  }
  // Each resolved operator clears its bit; once the new operator outranks
  // everything still pending it only has to be registered.
  if (flags & 8) {
    Binary([](double a, double b) { return a / b; });
    flags &= ~8;
    if (bit > flags) {
      flags |= bit;
      return;
    }
  }
  if (flags & 4) {
    Binary([](double a, double b) { return a * b; });
    flags &= ~4;
    if (bit > flags) {
      flags |= bit;
      return;
    }
  }
  if (flags & 2) {
    Binary([](double a, double b) { return a - b; });
    flags &= ~2;
    if (bit > flags) {
      flags |= bit;
      return;
    }
  }
  if (flags & 1) {
    Binary([](double a, double b) { return a + b; });
    flags &= ~1;
  }
  flags |= bit;
}

// A block never spans subjects: an id record ends the scan like the end
// byte, so an unbalanced block start cannot swallow the subjects after it.
void ScanOverRP(const unsigned char*& p) {
  int depth = 1;
  for (;;) {
    int op = *p;
    if (op == OP_END || OpIsIdRecord(op)) return;
    ++p;
    if (op == LP) {
      ++depth;
    } else if (op == RP) {
      if (--depth == 0) return;
    } else {
      p = StreamSkipOperands(op, p);
    }
  }
}

int GetInSS() { return _bInSS; }
