#pragma once
// The callback table installed while the user tables are written: each
// event of the subject goes to the user-table handler of the main dataset.
// Events of the steady-state pre-run are left out, except the doses, whose
// handler notes that the state changed.
#include "MUtil.h"

class TableCallbackTable : public ModelCallbackTable {
 public:
  void OnObserve(double t, double tLastDose, const char* name, int category,
                 double pred, double simulated, double observed, double sd,
                 double factor, int bBql) override;
  void OnId(const SubjectId& id) override;
  void OnEndId() override;
  void OnCovariate(double t, double tLastDose, const char* name,
                   double value) override;
  void OnInit1() override;
  void OnEndRow(double t) override;
  void OnBolus(double t, double tLastDose, int dosePoint,
               const char* compartment, double amount,
               bool bDuringAdvance) override;
  void OnInfusion(double t, double tLastDose, int dosePoint,
                  const char* compartment, double amount, double rate,
                  bool bDuringAdvance) override;
  void OnEvent(double t, double tLastDose, const char* name,
               double value) override;
  void OnReset() override;
  void OnTime(double t, double tLastDose) override;
  void OnTableMark(int which) override;
};

// The one instance, installed by CTarvex::OutputTable.
extern TableCallbackTable cbTbl;
