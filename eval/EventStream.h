#pragma once
// The subject event stream: a byte-coded program per subject. Each
// instruction is one opcode byte followed by its operands, without padding:
// a 32-bit little-endian int (id records), a little-endian IEEE double (NUM)
// or a NUL-terminated name of at most kMaxStreamName characters.
#include <cstdint>
#include <cstring>

enum OpCode : unsigned char {
  OP_END = 0,
  ID1 = 1,
  ID2 = 2,
  ID3 = 3,
  ID4 = 4,
  ID5 = 5,
  NUM = 6,
  DT = 7,
  COVR = 8,
  DCOVR = 9,
  FCOVR = 10,
  BOLUS1 = 11,
  BOLUS2 = 12,
  INF1 = 13,
  INF2 = 14,
  RESET = 15,
  STRTOBS = 16,
  OBS = 17,
  OBS_BQL = 18,
  ENDOBS = 19,
  RP = 20,
  QUEST = 21,
  LP = 22,
  CLR = 23,
  CLR_RESET = 24,
  INIT1 = 25,
  ENDROW = 26,
  EVENT = 27,
  RPT = 28,
  SS = 29,
  SSEND = 30,
  ADDL = 31,
  ADDLNM = 32,
  DEF = 33,
  COMMA = 34,
  ADD = 35,
  SUB = 36,
  MUL = 37,
  DIV = 38,
  POW = 39,
  DUP = 40,
  SET = 41,
  REF = 42,
  MAINTABLE = 43,
  DOSINGTABLE = 44,
};

constexpr int kLastOpCode = DOSINGTABLE;
// Longest name an instruction can carry (the interpreter's name buffer holds
// this many characters and the terminator).
constexpr int kMaxStreamName = 255;
// The depth of the interpreter's value and block stacks: a stream that would
// hold more values, or more blocks open at once, fails its subject.
constexpr int kStreamStackSize = 100;
// Largest repeat or additional-dose count a stream may carry. Counts come
// from the data; a larger one would keep a subject running for hours (from
// 2^53 on, a count that is decremented never reaches zero).
constexpr double kMaxRepeatCount = 1e7;
// Size of an id record: the opcode byte and its int32 operand.
constexpr int kIdRecordSize = 5;

// True for the opcodes whose operand is a name.
inline bool OpHasName(int op) {
  return (op >= COVR && op <= INF2) || op == OBS || op == OBS_BQL ||
         op == EVENT || op == DEF || op == SET || op == REF;
}

inline bool OpIsIdRecord(int op) { return op >= ID1 && op <= ID5; }

// Operand readers. The stream is little-endian; memcpy keeps the reads free
// of alignment requirements.
inline double StreamReadDouble(const unsigned char* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::int32_t StreamReadInt(const unsigned char* p) {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Moves p (just after an opcode byte) past that instruction's operands.
inline const unsigned char* StreamSkipOperands(int op, const unsigned char* p) {
  if (op == NUM) return p + 8;
  if (OpIsIdRecord(op)) return p + 4;
  if (OpHasName(op)) return p + std::strlen(reinterpret_cast<const char*>(p)) + 1;
  return p;
}
