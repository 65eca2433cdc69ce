// The main loop of the subject interpreter: one run of one subject.
#include <cmath>
#include <cstring>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/EarlyStop.h"
#include "eval/Interp.h"
#include "eval/InterpState.h"
#include "eval/SteadyState.h"

using namespace interp_detail;


namespace {

// Per-run arguments, so the instruction handlers need not pass them around.
struct Run {
  int bGenGradients;
  double* dLL;
  double* dLLdEta;
  int* pnObs;
  int* pOK;
  InterpMode mode;
  int bSampleEpsilon;
  int bForVPC;
};

void SetStateContinuedAfterChange() {
  if (_piState && *_piState == 2) *_piState = 3;
}

// A covariate record: the value is taken as it stands on the stack.
void DoCovariate(const Run& r) {
  double v = Pop();
  if (bStreamFault) return;
  SetCovariate(curTime, idbuf, v);
  SetStateContinuedAfterChange();
  // The stripping-dose covariate is told apart by its name; the model gives
  // that name into a buffer of its own.
  char stripName[1024];
  stripName[0] = '\0';
  if (GetStripDoseName(stripName) && std::strcmp(stripName, idbuf) == 0) {
    if (v == 0) {
      SetErrorMsg("Error: stripping dose is zero.");
      if (r.pOK) *r.pOK = 0;
    }
    if (_pcb) _pcb->OnStripDose(curTime, curTimeLastDose, idbuf, v);
  } else if (_pcb) {
    _pcb->OnCovariate(curTime, curTimeLastDose, idbuf, v);
  }
}

// An interval covariate record (DCOVR backward, FCOVR forward).
void DoIntervalCovariate(const Run& r, bool bForward) {
  Flush();
  double vb = Pop();
  double dt = Pop();
  double va = Pop();
  if (bStreamFault) return;
  double old = 0;
  GetVarValue(idbuf, &old, globalY);
  SetCovariateInterp(curTime, idbuf, va, dt, vb, bForward ? 1 : 0);
  SetStateContinuedAfterChange();
  double now = bForward ? va : vb;
  if (now != old || std::isnan(now) || std::isnan(old)) {
    if (bForward) {
      AdvanceWithActions(r.bGenGradients, 0, 1, 0, false);
    } else {
      Advance(r.bGenGradients, iODELevel, &curTime, 0, 1, globalY);
    }
    EvalSParms(globalY);
    ReInitCF(curTime);
  }
  if (_pcb) {
    EvalSParms(globalY);
    _pcb->OnCovariate(curTime, curTimeLastDose, idbuf, va);
  }
}

void DoDose(const Run& r, int op) {
  Flush();
  double rate = 0;
  if (op == INF1 || op == INF2) rate = Pop();
  double amount = Pop();
  if (bStreamFault) return;
  EvalSParms(globalY);
  ScheduleDose(op, 1, 0, amount, rate, 0);
  AdvanceWithActions(r.bGenGradients, 0, 1, 0, false);
}

void DoObservation(const Run& r, int op) {
  Flush();
  double v = Pop();
  if (bStreamFault) return;
  EvalSParms(globalY);
  int bBql = op == OBS_BQL ? 1 : 0;
  switch (r.mode) {
    case InterpLikelihood:
      if (r.bGenGradients) {
        NewGetLL(r.bGenGradients, r.dLL, r.dLLdEta, globalY, globalIRate,
                 r.pnObs, curTime, idbuf, v, bBql);
      } else {
        GetLL(0, r.dLL, r.dLLdEta, globalY, globalIRate, r.pnObs, curTime,
              idbuf, v, bBql);
      }
      break;
    case InterpPredictions:
      if (op != OBS_BQL)
        NewGetPred(r.bGenGradients, r.pnObs, globalY, globalIRate, curTime,
                   idbuf, v);
      break;
    case InterpSimulation:
      Simulate(curTime, idbuf, v, bBql, r.bSampleEpsilon, r.bForVPC, globalY,
               globalIRate);
      break;
    default:
      break;
  }
}


}  // namespace

