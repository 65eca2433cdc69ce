#pragma once
// The predictive check's per-observation file ("dat2.txt" unless /predout
// names another): one row per simulated observation of every replicate,
// completed after each stratum with the population prediction, the
// prediction-correction factor and the corrected simulated value. The
// replicates' callbacks (modes/PredCheckRun.h) hand the events to the one
// instance `predout`, which keeps the rows of the current stratum until
// DumpPredCk writes them.
#include <cstdio>
#include <string>
#include <vector>

#include "mutil/Subject.h"

struct PredoutRow {
  double strataValues[3];  // the collector's strata when the row was stored
  SubjectId ids;           // id-table positions, -1 for a level not used
  double ivar;             // the observation's time
  double dv;               // the simulated value
  double corFactor;        // MISSING_VALUE until DumpPredCk fills it
  double dvCor;            // MISSING_VALUE until filled
  double pred;             // MISSING_VALUE until filled
  int obsName;             // index into Predout's names ("" at 0)
  int replicate;
  int category;            // -1: none
};

class Predout {
 public:
  // Keeps `file` (null: rows are kept but never written) and writes the
  // header line to it; clears the pending row.
  void InitPredCk(std::FILE* file);
  // Start of a stratum: not recording, replicate -1, no subject, x 0, no
  // pending row.
  void InitPredCkStratum();
  void IncReplicate() { ++replicate_; }
  void SetRecording(bool on) { recording_ = on; }
  // Start of a subject: stores the pending row, then takes id, x 0.
  void OnPredCkId(const SubjectId& id);
  // A simulated observation: stores the pending row and starts a new one.
  void OnPredCkObserve(double x, const char* name, int category, double value);
  // A reset record: stores the pending row, x 0.
  void OnPredCkReset();
  // Stores the pending row (while recording) and clears it; called at the
  // end of every subject and replicate.
  void DumpNewRowPredCk();
  // Completes the stratum's rows and writes them (see Predout.cpp), then
  // empties the list. preds and factors hold one value per observation,
  // corrected one per row; a list whose length does not fit the rows ends
  // the run through a CModelException.
  void DumpPredCk(const std::vector<double>& preds,
                  const std::vector<double>& factors,
                  const std::vector<double>& corrected);

  // Room for n more rows (a stratum's replicates store nObs rows each).
  void Reserve(size_t n) { rows_.reserve(rows_.size() + n); }
  const std::vector<PredoutRow>& Rows() const { return rows_; }

 private:
  void ClearNewRow();
  int NameIndex(const char* name);
  void WriteRow(const PredoutRow& row, std::string& line) const;

  bool recording_ = false;
  int replicate_ = -1;
  SubjectId subject_ = {{0, 0, 0, 0, 0}};
  double x_ = 0.0;
  bool pending_ = false;
  double value_ = 0.0;
  int obsName_ = 0;
  int category_ = -1;
  std::vector<std::string> names_ = {""};
  std::vector<PredoutRow> rows_;
  std::FILE* fout_ = nullptr;
  // The text of the strata and ids of the row written last.
  mutable bool haveText_ = false;
  mutable double lastStrata_[3] = {0, 0, 0};
  mutable SubjectId lastIds_ = {{-1, -1, -1, -1, -1}};
  mutable std::string strataText_, idText_;
};

extern Predout predout;
