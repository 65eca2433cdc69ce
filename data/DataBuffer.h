#pragma once
// The growable byte buffer of one subject event stream (the run state holds
// two: stream1 and stream2). Storage stays zero-filled beyond nBytes, with at
// least 9 zero bytes after the last byte written, and is never released: a
// stream lives as long as the process. Multi-byte values are stored
// little-endian; names as their characters and one 0 byte.
#include <cstdint>
#include <cstdio>
#include <cstring>

class DataBuffer {
 public:
  DataBuffer() = default;
  ~DataBuffer() {}

  void GrowByteBuffer();
  // The appends are inline: the encoder calls them several times per data
  // row, and only a growth leaves the line.
  void PutByte(unsigned char b) {
    if (!byteBuf || nBytes >= nBytesAlloc - 9) GrowByteBuffer();
    byteBuf[nBytes++] = b;
  }
  void PutLong(int v) {
    Reserve(4);
    StoreLittleEndian(static_cast<std::uint32_t>(v), byteBuf + nBytes);
    nBytes += 4;
  }
  void PutDouble(double v) {
    Reserve(8);
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    StoreLittleEndian(u, byteBuf + nBytes);
    nBytes += 8;
  }
  void PutString(const char* s);

 private:
  // The bytes of u, least significant first (one store where the machine
  // is little-endian).
  template <class U>
  static void StoreLittleEndian(U u, unsigned char* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &u, sizeof u);
#else
    for (size_t i = 0; i < sizeof u; ++i)
      p[i] = static_cast<unsigned char>(u >> (8 * i));
#endif
  }
  // Room for n more bytes with the 9 zero bytes behind them, as n appends of
  // one byte would make it.
  void Reserve(int n) {
    while (!byteBuf || (long long)nBytes + n - 1 >= (long long)nBytesAlloc - 9)
      GrowByteBuffer();
  }

 public:

  int nStep = 40960;  // first allocation; each growth after it doubles
  unsigned char* byteBuf = nullptr;  // null until the first append
  int nBytes = 0;       // bytes written
  int nBytesAlloc = 0;  // bytes allocated
};

// The readable listing of the stream that begins at p ("OpCodes.txt",
// "OpCodes2.txt" with /opcodes).
void PrintByteCodes(FILE* file, const unsigned char* p);
