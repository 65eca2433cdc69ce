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
  if (!byteBuf)
    GrowByteBuffer();
  else if (nBytes >= nBytesAlloc - 9)
    GrowByteBuffer();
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

// Listing layout of every opcode: its name, the operand it carries
// ('i' int32, 'd' double, 's' name, 0 none) and whether a line end follows.
struct ListEntry {
  const char* name;
  char operand;
  bool lineEnd;
};

const ListEntry kListing[kLastOpCode + 1] = {
    {"", 0, true},          {"ID1 ", 'i', true},    {"ID2 ", 'i', true},
    {"ID3 ", 'i', true},    {"ID4 ", 'i', true},    {"ID5 ", 'i', true},
    {"NUM ", 'd', false},   {"DT ", 0, true},       {"COVR ", 's', true},
    {"DCOVR ", 's', true},  {"FCOVR ", 's', true},  {"BOLUS1 ", 's', true},
    {"BOLUS2 ", 's', true}, {"INF1 ", 's', true},   {"INF2 ", 's', true},
    {"RESET ", 0, true},    {"STRTOBS ", 0, false}, {"OBS ", 's', false},
    {"OBS_BQL ", 's', false}, {"ENDOBS ", 0, true}, {"RP ", 0, false},
    {"QUEST ", 0, false},   {"LP ", 0, false},      {"CLR ", 0, false},
    {"CLR_RESET ", 0, false}, {"INIT1 ", 0, true},  {"ENDROW ", 0, true},
    {"EVENT ", 's', true},  {"RPT ", 0, false},     {"SS ", 0, false},
    {"SSEND ", 0, false},   {"ADDL ", 0, false},    {"ADDLNM ", 0, false},
    // DEF, SET and REF carry a name: it is listed so that the listing stays
    // in step with the stream.
    {"DEF ", 's', false},   {"COMMA ", 0, false},   {"ADD ", 0, false},
    {"SUB ", 0, false},     {"MUL ", 0, false},     {"DIV ", 0, false},
    {"POW ", 0, false},     {"DUP ", 0, false},     {"SET ", 's', false},
    {"REF ", 's', false},   {"MAINTABLE\n", 0, false},
    {"DOSINGTABLE\n", 0, false},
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
    switch (e.operand) {
      case 'i':
        std::fprintf(f, "%d ", (int)StreamReadInt(p));
        p += 4;
        break;
      case 'd':
        std::fprintf(f, "%g ", StreamReadDouble(p));
        p += 8;
        break;
      case 's': {
        const char* s = reinterpret_cast<const char*>(p);
        std::fprintf(f, "%s ", s);
        p += std::strlen(s) + 1;
        break;
      }
      default:
        break;
    }
    if (e.lineEnd) std::fputs("\n", f);
  }
}
