#pragma once
// Run mode object, built on the spot by the job sequence with a pointer to
// the run state and started through its one entry operation.
class CTarvex;

class TarvexModelPredCk {
 public:
  explicit TarvexModelPredCk(CTarvex* state) : m_tarvex(state) {}
  void RunModelPredCk();

 private:
  CTarvex* m_tarvex;
};
