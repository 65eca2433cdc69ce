// The engine bridge's switches of the ODE error reporter and the description
// texts of solver return codes.
#include "engine/EngineRoutines.h"
#include "eval/ODEErrorReporter.h"

int handlingOdeErrors = 0;
bool ODEStdErrWrite = false;

void starthandlingodeerrors_() { handlingOdeErrors = 1; }

void stophandlingodeerrors_() {
  ODEStdErrWrite = false;
  handlingOdeErrors = 0;
}

void startodestderrwrite_() { ODEStdErrWrite = true; }

int NeedHandleODEErrors() { return handlingOdeErrors; }

int NeedWriteStderrODEErrors() { return ODEStdErrWrite ? 1 : 0; }

int odeerroroccurred_() { return reporter.CheckStderrODEWritten() ? 1 : 0; }

void setodeerrorlocationresiduals_() {
  reporter.SetODEErrorLocation("generation of Residuals worksheet.");
}
