#include "driver/RunFiles.h"

#include <sys/stat.h>
#include <strings.h>


#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/FilePlace.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/EngineSizing.h"

namespace {

enum RunMode { kEstimation = 0, kTest = 1, kPredCheck = 2, kSimulation = 3, kPlot = 4 };

class FileList {
 public:
  void Add(const std::string& path, const char* role, RunFile::Use use) {
    if (!path.empty()) files_.push_back({path, role, use, "", ""});
  }
  // A result written whatever its name: an empty one is listed, to be
  // refused with the line unnamed.
  void Named(const std::string& path, const char* role, const std::string& unnamed,
             const std::string& unopened = "") {
    files_.push_back({path, role, RunFile::Result, unnamed, unopened});
  }
  void Read(const std::string& path, const char* role) { Add(path, role, RunFile::Read); }
  void Result(const std::string& path, const char* role) { Add(path, role, RunFile::Result); }
  void Record(const std::string& path, const char* role) { Add(path, role, RunFile::Record); }
  std::vector<RunFile>& files() { return files_; }

 private:
  std::vector<RunFile> files_;
};

void AddInputs(const CTarvex& run, FileList& list) {
  list.Read(run.sColdefsFile1, "the column-definition file");
  list.Read(run.sDataFile1, "the data file");
  list.Read(run.sColdefsFile2, "the column-definition file of the dosing data");
  list.Read(run.sDataFile2, "the dosing data file");
  list.Read(run.sColdefsFile3, "the column-definition file of the override data");
  list.Read(run.sDataFile3, "the override data file");
  list.Read(run.sColdefsFile4, "the column-definition file of the parameter data");
  list.Read(run.sDataFile4, "the parameter data file");
  list.Read(run.sFixefFile, "the fixed-effect override file");
  for (const std::string& flags : run.saFlagFiles) list.Read(flags, "the flag file");
  if (run.iMode == kEstimation) {
    // Embedded in the dump.
    list.Read(run.sModelTextFile, "the model text file");
    list.Read("tarvexflags.asc", "the engine flag file");
    list.Read("zudodflags.asc", "the engine flag file");
  }
  if (run.iMode == kPlot) {
    list.Read(run.sPlotInFile, "the plot request file");
    list.Read(run.sPlotInAsciiFile, "the plot request file");
  }
}

// The results a fit writes under fixed names that hold that one fit's
// results: when its results take their names, those it did not write are
// removed (FitResultNames). Left out: "posteriors.dat", the start a later
// ZUDOD run may read; the bootstrap records and "BootSubj.csv", which every
// replicate extends; the running records and diagnostic files below, which
// each run that writes them begins afresh.
struct FitResult {
  const char* name;
  const char* role;
  RunFile::Use use;
};
const FitResult kFitResults[] = {
    {"histLL.asc", "the iteration history", RunFile::Record},
    {"histTheta.asc", "the iteration history", RunFile::Record},
    {"bluptable.dat", "the result file", RunFile::Result},
    {"std_errors.asc", "the result file", RunFile::Result},
    {"LLbysub.dat", "the result file", RunFile::Result},
    {"nparsupport.asc", "the result file", RunFile::Result},
    {"etameansnp.asc", "the result file", RunFile::Result},
    {"EtaStacked000.csv", "the result file", RunFile::Result},
    {"EtaStacked001.csv", "the result file", RunFile::Result},
    {"EtaStacked002.csv", "the result file", RunFile::Result},
    {"EtaStacked003.csv", "the result file", RunFile::Result},
    {"EtaStacked004.csv", "the result file", RunFile::Result},
    {"IdEta.txt", "the result file", RunFile::Result},
    {"VarCoVar.csv", "the result file", RunFile::Result},
    {"EtaEta.txt", "the result file", RunFile::Result},
    {"EtaCov.txt", "the result file", RunFile::Result},
    {"IdCarry.csv", "the result file", RunFile::Result},
    {"StrCov.txt", "the result file", RunFile::Result},
    {"doses.csv", "the result file", RunFile::Result},
    {"iniest.csv", "the result file", RunFile::Result},
    {"ParDer.csv", "the result file", RunFile::Result},
    {"VIFParm.csv", "the result file", RunFile::Result},
    {"VIFObs.csv", "the result file", RunFile::Result},
    {"EtaShrinkageBySubject.txt", "the result file", RunFile::Result},
};

// The files an estimation run writes, whatever its method.
void AddEstimationFiles(const CTarvex& run, FileList& list) {
  list.Record("progress.txt", "the progress file");
  list.Record(ENGINE_LOG_FILE, "the engine log");
  for (int unit : {29, 31, 41, 43, 49, 50, 51, 65, 70, 72, 96, 98, 99})
    list.Record("fort." + std::to_string(unit), "the diagnostic file");
  // Written at the end of an importance-sampling run, read back at the start
  // of one with /xstartfromsavedposteriors: one role.
  list.Result("posteriors.dat", "the posteriors file");
  for (const FitResult& r : kFitResults) list.Add(r.name, r.role, r.use);
  list.Result(run.sOutFile, "the report file");
  if (iBootSeed >= 0) {
    list.Result("BootSubj.csv", "the bootstrap record file");
    for (const std::string& name : BootstrapRecordFiles(run.sOutFile))
      list.Result(name, "the bootstrap record file");
  }
  list.Result(run.sSplusFile, "the dump file");
}

void AddModeFiles(const CTarvex& run, FileList& list) {
  switch (run.iMode) {
    case kEstimation:
      AddEstimationFiles(run, list);
      break;
    case kPredCheck:
      list.Named(run.sPredOutFile, "the predictive-check output file",
                 "the predictive-check output file (/predout) has an empty name");
      for (const char* name :
           {"predcheck0.csv", "predcheck1.csv", "predcheck2.csv", "predcheck0_cat.csv",
            "predcheck1_cat.csv", "predcheck2_cat.csv", "predcheck_bql.csv"})
        list.Result(name, "the predictive-check file");
      break;
    case kSimulation:
      list.Named(run.sSimOutFile, "the simulation output file",
                 "the simulation output file (/simout) has an empty name");
      list.Result("VIFParm.csv", "the result file");
      list.Result("VIFObs.csv", "the result file");
      break;
    case kPlot:
      // The plot mode's own words for an output it cannot open, and what
      // names the file when none was given.
      list.Named(run.sPlotOutFile, "the plot output file",
                 "Failed to open output file '': the plot output file has no name (a plot "
                 "run needs /plotout file)",
                 "Failed to open output file '" + run.sPlotOutFile + "'");
      break;
  }
}

// The tables the run writes: the user tables after an estimation, the
// simulation tables in the simulation and predictive-check modes.
void AddTables(const CTarvex& run, FileList& list) {
  const std::string unnamed = " statement of the column-definition file '" + run.sColdefsFile1 +
                              "' has an empty file name (file = \"\")";
  for (const auto& m : run.rd1.colmaps) {
    if (!m) continue;
    if (run.iMode == kEstimation && m->GetType() == CMT_Table)
      list.Named(static_cast<const CColumnMappingTable&>(*m).sFileName, "the table file",
                 "a table(...)" + unnamed);
    if ((run.iMode == kSimulation || run.iMode == kPredCheck) && m->GetType() == CMT_SimTbl)
      list.Named(static_cast<const CColumnMappingSimTbl&>(*m).sFileName,
                 "the simulation table file",
                 "a simtbl(...)" + unnamed);
  }
}

}  // namespace

