#pragma once
// Set-up shared by the MPI test programs over the reference model theoph:
// MPI and the data started in every process, and nlme's maximum-likelihood
// estimates (reference.txt) as the engine's parameters.
#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "tests/models/ModelData.h"

namespace theophmpi {

// MPI started, theoph's data read in this process's directory, the
// Runge-Kutta-Verner solver at tight tolerances.
inline void Start() {
  int ierr = 0;
  initializempi(&ierr);
  refmodel::ReadModelDataInProcessDirectory(TARVEX_MODEL_DIR, 5);
  dOdeRTol = dOdeATol = 1e-12;
  int level = 3;
  SetODELevel(&level);
}

// nlme's estimates with the random-effect settings of the eta pass, for the
// engine idengine.
inline void NlmeEstimates(int idengine) {
  GlobalVariables& g = global_variables;
  const double theta[] = {-2.4547037595549139, 0.46573385744353607, -3.2272226260509429,
                          0.70925414277462595};
  for (int i = 1; i <= 4; ++i) g.theta(i) = theta[i - 1];
  g.omega(1, 1) = 0.41419223123155935;
  g.omega(2, 2) = 0.027864999667243921;
  g.omega(1, 2) = g.omega(2, 1) = 0;
  g.idengine = idengine;
  updatedecomp();
  g.ndigitblup = 13;
  g.tolmodlinz = 0.0020000000949949026;
  g.lensigma = 1;
}

}  // namespace theophmpi
