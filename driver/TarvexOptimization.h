#pragma once
// The estimation run mode: runs the engine of the chosen method (or the
// built-in Markov-chain sampler), then the result writers. It holds the run
// state twice, for reading and for writing.
#include <vector>

class CTarvex;

class TarvexOptimization {
 public:
  TarvexOptimization(const CTarvex& in, CTarvex& out)
      : state(&in), mutableState(&out) {}

  void RunOptimization();

  // Result writers.
  void OutputEstimates(int nFixef, int nRanef5, int nError,
                       const std::vector<double>& work) const;
  void OutputEstimatesBootstrap(int nFixef, int nRanef5, int nError) const;
  void OutputEstimatesSplusDumpFormat(int nFixef, int nRanef5, int nError,
                                      const std::vector<double>& work) const;
  void OutputVarCovarCSV(int nFixef, int nRanef5, int nError,
                         const std::vector<double>& work) const;
  void OutputEtaEtaTable() const;
  void OutputEtaCovariateTable() const;
  void OutputIdCarryTable() const;
  void OutputStrCov() const;
  void OutputDoseFile() const;
  // Both files from one run of each subject.
  void OutputStrCovAndDoseFile() const;
  void OutputIniEstFile() const;
  void OutputPartialDerivatives(int nFixef, int nRanef5, int nError) const;
  void OutputEtaBySubject() const;
  // Delta-method standard errors of the secondary parameters (also kept in
  // secondaryStderr); empty when none are computed.
  std::vector<double> CalcStderrSecondary(
      int nFixef, int N, const std::vector<double>& secondary,
      const std::vector<double>& V, const std::vector<double>& tables) const;

  const CTarvex* state;   // read by the driver and the writers
  CTarvex* mutableState;  // written by the driver (counts, kind of stderr)
};
