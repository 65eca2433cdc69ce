// The check of the table file names: a `table` or `simtbl` statement may
// name any file, and its file is replaced when the table is written, so a
// table that names an input of the run, one of its result files or the file
// of another table is refused before the run writes anything.
#include "output/TableFileNames.h"

#include <sys/stat.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineSizing.h"

namespace {

// Compares the file of each table the run will write with the run's inputs, its other result files
// and the tables listed before it, and ends the run with a message at the first match.
// CheckTableFileNames gathers the lists, which depend on iMode, and SameFile decides each pair,
// whether or not the files exist yet. The check has to come before any writer opens a file, as an
// input could by then have been replaced. Test and plot modes write no tables, so nothing is
// compared there.
enum RunMode { kEstimation = 0, kTest = 1, kPredCheck = 2, kSimulation = 3, kPlot = 4 };

// An empty path stands for a file this run does not have, and is left out of the comparison.
void Add(std::vector<RunFile>& files, const std::string& path, const char* what) {
  if (!path.empty()) files.push_back({path, what});
}

// The tables the run writes: the user tables after an estimation, the
// simulation tables in the simulation and predictive-check modes.
std::vector<RunFile> WrittenTables(const CTarvex& run) {
  std::vector<RunFile> tables;
  for (const auto& m : run.rd1.colmaps) {
    if (!m) continue;
    // The type is tested before the cast, which is valid only for a mapping of that very kind.
    if (run.iMode == kEstimation && m->GetType() == CMT_Table)
      tables.push_back({static_cast<const CColumnMappingTable&>(*m).sFileName, "table"});
    if ((run.iMode == kSimulation || run.iMode == kPredCheck) && m->GetType() == CMT_SimTbl)
      tables.push_back(
          {static_cast<const CColumnMappingSimTbl&>(*m).sFileName, "simulation table"});
  }
  return tables;
}

// A table that names the report gives "Error: the table file 'out.txt' is also the report file
// 'out.txt'; give the table another file name." The callers rely on this not returning.
[[noreturn]] void Refuse(const RunFile& table, const std::string& other) {
  std::fprintf(stderr,
               "Error: the %s file '%s' is also %s; give the %s another file name.\n",
               table.what.c_str(), table.path.c_str(), other.c_str(), table.what.c_str());
  TarvexErrorExit();
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
  // Once either file exists, device and inode decide, so a hard or symbolic link to an input
  // counts as that input however it is spelled. If only one of them exists, they are different
  // files.
  if (ea || eb) return ea && eb && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  namespace fs = std::filesystem;
  std::error_code ec1, ec2;
  // Neither file exists yet, so the paths are compared in full, normalised form: "a.csv",
  // "./a.csv" and "x/../a.csv" then agree. The error codes keep a failing path from throwing.
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
  return !ec1 && !ec2 && pa == pb;
}

// "run.TXT" gives run.bin.txt, run.bin and run.csv, since the ending is matched in either case and
// cut off. "run.out" keeps its ending and gives run.out.bin.txt and run.out.bin, with no .csv.
std::vector<std::string> BootstrapRecordFiles(const std::string& report) {
  if (report.empty()) return {};
  // The length test keeps the pointer from falling before the start of a short name.
  const bool txt = report.size() >= 4 &&
                   strcasecmp(report.c_str() + report.size() - 4, ".txt") == 0;
  const std::string base = txt ? report.substr(0, report.size() - 4) : report;
  std::vector<std::string> files = {base + ".bin.txt", base + ".bin"};
  if (txt) files.push_back(base + ".csv");
  return files;
}

// The second part of each entry is worded to follow "is also" in the message of Refuse.
std::vector<RunFile> RunInputFiles(const CTarvex& run) {
  std::vector<RunFile> files;
  Add(files, run.sColdefsFile1, "the column-definition file");
  Add(files, run.sDataFile1, "the data file");
  Add(files, run.sColdefsFile2, "the column-definition file of the dosing data");
  Add(files, run.sDataFile2, "the dosing data file");
  Add(files, run.sColdefsFile3, "the column-definition file of the override data");
  Add(files, run.sDataFile3, "the override data file");
  Add(files, run.sColdefsFile4, "the column-definition file of the parameter data");
  Add(files, run.sDataFile4, "the parameter data file");
  Add(files, run.sFixefFile, "the fixed-effect override file");
  for (const std::string& flags : run.saFlagFiles) Add(files, flags, "a flag file");
  Add(files, run.sModelTextFile, "the model text file");
  // These two have fixed names and are relative to the working directory, so they are listed
  // without an option to look up.
  if (run.iMode == kEstimation) {
    Add(files, "tarvexflags.asc", "the engine flag file");
    Add(files, "zudodflags.asc", "the engine flag file");
  }
  if (run.iMode == kPlot) {
    Add(files, run.sPlotInFile, "the plot input file");
    Add(files, run.sPlotInAsciiFile, "the plot input file");
  }
  return files;
}

// The list has to keep step with the writers: a result file whose name is not here can be taken by
// a table without a message.
std::vector<RunFile> RunResultFiles(const CTarvex& run) {
  std::vector<RunFile> files;
  // Returns before the names common to the other modes are added, so a test run has no result
  // files at all.
  if (run.iMode == kTest) return files;
  const char* const result = "a result file of the run";
  for (const char* name : {"IniCovr.txt", "IniCarry.txt", "MultCovr.txt", "OpCodes.txt",
                           "OpCodes2.txt", "integration_errors.txt", "fort.27"})
    Add(files, name, result);
  switch (run.iMode) {
    case kEstimation:
      Add(files, run.sOutFile, "the report file");
      Add(files, run.sSplusFile, "the dump file");
      for (const char* name :
           {"VarCoVar.csv", "EtaEta.txt", "EtaCov.txt", "IdEta.txt", "IdCarry.csv",
            "StrCov.txt", "doses.csv", "iniest.csv", "ParDer.csv", "VIFParm.csv",
            "VIFObs.csv", "EtaShrinkageBySubject.txt", "BootSubj.csv", "progress.txt",
            ENGINE_LOG_FILE, "bluptable.dat", "posteriors.dat", "std_errors.asc",
            "LLbysub.dat", "histLL.asc", "histTheta.asc", "nparsupport.asc",
            "etameansnp.asc"})
        Add(files, name, result);
      // Covers EtaStacked000.csv to EtaStacked004.csv.
      for (int pass = 0; pass < 5; ++pass) {
        char name[32];
        std::snprintf(name, sizeof name, "EtaStacked%03d.csv", pass);
        Add(files, name, result);
      }
      // The numbered diagnostic files of the sampling engines.
      for (int unit : {29, 31, 41, 43, 49, 50, 51, 65, 70, 72, 96, 98, 99})
        Add(files, "fort." + std::to_string(unit), result);
      // A negative seed means these record files are not listed; otherwise their names follow from
      // that of the report.
      if (iBootSeed >= 0)
        for (const std::string& name : BootstrapRecordFiles(run.sOutFile))
          Add(files, name, "a bootstrap record file");
      break;
    case kPredCheck:
      for (const char* name :
           {"predcheck0.csv", "predcheck1.csv", "predcheck2.csv", "predcheck0_cat.csv",
            "predcheck1_cat.csv", "predcheck2_cat.csv", "predcheck_bql.csv"})
        Add(files, name, result);
      Add(files, run.sPredOutFile, "the predictive-check output file");
      break;
    case kSimulation:
      Add(files, run.sSimOutFile, "the simulation output file");
      Add(files, "VIFParm.csv", result);
      Add(files, "VIFObs.csv", result);
      break;
    case kPlot:
      Add(files, run.sPlotOutFile, "the plot output file");
      break;
  }
  return files;
}

void CTarvex::CheckTableFileNames() const {
  const std::vector<RunFile> tables = WrittenTables(*this);
  // Without tables there is nothing to compare, and the lists need not be built.
  if (tables.empty()) return;
  std::vector<RunFile> others = RunInputFiles(*this);
  for (const RunFile& r : RunResultFiles(*this)) others.push_back(r);
  for (size_t t = 0; t < tables.size(); ++t) {
    for (const RunFile& o : others)
      if (SameFile(tables[t].path, o.path)) Refuse(tables[t], o.what + " '" + o.path + "'");
    // Looking only at earlier tables takes each pair once and keeps a table from matching itself.
    // With three tables the pairs are 1-0, 2-0 and 2-1, and the later table is the one refused.
    for (size_t u = 0; u < t; ++u)
      if (SameFile(tables[t].path, tables[u].path))
        Refuse(tables[t], "the file of the " + tables[u].what + " '" + tables[u].path + "'");
  }
}
