#pragma once
// Helpers of the data-input tests: a fresh temporary directory for the files
// a test writes (tests/TempDir.h), and the standard text of the orderly fatal
// end.
#include <string>
#include <vector>

#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "tests/TempDir.h"

namespace datatest {

// Empties the run state's subject-id table and puts in the sentinel that
// keeps it ordered, as the input orchestration does at the start of a run.
// The slots freed are cleared: the run state frees what they hold at exit.
inline void ResetSubjectIds() {
  for (int i = 0; i < tarvex.nIds; i++) {
    delete[] tarvex.idTable[i];
    tarvex.idTable[i] = nullptr;
  }
  tarvex.nIds = 0;
  tarvex.InsertSubjectAt("\x7f\x7f\x7f\x7f", 0);
}

// What the orderly fatal end adds after an error message.
inline std::string ErrorExitLine() {
  return "TarvexErrorExit: close files and exit(1)\n";
}

// The model's name lists, made once as the input orchestration makes them.
struct ModelLists {
  ModelNameList covNames, cmtNames, obsNames;
  ModelNameCounts covCounts, cmtCounts, obsCounts;
  std::vector<double> obsBqlLimits;
  ModelLists() {
    CReadData::GetModelCovariatesCompartmentsAndObservations(
        covNames, covCounts, cmtNames, cmtCounts, obsNames, obsBqlLimits,
        obsCounts);
  }
  void Resolve(CReadData& rd) {
    rd.InitColumnMappingIndexes(covNames, covCounts, cmtNames, cmtCounts,
                                obsNames, obsBqlLimits, obsCounts);
  }
  // Reads the column definitions, then the data file, of one dataset.
  void Read(CReadData& rd, const std::string& colDefs,
            const std::string& dataFile, int bCSV, int& bClockTime,
            int kind = 1) {
    rd.InitColumnMapping(colDefs);
    rd.ReadDataFile_Phase1(kind, dataFile, 0, bCSV, covNames, covCounts,
                           cmtNames, cmtCounts, obsNames, obsBqlLimits,
                           obsCounts, bClockTime);
  }
};

}  // namespace datatest
