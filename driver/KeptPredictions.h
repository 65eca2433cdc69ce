#pragma once
// Prediction runs kept from the engine's final pass for the residual table
// (driver/KeptPredictions.cpp); the engine's side, keepnextprediction_ and
// clearkeptpredictions_, is declared with the bridge in engine/EngineRoutines.h.

// The main standard deviation the bridge last handed to the model: an input
// of every prediction run.
void NoteMainSigma(double sigma);

// Called by every prediction run of subject (from 0) with its outputs (n
// observations; n < 0 for a failed run): kept when the engine asked for it.
void KeepPredictionIfAsked(int subject, const double* x, const double* tLastDose,
                           const int* whichDose, const int* whichReset, const double* pred,
                           const double* obs, const double* varFunc, const int* whichObs, int n);

// The outputs of the run of subject (from 0) that getpred_ would make now,
// from a kept run with the same inputs bit for bit; false (nothing written)
// when there is none or it holds more than capacity observations.
bool TakeKeptPrediction(int subject, double* x, double* tLastDose, int* whichDose,
                        int* whichReset, double* pred, double* obs, double* varFunc,
                        int* whichObs, int capacity, int* n);