std::vector<RunFile> RunFiles(const CTarvex& run) {
  FileList list;
  AddInputs(run, list);
  // Removed at start-up in every mode; written while the run goes on.
  list.Record("fort.27", "the solver message file");
  list.Record("integration_errors.txt", "the ODE error file");
  if (run.iMode != kTest) {
    for (const char* name : {"IniCovr.txt", "IniCarry.txt", "MultCovr.txt"})
      list.Result(name, "the start-up record file");
    if (run.bOpcodes) {
      list.Result("OpCodes.txt", "the event listing");
      list.Result("OpCodes2.txt", "the event listing");
    }
    AddModeFiles(run, list);
    AddTables(run, list);
  }
  return std::move(list.files());
}

FileIdentity::FileIdentity(const std::string& path) : m_path(path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    m_exists = true;
    m_stream = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    return;
  }
  int err = 0;
  m_place = WrittenPlace(path, err);
  m_placed = err == 0;
}

bool FileIdentity::Same(const FileIdentity& o) const {
  if (m_exists || o.m_exists) {
    if (!(m_exists && o.m_exists && m_dev == o.m_dev && m_ino == o.m_ino)) return false;
    // Still one file when looked at together (this name, the other, this
    // again): two files that exist at once never share an inode.
    const FileIdentity again(m_path), other(o.m_path), third(m_path);
    auto one = [](const FileIdentity& a, const FileIdentity& b) {
      return a.m_exists && b.m_exists && a.m_dev == b.m_dev && a.m_ino == b.m_ino;
    };
    return one(again, other) && one(other, third);
  }
  return m_placed && o.m_placed && m_place == o.m_place;
}

std::vector<std::string> FitResultNames() {
  std::vector<std::string> names;
  for (const FitResult& r : kFitResults) names.push_back(r.name);
  return names;
}

std::vector<std::string> BootstrapRecordFiles(const std::string& report) {
  if (report.empty()) return {};
  const bool txt = report.size() >= 4 &&
                   strcasecmp(report.c_str() + report.size() - 4, ".txt") == 0;
  const std::string base = txt ? report.substr(0, report.size() - 4) : report;
  std::vector<std::string> files = {base + ".bin.txt", base + ".bin"};
  if (txt) files.push_back(base + ".csv");
  return files;
}

std::vector<std::string> BootstrapExtendedFiles(const std::string& report) {
  std::vector<std::string> files = BootstrapRecordFiles(report);
  files.push_back("BootSubj.csv");
  return files;
}
