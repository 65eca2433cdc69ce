#pragma once
// One dataset (main, dosing or parameters): the column mappings of its
// column-definition file, the names, units, cell texts and values of its data
// file, the row order, the columns with special roles and the current row.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/CellTexts.h"
#include "data/ColumnMapping.h"

// The model's covariate, dose point and observation names with per-name
// mapping counts, made once and shared by the reading of all datasets.
typedef std::vector<std::string> ModelNameList;
typedef std::vector<unsigned short> ModelNameCounts;

class CTarvex;
struct SubjectId;  // mutil/Subject.h

// For each entry of a block's covariate lists: the next entry of the same
// covariate and the one before it (searched from entry 1), or -1; built once
// per block so that each interval setting finds its neighbours at once.
struct CovariateLinks {
  std::vector<int> next, prev;
  void Build(const std::vector<std::string>& names);
};

class CReadData {
 public:
  // At most this many columns; a wider data file is refused with a message.
  // Names, cells and lines are held whole, whatever their length.
  static const int kMaxColumns = 400;

  CReadData();
  ~CReadData();
  CReadData(const CReadData&) = delete;
  CReadData& operator=(const CReadData&) = delete;

  // ---- column definitions ----
  // Parses the column-definition file and appends its mappings to colmaps;
  // success means sErr is empty afterwards. An unreadable file ends the run.
  int InitColumnMapping(const std::string& path);
  // Whether the text, read as column definitions (silently, into a dataset
  // of its own), begins with statements among which is an id statement: a
  // data file that does is column definitions given in the data's place.
  static bool TextMapsAnId(const std::string& text);
  void SetErr(const std::string& text) { sErr = text; }
  bool IsErrSet() const { return !sErr.empty(); }
  // SetErr, remembering where in the column definitions the error lies, so
  // that the message can name the file, line and offending text.
  void SetErrAt(const char* p, const std::string& text);
  // When "(" follows: reads the rest of a row filter.
  // Both return 0 when they stored an error.
  int ParseFilter(const char*& p, CFilter& filter);
  // When "(" follows: reads name-number pairs, appended in order.
  int ParseNameNumberPairs(const char*& p, NameNumberPairs& pairs);
  // Reads the arguments of a "seq" item and appends its times to the table
  // or simulation-table mapping (times of one of the two kinds).
  int InitColumnMappingTableTimeSequence(const char*& p,
                                          CColumnMapping& mapping);

  // ---- data file ----
  // kind names the dataset in messages: 1 "main", 2 "dosing", else
  // "parameters". The third argument is not used. bClockTime is set to 1
  // when a date column exists or a time cell is a clock time.
  void ReadDataFile_Phase1(int kind, const std::string& path, int unused,
                           int bCSV, ModelNameList& covNames,
                           ModelNameCounts& covCounts, ModelNameList& cmtNames,
                           ModelNameCounts& cmtCounts, ModelNameList& obsNames,
                           std::vector<double>& obsBqlLimits,
                           ModelNameCounts& obsCounts, int& bClockTime);
  void GetCurrentRowData(int row);
  double GetTime() const;
  double GetSSOff() const;
  int ColNameIndex(const char* name, int bCaseSensitive) const;
  void UnmarkCovariateColmaps();
  void UnmarkCarryColmaps();
  // Positions in colmaps of the mappings of one type (CMT_...), in
  // statement order; kDosepoints for both dose kinds together. Kept beside
  // colmaps, so that the per-row encoders walk only their own kind (a
  // statement of 100,000 carried columns would otherwise be walked by every
  // encoder on every row).
  static const int kDosepoints = 0;
  const std::vector<int>& MappingsOfType(int type) const {
    if (mappingsIndexed_ != colmaps.size()) IndexMappings();
    static const std::vector<int> kNone;
    return type >= 0 && type < 21 ? mappingPositions_[type] : kNone;
  }
  void CheckBufferSize();
  void CheckDataSize();

