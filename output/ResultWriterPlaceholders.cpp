// Stand-ins for the result writers of an estimation run until the result
// output is built: each reports which output this build cannot write, and
// the estimation driver ends the run with status 1 after the last writer.
#include <vector>

#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "driver/TarvexOptimizationWriters.h"


void TarvexOptimization::OutputEtaEtaTable() const {
  ResultWriterUnavailable("the eta-eta table");
}
void TarvexOptimization::OutputEtaCovariateTable() const {
  ResultWriterUnavailable("the eta-covariate table");
}
void TarvexOptimization::OutputIdCarryTable() const {
  ResultWriterUnavailable("the id carry-along table");
}
void TarvexOptimization::OutputStrCov() const {
  ResultWriterUnavailable("the structural-parameter covariate file");
}
void TarvexOptimization::OutputDoseFile() const {
  ResultWriterUnavailable("the dose file");
}
void TarvexOptimization::OutputIniEstFile() const {
  ResultWriterUnavailable("the initial-estimates file");
}
void TarvexOptimization::OutputPartialDerivatives(int, int, int) const {
  ResultWriterUnavailable("the partial-derivatives file");
}
void TarvexOptimization::OutputEtaBySubject() const {
  ResultWriterUnavailable("the per-subject eta file");
}
