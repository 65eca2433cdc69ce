#pragma once
// The run state: everything one start of the executable knows about its job
// (class CTarvex, the process-wide instance `tarvex`), and beside it the run
// globals (subject records, the parameter pointer table, random-effect
// counts, omega, fixed-effect/theta maps and the engine results the writers
// print). The option values the command line sets outside the object are in
// driver/RunOptions.h.
//
// Other parts of the system sometimes name members differently; they are the
// same members: rdMain/rdDosing/rdParams = rd1/rd2/rd4, subjectIds = idTable,
// nSubjectIds = nIds, rowSource = rowOrder, nMergedRows = nRows,
// iMergedRow = iRow, iRowMain/iRowDosing/iRowParams = iRow1/iRow2/iRow4,
// sColDefFileN = sColdefsFileN, bOpCodes = bOpcodes, bSort = bSortInput,
// bCSV = bStrictCsv, bClockTime = bDateColumn,
// dMinPositiveObsStart/dMinPositiveObs = dMinObsStart/dMinObs.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CReadData;            // one dataset (data/ReadData.h)
class DataBuffer;           // one subject event stream (data input)
class CColumnMappingTable;  // a `table` statement (data/ColumnMapping.h)
class CColumnMappingSimTbl; // a `simtbl` statement
struct SubjectId;           // mutil/Subject.h
struct SubjectRecord;       // driver/SubjectRecord.h
struct CovariateLinks;      // data/ReadData.h
class CGetBinDataCollector; // modes/BinDataCollector.h

// The columns of the residual table of an estimation run (CTarvex::Residuals).
struct ResidualTable {
  std::vector<int> counts;  // observations of each subject
  std::vector<double> ivar, tad, pred, ipred, dv, ires, predse, weight, iwres, wres, cwres,
      pcwres, cdfpcwres, cdfdv;
  std::vector<std::string> obsNames;
  std::vector<int> whichDose, whichReset;
};

class CTarvex {
 public:
  CTarvex();
  ~CTarvex();
  CTarvex(const CTarvex&) = delete;
  CTarvex& operator=(const CTarvex&) = delete;

  // ---- data, in declaration order ----
  int iMode;  // 0 estimation, 1 test, 2 predictive check, 3 simulation, 4 plot
  // The three datasets and the two event streams live as long as the run
  // state; they are held by reference so that this header needs only their
  // names (use them exactly like members: tarvex.rd1.colmaps).
  CReadData& rd1;  // dataset code 1: /d1 or the first two positional words
  CReadData& rd2;  // dataset code 2: /d2
  CReadData& rd4;  // dataset code 4: /d4
  DataBuffer& stream1;  // run by estimation, predictive check and simulation
  DataBuffer& stream2;  // the variant the tables are produced from
  std::string sModelDll;       // /model; "./Model.dll"; stored only
  std::string sModelTextFile;  // /modeltext; "./test.mdl"
  std::string sColdefsFile1, sDataFile1;
  std::string sColdefsFile2, sDataFile2;
  std::string sColdefsFile3, sDataFile3;  // fixed-effect override pair
  std::string sColdefsFile4, sDataFile4;
  std::string sFixefFile;      // /fixef
  std::vector<std::string> saFlagFiles;  // the "@" flag files read, in order
  // The options of the option table that were given (their table names, as
  // "xisample"), each with its value word ("" for none); the last one wins.
  std::map<std::string, std::string> optionsGiven;
  int bOpcodes;                // /opcodes
  int bSortInput;              // /sort
  int bStrictCsv;              // /csv
  int iStderrDiff;             // /xstderr: 0 none, 1 central, 2 forward
  int iStderrMethod;           // 0 Hessian, 1 sandwich, 2 score, 3 automatic
  int bDateColumn;             // set by the data reader on a date column
  int iSample;                 // /xisample; 300
  int iMapAssist;              // /xmapassist
  int iMapNP;                  // /xmapnp
  int iImpSampDof;             // /ximpsampdof, -3..30
  int bRunFromUI;              // any of /xmcpem /xpemrunall /xpresample
                               // /xsirsamp /xburnin was given
  int iMcPem;                  // /xmcpem
  int iPemRunAll;              // /xpemrunall
  int iPresample;              // /xpresample
  int iSirSamp;                // /xsirsamp; 10
  int iBurnin;                 // /xburnin
  int iNonOmegaBurn;           // /xnonomegaburn
  int iNoBurn;                 // /xnoburn (stored only)
  int iStartFromSavedPosteriors;  // /xstartfromsavedposteriors
  double dAccRatio;            // /xaccratio; 0.1
  int iScramble;               // /xscramble
  int nParDerSteps;            // /pardern
  double dParDerDelta;         // /parderd
  int iLogTran;                // /logtran
  int bOldStyleForwardCovariates;  // /oldstyleforwardcovariates
  double dMinObsStart;         // 1e100
  double dMinObs;              // smallest positive observation; 1e100
  std::string sOutFile;        // "out.txt"
  std::string sSplusFile;      // "dmp.txt"
  std::string sSimOutFile;     // "dat3.txt"
  std::string sPredOutFile;    // "dat2.txt"
  std::string sPlotInFile;
  std::string sPlotInAsciiFile;
  std::string sPlotOutFile;
  int nSubjCounted;
  int nObsCounted;
  int nParamCount;             // size of the parameter vector
  std::vector<std::uint16_t> rowOrder;  // dataset code of each merged row
  int whichRD;                 // 1, 2 or 4; 0 for none
  int iRow;                    // position in rowOrder
  int iRow1, iRow2, iRow4;     // current row within rd1, rd2, rd4
  int nRows;                   // number of merged rows
  int nIds;                    // entries of idTable in use
  int nIdCapacity;             // slots of idTable; 100
  char** idTable;              // sorted subject-id texts (owned, NUL-ended)
  // Whether a covariate of the model's C matrix (GetCovariateIsInCMatrix)
  // takes more than one value within a subject, as the data encoding found.
  bool bCMatrixCovariateVaries = false;
  std::vector<std::string> cvMeanNames;
  std::vector<double> cvMeans;
  std::vector<std::string> cvMedianNames;
  std::vector<double> cvMedians;

