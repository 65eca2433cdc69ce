// The event-stream byte buffer and its readable listing.
#include "data/DataBuffer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "eval/EventStream.h"

void DataBuffer::GrowByteBuffer() {
  if (!byteBuf) {
    byteBuf = new unsigned char[nStep]();
    nBytesAlloc = nStep;
    nBytes = 0;
    return;
  }
  unsigned char* grown = new unsigned char[(size_t)nBytesAlloc + nStep]();
  std::memcpy(grown, byteBuf, nBytes);
  delete[] byteBuf;
  byteBuf = grown;
  nBytesAlloc += nStep;
}

void DataBuffer::PutByte(unsigned char b) {
  if (!byteBuf || nBytes >= nBytesAlloc - 9) GrowByteBuffer();
  byteBuf[nBytes++] = b;
}

void DataBuffer::PutLong(int v) {
  const std::uint32_t u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) PutByte(static_cast<unsigned char>(u >> (8 * i)));
}

void DataBuffer::PutDouble(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) PutByte(static_cast<unsigned char>(u >> (8 * i)));
}

void DataBuffer::PutString(const char* s) {
  for (; *s; ++s) PutByte(static_cast<unsigned char>(*s));
  PutByte(0);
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
