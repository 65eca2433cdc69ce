// The lines of the predictive check's result files.
#include "modes/PredCheckResultLines.h"

#include <cmath>

#include "driver/Tarvex.h"
#include "modes/BinDataCollector.h"
#include "mutil/MissingValue.h"
#include "driver/Utilities.h"

// MISSING_VALUE is an ordinary number to printf, so it is tested by value; an infinity is not
// caught and prints as text.
std::string PredCkNumber(double v) {
  if (std::isnan(v) || v == MISSING_VALUE) return std::string();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The width of 2 is only a minimum: 5 becomes 05, while 2.5 and 97.5 keep all their digits.
std::string PredCkPercent(double q) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "\"%02g%%\"", q);
  return buf;
}

std::string PredCkText(const std::string& text) { return CsvQuoted(text); }

namespace {

// The id field of one nesting level: empty for a level not used or an empty
// id, else the id as a quoted CSV field.
std::string IdField(int index) {
  return index < 0 ? std::string() : MaybeQuote(std::string(tarvex.IdText(index)));
}

}  // namespace

// Builds once the text that the line writers repeat. The collector and bins are kept by reference,
// so both must outlive this object. Levels beyond the collector's strata are written as 0: a
// single stratum of 2 gives "2,0,0".
PredCkLines::PredCkLines(const CGetBinDataCollector& collector,
                         const BinSet& bins)
    : c_(collector), bins_(bins), name_(PredCkText(collector.obsName)) {
  for (int k = 0; k < 3; ++k) {
    // Written in full: two strata must never print alike.
    const double v = static_cast<size_t>(k) < collector.strata.size()
                         ? collector.strata[k].value
                         : 0.0;
    if (k > 0) strata_ += ',';
    strata_ += PredCkNumber(v);
  }
}

// The index is not checked here; j must be a valid position in the lower bounds, centres and upper
// bounds alike.
std::string PredCkLines::BinStart(size_t j) const {
  return strata_ + "," + PredCkNumber(bins_.lowerBounds[j]) + "," +
         PredCkNumber(bins_.centres[j]) + "," +
         PredCkNumber(bins_.upperBounds[j]);
}

void PredCkLines::Data(std::FILE* f, bool continuous) const {
  std::string line;
  for (size_t i = 0; i < c_.Size(); ++i) {
    line = strata_;
    // Observations past the end of the stored ids take the collector's current subject.
    const SubjectId& id =
        i < c_.subjectIds.size() ? c_.subjectIds[i] : c_.currentSubjectId;
    for (int level = 0; level < 5; ++level) line += "," + IdField(id.data[level]);
    line += "," + PredCkNumber(c_.xValues[i]);
    const std::string dv = PredCkNumber(c_.dvValues[i]);
    // Three shapes keep the columns aligned with the headers: the categorical file has no LLOQ
    // column, a flagged value moves to LLOQ with BLOQ in its DV place, and an unflagged one leaves
    // LLOQ empty through the trailing comma.
    if (!continuous)
      line += "," + dv;
    else if (c_.bqlFlags[i])
      line += ",BLOQ," + dv;
    else
      line += "," + dv + ",";
    line += "," + name_ + "," + PredCkNumber(c_.resetIndices[i]) + "\n";
    std::fputs(line.c_str(), f);
  }
}

// A null label adds no ObsCat field at all, whereas an empty label still adds one.
void PredCkLines::OneLevel(std::FILE* f, size_t j, double dv, double q,
                           const std::string* label) const {
  std::string line = BinStart(j) + "," + PredCkNumber(dv) + "," + name_ + "," +
                     PredCkPercent(q);
  if (label) line += "," + PredCkText(*label);
  line += " \n";
  std::fputs(line.c_str(), f);
}

// The doubled comma leaves DV empty, so the observed value stands in DV0 alone.
void PredCkLines::TwoLevelObserved(std::FILE* f, size_t j, double dv0,
                                   double q, const std::string* label) const {
  std::string line = BinStart(j) + "," + PredCkNumber(dv0) + ",," + name_ +
                     "," + PredCkPercent(q) + ",\"--\"";
  if (label) line += "," + PredCkText(*label);
  line += " \n";
  std::fputs(line.c_str(), f);
}

// The mirror of the observed line: DV0 is empty and DV filled, with both percents given.
void PredCkLines::TwoLevelSimulated(std::FILE* f, size_t j, double dv,
                                    double qi, double qe) const {
  const std::string line = BinStart(j) + ",," + PredCkNumber(dv) + "," +
                           name_ + "," + PredCkPercent(qi) + "," +
                           PredCkPercent(qe) + " \n";
  std::fputs(line.c_str(), f);
}

// PredictedFraction and Q stay empty, the latter through the final comma. A bin without observed
// values has a NaN fraction, which prints as an empty field.
void PredCkLines::BqlObserved(std::FILE* f, size_t j, double fraction) const {
  const std::string line =
      BinStart(j) + "," + PredCkNumber(fraction) + ",," + name_ + ",\n";
  std::fputs(line.c_str(), f);
}

void PredCkLines::BqlPredicted(std::FILE* f, size_t j, double fraction,
                               double q) const {
  const std::string line = BinStart(j) + ",," + PredCkNumber(fraction) + "," +
                           name_ + "," + PredCkPercent(q) + "\n";
  std::fputs(line.c_str(), f);
}
