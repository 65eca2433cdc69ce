#pragma once
// Steps that the first-order and Lindstrom-Bates engines share: the "is
// alive" record, the eta stabilisation, "LLbysub.dat", the standard-error
// area after a stop, the services that are not part of this build yet
// (standard errors, final report, nonparametric step), and the end of every
// process but the first.
#include <string>
#include <vector>

#include "engines/conditional/EngineArgs.h"

// Console record of the first process: "<name> process i of n is alive".
void AliveRecord(const std::string& name20);

// estblups(1) up to 20 times until two successive totals agree within 0.001.
// last: the last total; previous: the one before it (1e100 before the first
// pass); settled: whether they agreed. False when a stop ended it (only with
// stopTests).
struct EtaStabilisation {
  double last = 1e100, previous = 1e100;
  bool settled = false;
};
bool StabiliseEtas(bool stopTests, EtaStabilisation* out);

// "LLbysub.dat" from blupllsub (first process; the values must be combined).
void WriteLLbySub();

// Each subject's term of the linearised objective (fcnthetad2s2, the engine's
// own: FO's or Lindstrom-Bates') at the parameters and etas of the state:
// its share of the reported objective. The post-hoc eta pass that follows
// the fit fills blupllsub with the FOCE-ELS terms at its own etas, which are
// not these methods' likelihood; these take their place for "LLbysub.dat"
// and the report's per-subject table. Each process evaluates its own
// subjects (the others stay 0), as blupllsub is summed over the processes.
std::vector<double> LinearisedTermsBySubject();

// The terms LinearisedTermsBySubject would give at the packed point x (of
// npackglobal elements), and the objective there in f (when given), as one
// of the last objective evaluations left them (the last 2 npack + 2 that
// ended for every subject with every eta at zero, the first-order engine's
// etas, as they are now), when it was at x bit for bit: true then, with
// terms filled; false otherwise, terms untouched.
bool HeldFirstOrderTerms(const double* x, std::vector<double>* terms, double* f = nullptr);

// The terms LinearisedTermsBySubject would give at the point and etas of the
// last fcnthetad2s2 evaluation, that evaluation's own (no subject is run
// again): to be taken right after an evaluation that no stop request ended.
void LastLinearisedTerms(std::vector<double>* terms);

// Every element of the first 3 npack0^2 of the standard-error area marked
// "not computed" (-99).
void MarkStdErrNotComputed(double* stderrtable, int npack0);

// The standard errors at x (npack elements) into the standard-error area.
void EngineStandardErrors(int npack, double* x, double* stderrtable);
// The final report of the engine (the framework's report writer).
void EngineFinalReport(double* stderrtable, const std::string& name20, int* maxiter, double ll);
// The optional nonparametric step when /xnp asked for it, and its processor
// time on the console of the first process; none after a stop request
// (every process calls it at the same point).
void EngineNonparametricStep(int* neta, int* nsubj, double* etaout);
// The eta table into the caller's rows (neta x nsubj), then the
// nonparametric step when asked for, with its runtime line.
void EngineEtasAndNonparametricStep(int* neta, int* nsubj, double* etaout);
// The MAP start of the naive-pooled initialisation, when asked for.
void EngineMapStart(int* neta);
// Log summary, blupllsub combined, MPI finalised; every process but the first
// ends here.
void EngineFinishProcesses();
// A stop request ended the start-up (saveearlyvars.stopinstartup): the fit
// ends at its initial estimates and zero random effects, its likelihood,
// the subjects' shares of it and the standard errors not computed (NaN, and
// -99 in the standard-error area), "LLbysub.dat" written so when llbysub,
// then the report, the engine's own arrays released (release, when given),
// the end of every process but the first and the exit record. t0: the
// engine's processor clock at its start.
void EndStoppedInStartUp(const EngineArgs& a, double t0, bool llbysub,
                         void (*release)() = nullptr);
// "Normal exit from <name> engine" and the exit code (first process).
void NormalExitRecord(const std::string& name20);

// Processor seconds since the process started.
double ProcessorSeconds();
