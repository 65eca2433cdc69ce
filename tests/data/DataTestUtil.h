#pragma once
// Helpers of the data-input tests: a fresh temporary directory for the files
// a test writes, and the standard text of the orderly fatal end.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/ReadData.h"

namespace datatest {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tarvex_data_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
  }
  ~TempDir() {
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }
  // Writes text to a file of the directory and returns its path.
  std::string Write(const std::string& name, const std::string& text) const {
    std::string file = path_ + "/" + name;
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return file;
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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