  // ---- column resolution and model-name checks ----
  static void GetModelCovariatesCompartmentsAndObservations(
      ModelNameList& covNames, ModelNameCounts& covCounts,
      ModelNameList& cmtNames, ModelNameCounts& cmtCounts,
      ModelNameList& obsNames, std::vector<double>& obsBqlLimits,
      ModelNameCounts& obsCounts);
  void InitColumnMappingIndexes(ModelNameList& covNames,
                                ModelNameCounts& covCounts,
                                ModelNameList& cmtNames,
                                ModelNameCounts& cmtCounts,
                                ModelNameList& obsNames,
                                std::vector<double>& obsBqlLimits,
                                ModelNameCounts& obsCounts);
  // A covariate mapped by more than one statement is warned, naming the
  // statements of every dataset read (datasets; this one alone when empty)
  // and the one whose value the model takes.
  void GetWarningsAboutCovariatesCompartmentsAndObservations(
      ModelNameList& covNames, ModelNameCounts& covCounts,
      ModelNameList& cmtNames, ModelNameCounts& cmtCounts,
      const std::vector<const CReadData*>& datasets = {}) const;
  int GetCovariateColumnIndex(const std::string& name,
                              int bCaseSensitive) const;

  // ---- sorting and replication (data/Sort*.cpp, data/Replicate*.cpp) ----
  void PreSortProcessing();
  void SortData(bool text1, bool text2, bool text3, bool text4, bool text5);
  void PostSortProcessing();
  void ReplicateDataForMultipleSubjects(CReadData& main);

  // ---- row event encoders (data/Encode*.cpp) ----
  // Each reads the current row and writes to both streams of the run state
  // unless noted; flags are set to 1 when something is written, never
  // cleared.
  void HandlePossibleDoseEvents(CTarvex& run, int& doseFlag);
  void RecordDoseEvents(std::vector<double>& amounts,
                        std::vector<double>& rates, std::vector<int>& kinds,
                        std::vector<std::string>& names) const;
  void HandlePossibleObservationEvents(CTarvex& run, int doseFlag);
  void HandlePossibleObservationEventsNoTime(
      CTarvex& run, const std::vector<std::string>& rowNames,
      const std::vector<double>& rowValues);
  void HandlePossibleEventEvents(CTarvex& run);
  void HandlePossibleSteadyStateEvents(CTarvex& run, int& flag, int& doseFlag);
  void HandlePossibleADDLEvents(CTarvex& run, int& flag, int& doseFlag);
  void HandlePossibleADDLColEvents(CTarvex& run, int& flag, int& doseFlag);
  // Converts an ss()/addl() statement text into stream bytes, appended to
  // out. Returns 0 (with sErr set) when the text cannot be converted; out
  // then holds an incomplete statement that must not be written.
  int ConvertTextOpsToBinary(const std::string& text,
                             std::vector<unsigned char>& out,
                             const std::vector<double>& rowValues);
  void HandlePossibleGetCovariateEvents(CTarvex& run, double t, double id1,
                                        double id2, double id3, double id4,
                                        double id5,
                                        std::vector<double>& covTimes,
                                        std::vector<std::string>& covNames,
                                        std::vector<double>& covValues,
                                        FILE* iniCovr, int block, int mode);
  void HandleCovariateSettingEvents(CTarvex& run, int& recordCursor, double t,
                                    const std::vector<double>& covTimes,
                                    const std::vector<std::string>& covNames,
                                    const std::vector<double>& covValues,
                                    int suppress, int mode,
                                    const CovariateLinks* links = nullptr);
  void HandlePossibleGetCovariateEventsNoTime(
      CTarvex& run, double id1, double id2, double id3, double id4,
      double id5, std::vector<std::string>& names,
      std::vector<double>& values, FILE* iniCovr);
  void HandleCovariateSettingEventsNoTime(
      CTarvex& run, double id1, double id2, double id3, double id4,
      double id5, FILE* iniCovr, int notFirstRow,
      std::vector<std::string>& rowNames, std::vector<double>& rowValues);
  void HandlePossibleGetCarryEvents(CTarvex& run, double id1, double id2,
                                    double id3, double id4, double id5,
                                    FILE* iniCarry, int block);
  void HandlePossibleGetCarryEventsNoTime(CTarvex& run, double id1,
                                          double id2, double id3, double id4,
                                          double id5, FILE* iniCarry);
  void GetCategoricalObservations();
  static int is_categorical(const std::string& obsName);

