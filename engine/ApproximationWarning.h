#pragma once
// What method 5 runs on a model whose likelihood is its own (not Gaussian):
// the first-order conditional Hessian of FOCE-ELS needs the Gaussian
// likelihood, so the engine integrates each subject by the Laplace
// approximation (or by adaptive quadrature, when asked), and the driver has
// changed methods 3, 4 and 8 into method 5. The warning says so at the start
// of the engine.
#include <string>

// The warning text (without "Warning: ") for a run of method 5 on such a
// model: methodAsked the method of the command line (3, 4, 8 or 5),
// focehessAsked the first-order conditional Hessian the settings asked for
// (1 FOCE-ELS), norderagq the quadrature nodes per random effect (1: none).
// Empty when the run is what was asked: method 5 with the Laplace
// approximation or with quadrature.
std::string approximationwarning(int methodAsked, int focehessAsked, int norderagq);
