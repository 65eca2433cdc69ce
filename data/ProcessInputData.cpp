// Input orchestration: the column definitions and data of up to three
// datasets, read, sorted, replicated, merged and encoded into the two event
// streams.
#include "data/ProcessInputData.h"

#include <cstdio>
#include <cstring>

#include "ModelAPI.h"
#include "data/ColumnMapping.h"
#include "data/CovariateCarryBack.h"
#include "data/DataBuffer.h"
#include "data/InputChecks.h"
#include "data/MergeRows.h"
#include "data/ReadData.h"
#include "driver/ModelException.h"
#include "driver/ResultFile.h"
#include "driver/RunStart.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"

namespace {

const char kSentinel[] = "\x7f\x7f\x7f\x7f";

// The column definitions of the main or dosing dataset that a time-based
// model reads without time: no time(...) and no date(...) statement. Null
// when there are none (or the model is not time based).
const CReadData* UntimedDataset(const CTarvex& run) {
  if (!TrulyTimeBased()) return nullptr;
  // The main dataset, and a dosing dataset when there is one.
  for (const CReadData* rd : {&run.rd1, &run.rd2}) {
    if (rd->colmaps.empty()) continue;
    bool timed = false;
    for (const auto& m : rd->colmaps)
      if (MappingAs<CColumnMappingTime>(m.get()) || MappingAs<CColumnMappingDate>(m.get()))
        timed = true;
    if (!timed) return rd;
  }
  return nullptr;
}

void ReadOneDataset(CTarvex& run, CReadData& rd, int code,
                    const std::string& coldefs, const std::string& dataFile,
                    ModelNameList& covNames, ModelNameCounts& covCounts,
                    ModelNameList& cmtNames, ModelNameCounts& cmtCounts,
                    ModelNameList& obsNames, std::vector<double>& obsBql,
                    ModelNameCounts& obsCounts) {
  rd.InitColumnMapping(coldefs);
  if (!rd.sErr.empty()) {
    std::fprintf(stderr, "Error: %s\n", rd.sErr.c_str());
    TarvexErrorExit();
  }
  // The main dataset needs ids: without an id statement nothing of its data
  // can be read as meant.
  if (code == 1) RefuseColumnDefinitionsWithoutId(rd, dataFile);
  WarnRepeatedDoseStatements(rd, coldefs);
  rd.ReadDataFile_Phase1(code, dataFile, run.bSortInput, run.bStrictCsv,
                         covNames, covCounts, cmtNames, cmtCounts, obsNames,
                         obsBql, obsCounts, run.bDateColumn);
}

// Takes the sentinel out of the count of the id table. Ids with bytes of
// code 128 and above sort after it, so it is moved behind the last id
// before the count drops, and the ids keep their order.
void DropSentinel(CTarvex& run) {
  int pos = -1;
  for (int i = 0; i < run.nIds; ++i)
    if (std::strcmp(run.idTable[i], kSentinel) == 0) pos = i;
  if (pos < 0) return;
  char* sentinel = run.idTable[pos];
  for (int i = pos; i + 1 < run.nIds; ++i) run.idTable[i] = run.idTable[i + 1];
  run.idTable[run.nIds - 1] = sentinel;
  --run.nIds;
}

}  // namespace

