#pragma once
// The steps of the engine start-up (initengine), each run by every process.
#include <vector>

// Bounds of the thetas from the model (the residual standard deviation of a
// Gaussian model gets its own), the bounds table on the console and the
// checks of the initial thetas; a violation ends the run through the model
// exception once all violations have been reported.
void StartupBounds();
// The lower bound of the residual deviation of a Gaussian fit is there to
// keep the likelihood from collapsing, but a bound of 0.001 would hold the
// deviation of data in small units above its optimum (doses and
// concentrations in g/L: a deviation of 5e-4 held at 0.001, the fit reported
// converged). Once the initial predictions are known, the bound comes down
// to a hundredth of their residuals' scale where that is lower; data whose
// residuals are of a usual size keep the bound as it was.
void ScaleResidualFloor();
// The omega mask (1 estimated, -1 frozen, 0 zero) and the frozen values, the
// packed starting vector with its typical magnitudes, the parameter names
// and the record formats of the standard-error tables.
void StartupOmegaStructure();
void StartupParameterNames();
void StartupStdErrFormats();
// The objective at the starting point with zero random effects; an unusable
// one ends the run.
double StartupObjective(int ne, int ns, double* etatab);
// Sets ipresample for a run from the front end and, when it is 1, presamples
// every subject with observations from npresample points (point k is
// column k of the leneta x npresample table).
void StartupPresample(std::vector<double>& points, std::vector<double>& work);
// The initial thetas, omega and residual deviation back in the parameter
// state and the packed vector, as the start-up took them (a fit that a stop
// request ended in its start-up reports them).
void RestoreInitialParameters(const double* theta0, int nth0, const double* omega0, int ne);
