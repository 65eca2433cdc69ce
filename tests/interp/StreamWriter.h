#pragma once
// A small test-only writer of subject event streams, following the record
// forms of the stream format (each record opens with CLR).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "eval/EventStream.h"

class StreamWriter {
 public:
  // Raw instructions.
  StreamWriter& Op(OpCode op) {
    bytes_.push_back(op);
    return *this;
  }
  StreamWriter& Num(double v) {
    Op(NUM);
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    bytes_.insert(bytes_.end(), b, b + 8);
    return *this;
  }
  StreamWriter& Named(OpCode op, const std::string& name) {
    Op(op);
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.push_back(0);
    return *this;
  }
  StreamWriter& Id(int level, std::int32_t index) {
    Op(static_cast<OpCode>(level));
    unsigned char b[4];
    std::memcpy(b, &index, 4);
    bytes_.insert(bytes_.end(), b, b + 4);
    return *this;
  }
  // The id records of all five levels that open the first subject; unused
  // outer levels carry -1.
  StreamWriter& FirstSubject(std::int32_t id5) {
    for (int level = 1; level <= 4; ++level) Id(level, -1);
    return Id(5, id5);
  }
  StreamWriter& End() { return Op(OP_END); }

  // Record forms.
  StreamWriter& Covariate(const std::string& name, double v) {
    return Op(CLR).Num(v).Named(COVR, name);
  }
  StreamWriter& IntervalCovariate(OpCode op, const std::string& name,
                                  double va, double dt, double vb) {
    return Op(CLR).Num(va).Num(dt).Num(vb).Named(op, name);
  }
  StreamWriter& Bolus(const std::string& cpt, double amount,
                      OpCode op = BOLUS1) {
    return Op(CLR).Num(amount).Named(op, cpt);
  }
  StreamWriter& Infusion(const std::string& cpt, double amount, double rate,
                         OpCode op = INF1) {
    return Op(CLR).Num(amount).Num(rate).Named(op, cpt);
  }
  StreamWriter& Event(const std::string& name, double v) {
    return Op(CLR).Num(v).Named(EVENT, name);
  }
  // The observations of one row: (variable, value, below the limit).
  struct ObsValue {
    std::string name;
    double v;
    bool bql = false;
  };
  StreamWriter& Observations(const std::vector<ObsValue>& obs) {
    Op(STRTOBS);
    for (const auto& o : obs) Op(CLR).Num(o.v).Named(o.bql ? OBS_BQL : OBS, o.name);
    return Op(ENDOBS);
  }
  StreamWriter& Obs(const std::string& name, double v) {
    return Observations({{name, v}});
  }
  StreamWriter& Reset() { return Op(CLR).Op(RESET); }
  StreamWriter& Advance(double dt) { return Num(dt).Op(DT); }
  // The start of a reset block's timed records.
  StreamWriter& Init1() { return Op(INIT1).Num(0).Op(DT); }
  StreamWriter& Row() { return Op(ENDROW); }

  // Blocks: Open writes CLR (and the values for ADDL/ADDLNM) and LP; the
  // caller writes the block; the closers write RP and the instruction.
  StreamWriter& OpenSS() { return Op(CLR).Op(LP); }
  StreamWriter& CloseSS() { return Op(SSEND).Op(RP).Op(SS); }
  StreamWriter& OpenAddl(double count) { return Op(CLR).Num(count).Op(LP); }
  StreamWriter& CloseAddl() { return Op(RP).Op(ADDL); }
  StreamWriter& OpenAddlnm(double count, double offset) {
    return Op(CLR).Num(count).Num(offset).Op(LP);
  }
  StreamWriter& CloseAddlnm() { return Op(RP).Op(ADDLNM); }
  // A dose record inside a block, without its CLR.
  StreamWriter& BlockBolus(const std::string& cpt, double amount) {
    return Num(amount).Named(BOLUS1, cpt);
  }

  const std::vector<unsigned char>& Bytes() const { return bytes_; }
  const unsigned char* Data() const { return bytes_.data(); }
  // Position of the byte at offset `i`.
  const unsigned char* At(size_t i) const { return bytes_.data() + i; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};
