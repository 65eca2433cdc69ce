#pragma once
// A run replaces nothing of the run before until its start is accepted, so
// that a run refused at start-up (an error in its options, column
// definitions or data, a set-up that cannot be made, a model that cannot be
// evaluated at the starting values) leaves every file of the run before as
// it was:
//   - the start-up records of the input ("IniCovr.txt", "IniCarry.txt",
//     "MultCovr.txt", and "OpCodes.txt", "OpCodes2.txt" with /opcodes) are
//     written complete beside their files and take their names only then
//     (or join the set of results open then, an estimation's, and take
//     their names with it, driver/ResultFile.h);
//   - the solver files of the run before ("fort.27", "integration_errors.txt")
//     are set aside rather than removed: removed when the run is accepted,
//     put back when it ends before (unless it wrote such a file itself,
//     whose messages explain its end);
//   - the engine log that an engine begins, and the empty "tarvexflags.asc"
//     of a folder without one, wait as well (engine/EngineStartFiles.h).
// The run is accepted when its engine has evaluated the objective at the
// starting values, when it replaces a result of the run before (a fit
// without an engine, a simulation, a predictive check, a plot), and at the
// end of a run that ends well.
class ResultFile;

// The run's start is provisional from the call on (the job sequence calls
// it once the command line is read). Without the call, as in programs that
// only use parts of the engine, every run counts as accepted and nothing
// waits.
void BeginRunStart();
bool RunAccepted();

// Takes a finished staged file (ResultFile::Finish done, not committed):
// it takes its name when the run is accepted (at once when it is already),
// and is removed when the process ends before.
void HoldUntilAccepted(ResultFile& file);

// Sets the solver files of the run before aside (they are removed at once
// when the run is already accepted).
void SetAsideEarlierSolverFiles();

// Accepts the run: the start-up records take their names, or join the open
// set of results (a file that cannot be moved ends the run, naming it), the
// solver files set aside are removed, and the engine's waiting files take
// their places. Nothing when the run is accepted already.
void AcceptRun();

// A process of an MPI job other than the first, once its engine has started
// MPI, ends in the engine and writes none of the fit's results: it drops its
// start-up records then (their temporary files removed) rather than hold
// them, hidden, until it ends, so that a job interrupted meanwhile leaves
// nothing of it behind in its folder.
void LeaveResultsToFirstProcess();
