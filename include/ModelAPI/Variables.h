#pragma once
// Model interface: the model's variables by name, and the
// support of the sampling engines. Include ModelAPI.h.

extern "C" {

// ---- Variables by name ------------------------------------------------------------
// After EvalSParms(zzY), copies the variable of that name into *pv and
// returns 1; 0 for a name the model does not have. Every model variable
// counts: time, covariates, first-dose records, compartment states (from
// zzY), fixed effects, random effects, structural parameters and derived
// variables. The user tables, the runtime's error texts and the predictive
// check's binning read variables through it.
int GetVarValue(const char* name, double* pv, double* zzY);
// Stores *pv into the variable of that name (other names are ignored), and
// the same bracketed by EvalSParms.
void _set_var_value(const char* name, double* pv, double* zzY);
void SetVarValue(const char* name, double* pv, double* zzY);

// ---- Sampling engines: mu-referencing ---------------------------------------------
// Read by the sampling engines (methods 1, 7, 8, 9) and by the data check
// of the covariates in the C matrix; a model they cannot fit returns 0 from
// CanUseSAEM.
// The C matrix relates each mu-referenced fixed effect to the random effect
// whose mean it sets (P = exp(tvlP + eta) or P = tvP * exp(eta): the
// random effect's mean is tvlP or log(tvP)), a covariate effect on that
// parameter to the same random effect (P = exp(tvlP + dlPdlWT*log(WT/70) +
// eta): the row of eta holds 1 for tvlP and the subject's log(WT/70) for
// dlPdlWT), and the extra columns to the thetas no random effect carries.
// The regression step of the sampling engines estimates the columns before
// the extra ones; a covariate effect declared as an extra column is hardly
// moved (docs/other-models.md, "Covariates and the C matrix"). Methods 1
// and 7 to 9 refuse a matrix with an extra column (an entry in a row after
// the random effects' rows) before the last nExtraEta columns, or a column
// without one among them.
// 1 when level-5 random effect i is sampled by the stochastic approximation
// engine.
int IsSaemRanef(int* i);
// Size of the C matrix: the random effects with a row, the extra columns
// (last, each with a row of its own after the random effects' rows) and the
// columns in all (the thetas it covers).
void GetSaemCMatrixSize(int* nBaseEta, int* nExtraEta, int* nTheta);
// The current subject's C matrix, column-major with nBaseEta + nExtraEta
// rows and nTheta columns (not nTheta x nTheta), and, per column, the random
// effect it belongs to (-1 for a covariate column and an extra column). The
// subject's covariates are set when it is called: a covariate in the matrix
// is read at its first value of the subject.
void GetSaemCMatrix(double* daCMat, int* theta2eta);
// Per column of the C matrix, its theta and whether that theta enters on
// the log scale (1: the random effect's mean is the log of the theta).
void GetSaemThetaInfo(int* iaCColToITheta, int* baCColIsLog);
// The thetas the sampling engines fit by naive pooling, and their number.
// No caller.
void GetSaemNaivePoolThetas(int* nNPTheta, int* iaTheta);

}  // extern "C"