  // ---- small operations ----
  // rd1/rd2/rd4 for whichRD 1/2/4, else null (inline: the data input asks
  // several times per row).
  CReadData* getRD() {
    return whichRD == 1 ? &rd1
           : whichRD == 2 ? &rd2
           : whichRD == 4 ? &rd4
                          : nullptr;
  }
  const CReadData* getRD() const {
    return const_cast<CTarvex*>(this)->getRD();
  }
  void validatowhich() const {}
  bool HasReset() const;
  bool GetReset() const;
  bool HasSS() const;
  bool GetSS1() const;
  bool GetSS2() const;
  bool HasSSOff() const;
  double GetSSOff() const;
  bool HasII() const;
  double GetII() const;
  double GetTime() const;
  double GetId1() const;
  double GetId2() const;
  double GetId3() const;
  double GetId4() const;
  double GetId5() const;
  void CalcParamCount();
  int GetParamCount() const { return nParamCount; }
  void SetStderrProperties();
  int GetStderrProperties() const { return iStderrDiff; }

  // ---- command line (driver/CommandLine*.cpp) ----
  // 1: the run may go on; 0: it must end (a message or the usage was
  // printed).
  int ProcessCommandLineArgs(int argc, char** argv);

  // ---- data input (data/) ----
  void ProcessInputData();
  void ReadDataFile_Phase2();
  void ReadDataFileOneIdWithTime(int& cursor, double id1, double id2,
                                 double id3, double id4, double id5,
                                 std::vector<std::string>& uniqueNames,
                                 std::vector<unsigned short>& multiFlags,
                                 FILE* iniCovr, FILE* iniCarry);
  void ReadDataFileOneIdResetWithTime(int& cursor, double id1, double id2,
                                      double id3, double id4, double id5,
                                      std::vector<double>& covTimes,
                                      std::vector<std::string>& covNames,
                                      std::vector<double>& covValues,
                                      FILE* iniCovr, FILE* iniCarry,
                                      bool resetAtStart, int blockIndex);
  void ReadDataFileOneIdWithoutTime(int& cursor, double id1, double id2,
                                    double id3, double id4, double id5,
                                    std::vector<std::string>& uniqueNames,
                                    std::vector<unsigned short>& multiFlags,
                                    FILE* iniCovr, FILE* iniCarry);
  void GetUniqueCovariateNamesAndMultiValuesFlag(
      const std::vector<std::string>& names, const std::vector<double>& values,
      std::vector<std::string>& uniqueNames,
      std::vector<unsigned short>& multiFlags);
  // Merged-row cursor (data/Merge*.cpp): the only mover of iRow.
  void StepRow();
  void LoadCurrentRows();  // each dataset's row at its counter
  void HandlePossibleResetEvent();
  // Forwarders to the dataset of the current row (nothing without one).
  void HandlePossibleGetCovariateEventsNoTime(
      double id1, double id2, double id3, double id4, double id5,
      std::vector<std::string>& names, std::vector<double>& values,
      FILE* iniCovr);
  void HandlePossibleGetCarryEventsNoTime(double id1, double id2, double id3,
                                          double id4, double id5,
                                          FILE* iniCarry);
  void HandlePossibleGetCovariateEvents(double t, double id1, double id2,
                                        double id3, double id4, double id5,
                                        std::vector<double>& covTimes,
                                        std::vector<std::string>& covNames,
                                        std::vector<double>& covValues,
                                        FILE* iniCovr, int block, int mode);
  void HandlePossibleGetCarryEvents(double id1, double id2, double id3,
                                    double id4, double id5, FILE* iniCarry,
                                    int block);
  void HandlePossibleSteadyStateEvents(int& flag, int& doseFlag);
  void HandlePossibleADDLEvents(int& flag, int& doseFlag);
  void HandlePossibleADDLColEvents(int& flag, int& doseFlag);
  void HandlePossibleDoseEvents(int& doseFlag);
  void RecordDoseEvents(std::vector<double>& amounts,
                        std::vector<double>& rates, std::vector<int>& kinds,
                        std::vector<std::string>& names);
  void HandlePossibleEventEvents();
  void HandlePossibleObservationEvents(int doseFlag);
  void HandleCovariateSettingEvents(int& recordCursor, double t,
                                    const std::vector<double>& covTimes,
                                    const std::vector<std::string>& covNames,
                                    const std::vector<double>& covValues,
                                    int suppress, int mode,
                                    const CovariateLinks* links = nullptr);
  void HandleCovariateSettingEventsNoTime(
      double id1, double id2, double id3, double id4, double id5,
      FILE* iniCovr, int notFirstRow, std::vector<std::string>& rowNames,
      std::vector<double>& rowValues);
  void HandlePossibleObservationEventsNoTime(
      const std::vector<std::string>& rowNames,
      const std::vector<double>& rowValues);

