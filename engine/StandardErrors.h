#pragma once
// The standard errors of an engine's estimates: the driver that the engines
// call after their main loop, the finite-difference Hessian, the per-subject
// scores and the sandwich, the Jacobian between the internal (Cholesky
// factor) and external (omega) packed parameters, and the writers of
// "std_errors.asc", the engine-log tables and the failure reports. Every
// argument is passed by reference (as a pointer); matrices are stored column
// by column. Their state is standarderrorvariables (EngineGroups.h).
#include <vector>

#include "engine/EngineRoutines.h"

// The whole standard-error step: n is the engine's parameter count, x its
// final vector (nx long) in the coordinates of its objective, stderrtable the
// driver's 3 NP^2 doubles (Hessian, sandwich and score blocks).
void stderrhess(int* n, double* x, int* nx, double* stderrtable);
// No standard errors: the table marked not computed and the console told
// why (the first process), in the words of `why`.
void stderrnotcomputed(double* stderrtable, const char* why);
void stderrinitialization(int* info, double* stderrtable, double* x, int* nx, int* n);
// Puts the engine's state at its final vector x.
void restore(double* x, int* n);
// itight = 1 when a theta lies near one of its bounds (with the messages).
void checktight(int* itight);
void selectapprtypestderr();
void finstderr(double* stderrtable);

// The inverse Hessian of the population objective at xbase, internal and
// external; infohess 0 when it succeeded.
void hessiancalculation(double* stderrtable, int* n);
void hesscalculationdiff(const char* enginename, MinObjective fcn, int* nvar, int* n);
// Lower triangles (with the diagonal) of the Hessian by central and forward
// differences; dd2fd is the central form of the per-subject eta Hessians.
void dd2fdcen(int* n, double* x, MinObjective fcn, double* a, double* typx, double* wk,
              double* tol);
void dd2fdfor(int* n, double* xpls, MinObjective fcn, double* fpls, double* a, double* sx,
              double* stepsz, double* anbr, double* tol);
// The central steps alone: for each entry i of x (n, objective f0 there) the
// step of the second difference along it, chosen by the curvature it meets
// from typx(i) tol (HessianSteps.h), goes back into typx(i) as step / tol;
// fplus(i) and fminus(i) receive the objective at x plus and minus that step
// (wk: n doubles of work). Returns at once on a stop.
void ChooseCentralHessianSteps(int* n, double* x, MinObjective fcn, double* f0, double* typx,
                               double* tol, double* wk, double* fplus, double* fminus);
// The scales typxbase of the score's steps when no Hessian chose them: the
// central steps of the engine's population objective at xbase.
void ChooseScoreStepScales();

// Score of subject isub (from 1) into scorevec; the score and sandwich
// covariances.
void scorefoce(int* isub);
void scorecalculation(double* stderrtable, double* scoresubjarray, int* n);
void sandwichcalculation(double* scoresubjarray, int* n);

// The Jacobian of the external with respect to the internal packed
// parameters (omega block of zjacobparmap), and its application to an
// internal covariance: ext = J int J' over the leading n x n blocks.
void jacobiancalculation();
void int_to_ext(double* covmat_int, double* covmat_ext, int* ld, int* n);

// Writers: "std_errors.asc" and the driver's table; the engine-log tables of
// each kind; the failure reports (first process only).
void writestderr(int* n, double* stderrtable);
void writehesstoenginelog(int* n);
void writescoretoenginelog(int* n);
void writesandtoenginelog(int* n);
void hessianerrorwrite();
void scoreerrorwrite();
// The warnings (EngineWarning) of requested standard errors that failed: the
// Hessian's or the scores' factorisation (infohess, infoscore) for the kind
// in force, and what the run reports instead; and the thetas (packed
// numbers) whose bound stopped the computation.
void warnstderrfailure();
void warnstderrbound(const std::vector<int>& tight);
// The warning of Hessian entries whose curvature came from a step outside its
// target (hessiansteps::NotedSteps, packed from 1): their standard errors
// are less sure than the others'. Nothing when the list is empty.
void warnstderrsteps(const std::vector<int>& entries);

// The engines' objectives that the standard errors evaluate. They are reached
// through this table so that a test can put an objective of known Hessian in
// their place; it starts with the engines' own routines.
struct StdErrObjectives {
  MinObjective firstorder;                  // engines 3, 4: fcnthetad2s2
  MinObjective conditionalhessian;          // engine 3's Hessian: etas re-estimated
  MinObjective laplacian;                   // engine 5: fcnlaglthetad2
  MinObjective naivepooled;                 // engine 6: fcnthetampi
  void (*firstordersubject)(int*, double*);  // fcnthetad2s2one(isub, f)
  void (*laplaciansubject)(int*, double*);   // estblups(mode, f)
  void (*etaobjective)(int*, double*, double*);  // fcneta_
  void (*reseteta)();                        // resetetatable
};
extern StdErrObjectives stderrobjectives;
// The table as the engines define it.
StdErrObjectives EngineStdErrObjectives();
