#pragma once
// Conventions shared by the ODE solvers: the callback signatures, the
// console notice of a fatal solver failure, the explanation of a return code
// and the writing of records to a numbered output unit.
#include <string>

// Right-hand side F(NEQ, T, Y, YDOT): fills YDOT with the derivatives at
// (T, Y). NEQ points at the equation count.
using OdeRhs = void (*)(long* neq, double* t, double* y, double* ydot);

// Evaluates the right-hand side at the start of a step, marked as a point on
// the solution trajectory (the model may record it).
void EvaluateOnTrajectory(OdeRhs fcn, long* neq, double* x, double* y, double* f);
// Jacobian JAC(NEQ, T, Y, ML, MU, PD, NROWPD): fills the column-major matrix
// PD (leading dimension NROWPD) with d(YDOT)/d(Y).
using OdeJac = void (*)(int* neq, double* t, double* y, int* ml, int* mu,
                        double* pd, int* nrowpd);

// Writes one line to output unit `unit`: 6 is the standard output, 27 the
// solvers' message file "fort.27"; other units go to the writer registered
// for them (none: the line is dropped).
void WriteUnitLine(int unit, const std::string& line);
void FlushUnit(int unit);
// Lets another part of the engine (its log) take records for a unit number.
using UnitLineWriter = void (*)(const std::string& line);
using UnitFlusher = void (*)();
void RegisterUnitWriter(int unit, UnitLineWriter writer, UnitFlusher flusher);

// Console notice of a fatal solver failure: where the ODE error files lie.
void executionfailswrite();

// Writes "Error code =" with the code and then the description of the code
// for the ODE level in use to output unit *iunit.
void odecodeexplanation(int* icode, int* iunit);

// The current working directory with "/" separators and trailing blanks
// trimmed; empty when it cannot be read.
std::string SolverWorkingDirectory();