void ReadSortAndMergeInputData(CTarvex& run) {
  run.bDateColumn = 0;
  for (int i = 0; i < run.nIdCapacity; ++i) {
    delete[] run.idTable[i];
    run.idTable[i] = nullptr;
  }
  run.nIds = 0;
  run.InsertSubjectAt(kSentinel, 0);

  ModelNameList covNames, cmtNames, obsNames;
  ModelNameCounts covCounts, cmtCounts, obsCounts;
  std::vector<double> obsBql;
  CReadData::GetModelCovariatesCompartmentsAndObservations(
      covNames, covCounts, cmtNames, cmtCounts, obsNames, obsBql, obsCounts);

  ReadOneDataset(run, run.rd1, 1, run.sColdefsFile1, run.sDataFile1, covNames,
                 covCounts, cmtNames, cmtCounts, obsNames, obsBql, obsCounts);
  if (!run.sColdefsFile2.empty() && !run.sDataFile2.empty())
    ReadOneDataset(run, run.rd2, 2, run.sColdefsFile2, run.sDataFile2, covNames,
                   covCounts, cmtNames, cmtCounts, obsNames, obsBql, obsCounts);
  if (!run.sColdefsFile4.empty() && !run.sDataFile4.empty())
    ReadOneDataset(run, run.rd4, 4, run.sColdefsFile4, run.sDataFile4, covNames,
                   covCounts, cmtNames, cmtCounts, obsNames, obsBql, obsCounts);

  DropSentinel(run);

  run.rd1.PreSortProcessing();
  run.rd2.PreSortProcessing();
  run.rd4.PreSortProcessing();

  bool text[5];
  for (int k = 0; k < 5; ++k) {
    text[k] = run.rd1.bIdText[k];
    if (run.rd2.nRow > 0) text[k] = text[k] || run.rd2.bIdText[k];
    if (run.rd4.nRow > 0) text[k] = text[k] || run.rd4.bIdText[k];
  }
  if (run.bSortInput) {
    run.rd1.SortData(text[0], text[1], text[2], text[3], text[4]);
    if (run.rd2.nRow > 0)
      run.rd2.SortData(text[0], text[1], text[2], text[3], text[4]);
    if (run.rd4.nRow > 0)
      run.rd4.SortData(text[0], text[1], text[2], text[3], text[4]);
  }
  run.rd1.PostSortProcessing();
  run.rd2.PostSortProcessing();
  run.rd4.PostSortProcessing();
  WarnSplitSubjectsAndEmptyIds(run.rd1);
  WarnSplitSubjectsAndEmptyIds(run.rd2);
  WarnSplitSubjectsAndEmptyIds(run.rd4);

  RefuseCaseOnlyCovariates(run, covNames, covCounts);
  run.rd1.GetWarningsAboutCovariatesCompartmentsAndObservations(
      covNames, covCounts, cmtNames, cmtCounts, {&run.rd1, &run.rd2, &run.rd4});

  if (run.rd1.iIdCol[4] < 0) RefuseMissingIdColumn(run.rd1);
  RefuseTimeWithoutColumn(run.rd1);
  RefuseTimeWithoutColumn(run.rd2);
  RefuseTimeWithoutColumn(run.rd4);
  if (run.rd2.nRow > 0 && run.rd2.iIdCol[4] < 0)
    run.rd2.ReplicateDataForMultipleSubjects(run.rd1);
  if (run.rd4.nRow > 0 && run.rd4.iIdCol[4] < 0)
    run.rd4.ReplicateDataForMultipleSubjects(run.rd1);

  MergeDatasets(run, text);
}

void CTarvex::ProcessInputData() {
  ReadSortAndMergeInputData(*this);
  // The tables are known now, and nothing has been written yet.
  CheckRunFiles();
  ReadDataFile_Phase2();
  WarnOfCovariatesCarriedBack(*this);
  // Data read without time give no dose at all: the run stops for the
  // missing time(...) statement (RefuseTimeBasedDataWithoutTime), which
  // says why, rather than warn of the doses first.
  if (!UntimedDataset(*this)) WarnWhenDosesAreMissing(*this);

  if (bOpcodes) {
    // Replace the listings of the run before once the run is accepted.
    ResultFile listing("OpCodes.txt", ResultFile::Staged);
    if (stream1.byteBuf) PrintByteCodes(listing.fp(), stream1.byteBuf);
    listing.Finish();
    HoldUntilAccepted(listing);
    listing.Open("OpCodes2.txt", ResultFile::Staged);
    if (stream2.byteBuf) PrintByteCodes(listing.fp(), stream2.byteBuf);
    listing.Finish();
    HoldUntilAccepted(listing);
  }
}

void RefuseTimeBasedDataWithoutTime(const CTarvex& run) {
  if (const CReadData* rd = UntimedDataset(run)) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: column definition file '%s' has no time(...) statement (nor "
                 "date(...)), and the model is time based: its doses and observations need "
                 "the time of each data row, as in time(TIME).\n",
                 VisibleText(rd->sColDefFileName).c_str());
    TarvexErrorExit();
  }
}
