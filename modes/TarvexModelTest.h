#pragma once
// Run mode object, built on the spot by the job sequence with a pointer to
// the run state and started through its one entry operation.
class CTarvex;

class TarvexModelTest {
 public:
  explicit TarvexModelTest(CTarvex* state) : m_tarvex(state) {}
  void RunModelTest() const;

 private:
  CTarvex* m_tarvex;
};
