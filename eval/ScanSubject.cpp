// Dry walks over the event stream: skip a subject, count its observations
// (observation and event records) and its largest time or its censored
// observations, a covariate's mean or median, count a whole stream.
// They use the interpreter's stacks and operator rules but call no model.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "MUtil.h"
#include "driver/Utilities.h"
#include "eval/Interp.h"
#include "eval/InterpState.h"

using namespace interp_detail;

namespace {

// Number of runs of an additional-dose block in a scan; a count that cannot
// be one (from broken data) scans the block no time.
long AddlRuns(double c) {
  if (!(std::fabs(c) < kMaxRepeatCount)) return 0;
  return static_cast<long>(std::floor(c + 0.5));
}

// The scan proper. An RP met with the return stack at runBase ends it (the
// end of a block scanned for ADDL); s is the time since the start of the
// current reset block.
void ScanRun(int* pnObs, double* pM, int runBase) {
  double s = 0;
  for (;;) {
    if (bStreamFault) return;
    int op = *pc;
    if (op == OP_END || OpIsIdRecord(op)) return;
    const unsigned char* opPos = pc;
    ++pc;
    if (op > kLastOpCode || ExecValueOp(op)) continue;
    switch (op) {
      case LP: {
        const unsigned char* start = pc;
        ScanOverRP(pc);
        PushBlock(start);
        break;
      }
      case CLR:
        flags = 0;
        npcStack = 0;
        nRunStack = 0;
        ndStack = 0;
        break;
      case RPT:
        DoRepeat(opPos);
        break;
      case RP:
        Flush();
        if (nRunStack <= runBase) return;
        pc = pcRunStack[--nRunStack];
        break;
      case DT:
        Flush();
        s += Pop();
        *pM = std::max(*pM, s);
        break;
      case COVR:
        pc = StreamSkipOperands(op, pc);
        Pop();
        break;
      case DCOVR:
      case FCOVR:
        pc = StreamSkipOperands(op, pc);
        Flush();
        Pop();
        Pop();
        Pop();
        break;
      case BOLUS1: case BOLUS2: case OBS_BQL:
        pc = StreamSkipOperands(op, pc);
        Flush();
        Pop();
        break;
      // An event record is an observation of its variable: the subject's
      // likelihood scores it like an OBS record.
      case OBS:
      case EVENT:
        pc = StreamSkipOperands(op, pc);
        Flush();
        Pop();
        *pnObs += 1;
        break;
      case INF1:
      case INF2: {
        pc = StreamSkipOperands(op, pc);
        Flush();
        double rate = Pop();
        double amount = Pop();
        if (rate != 0) *pM = std::max(*pM, amount / rate + s);
        break;
      }
      case CLR_RESET:
      case INIT1:
        s = 0;
        break;
      case SS:
        Flush();
        PopBlock();
        break;
      case ADDL:
      case ADDLNM: {
        double offset = op == ADDLNM ? Pop() : 0.0;
        long n = AddlRuns(Pop());
        Flush();
        const unsigned char* block = TopBlock();
        if (!block) return;
        const unsigned char* resume = pc;
        for (long k = 0; k < n && !bStreamFault; ++k) {
          int nDiscard = 0;
          double m = 0;
          pc = block;
          ScanRun(&nDiscard, &m, nRunStack);
          *pM += m;
        }
        pc = resume;
        PopBlock();
        if (op == ADDLNM) *pM += offset;
        break;
      }
      default:
        pc = StreamSkipOperands(op, pc);
        break;
    }
  }
}

}  // namespace

void InterpScanSubject(int* pnObs, double* pMaxTime) {
  bScanning = true;
  bStreamFault = false;
  ScanRun(pnObs, pMaxTime, 0);
  // A broken stream, or a block end with nothing to return to, still leaves
  // the position at the subject's end, where walkers look for the next one.
  SkipToSubjectEnd();
  bStreamFault = false;
  bScanning = false;
}

void ScanOneSubject(const unsigned char** pp) {
  pc = *pp;
  SkipToSubjectEnd();
  *pp = pc;
}

void ScanOneSubjectCountObs(const unsigned char** pp, int* pnObs,
                            double* pMaxTime) {
  pc = *pp;
  InterpScanSubject(pnObs, pMaxTime);
  *pp = pc;
}

void ScanOneSubjectCountCensored(const unsigned char** pp, int* pnCensored) {
  pc = *pp;
  for (;;) {
    const int op = *pc;
    if (op == OP_END || OpIsIdRecord(op)) break;
    ++pc;
    // Steady-state and additional-dose blocks hold doses, not observations.
    if (op == LP) {
      ScanOverRP(pc);
      continue;
    }
    if (op == OBS_BQL) *pnCensored += 1;
    pc = StreamSkipOperands(op, pc);
  }
  *pp = pc;
}

void ScanSubjectGetCovariate(const char* name, double* out, bool bMedian) {
  double last = 0, second = 0, third = 0;
  double sum = 0;
  int count = 0;
  std::vector<double> firsts;
  for (;;) {
    int op = *pc;
    if (op == OP_END || OpIsIdRecord(op)) break;
    ++pc;
    if (op == LP) {
      ScanOverRP(pc);
      continue;
    }
    if (op == NUM) {
      third = second;
      second = last;
      last = StreamReadDouble(pc);
    }
    bool isCov = op == COVR || op == DCOVR || op == FCOVR;
    if (isCov && std::strcmp(reinterpret_cast<const char*>(pc), name) == 0) {
      if (op == COVR) {
        if (bMedian) {
          *out = last;
        } else {
          sum += last;
          ++count;
        }
      } else if (bMedian) {
        firsts.push_back(third);
      } else {
        sum += (third + last) / 2;
        ++count;
      }
    }
    pc = StreamSkipOperands(op, pc);
  }
  if (bMedian) {
    if (firsts.size() >= 2)
      *out = GetMedian(firsts.data(), static_cast<int>(firsts.size()));
  } else if (count > 0) {
    *out = sum / count;
  }
}

void ScanOneSubjectGetCovariateMean(const unsigned char** pp, const char* name,
                                    double* out) {
  pc = *pp;
  ScanSubjectGetCovariate(name, out, false);
  *pp = pc;
}

void ScanOneSubjectGetCovariateMedian(const unsigned char** pp,
                                      const char* name, double* out) {
  pc = *pp;
  ScanSubjectGetCovariate(name, out, true);
  *pp = pc;
}

void CountStreamSubjObs(const unsigned char* stream, long size, int& nSubj,
                        int& nObs, double& maxTime) {
  nSubj = 0;
  nObs = 0;
  if (!stream || size <= 0 || *stream != ID1) return;
  const unsigned char* p = stream;
  int level = 0;
  // After a level-k record comes the record of level k + 1 or one of the same
  // or a smaller level; anything else ends the walk.
  while (OpIsIdRecord(*p) && *p <= level + 1) {
    level = *p;
    p += kIdRecordSize;
    if (level == ID5) {
      ++nSubj;
      ScanOneSubjectCountObs(&p, &nObs, &maxTime);
    }
  }
}
