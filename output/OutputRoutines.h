#pragma once
// Result-output services shared by the result writers: the subject runners,
// the store of the secondary parameters' standard errors, the elements of
// the standard-error table and the naive pooled engine's information-based
// covariance as a square matrix.
#include <vector>

class CTarvex;

// Run the current subject (iSubj) through the model so that the installed
// callback table sees its events; restartId becomes the subject's id.
// RUNSUBJ walks event stream 1 in likelihood mode, RUNSUBJTBLS event stream 2
// (the one with the table marks); neither reports a failed subject.
void RUNSUBJ();
void RUNSUBJTBLS();
// After every result file of an estimation is written: ends the run with
// status 1 when a subject's run failed while a user table was written (each
// such subject was named in a warning then), naming the tables and how many
// of their subjects failed.
void EndRunIfTableSubjectsFailed();
// Before a run writes its tables: ends the run (status 1) for a user table
// (a simulation table when simulationTables is set) that can write no row,
// one of a time-based model with neither a time(...), covr(...), dose(...)
// nor obs(...) item outside mode = keep, naming it.
void RefuseTablesWithoutRows(const CTarvex& run, bool simulationTables);
// Which outputs' names RefuseUnknownOutputNames checks: the user tables of an
// estimation, the simulation tables of a predictive check, or the simulation
// tables and the /simvar (and /simvarx) names of the simulation mode.
enum class OutputNamesOf { UserTables, SimulationTables, SimulationMode };
// Before a run writes those outputs, once the model's parameters are set:
// ends the run (status 1) for a name the model does not have among the bare
// and covr(...) names of the tables (an observed variable is a simulation
// table's bare name too) or the /simvar names, naming the output, the name
// and the model's spelling where it differs only in letter case. The model
// is asked while it runs the first subject that reaches an event; when none
// does, the names are taken as they are.
void RefuseUnknownOutputNames(const CTarvex& run, OutputNamesOf which);
// Runs the current subject from event stream 2 in simulation mode with
// residual errors drawn, the model's time limit set to *maxTime for the run
// (and set back after it), *flagA as the run's unused flag and *flagB as the
// model's predictive-check switch. A failed subject (also one that fails
// past its last data row) raises its model exception, with "its run failed"
// when the model stored no message.
void SIMSUBJ(double* maxTime, int* flagA, int* flagB);
// Runs, in likelihood mode and under restartId, the subject whose part of an
// event stream starts at cursor; returns the position behind it.
const unsigned char* RunEta5(const unsigned char* cursor);

// Standard errors of the secondary parameters from the last computation of
// the text report; empty when none were computed.
extern std::vector<double> secondaryStderr;

// The covariance of packed parameters p and q (counted from 0) in block
// `block` of the standard-error table (3 blocks of nPack x nPack, column by
// column). 0 when either has no row in the table, and when the variance of
// either is not computed: an engine marks that with a negative variance
// (ZUDOD's -99) or leaves a value that is not a number.
double StderrTableCovariance(const std::vector<double>& table, int nPack, int block, int p,
                             int q);

// The fixed effects (counted from 0) held at their values by equal bounds
// (/fixef: low = init = high): not estimated, without a standard error.
std::vector<int> HeldFixedEffects(int nFixef);
// The number of estimated parameters: the engine's packed ones (the naive
// pooled method's thetas) less the held fixed effects.
int EstimatedParameterCount(int nPack, int nFixef);

// Order m of the naive pooled engine's information-based covariance (the
// engine's theta count less one); 0 when there is none.
int GetVinfOrder();
// Expands that packed covariance into out (m x m, symmetric; supplied by the
// caller) and returns m.
int GetVinfSquareMatrix(double* out);