  // ---- start-up record files and stratification capture ----
  void RecordSubjectInitialCovariate(CTarvex& run, double id1, double id2,
                                     double id3, double id4, double id5,
                                     const char* name, double value,
                                     FILE* file);
  void RecordSubjectInitialCarry(CTarvex& run, double id1, double id2,
                                 double id3, double id4, double id5,
                                 const char* name, double value, FILE* file);
  void RecordSubjectInitialCovariateForBootstrapStrat(
      CTarvex& run, double id1, double id2, double id3, double id4,
      double id5, const char* name, double value, FILE* file);
  void RecordSubjectCovariateForPredCheckStrat(CTarvex& run, double id1,
                                               double id2, double id3,
                                               double id4, double id5,
                                               const char* name,
                                               double value, FILE* file);

  // ---- user tables (output/Table*.cpp) ----
  // Prepares a table for writing and, when asked, writes its header line.
  void InitTbl(CColumnMappingTable& table, int replicate, bool writeHeader,
               bool allowSource) const;
  void FinishTbl() const;
  // Builds the row of one event (kinds in output/UserTables.h).
  void OnTblAny(double t, double tLastDose, int kind, const char* name,
                double value, double ipred, double sd, double vfFactor,
                bool keepPred, bool mayDump);
  // Ends the pending row: dropped when empty or a repeat, else written or
  // held under key. True only when a line was written.
  bool OnTblEndRowImpl(bool notTimeTriggered, CColumnMappingTable& table,
                       bool hold, int key);
  // The subject events a user table is written from.
  void OnTblId(const SubjectId& id);
  void OnTblEndId();
  void OnTblReset();
  void OnTblInit1();
  void OnTblCovariate(double t, double tLastDose, const char* name,
                      double value);
  void OnTblObserve(double t, double tLastDose, const char* name, int,
                    double ipred, double, double value, double sd,
                    double vfFactor, int);
  void OnTblBolus(double t, double tLastDose, int, const char* name,
                  double amount, bool inSSBlock);
  void OnTblInfusion(double t, double tLastDose, int, const char* name,
                     double amount, double, bool inSSBlock);
  void OnTblTime(double t, double tLastDose);
  void OnTblEndRow(double t, bool intermediate);
  void OnTblMark(int source);
  void OnTblEvent(double, double, const char*, double) {}
  // One prediction row per pred(...) name, held under its observation number.
  void GetPreds(bool notTimeTriggered, bool keepPred);
  // Schedules the table's first listed time as a break (subject start,
  // reset).
  void ScheduleTblTimes();

  // ---- simulation tables (output/SimTable*.cpp) ----
  // Prepares a simulation table and, when asked, writes its header line.
  void InitSimTbl(CColumnMappingSimTbl& table, int replicate,
                  bool writeHeader, bool allowSource) const;
  void FinishSimTbl() const;
  // Builds the row of one event (kinds in output/SimTables.h) and folds it
  // into the pending row; a new row time first writes the pending row.
  void OnSimTblAny(bool newRow, double t, double tLastDose, int kind,
                   const char* name, double value, double pred, double rate);
  // Writes or drops the pending row; `final` at the end of a data row.
  void SimTblEndRow(bool final);
  // The subject events a simulation table is written from.
  void OnSimTblId();
  void OnSimTblEndId();
  void OnSimTblReset();
  void OnSimTblInit1();
  void OnSimTblCovariate(double t, double tLastDose, const char* name,
                         double value);
  void OnSimTblObserve(double t, double tLastDose, const char* name, int,
                       double ipred, double, double value, double sd,
                       double vfFactor, int);
  void OnSimTblBolus(double t, double tLastDose, int, const char* name,
                     double amount, double rate, bool inSSBlock);
  void OnSimTblInfusion(double t, double tLastDose, int, const char* name,
                        double amount, double rate, bool inSSBlock);
  void OnSimTblTime(double t, double tLastDose);
  void OnSimTblEndRow(double t);
  void OnSimTblMark(int source);
  void OnSimTblAddl();
  void OnSimTblEvent(double, double, const char*, double) {}
  // Schedules the simulation table's first listed time as a break.
  void ScheduleSimTblTimes();

