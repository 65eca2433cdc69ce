/*
 * Dispatches a run to the object that carries it out. Each case builds its object over the one run
 * state, runs it to the end and destroys it at the case's closing brace.
 */
#include "driver/RunModes.h"

#include <cstdio>

#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "modes/TarvexModelPlot.h"
#include "modes/TarvexModelPredCk.h"
#include "modes/TarvexModelSim.h"
#include "modes/TarvexModelTest.h"

void RunMode(CTarvex& state) {
  switch (state.iMode) {
    case 1: {
      std::fputs("TestMode:\n", stdout);
      // Flushed so that the heading does not sit in the stdio buffer while the test runs.
      std::fflush(stdout);
      TarvexModelTest test(&state);
      test.RunModelTest();
      break;
    }
    case 2: {
      TarvexModelPredCk predCheck(&state);
      predCheck.RunModelPredCk();
      break;
    }
    case 3: {
      TarvexModelSim sim(&state);
      sim.RunModelSim();
      break;
    }
    case 4: {
      TarvexModelPlot plot(&state);
      plot.RunModelPlot();
      break;
    }
    default: {
      TarvexOptimization optimization(state, state);
      optimization.RunOptimization();
      break;
    }
  }
}