  // ---- optimisation set-up and fixed-effect overrides ----
  void InitOptimization(int enable, int gaussianFlag);
  void ProcessFixefOverridesNew();
  void ApplyFixefFile();
  // Ends the run when the /fixef file named cannot be read (missing, a
  // folder, not readable), naming it; called before anything is written.
  void CheckFixefFile() const;
  // Returns how many values (bounds and initial values) the file set;
  // columnsNamed, when given, tells whether a "##" line named the Param
  // column and at least one of low, init and high.
  int ProcessFixefOverrides(FILE* file, bool* columnsNamed = nullptr);
  void InitCovariateMeans();
  void InitCovariateMedians();
  bool IsEnabled(int k) const;

  // ---- subject-id table and subject records ----
  int BinLocateSubject(std::string_view text) const;
  void InsertSubjectAt(const char* text, int pos);
  int InternSubjectIdString(std::string_view text);
  // Interns many texts at once, leaving the table as interning them one by
  // one in the given order would, in time linear in the table's size plus
  // n log n in the texts' (no entry moves once per insertion).
  void InternSubjectIdStrings(const std::vector<std::string_view>& texts);
  int LookupSubjectIdString(std::string_view text) const;
  // The id text at a table position; "" for a position the table does not
  // have (-1 marks a nesting level the data do not use).
  const char* IdText(int index) const;
  void GetSubjectSpecificArrays() const;

  // ---- the run's files (driver/RunFileCheck.cpp) ----
  // Ends the run (status 1, one message naming the file and both roles)
  // when a file this run writes (a result, a running record, a table) is
  // one of its inputs or another file it writes, and (naming the folder)
  // when a folder that receives a result cannot take a new file. Called
  // once, after the column definitions are read and before anything is
  // written.
  void CheckRunFiles() const;

  // ---- user tables and simulation tables (output/) ----
  void OpenTables() const;
  void OutputTables(int replicate, int writeHeader) const;
  void CloseTables() const;
  void OutputTable(CColumnMappingTable& table, int replicate,
                   int writeHeader) const;
  void CloseTable(CColumnMappingTable& table) const;
  void OpenSimTables() const;
  void OutputSimTables(int replicate, int writeHeader) const;
  void CloseSimTables() const;
  void OutputSimTbl(CColumnMappingSimTbl& table, int replicate,
                    int writeHeader, double maxTime) const;
  void CloseSimTbl(CColumnMappingSimTbl& table) const;
  void OutputVarianceInflationFactors(int nFixef, int nRanef5,
                                      int nError) const;
  void OutputEstimatesResiduals(FILE* report, int nFixef, int nRanef5,
                                int nError) const;

