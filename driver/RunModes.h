#pragma once
// Starts the run mode that tarvex.iMode names: 1 test (after "TestMode:" on
// the standard output), 2 predictive check, 3 simulation, 4 plot, anything
// else estimation.
class CTarvex;
void RunMode(CTarvex& state);
