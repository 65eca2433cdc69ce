// Stand-ins for the result writers of an estimation run until the result
// output is built: each reports which output this build cannot write, and
// the estimation driver ends the run with status 1 after the last writer.
#include <vector>

#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "driver/TarvexOptimizationWriters.h"

void CTarvex::OpenTables() const {
  ResultWriterUnavailable("the user tables (opening their files)");
}
void CTarvex::OutputTables(int, int) const {
  ResultWriterUnavailable("the user tables");
}
void CTarvex::CloseTables() const {}
void CTarvex::OutputVarianceInflationFactors(int, int, int) const {
  ResultWriterUnavailable("the variance-inflation files");
}

void TarvexOptimization::OutputEstimatesBootstrap(int, int, int) const {
  ResultWriterUnavailable("the bootstrap record");
}
void TarvexOptimization::OutputEstimatesSplusDumpFormat(
    int, int, int, const std::vector<double>&) const {
  ResultWriterUnavailable("the S-PLUS dump results file (dmp.txt)");
}
void TarvexOptimization::OutputVarCovarCSV(int, int, int,
                                           const std::vector<double>&) const {
  ResultWriterUnavailable("the variance-covariance CSV file");
}
