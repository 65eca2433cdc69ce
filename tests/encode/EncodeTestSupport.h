#pragma once
// Shared set-up of the encoding tests: a fresh input state in the run state,
// a run of the input orchestration on column definitions and data written to
// a temporary directory, and the listings of the two streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "data/DataBuffer.h"
#include "data/ProcessInputData.h"
#include "data/ReadData.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "tests/data/DataTestUtil.h"

namespace encodetest {

// The datasets, streams, id table and counters as a new process has them.
inline void ResetInputState() {
  for (CReadData* rd : {&tarvex.rd1, &tarvex.rd2, &tarvex.rd4}) {
    rd->~CReadData();
    new (rd) CReadData();
  }
  for (DataBuffer* s : {&tarvex.stream1, &tarvex.stream2}) {
    // Streams are never released; a test may drop one.
    s->byteBuf = nullptr;
    s->nBytes = 0;
    s->nBytesAlloc = 0;
  }
  tarvex.sColdefsFile1.clear();
  tarvex.sDataFile1.clear();
  tarvex.sColdefsFile2.clear();
  tarvex.sDataFile2.clear();
  tarvex.sColdefsFile4.clear();
  tarvex.sDataFile4.clear();
  tarvex.bSortInput = 0;
  tarvex.bOpcodes = 0;
  tarvex.bOldStyleForwardCovariates = 0;
  tarvex.rowOrder.clear();
  nid5 = 0;
  ResetRunOptions();
}

// The listing of a stream, as "OpCodes.txt" holds it.
inline std::string Listing(const DataBuffer& s) {
  if (!s.byteBuf) return "";
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  PrintByteCodes(f, s.byteBuf);
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  return out;
}

// Input files of one run: the main dataset and optionally a dosing and a
// parameters dataset (each member defaults to empty, so that an initialiser
// may stop after the datasets it uses).
struct Inputs {
  std::string cols1{}, data1{}, cols2{}, data2{}, cols4{}, data4{};
  bool sort = false;
  bool encode = true;           // false: stop after the merge
  void (*options)() = nullptr;  // sets run options after the reset
};

// Runs the input orchestration in a temporary directory (the start-up files
// land there); the directory lives as long as the object, or as long as the
// caller's when one is given (a run that ends the process never removes its
// own).
class InputRun {
 public:
  explicit InputRun(const Inputs& in, const datatest::TempDir* into = nullptr)
      : own_(into ? nullptr : new datatest::TempDir),
        dir(into ? *into : *own_) {
    ResetInputState();
    if (in.options) in.options();
    tarvex.sColdefsFile1 = dir.Write("cols1.txt", in.cols1);
    tarvex.sDataFile1 = dir.Write("data1.txt", in.data1);
    if (!in.cols2.empty()) {
      tarvex.sColdefsFile2 = dir.Write("cols2.txt", in.cols2);
      tarvex.sDataFile2 = dir.Write("data2.txt", in.data2);
    }
    if (!in.cols4.empty()) {
      tarvex.sColdefsFile4 = dir.Write("cols4.txt", in.cols4);
      tarvex.sDataFile4 = dir.Write("data4.txt", in.data4);
    }
    tarvex.bSortInput = in.sort;
    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (chdir(dir.path().c_str()) != 0) ADD_FAILURE() << "chdir";
    if (in.encode)
      tarvex.ProcessInputData();
    else
      ReadSortAndMergeInputData(tarvex);
  }
  ~InputRun() {
    if (chdir(oldDir.c_str()) != 0) ADD_FAILURE() << "chdir back";
  }
  std::string Listing1() const { return Listing(tarvex.stream1); }
  std::string Listing2() const { return Listing(tarvex.stream2); }
  std::string File(const std::string& name) const {
    std::string out;
    if (FILE* f = std::fopen(dir.Path(name).c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }

 private:
  std::unique_ptr<datatest::TempDir> own_;

 public:
  const datatest::TempDir& dir;

 private:
  std::string oldDir;
};

// The texts of one column of the main dataset, row by row.
inline std::vector<std::string> MainColumn(const std::string& name) {
  std::vector<std::string> out;
  const CReadData& rd = tarvex.rd1;
  const int col = rd.ColNameIndex(name.c_str(), 1);
  for (int r = 0; col >= 0 && r < rd.nRow; ++r)
    out.emplace_back(rd.cellText[(size_t)r * rd.nCol + col]);
  return out;
}

// Inputs of the main dataset alone.
inline Inputs Main(const std::string& cols, const std::string& data) {
  Inputs in;
  in.cols1 = cols;
  in.data1 = data;
  return in;
}

// How often what stands in text (not overlapping).
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

// The listing of stream 1 after the frame of a single subject whose rows
// all lie at time 0 (the id records, CLR_RESET, the initial covariates,
// INIT1 and the first time record), up to the end.
inline std::string SubjectBody(const std::string& listing) {
  const std::string mark = "INIT1 \nNUM 0 DT \n";
  const size_t at = listing.find(mark);
  return at == std::string::npos ? listing : listing.substr(at + mark.size());
}

// The first lines of every listing of data with one id column.
inline std::string OuterIds() { return "ID1 -1 \nID2 -1 \nID3 -1 \nID4 -1 \n"; }

}  // namespace encodetest
