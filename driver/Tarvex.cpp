// The run state: construction with every default, and its small operations.
#include "driver/Tarvex.h"

#include "data/DataBuffer.h"
#include "data/ReadData.h"
#include "driver/CommandLine.h"
#include "mutil/MissingValue.h"

// Sets up the run state with its defaults and answers questions about the current merged row. The
// getters go through getRD(), which picks a dataset by whichRD; as that starts at 0, they report
// "absent" values until a row's dataset is selected. The Has functions ask whether a column is
// mapped, the Get functions read the row now loaded, so their answers change as the row cursor
// moves. The readers and streams are allocated here and bound to references, and the destructor
// must free them.
CTarvex::CTarvex()
    : iMode(0),
      rd1(*new CReadData()),
      rd2(*new CReadData()),
      rd4(*new CReadData()),
      stream1(*new DataBuffer()),
      stream2(*new DataBuffer()),
      sModelDll("./Model.dll"),
      sModelTextFile("./test.mdl"),
      bOpcodes(0),
      bSortInput(0),
      bStrictCsv(0),
      iStderrDiff(0),
      iStderrMethod(0),
      bDateColumn(0),
      iSample(300),
      iMapAssist(0),
      iMapNP(0),
      iImpSampDof(0),
      bRunFromUI(0),
      iMcPem(0),
      iPemRunAll(0),
      iPresample(0),
      iSirSamp(10),
      iBurnin(0),
      iNonOmegaBurn(0),
      iNoBurn(0),
      iStartFromSavedPosteriors(0),
      dAccRatio(0.1),
      iScramble(0),
      nParDerSteps(0),
      dParDerDelta(0.0),
      iLogTran(0),
      bOldStyleForwardCovariates(0),
      dMinObsStart(1e100),
      dMinObs(1e100),
      sOutFile("out.txt"),
      sSplusFile("dmp.txt"),
      sSimOutFile("dat3.txt"),
      sPredOutFile("dat2.txt"),
      nSubjCounted(0),
      nObsCounted(0),
      nParamCount(0),
      whichRD(0),
      iRow(0),
      iRow1(0),
      iRow2(0),
      iRow4(0),
      nRows(0),
      nIds(0),
      nIdCapacity(100),
      idTable(new char*[100]()) {}

CTarvex::~CTarvex() {
  // Runs over the capacity, not nIds: the constructor's trailing () nulls every slot, and delete[]
  // on null does nothing. nIdCapacity must therefore match the array's real length.
  for (int i = 0; i < nIdCapacity; ++i) delete[] idTable[i];
  delete[] idTable;
  delete &rd1;
  delete &rd2;
  delete &rd4;
  delete &stream1;
  delete &stream2;
}

namespace {

// The current row's value of column col; false when the column is absent.
bool RowValue(const CReadData& rd, int col, double& value) {
  // A column index of -1 or a row shorter than the column leaves value unset, so callers must test
  // the result before using it.
  if (col < 0 || col >= static_cast<int>(rd.curRow.size())) return false;
  value = rd.curRow[col];
  return true;
}

}  // namespace

bool CTarvex::HasReset() const {
  const CReadData* rd = getRD();
  return rd && rd->iResetCol >= 0;
}

bool CTarvex::GetReset() const {
  const CReadData* rd = getRD();
  double v;
  if (!rd || !RowValue(*rd, rd->iResetCol, v)) return false;
  // Both bounds count as a reset: with limits 3 and 4, the values 3, 3.5 and 4 all match.
  return rd->dResetLow <= v && v <= rd->dResetHigh;
}

bool CTarvex::HasSS() const {
  const CReadData* rd = getRD();
  return rd && rd->iSSCol >= 0;
}

bool CTarvex::GetSS1() const {
  const CReadData* rd = getRD();
  double v;
  return rd && RowValue(*rd, rd->iSSCol, v) && v == 1.0;
}

bool CTarvex::GetSS2() const {
  const CReadData* rd = getRD();
  double v;
  return rd && RowValue(*rd, rd->iSSCol, v) && v == 2.0;
}

bool CTarvex::HasSSOff() const {
  const CReadData* rd = getRD();
  return rd && rd->iSSOffCol >= 0;
}

double CTarvex::GetSSOff() const {
  const CReadData* rd = getRD();
  return rd ? rd->GetSSOff() : MISSING_VALUE;
}

bool CTarvex::HasII() const {
  const CReadData* rd = getRD();
  return rd && rd->iIICol >= 0;
}

double CTarvex::GetII() const {
  const CReadData* rd = getRD();
  if (!rd) return MISSING_VALUE;
  double v;
  // Without a dataset the result is MISSING_VALUE, but a dataset lacking the column gives 0.0.
  return RowValue(*rd, rd->iIICol, v) ? v : 0.0;
}

double CTarvex::GetTime() const {
  const CReadData* rd = getRD();
  return rd ? rd->GetTime() : MISSING_VALUE;
}

namespace {

double IdValue(const CReadData* rd, int level) {
  double v;
  // Levels run from 1 to 5 while iIdCol counts from 0, so level 5 reads iIdCol[4]; an absent level
  // yields -1.
  if (!rd || !RowValue(*rd, rd->iIdCol[level - 1], v)) return -1.0;
  return v;
}

}  // namespace

double CTarvex::GetId1() const { return IdValue(getRD(), 1); }
double CTarvex::GetId2() const { return IdValue(getRD(), 2); }
double CTarvex::GetId3() const { return IdValue(getRD(), 3); }
double CTarvex::GetId4() const { return IdValue(getRD(), 4); }
double CTarvex::GetId5() const { return IdValue(getRD(), 5); }

void CTarvex::SetStderrProperties() {
  // The setters receive the members' addresses, so the command-line values should be stored before
  // this call.
  engineSetters.setstderr(&iStderrDiff);
  engineSetters.setwhichstderr(&iStderrMethod);
}
