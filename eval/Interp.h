#pragma once
// The subject interpreter: runs one subject's part of an event stream through
// the compiled model, in one of four modes, and the wrappers, scans and state
// functions built around it. All state is process-wide (main thread only).
#include "MUtil.h"  // wrappers and services that model code calls too
#include "mutil/Subject.h"

// The mode of one run of a subject.
enum InterpMode {
  InterpLikelihood = 0,
  InterpPredictions = 1,
  InterpSimulation = 2,
  InterpInitialCovariates = 3,
};

// Runs the subject whose first instruction the interpreter position `pc`
// addresses. The ninth argument is not used.
void Interp(int bGenGradients, double* dLL, double* dLLdEta, SubjectId id,
            int* pnObs, int* pOK, InterpMode mode, int bSampleEpsilon, int,
            int bForVPC);

// Moves p from just after an LP to just after its matching RP (or to the end
// byte of the stream).
void ScanOverRP(const unsigned char*& p);
// Registers a pending infix operator, resolving pending ones of higher
// precedence first (bit 1 ADD, 2 SUB, 4 MUL, 8 DIV, 16 POW).
void SetFlag(int bit);

// Steady state and additional doses (the body of SS, ADDL and ADDLNM).
void InterpSS(int bGenGradients, const unsigned char* block, int* pOK,
              int bTimeAdvances, int mark);
void InterpADDL(int bGenGradients, const unsigned char* block, int* pOK,
                double* pT);

// Subject wrappers: start at *pp, run the subject, store the end position.
void LLOneSubject(int bGenGradients, int* pnObs, const unsigned char** pp,
                  const SubjectId& id, int* pOK, double* dLL, double* dGrad);
void PredOneSubject(int* pnObs, const unsigned char** pp, const SubjectId& id,
                    int* pOK, int* nPrediction, double* daXPrediction,
                    double* taLastDose, int* iaWhichDose, int* iaWhichReset,
                    double* daYPrediction, double* daYObservation,
                    double* daVarianceFunction, int* iaWhichObs);
void SimOneSubject(const unsigned char** pp, const SubjectId& id, int* pOK,
                   int bSampleEpsilon, int, int bForVPC);
void Init1OneSubject(const unsigned char** pp, const SubjectId& id, int* pOK);

// Scans: dry walks over one subject that call no model.
void ScanOneSubject(const unsigned char** pp);
// Adds to *pnObs the subject's observation and event records (not the
// censored ones) and raises *pMaxTime to its largest time.
void ScanOneSubjectCountObs(const unsigned char** pp, int* pnObs,
                            double* pMaxTime);
// Adds to *pnCensored the subject's censored (below the quantification
// limit) observations, which ScanOneSubjectCountObs does not count.
void ScanOneSubjectCountCensored(const unsigned char** pp, int* pnCensored);
void ScanOneSubjectGetCovariateMean(const unsigned char** pp, const char* name,
                                    double* out);
void ScanOneSubjectGetCovariateMedian(const unsigned char** pp,
                                      const char* name, double* out);
void InterpScanSubject(int* pnObs, double* pMaxTime);
void ScanSubjectGetCovariate(const char* name, double* out, bool bMedian);

// Walks a whole stream (`size` bytes from `stream`; none counts as empty):
// the number of subjects, of their observations and the largest time, which
// only grows from what the caller set.
void CountStreamSubjObs(const unsigned char* stream, long size, int& nSubj,
                        int& nObs, double& maxTime);


// Plain unmangled name: the table callbacks of other units reach it by it.
extern "C" int GetInSS();
void StartDroppingOut();
void StopDroppingOut();

// Counts the subjects and observations of event stream 1 of the run state and
// raises maxTime (callers start it at -1) to the largest time of a subject.
void CountSubjObs(int& nSubj, int& nObs, double& maxTime);
