#pragma once
// Column mappings: what each column-definition statement ties together, a
// model name (covariate, dose point, observation, event) or a role (id, time,
// date, reset, steady state, additional doses, output table) and the data
// columns that carry it. A dataset holds its mappings, in statement order, as
// shared pointers; users tell the kinds apart by GetType() or a type test.
#include <memory>
#include <string>
#include <vector>

#include "driver/ResultFile.h"
#include "driver/Utilities.h"
#include "mutil/MissingValue.h"

enum ColumnMappingType {
  CMT_Id = 1,
  CMT_Date = 2,
  CMT_Time = 3,
  CMT_MDV = 4,
  CMT_Covariate = 5,
  CMT_Carry = 6,
  CMT_Event = 7,
  CMT_Observation = 8,
  CMT_Dosepoint1 = 9,
  CMT_Dosepoint2 = 10,
  CMT_Reset = 11,
  CMT_SteadyState = 12,
  CMT_ADDL = 13,
  CMT_SSCol = 14,
  CMT_SSOffCol = 15,
  CMT_IICol = 16,
  CMT_ADDLCol = 17,
  CMT_Table = 18,
  CMT_SimTbl = 20
};

// A row condition: a row passes when iCol is -1, when sValue is empty, or
// when the row's cell text in column iCol equals sValue exactly.
struct CFilter {
  std::string sColName;
  int iCol = -1;
  std::string sValue;
};

// A category code: a non-numeric data cell equal to sName reads as dNumber.
struct CNameNumberPair {
  std::string sName;
  double dNumber = 0.0;
};
typedef std::vector<std::shared_ptr<CNameNumberPair>> NameNumberPairs;

class CColumnMapping {
 public:
  virtual int GetType() const = 0;
  virtual ~CColumnMapping() {}
};

class CColumnMappingId : public CColumnMapping {
 public:
  int GetType() const override { return CMT_Id; }
  std::vector<std::string> colNames;  // one to five id columns, outermost first
  std::vector<int> iCols;
};

class CColumnMappingDate : public CColumnMapping {
 public:
  int GetType() const override { return CMT_Date; }
  std::string sColName;
  std::string sFormat = "mdy";
  int iBaseYear = 1980;
  int iCol = -1;
};

class CColumnMappingTime : public CColumnMapping {
 public:
  int GetType() const override { return CMT_Time; }
  std::string sColName;
  int iCol = -1;
};

class CColumnMappingMDV : public CColumnMapping {
 public:
  int GetType() const override { return CMT_MDV; }
  std::string sColName;
  NameNumberPairs pairs;
  int iCol = -1;
};

class CColumnMappingCovariate : public CColumnMapping {
 public:
  int GetType() const override { return CMT_Covariate; }
  std::string sCovName;  // model covariate
  std::string sColName;
  NameNumberPairs pairs;
  int iCol = -1;
  int bMarked = 0;   // working state of the row encoders
  int bForward = 0;  // interpolated forward
  double dLastValue = MISSING_VALUE;
  CFilter filter;
  // When sCovName differs from a model covariate only in letter case: the
  // message that names the statement, its file and line and the model's
  // covariates (the input checks refuse it when that covariate is mapped
  // nowhere else); empty otherwise.
  std::string sCaseOnlyProblem;
  // The statement as written and where ("covr(HT = WT) in column
  // definition file 'cols.txt', line 5"), for the warnings that name it (a
  // name the model does not have, a covariate mapped more than once); empty
  // for a mapping read from no file.
  std::string sStatement;
  // Working state of the first pass over a block, cleared with the mark:
  // the row of the dataset whose cell first left the covariate empty before
  // its first value in the block; -1 when none did.
  int iEmptyRowBeforeFirst = -1;
  // The subjects whose first value was used from the start of the subject
  // (or of a block after a reset) over such empty cells: how many, the
  // ordinal of the last one counted, and the first case as its warning
  // tells it (data/CovariateCarryBack.h).
  int nCarriedBack = 0;
  int iLastCarriedBackSubject = -1;
  std::string sFirstCarriedBack;
};

class CColumnMappingCarry : public CColumnMapping {
 public:
  int GetType() const override { return CMT_Carry; }
  std::string sColName;  // also the name carried to the output
  int iCol = -1;
  int bMarked = 0;
  CFilter filter;
};

class CColumnMappingEvent : public CColumnMapping {
 public:
  int GetType() const override { return CMT_Event; }
  std::vector<std::string> eventNames;
  std::vector<std::string> colNames;  // one per event name
  std::vector<int> iCols;
  CFilter filter;  // one for the whole statement
};

class CColumnMappingObservation : public CColumnMapping {
 public:
  int GetType() const override { return CMT_Observation; }
  std::string sObsName;
  std::string sColName;
  int iCol = -1;
  std::string sBQLColName;
  int iBQLCol = -1;
  double dLLOQ = 0.0;  // the model's lower limit of quantification
  NameNumberPairs pairs;
  CFilter filter;
  long long nObs = 0;  // observation records encoded for this mapping
  // The statement as written and where ("obs(CObs = CONC) in column
  // definition file 'cols.txt', line 5"), for the messages that name it;
  // empty for a mapping read from no file.
  std::string sStatement;
};

// Members shared by both dose kinds.
class CColumnMappingDosepoint : public CColumnMapping {
 public:
  std::string sDoseName;  // model dose point
  std::string sAmountColName;
  std::string sRateColName;
  int iAmountCol = -1;
  int iRateCol = -1;
  int bDuration = 0;  // the second column holds durations, not rates
  CFilter filter;
};

class CColumnMappingDosepoint1 : public CColumnMappingDosepoint {
 public:
  int GetType() const override { return CMT_Dosepoint1; }
};

