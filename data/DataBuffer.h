#pragma once
// The growable byte buffer of one subject event stream (the run state holds
// two: stream1 and stream2). Storage stays zero-filled beyond nBytes, with at
// least 9 zero bytes after the last byte written, and is never released: a
// stream lives as long as the process. Multi-byte values are stored
// little-endian; names as their characters and one 0 byte.
#include <cstdio>

class DataBuffer {
 public:
  DataBuffer() = default;
  ~DataBuffer() {}

  void GrowByteBuffer();
  void PutByte(unsigned char b);
  void PutLong(int v);
  void PutDouble(double v);
  void PutString(const char* s);

 private:
  void Reserve(int n);

 public:

  int nStep = 40960;  // first allocation; each growth after it doubles
  unsigned char* byteBuf = nullptr;  // null until the first append
  int nBytes = 0;       // bytes written
  int nBytesAlloc = 0;  // bytes allocated
};

// The readable listing of the stream that begins at p ("OpCodes.txt",
// "OpCodes2.txt" with /opcodes).
void PrintByteCodes(FILE* file, const unsigned char* p);
