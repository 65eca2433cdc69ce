// The per-observation file of the predictive check.
#include "modes/Predout.h"

#include <cmath>
#include <cstring>

#include "driver/ModelException.h"
#include "driver/Tarvex.h"
#include "modes/BinDataCollector.h"
#include "mutil/MissingValue.h"
#include "driver/Utilities.h"

Predout predout;

namespace {

// A number field: "%.15g", or "." for a missing value (MISSING_VALUE, or a
// value that is not a number).
void AppendNumber(std::string& line, double v) {
  // A NaN compares unequal to everything, so the test against MISSING_VALUE alone would let it
  // through to be printed as text.
  if (v == MISSING_VALUE || std::isnan(v)) {
    line += '.';
    return;
  }
  // The longest result, such as -1.23456789012345e-308, takes 22 characters and the terminator.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  line += buf;
}

bool SameIds(const SubjectId& a, const SubjectId& b) {
  return std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

}  // namespace

void Predout::InitPredCk(std::FILE* file) {
  pending_ = false;
  // Makes the first row of the new file build its strata and id text afresh instead of reusing
  // text kept from an earlier one.
  haveText_ = false;
  fout_ = file;
  if (fout_)
    std::fputs(
        "STRAT1,STRAT2,STRAT3,ID1,ID2,ID3,ID4,ID5,IVAR,DV,PRED,COR_FACTOR,"
        "DV_COR,OBSNAME,REPLICATE\n",
        fout_);
}

void Predout::InitPredCkStratum() {
  recording_ = false;
  // IncReplicate runs before a replicate's rows are stored, so the first replicate is numbered 0.
  replicate_ = -1;
  subject_ = SubjectId{{0, 0, 0, 0, 0}};
  x_ = 0.0;
  obsName_ = 0;
  category_ = -1;
  pending_ = false;
}

void Predout::OnPredCkId(const SubjectId& id) {
  // The pending row takes subject_ and x_ only when it is stored, so it must go before either
  // changes.
  DumpNewRowPredCk();
  subject_ = id;
  x_ = 0.0;
}

void Predout::OnPredCkObserve(double x, const char* name, int category,
                              double value) {
  DumpNewRowPredCk();
  x_ = x;
  obsName_ = NameIndex(name);
  category_ = category;
  value_ = value;
  pending_ = true;
}

void Predout::OnPredCkReset() {
  DumpNewRowPredCk();
  x_ = 0.0;
}

// A pending row met while not recording is dropped, not kept for later. Strata the collector lacks
// are stored as 0, which the file shows as 0 and not as a missing value.
void Predout::DumpNewRowPredCk() {
  if (recording_ && pending_) {
    PredoutRow row;
    const CGetBinDataCollector* c = pGetBinCollector;
    for (int k = 0; k < 3; ++k)
      row.strataValues[k] =
          c && static_cast<size_t>(k) < c->strata.size() ? c->strata[k].value
                                                         : 0.0;
    row.ids = subject_;
    row.ivar = x_;
    row.dv = value_;
    row.corFactor = row.dvCor = row.pred = MISSING_VALUE;
    row.obsName = obsName_;
    row.replicate = replicate_;
    row.category = category_;
    rows_.push_back(row);
  }
  ClearNewRow();
}

void Predout::ClearNewRow() {
  obsName_ = 0;
  category_ = -1;
  pending_ = false;
}

// Names are only ever appended, so an index held by a stored row stays valid across strata. Index
// 0 is the empty name, which the search leaves out.
int Predout::NameIndex(const char* name) {
  if (!name || !*name) return 0;
  // Few names per run: the last one met is nearly always the one.
  for (int k = static_cast<int>(names_.size()) - 1; k > 0; --k)
    if (names_[k] == name) return k;
  names_.push_back(name);
  return static_cast<int>(names_.size()) - 1;
}

void Predout::DumpPredCk(const std::vector<double>& preds,
                         const std::vector<double>& factors,
                         const std::vector<double>& corrected) {
  // Without a file the lengths of the lists are not checked.
  if (!fout_) {
    rows_.clear();
    return;
  }
  const size_t n = rows_.size();
  if (!preds.empty()) {
    if (n % preds.size() != 0)
      ThrowModelException("PRED size mismatch.\n");
    // Rows lie replicate after replicate, so the per-observation list is reused cyclically: with 2
    // predictions and 6 rows, rows 0, 2 and 4 take the first and rows 1, 3 and 5 the second. An
    // empty list is skipped above, which also avoids a remainder by zero and leaves the column
    // missing.
    for (size_t j = 0; j < n; ++j) rows_[j].pred = preds[j % preds.size()];
  }
  if (!factors.empty() && !corrected.empty()) {
    if (n % factors.size() != 0)
      ThrowModelException("Correction factor size mismatch.\n");
    if (n != corrected.size())
      ThrowModelException("Predcorrected simvalue size mismatch.\n");
    for (size_t j = 0; j < n; ++j) {
      rows_[j].corFactor = factors[j % factors.size()];
      // Corrected values differ between replicates, so they are taken by row and not cyclically.
      rows_[j].dvCor = corrected[j];
    }
  }
  std::string line;
  for (const PredoutRow& row : rows_) {
    WriteRow(row, line);
    std::fputs(line.c_str(), fout_);
  }
  // The run flushes the file after each stratum rather than after each row:
  // a stratum's rows are complete in it before the next stratum runs, at a
  // fraction of the cost.
  rows_.clear();
}

void Predout::WriteRow(const PredoutRow& row, std::string& line) const {
  // The strata and the ids repeat from row to row: their text is kept.
  if (!haveText_ ||
      std::memcmp(lastStrata_, row.strataValues, sizeof lastStrata_) != 0) {
    // The comparison is bytewise, so a NaN stratum matches itself and does not force a rebuild for
    // every row.
    std::memcpy(lastStrata_, row.strataValues, sizeof lastStrata_);
    strataText_.clear();
    for (int k = 0; k < 3; ++k) {
      AppendNumber(strataText_, row.strataValues[k]);
      strataText_ += ',';
    }
  }
  if (!haveText_ || !SameIds(lastIds_, row.ids)) {
    lastIds_ = row.ids;
    idText_.clear();
    for (int level = 0; level < 5; ++level) {
      // An unused level gives an empty field; its comma is still written, so that later columns
      // keep their places.
      if (row.ids.data[level] >= 0)
        idText_ += MaybeQuote(std::string(tarvex.IdText(row.ids.data[level])));
      idText_ += ',';
    }
  }
  haveText_ = true;
  line = strataText_;
  line += idText_;
  // The order must match the header: IVAR, DV, PRED, COR_FACTOR, DV_COR.
  for (double v : {row.ivar, row.dv, row.pred, row.corFactor, row.dvCor}) {
    AppendNumber(line, v);
    line += ',';
  }
  const std::string& name = names_[row.obsName];
  if (name.empty()) {
    line += '.';
  } else {
    std::string text = name;
    // The suffix goes in before quoting so that it lies inside the field: name Y with category 2
    // gives Y_2.
    if (row.category != -1) text += "_" + std::to_string(row.category);
    line += CsvQuoted(text);
  }
  line += ',';
  line += std::to_string(row.replicate);
  line += '\n';
}