  // ---- members ----
  std::string sFileName;  // path of the data file read
  int nCol = 0;
  int nRow = 0;
  std::vector<std::string> colNames;  // nCol names
  std::vector<std::string> colUnits;  // nCol unit texts, empty when none
  int nData = 0, nDataAlloc = 0;
  std::vector<double> data;  // row * nCol + column; MISSING_VALUE = no number
  int nItems = 0;            // cells read so far
  int nBuf = 0, nBufAlloc = 0;
  std::vector<char> buf;  // cell texts while reading, NUL-terminated
  CellTexts cellText;  // row * nCol + column
  bool bIdText[5] = {false, false, false, false, false};
  std::vector<int> rowOrder;
  // The data-file line of each row, in the rows' present order (sorting and
  // replication move it with them), for messages about a row.
  std::vector<int> rowLine;
  int RowLine(int row) const {
    return row >= 0 && row < (int)rowLine.size() ? rowLine[row] : row + 1;
  }
  // The first data row's text when the file has no names line.
  std::string sFirstRowText;
  // The names line's number, whether the file was read in comma-separated
  // mode (/csv), and, outside it, the text of the names line after the last
  // name read (the reader ends the names at a token that is no column name,
  // such as ";TIME" in a file separated by semicolons, or "[kg]" after "W"),
  // or the comment that ends them ("#" after a blank or a comma); for the
  // messages about the names line.
  int iHeaderLine = 0;
  int iUnitsLine = 0;  // the units line's number (0: none)
  bool bReadAsCsv = false;
  std::string sHeaderUnread;
  std::string sHeaderComment;
  // Per-row id keys of each level: the id table position of the row's id
  // text (-1: none, the empty text) and the number it begins with; empty
  // for a level without a column (every row's key is then "" and 0).
  std::vector<int> idSortText[5];
  std::vector<double> idSortNum[5];
  std::vector<double> timeSortKey;
  std::string sHeaderLine;
  std::string sUnitsLine;
  std::vector<std::string> unitTermNames;  // named unit scales (none given)
  std::vector<double> unitTermPowers;
  std::vector<std::shared_ptr<CColumnMapping>> colmaps;
  // Cache of MappingsOfType, for the first mappingsIndexed_ mappings.
  mutable std::vector<int> mappingPositions_[21];
  mutable size_t mappingsIndexed_ = 0;
  void IndexMappings() const;
  bool bHasReset = false;
  std::string sErr;
  int iIdCol[5] = {-1, -1, -1, -1, -1};  // id levels 1 to 5
  int iResetCol = -1;
  double dResetLow = 1.0, dResetHigh = -1.0;  // empty range until mapped
  int iSSCol = -1, iSSOffCol = -1, iIICol = -1, iADDLCol = -1;
  int iDateCol = -1, iTimeCol = -1, iMDVCol = -1;
  std::vector<double> curRow;  // values of the current row (nCol)
  int iCurRow = -1;            // the current row (GetCurrentRowData)
  // The current row's cell text in column col ("" without one).
  std::string_view CurRowText(int col) const {
    const size_t cell = (size_t)iCurRow * nCol + col;
    if (iCurRow < 0 || col < 0 || col >= nCol || cell >= cellText.size())
      return std::string_view();
    return cellText[cell];
  }
  int iTblNextTime = 0;    // next entry of a table's time list to schedule
  double dTblTime = 0.0;   // row time of the table event being handled
  std::vector<int> bCategoricalObs;

  // Column-definition parsing: the file and the start of its text, and the
  // offset of the last error stored with SetErrAt (-1 when none).
  std::string sColDefFileName;
  const char* pColDefText = nullptr;
  long nErrOffset = -1;

  // Date mapping taken over by the reader (format and base year).
  std::string sDateFormat = "mdy";
  int iDateBaseYear = 1980;
};

// The name of column col in messages: its header, or "#n" (n counted from 1)
// for a column without one.
inline std::string ColumnName(const CReadData& rd, int col) {
  if (col >= 0 && col < (int)rd.colNames.size() && !rd.colNames[col].empty())
    return rd.colNames[col];
  return "#" + std::to_string(col + 1);
}
