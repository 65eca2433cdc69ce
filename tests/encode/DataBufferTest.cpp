// The event-stream buffer (growth, byte layout) and its listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/DataBuffer.h"
#include "eval/EventStream.h"

namespace {

std::vector<unsigned char> Bytes(const DataBuffer& b) {
  return std::vector<unsigned char>(b.byteBuf, b.byteBuf + b.nBytes);
}

std::string ListingOf(const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> padded(bytes);
  padded.resize(bytes.size() + 16, 0);
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  PrintByteCodes(f, padded.data());
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  return out;
}

TEST(DataBuffer, FirstGrowthAddsOneStepKeepingContentAndZeroTail) {
  DataBuffer b;
  EXPECT_EQ(b.byteBuf, nullptr);
  b.PutByte(7);
  EXPECT_EQ(b.nBytesAlloc, 40960);
  EXPECT_EQ(b.nBytes, 1);
  for (int i = 1; i < 40951; ++i) b.PutByte((unsigned char)(i % 251));
  // The 40951st byte is still stored in place: 9 zero bytes remain.
  EXPECT_EQ(b.nBytes, 40951);
  EXPECT_EQ(b.nBytesAlloc, 40960);
  b.PutByte(99);
  EXPECT_EQ(b.nBytesAlloc, 2 * 40960);
  EXPECT_EQ(b.nBytes, 40952);
  EXPECT_EQ(b.byteBuf[0], 7);
  for (int i = 1; i < 40951; ++i) ASSERT_EQ(b.byteBuf[i], i % 251) << i;
  EXPECT_EQ(b.byteBuf[40951], 99);
  for (int i = b.nBytes; i < b.nBytesAlloc; ++i) ASSERT_EQ(b.byteBuf[i], 0);
}

// Growth doubles the storage, so a long stream is copied a logarithmic
// number of times; multi-byte appends that straddle a growth store the same
// bytes as appends of one byte each, with the zero tail kept.
TEST(DataBuffer, GrowsGeometricallyAndMultiByteAppendsMatchSingleBytes) {
  DataBuffer whole, single;
  std::vector<unsigned char> expected;
  auto put = [&](const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      single.PutByte(p[i]);
      expected.push_back(p[i]);
    }
  };
  for (int i = 0; whole.nBytes < 1000000; ++i) {
    const int v = i * 2654435761u;
    const double d = i * 0.37 - 5;
    const std::string name = "N" + std::to_string(i % 97);
    whole.PutLong(v);
    whole.PutDouble(d);
    whole.PutString(name.c_str());
    unsigned char bytes[8];
    for (int k = 0; k < 4; ++k) bytes[k] = (unsigned char)((unsigned)v >> (8 * k));
    put(bytes, 4);
    std::memcpy(bytes, &d, 8);  // little-endian machine
    put(bytes, 8);
    put(reinterpret_cast<const unsigned char*>(name.c_str()), name.size() + 1);
  }
  EXPECT_EQ(Bytes(whole), expected);
  EXPECT_EQ(Bytes(single), expected);
  // 40960 doubled five times is the first size past a million bytes.
  EXPECT_EQ(whole.nBytesAlloc, 40960 * 32);
  EXPECT_EQ(single.nBytesAlloc, 40960 * 32);
  EXPECT_LE(whole.nBytes, whole.nBytesAlloc - 9);
  for (int i = whole.nBytes; i < whole.nBytesAlloc; ++i)
    ASSERT_EQ(whole.byteBuf[i], 0);
}

TEST(DataBuffer, ValuesAreLittleEndian) {
  struct Case {
    void (*put)(DataBuffer&);
    std::vector<unsigned char> bytes;
  } cases[] = {
      {[](DataBuffer& b) { b.PutLong(1); }, {1, 0, 0, 0}},
      {[](DataBuffer& b) { b.PutLong(-1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {[](DataBuffer& b) { b.PutLong(0x01020304); }, {4, 3, 2, 1}},
      {[](DataBuffer& b) { b.PutDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {[](DataBuffer& b) { b.PutString(""); }, {0}},
      {[](DataBuffer& b) { b.PutString("Aa"); }, {'A', 'a', 0}},
  };
  for (const Case& c : cases) {
    DataBuffer b;
    c.put(b);
    EXPECT_EQ(Bytes(b), c.bytes);
  }
}

TEST(PrintByteCodes, ListsEveryOperandKind) {
  DataBuffer b;
  b.PutByte(ID5);
  b.PutLong(-1);
  b.PutByte(CLR);
  b.PutByte(NUM);
  b.PutDouble(2.5);
  b.PutByte(BOLUS1);
  b.PutString("Aa");
  b.PutByte(DOSINGTABLE);
  b.PutByte(ENDROW);
  b.PutByte(0);
  EXPECT_EQ(ListingOf(Bytes(b)),
            "ID5 -1 \nCLR NUM 2.5 BOLUS1 Aa \nDOSINGTABLE\nENDROW \n\n");
}

TEST(PrintByteCodes, EdgeCases) {
  struct Case {
    std::vector<unsigned char> bytes;
    std::string listing;
  } cases[] = {
      // Only the end byte: one line end.
      {{0}, "\n"},
      // Bytes above the last opcode are passed over.
      {{45, 200, RESET, 0}, "RESET \n\n"},
      // The reserved opcodes carry a name: it is listed, and the listing
      // goes on after it instead of reading the name as opcodes.
      {{DEF, 'f', 0, SET, 'g', 0, REF, 'h', 0, DT, 0},
       "DEF f SET g REF h DT \n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingOf(c.bytes), c.listing);
}

}  // namespace
