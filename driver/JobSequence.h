#pragma once
// One start of the executable runs one job: the command line, the data, the
// parameter vector, the subjects and fixed-effect settings, then exactly one
// run mode (estimation, test, predictive check, simulation or plot).

class CTarvex;

// The job sequence. Returns the exit status of the process: 0 for a
// completed job or a help request (no argument at all also shows the usage),
// 1 for a command-line error. A CModelException raised from the seeding
// step on is printed and ends the process through TarvexErrorExit (status
// 1); one raised earlier, or any other exception, leaves doit.
int doit(int argc, char** argv);

// The process entry's body: doit inside a handler that catches every
// exception, prints "something went wrong", finalises MPI when it was
// initialised and not yet finalised, and returns 1.
int RunProcess(int argc, char** argv);

// The Gaussian-likelihood flag handed to the optimisation set-up: -1 outside
// estimation mode; in estimation mode (after the model's bounds and initial
// values are restored) 1 for methods 3, 4, 8 and 9 and 0 for the others when
// the model allows a Gaussian fit; otherwise methods 3, 4 and 8 become 5 with
// 0, method 9 keeps 1 and the others get 0.
int ChooseGaussianFlag(const CTarvex& state);

// Finalises MPI only when it was initialised and is not finalised yet.
void FinalizeMpiIfActive();

// The units of the mapped time, covariate, observation and dose columns of
// the three datasets become the units of the model variables; a variable
// keeps the first unit it is given.
void CollectVariableUnits(const CTarvex& state);

// Test seam: when set, called right after the random generator is seeded,
// inside the part of the job that catches model exceptions.
extern void (*jobAfterSeedingHook)();