void Interp(int bGenGradients, double* dLL, double* dLLdEta, SubjectId id,
            int* pnObs, int* pOK, InterpMode mode, int bSampleEpsilon, int,
            int bForVPC) {
  const Run r{bGenGradients, dLL,  dLLdEta,        pnObs,
              pOK,           mode, bSampleEpsilon, bForVPC};
  _bDroppingOut = 0;
  _bInSS = 0;
  bStreamFault = false;
  pRunOK = pOK;
  if (_pcb) _pcb->OnId(id);

  for (;;) {
    if (RunFailed(pOK) || *pc == OP_END) break;
    CheckForStop();
    SetTimeOfStateCF(curTime);
    SetTimeOfGetValCF(curTime);

    const unsigned char* opPos = pc;
    int op = *pc++;
    bool dropping = _bDroppingOut != 0;
    bool endSubject = false;

    if (op > kLastOpCode) {
      ModelBreakPoint();
      continue;
    }
    if (OpIsIdRecord(op)) {
      pc = opPos;  // the next subject starts at this record
      break;
    }
    if (dropping) {
      // Inert while dropping out: only the operands are stepped over.
      switch (op) {
        case NUM: case DT: case COVR: case DCOVR: case FCOVR: case BOLUS1:
        case BOLUS2: case INF1: case INF2: case OBS: case OBS_BQL:
        case ENDOBS: case RP: case QUEST: case CLR: case EVENT: case RPT:
        case SS: case ADDL: case ADDLNM: case DUP: case COMMA: case ADD:
        case SUB: case MUL: case DIV: case POW:
          pc = StreamSkipOperands(op, pc);
          ModelBreakPoint();
          continue;
        case INIT1:
          // In the initial-covariate mode INIT1 ends the run even now.
          if (mode == InterpInitialCovariates) break;
          ModelBreakPoint();
          continue;
        default:
          break;
      }
    }

    switch (op) {
      case NUM: case QUEST: case DUP: case COMMA:
      case ADD: case SUB: case MUL: case DIV: case POW:
        ExecValueOp(op);
        break;
      case DT: {
        Flush();
        double dt = Pop();
        if (bStreamFault) break;
        EvalSParms(globalY);
        AdvanceWithActions(bGenGradients, dt, 1, 0, true);
        break;
      }
      case COVR:
        ReadName();
        if (!bStreamFault) DoCovariate(r);
        break;
      case DCOVR:
      case FCOVR:
        ReadName();
        if (!bStreamFault) DoIntervalCovariate(r, op == FCOVR);
        break;
      case BOLUS1: case BOLUS2: case INF1: case INF2:
        ReadName();
        if (!bStreamFault) DoDose(r, op);
        break;
      case RESET:
        CleanOutActionList(bGenGradients);
        _bDroppingOut = 0;
        ResetSubject();
        iCurWhichReset += 1;
        if (_pcb) _pcb->OnReset();
        break;
      case STRTOBS:
      case SSEND:
        break;
      // An event record is an observation of its variable (without a
      // quantification limit) in every mode: scored, predicted and
      // simulated as the same value mapped by obs() would be, so that the
      // engines' per-observation arrays hold one entry per counted record.
      case OBS: case OBS_BQL: case EVENT:
        ReadName();
        if (!bStreamFault) DoObservation(r, op);
        break;
      case ENDOBS:
        DoEndObsActions(globalY);
        break;
      case RP:
        Flush();
        if (nRunStack == 0) {
          // A block end with nothing to return to (an unbalanced block): the
          // subject ends here, through the usual end-of-subject steps, and
          // the position moves on to the next subject for the walkers.
          SkipToSubjectEnd();
          endSubject = true;
        } else {
          pc = pcRunStack[--nRunStack];
        }
        break;
      case LP: {
        const unsigned char* start = pc;
        ScanOverRP(pc);
        if (!dropping) PushBlock(start);
        break;
      }
      case CLR:
        flags = 0;
        npcStack = 0;
        nRunStack = 0;
        ndStack = 0;
        break;
      case CLR_RESET:
        iCurWhichReset = 0;
        break;
      case INIT1:
        if (mode == InterpInitialCovariates) {
          if (_pcb) _pcb->OnInit1();
          endSubject = true;
          break;
        }
        EvalSParms(globalY);
        RestartSubjectSequences(globalY);
        InitCF(curTime);
        InitDelays(curTime);
        if (mode == InterpSimulation) RestartSubjectEventSims(globalY);
        if (_pcb) _pcb->OnInit1();
        break;
      case ENDROW:
        if (_pcb) _pcb->OnEndRow(curTime);
        break;
      case RPT:
        DoRepeat(opPos);
        break;
      case SS:
        GetSS(bGenGradients, pOK);
        break;
      case ADDL:
      case ADDLNM:
        DoAdditionalDoses(bGenGradients, pOK, op == ADDLNM);
        break;
      case DEF: case SET: case REF:
        pc = StreamSkipOperands(op, pc);
        break;
      case MAINTABLE:
        if (_pcb) _pcb->OnTableMark(1);
        break;
      case DOSINGTABLE:
        if (_pcb) _pcb->OnTableMark(2);
        break;
      default:
        break;
    }
    ModelBreakPoint();
    if (endSubject) break;
  }

  // End of the subject.
  if (pOK && *pOK == 1 && !IsOK()) *pOK = 0;
  if (_pcb) _pcb->AfterLastEvent();
  CleanOutActionList(bGenGradients);
  if (_pcb) _pcb->OnEndId();
  pRunOK = nullptr;
}