class CColumnMappingDosepoint2 : public CColumnMappingDosepoint {
 public:
  int GetType() const override { return CMT_Dosepoint2; }
};

class CColumnMappingReset : public CColumnMapping {
 public:
  int GetType() const override { return CMT_Reset; }
  std::string sColName;
  int iCol = -1;
  double dLow = -1e6;  // a row resets when dLow <= value <= dHigh
  double dHigh = 1e6;
};

class CColumnMappingSteadyState : public CColumnMapping {
 public:
  int GetType() const override { return CMT_SteadyState; }
  std::string sColName;
  int iCol = -1;
  std::string sOpText;  // raw operation text of the statement
};

class CColumnMappingADDL : public CColumnMapping {
 public:
  int GetType() const override { return CMT_ADDL; }
  std::string sColName;
  int iCol = -1;
  std::string sOpText;
};

class CColumnMappingSSCol : public CColumnMapping {
 public:
  int GetType() const override { return CMT_SSCol; }
  std::string sColName;
  int iCol = -1;
};

class CColumnMappingSSOffCol : public CColumnMapping {
 public:
  int GetType() const override { return CMT_SSOffCol; }
  std::string sColName;
  int iCol = -1;
};

class CColumnMappingIICol : public CColumnMapping {
 public:
  int GetType() const override { return CMT_IICol; }
  std::string sColName;
  int iCol = -1;
};

class CColumnMappingADDLCol : public CColumnMapping {
 public:
  int GetType() const override { return CMT_ADDLCol; }
  std::string sColName;
  int iCol = -1;
};

// One special variable a user table can print beside its variables.
struct CSpecVar {
  int id;
  std::string name;
  bool bOn;
  double dValue;
};

class CColumnMappingTable : public CColumnMapping {
 public:
  CColumnMappingTable();
  int GetType() const override { return CMT_Table; }
  // Opens sFileName for writing in place of the file held before (which is
  // closed): staged beside it and moved into place by CloseFile, so that a
  // run that fails leaves an existing file as it was. A file that cannot be
  // opened, written or moved into place ends the run (driver/ResultFile.h).
  void OpenFile();
  void CloseFile();
  void Sort();  // sorts times ascending

  std::vector<std::string> varNames;
  std::vector<std::string> covrNames;
  std::vector<std::string> doseNames;
  std::vector<std::string> obsTblNames;
  std::vector<std::string> predNames;
  std::vector<double> times;
  std::string sFileName;
  ResultFile file;
  std::vector<CSpecVar> specVars;  // TAD, IRES, Weight, IWRES
  int iMode = 0;  // 0 all, 1 first, 2 unique, 3 keep
  bool bNewId = false;
  int iFileLine = 0;  // the line of its file item in the column definitions
};

class CColumnMappingSimTbl : public CColumnMapping {
 public:
  int GetType() const override { return CMT_SimTbl; }
  // As for CColumnMappingTable.
  void OpenFile();
  void CloseFile();
  void Sort();

  std::vector<std::string> varNames;
  std::vector<std::string> covrNames;
  std::vector<std::string> doseNames;
  std::vector<std::string> obsTblNames;
  std::vector<double> times;
  std::string sFileName;
  ResultFile file;
  bool bTAD = false;
  int iMode = 0;  // 0 all, 3 keep
  int iFileLine = 0;  // the line of its file item in the column definitions
};

// The mapping as kind T, or null: a test of GetType() in place of a
// dynamic_cast, for the encoders' per-row walks over the mappings.
template <class T>
struct MappingKind;
#define TARVEX_MAPPING_KIND(T, test)              \
  template <>                                     \
  struct MappingKind<T> {                         \
    static bool Is(int t) { return test; }        \
  };
TARVEX_MAPPING_KIND(CColumnMappingId, t == CMT_Id)
TARVEX_MAPPING_KIND(CColumnMappingDate, t == CMT_Date)
TARVEX_MAPPING_KIND(CColumnMappingTime, t == CMT_Time)
TARVEX_MAPPING_KIND(CColumnMappingMDV, t == CMT_MDV)
TARVEX_MAPPING_KIND(CColumnMappingReset, t == CMT_Reset)
TARVEX_MAPPING_KIND(CColumnMappingCovariate, t == CMT_Covariate)
TARVEX_MAPPING_KIND(CColumnMappingCarry, t == CMT_Carry)
TARVEX_MAPPING_KIND(CColumnMappingEvent, t == CMT_Event)
TARVEX_MAPPING_KIND(CColumnMappingObservation, t == CMT_Observation)
TARVEX_MAPPING_KIND(CColumnMappingDosepoint,
                    t == CMT_Dosepoint1 || t == CMT_Dosepoint2)
TARVEX_MAPPING_KIND(CColumnMappingSteadyState, t == CMT_SteadyState)
TARVEX_MAPPING_KIND(CColumnMappingADDL, t == CMT_ADDL)
TARVEX_MAPPING_KIND(CColumnMappingSSCol, t == CMT_SSCol)
TARVEX_MAPPING_KIND(CColumnMappingSSOffCol, t == CMT_SSOffCol)
TARVEX_MAPPING_KIND(CColumnMappingIICol, t == CMT_IICol)
TARVEX_MAPPING_KIND(CColumnMappingADDLCol, t == CMT_ADDLCol)
#undef TARVEX_MAPPING_KIND

template <class T>
T* MappingAs(CColumnMapping* m) {
  return m && MappingKind<T>::Is(m->GetType()) ? static_cast<T*>(m) : nullptr;
}
template <class T>
const T* MappingAs(const CColumnMapping* m) {
  return m && MappingKind<T>::Is(m->GetType()) ? static_cast<const T*>(m)
                                               : nullptr;
}
