#pragma once
// The model runtime library: what generated model code calls, and through
// which the engine talks to the model's surroundings. Bookkeeping (messages,
// settings, prediction recording, runtime globals), the callback table, the
// dosing action queue, the ODE driver and the small numerical helpers are
// declared here; distributions and random draws are in mutil/Distributions.h,
// delays, transit, tables, units and caches in mutil/DelaysTablesUnits.h.

#include <vector>

#include "ModelAPI.h"
#include "mutil/DelaysTablesUnits.h"
#include "mutil/Distributions.h"
#include "mutil/MissingValue.h"
#include "mutil/Subject.h"
#include "mutil/mutil_bool.h"

// ---- Callback table ------------------------------------------------------
// The one interface through which a subject's run reports its events and
// through which model code draws random numbers. Result writers and run modes
// derive their own tables (global objects), install one with SetCallbacks for
// the duration of a run and remove it again. Every raiser tests _pcb first.
// The slot order below is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class ModelCallbackTable {
 public:
  virtual double GetUniform() { return 0; }
  virtual double GetNormal() { return 0; }
  virtual void OnObserve(double t, double tLastDose, const char* name, int category,
                         double pred, double simulated, double observed, double sd,
                         double factor, int bBql) {}
  virtual void OnId(const SubjectId& id) {}
  virtual void AfterLastEvent() {}
  virtual void OnEndId() {}
  virtual void OnCovariate(double t, double tLastDose, const char* name, double value) {}
  virtual void OnInit1() {}
  virtual void OnEndRow(double t) {}
  virtual void OnStripDose(double t, double tLastDose, const char* name, double value) {}
  virtual void OnBolus(double t, double tLastDose, int dosePoint, const char* compartment,
                       double amount, bool bDuringAdvance) {}
  virtual void OnInfusion(double t, double tLastDose, int dosePoint, const char* compartment,
                          double amount, double rate, bool bDuringAdvance) {}
  virtual void OnEvent(double t, double tLastDose, const char* name, double value) {}
  virtual void OnReset() {}
  virtual void OnTime(double t, double tLastDose) {}
  virtual void OnTableMark(int which) {}
  virtual void OnAddl() {}
};
#pragma GCC diagnostic pop

// ---- Runtime globals (one instance, defined with the runtime library) ----
extern double curTime;          // the subject's clock
extern double curTimeLastDose;  // time of the last dose mark
extern int iCurWhichDose;       // dose marks passed in the subject
extern int iCurWhichReset;      // resets passed in the subject
extern double _dMaxTime;        // last time of interest; < 0: none
extern int _bOnTrajectory;
extern int _bDroppingOut;
extern int iODELevel;           // ODE level handed to the model's Advance
extern int* _piState;           // solver start state (1 fresh, 2 go on, 3 changed)
extern int bEnableLogTransform;
extern double _logFloor;
extern void* _dbg;

// ---- Error message ---------------------------------------------------------
// The first message stored after a clear wins; an empty text clears.
void SetErrorMsg(const char* msg);
void ClearErrorMsg();
const char* GetErrorMsg();
bool IsErrorMessageSet();
// msg followed by the current fixed effects, level-5 random effects and
// structural parameters; stored with the rule of SetErrorMsg.
void SetErrorMessageWithParams(const char* msg);

// ---- Settings --------------------------------------------------------------
void SetODELevel(int* level);
void SetEnableLogTransform(int* on);
void SetLogFloor(double* floor);
void SetBreakTime(double* t);
void SetMaxTime(double t);
double GetMaxTime();
void _setOnTrajectory(int flag);
void ModelBreakPoint();
int DllMain();

// ---- Recording of predictions -----------------------------------------------
void SetPredArrays(int* nPrediction, double* daXPrediction, double* taLastDose,
                   int* iaWhichDose, int* iaWhichReset, double* daYPrediction,
                   double* daYObservation, double* daVarianceFunction, int* iaWhichObs);
void SetGradArrays(int nEta, double* dYdK, double* dSdK);
// At most capacity predictions are stored into the arrays (later ones are
// counted, not stored); INT_MAX, the initial value, stores them all.
void SetPredCapacity(int capacity);
void StartPredGathering();
void StopPredGathering();
int IsPredGatheringMode();
void RecordObservation(double t, double tLastDose, int iWhichDose, int iWhichReset,
                       double yPred, double yObs, double varFn, int iWhichObs);
