// The event-stream byte buffer and its readable listing.
#include "data/DataBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/LargeBlocks.h"
#include "driver/ModelException.h"
#include "eval/EventStream.h"

namespace {

[[noreturn]] void OutOfMemory(long long size) {
  std::fprintf(stderr,
               "Error: The encoded data need an event stream of %lld bytes; "
               "at most %d can be held.\n",
               size, INT_MAX);
  TarvexErrorExit();
}

}  // namespace

// The first growth allocates one step; every later one doubles the storage,
// so a stream of n bytes is copied less than n times in all (a fixed step
// would copy it about n * n / (2 * step) times). A stream cannot pass the
// 32-bit byte count.
// Storage comes from anonymous mappings: their pages are zero until written
// and are only touched when the stream reaches them, and a growth remaps the
// pages already written instead of copying them.
void DataBuffer::GrowByteBuffer() {
  if (!byteBuf) {
    void* p = mmap(nullptr, (size_t)nStep, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) OutOfMemory(nStep);
    byteBuf = static_cast<unsigned char*>(p);
    nBytesAlloc = nStep;
    nBytes = 0;
    AdviseLargePagesForMapping(byteBuf, (size_t)nBytesAlloc);
    return;
  }
  const long long wanted = std::max<long long>(2LL * nBytesAlloc,
                                               (long long)nBytesAlloc + nStep);
  const long long size = std::min<long long>(wanted, INT_MAX);
  if (size <= nBytesAlloc) OutOfMemory(size);
  void* p = mremap(byteBuf, (size_t)nBytesAlloc, (size_t)size, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) OutOfMemory(size);
  byteBuf = static_cast<unsigned char*>(p);
  nBytesAlloc = (int)size;
}

void DataBuffer::PutString(const char* s) {
  const size_t n = std::strlen(s);  // names are cell texts: far below 2 GiB
  Reserve((int)n + 1);
  std::memcpy(byteBuf + nBytes, s, n);
  nBytes += (int)n;
  byteBuf[nBytes++] = 0;
}

namespace {

// Listing layout of every opcode: its name and whether a line end follows.
// The operand each carries is the stream format's own (eval/EventStream.h).
struct ListEntry {
  const char* name;
  bool lineEnd;
};

const ListEntry kListing[kLastOpCode + 1] = {
    {"", true},          {"ID1 ", true},    {"ID2 ", true},
    {"ID3 ", true},      {"ID4 ", true},    {"ID5 ", true},
    {"NUM ", false},     {"DT ", true},     {"COVR ", true},
    {"DCOVR ", true},    {"FCOVR ", true},  {"BOLUS1 ", true},
    {"BOLUS2 ", true},   {"INF1 ", true},   {"INF2 ", true},
    {"RESET ", true},    {"STRTOBS ", false}, {"OBS ", false},
    {"OBS_BQL ", false}, {"ENDOBS ", true}, {"RP ", false},
    {"QUEST ", false},   {"LP ", false},    {"CLR ", false},
    {"CLR_RESET ", false}, {"INIT1 ", true}, {"ENDROW ", true},
    {"EVENT ", true},    {"RPT ", false},   {"SS ", false},
    {"SSEND ", false},   {"ADDL ", false},  {"ADDLNM ", false},
    {"DEF ", false},     {"COMMA ", false}, {"ADD ", false},
    {"SUB ", false},     {"MUL ", false},   {"DIV ", false},
    {"POW ", false},     {"DUP ", false},   {"SET ", false},
    {"REF ", false},     {"MAINTABLE\n", false},
    {"DOSINGTABLE\n", false},
};

}  // namespace

void PrintByteCodes(FILE* f, const unsigned char* p) {
  for (;;) {
    const int op = *p++;
    if (op == OP_END) {
      std::fputs("\n", f);
      std::fflush(f);
      return;
    }
    if (op > kLastOpCode) continue;
    const ListEntry& e = kListing[op];
    std::fputs(e.name, f);
    // Every operand is listed (names included), so the listing stays in step
    // with the stream.
    if (OpIsIdRecord(op)) {
      std::fprintf(f, "%d ", (int)StreamReadInt(p));
    } else if (op == NUM) {
      std::fprintf(f, "%g ", StreamReadDouble(p));
    } else if (OpHasName(op)) {
      std::fprintf(f, "%s ", reinterpret_cast<const char*>(p));
    }
    p = StreamSkipOperands(op, p);
    if (e.lineEnd) std::fputs("\n", f);
  }
}