  // ---- predictive check (modes/) ----
  // The binning run of the collector's observable in its stratum, with
  // pGetBinCollector pointing at the collector for the run (the collector
  // holds the observations afterwards), then its bins by the method
  // iWhichBinOption: per bin the centre and bounds, per collected
  // observation its bin (modes/Binning.h). The four vectors are replaced.
  void GetBinInfo(std::vector<double>& centres,
                  std::vector<double>& lowerBounds,
                  std::vector<double>& upperBounds,
                  std::vector<int>& binIndices,
                  CGetBinDataCollector& collector) const;

  // ---- standard-error tables and residual columns (output/) ----
  // Whether block `which` (0 Hessian, 1 sandwich, 2 score) of the
  // standard-error table holds a result: its first element finite and > 0.
  bool IsStderrTableOK(int nPack, int which,
                       const std::vector<double>& table) const;
  // Appends the parameter rows of the table: fixed effects, "stdev%d" error
  // terms, then the "%s-%s" subject-level covariance elements (lower
  // triangle by rows); index -1 for a row the table does not have.
  void GetIaStderrIndex(int nFixef, int nRanef5, int nError,
                        std::vector<int>& indices,
                        std::vector<std::string>& names) const;
  // Central-difference derivatives of the secondary parameters by the fixed
  // effects: out[i nSec + k] = d sec_k / d fixef_i.
  void GetDSecDFix(int nFixef, int nSec, double* fixef, double* out) const;
  // The residual table: one entry per observation (counts: one per
  // subject). While a ResidualTableScope lives, the first call's table is
  // kept and later calls hand it out again; otherwise the reference holds
  // until the next call.
  const ResidualTable& Residuals(int nFixef, int nError) const;
};

// Keeps the residual table (CTarvex::Residuals) of the results being
// written from the first call until the scope ends, so that the writers of
// one run's results share its prediction runs.
class ResidualTableScope {
 public:
  ResidualTableScope();
  ~ResidualTableScope();
  ResidualTableScope(const ResidualTableScope&) = delete;
  ResidualTableScope& operator=(const ResidualTableScope&) = delete;
};

extern CTarvex tarvex;

// ---- run globals (defined with the run state) ----
extern double* args[6];  // 0: parameter vector; 1..5: current eta rows
// The run's OK flag, handed to the model with args; set again at the start
// of every subject's evaluation, cleared by the model when it fails.
extern int bOK;
extern SubjectRecord* subjects;  // nid5 records, stream order
extern int iSubj;                // current subject; -1
extern SubjectId restartId;      // id of the subject being evaluated
extern double* eta;              // first subject's level-5 eta row
extern int nEta1, nEta2, nEta3, nEta4, nEta5;
extern int nid5;                 // number of subjects (level-5 ids)
extern int nThetaMinusSigma;
extern double* omega5;           // nEta5 x nEta5
extern double* omega5cholUL;
extern double* omega5inv;
extern double detOmega5;
extern std::vector<int> iaFixefErr2Theta;
extern std::vector<int> iaTheta2FixefErr;
extern int iEngineReturnCode;
extern double dLLLaplace;
extern double dEpsShrinkage;
extern int iODELevelUsed;        // 10 until the bridge chooses
extern int jBootStrat1, jBootStrat2, jBootStrat3;  // -1
extern std::vector<double> daBootStrat1Id, daBootStrat1Val;
extern std::vector<double> daBootStrat2Id, daBootStrat2Val;
extern std::vector<double> daBootStrat3Id, daBootStrat3Val;
extern std::string yCatBoundaries;

// On its first call allocates omega5, omega5cholUL and omega5inv (n x n,
// zero-filled; null for n 0); later calls do nothing.
void CheckOmega5Allocated(int n);
// Runs subject i's initial-covariate pass.
void InitSubjectCovariates(int i);
// Counts subjects and observations over event stream 1; maxTime is raised
// to the largest time met.
void CountSubjObs(int& nSubj, int& nObs, double& maxTime);
void MergeSortSubjectsByCovariate(int* order, int start, int count);