void RecordObservationGradient(double dYdEta, double dSdEta, int iEta);
// Hand-over of one prediction to the user tables while gathering (result
// output subsystem).
void AddPred(double t, double yPred, int iWhichObs, int iWhichReset);

// ---- Histogram and steady-state counter ------------------------------------
void InitHist();
int RecordHist(double x);
void EnableHistBreak(int* on);
void new_ss();
int get_ss_number();

// ---- Dosing action queue -----------------------------------------------------
// Action codes.
enum {
  ACTION_BOLUS1 = 1,
  ACTION_INFSTRT1 = 2,
  ACTION_INFEND1 = 3,
  ACTION_BOLUS2 = 4,
  ACTION_INFSTRT2 = 5,
  ACTION_INFEND2 = 6,
  ACTION_HANDLER = 7,
  ACTION_BREAK = 8,
  ACTION_DOSEMARK = 9,
  ACTION_BOLUSREPORT1 = 21,
  ACTION_INFREPORT1 = 22,
  ACTION_BOLUSREPORT2 = 24,
  ACTION_INFREPORT2 = 25
};
// The record a handler action (code 7) points at: the function is called
// with the record's address as first and second argument and the state
// vector as third, when iArg is not negative.
struct ActionHandlerRecord {
  int iArg;
  void (*func)(void*, void*, double*);
};
// Queues an action at curTime + dtRel. Returns 1 when queued; 0 when the
// action was refused (queue full, non-finite time or a time before the
// current time), in which case a model message is stored and the OK flag
// cleared so that the subject fails instead of losing a dose.
int InsertAction(double dtRel, int priority, int code, int iarg, double d1, double d2,
                 void* parg);
void AdvanceWithActions(int bGenGradients, double dt, int bTimeAdvances, int bAllPriorities,
                        bool bDuringAdvance);
void CleanOutActionList(int bGenGradients);
void SaveEventQueue();
void RestoreEventQueue();
void ClearActions();
void RemoveActionZero();

// ---- ODE integration driver ----------------------------------------------------
// Advances zzY from *pTimeOuter over dt with the solver of the given level.
// An interval the solver cannot complete fails the subject (a message naming
// the solver and its code, and the OK flag cleared); a subject that has
// failed is not integrated any further.
void ODESolve(int bGenGradients, int iODELevel, double* pTimeOuter, double dt,
              int bTimeAdvances, double* zzY);

// ---- Services of the subject interpreter that model code uses ----------------
extern double* globalY;      // state vector
extern double* globalR;      // derivative vector
extern double* globalIRate;  // infusion-rate vector
// The pieces of the model's ResetSubject (start of a subject, reset
// record): every state and rate to 0 and the constant-one slot to 1; the
// urine states to 0; the event states to 0 (GetNevent: nothing else zeroes
// them, so an event model zeroes its cumulative hazard after each event
// itself, ModelAPI/Sizes.h); nothing.
void ResetInteg();
void ResetUrine();
void QDX4ResetEvent();
void ResetGradient();
int GetVarValue(const char* name, double* pv);
void SetVarValue(const char* name, double* pv);
void LLOneSubject1(int bGenGradients, int nEta, int* pnObs, const unsigned char** pp,
                   const SubjectId& id, double* dLL, double* dLLdEta, int* pOK);
void NewPredOneSubject1(int bGenGradients, int nEta, int* pnObs, const unsigned char** pp,
                        const SubjectId& id, int* pOK, int* nPrediction, double* daXPrediction,
                        double* taLastDose, int* iaWhichDose, int* iaWhichReset,
                        double* daYPrediction, double* daYObservation,
                        double* daVarianceFunction, double* dYdK, double* dSdK,
                        int* iaWhichObs);

// ---- Small numerical helpers ------------------------------------------------------
// Log density of N(0, sd^2) at r.
double lnorm(double r, double sd);
// c = a * b; a m x k, b k x n, c m x n, all column-major.
void MatMulTo(int m, int k, double* a, int n, double* b, double* c);
// Lower Cholesky factor of the lower triangle of a (column-major); 0 when a
// is not positive definite.
int ltcholCol(int n, const double* a, double* l);
// Smallest j * max(v), j = 1..10, that every element divides; 0 when none.
double LeastCommonMultipleII(const std::vector<double>& v);
