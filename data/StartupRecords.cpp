// Start-up record files ("IniCovr.txt", "IniCarry.txt") and the capture of
// the covariate values that the bootstrap and the predictive check stratify
// by.
#include "data/StartupRecords.h"

#include <strings.h>

#include <charconv>
#include <set>
#include <string>

#include "data/ReadData.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"

std::map<std::string, std::vector<double>> allValues;

namespace {

// The id text of a level; "" for a level the data do not use (id -1).
const char* IdText(const CTarvex& run, double id) {
  return id < 0 ? "" : run.IdText((int)id);
}

// A text inside double quotes, its double quotes and backslashes escaped by
// a backslash as the reader of these files expects (ordinary texts are
// unchanged).
void PutQuoted(std::string& out, const char* text) {
  out += '"';
  const char* plain = text;  // start of the text not yet appended
  for (const char* c = text;; ++c) {
    if (*c != '\0' && *c != '"' && *c != '\\') continue;
    out.append(plain, (size_t)(c - plain));
    if (*c == '\0') break;
    out += '\\';
    plain = c;  // the escaped character starts the next run
  }
  out += '"';
}

// One record line; the file is written through its buffer (no flush per
// line: a statement of 100,000 carried columns writes 100,000 lines per
// subject). The value is written as "%.15g" writes it (the conversion with
// a precision is defined so), without the format's parsing and locale.
void WriteRecordLine(const CTarvex& run, double id1, double id2, double id3,
                     double id4, double id5, const char* name, double value,
                     FILE* file) {
  if (!file) return;
  static std::string line;  // kept between lines: no allocation per line
  line.clear();
  for (double id : {id1, id2, id3, id4, id5}) {
    PutQuoted(line, IdText(run, id));
    line += ", ";
  }
  PutQuoted(line, name);
  char number[48] = ", ";
  const std::to_chars_result end = std::to_chars(
      number + 2, number + sizeof number - 2, value,
      std::chars_format::general, 15);
  line.append(number, end.ptr);
  line += " \n";
  std::fwrite(line.data(), 1, line.size(), file);
}

}  // namespace

void CReadData::RecordSubjectInitialCovariate(CTarvex& run, double id1,
                                              double id2, double id3,
                                              double id4, double id5,
                                              const char* name, double value,
                                              FILE* file) {
  WriteRecordLine(run, id1, id2, id3, id4, id5, name, value, file);
}

void CReadData::RecordSubjectInitialCarry(CTarvex& run, double id1,
                                          double id2, double id3, double id4,
                                          double id5, const char* name,
                                          double value, FILE* file) {
  WriteRecordLine(run, id1, id2, id3, id4, id5, name, value, file);
}

void CReadData::RecordSubjectInitialCovariateForBootstrapStrat(
    CTarvex& run, double, double, double, double, double id5,
    const char* name, double value, FILE*) {
  if (this != &run.rd1 || iBootSeed < 0) return;
  const std::string* strat[3] = {&sBootStrat1, &sBootStrat2, &sBootStrat3};
  std::vector<double>* ids[3] = {&daBootStrat1Id, &daBootStrat2Id,
                                 &daBootStrat3Id};
  std::vector<double>* vals[3] = {&daBootStrat1Val, &daBootStrat2Val,
                                  &daBootStrat3Val};
  for (int k = 0; k < 3; ++k) {
    if (strcasecmp(name, strat[k]->c_str()) != 0) continue;
    ids[k]->push_back(id5);
    vals[k]->push_back(value);
  }
}

void CReadData::RecordSubjectCovariateForPredCheckStrat(
    CTarvex& run, double, double, double, double, double, const char* name,
    double value, FILE*) {
  if (this != &run.rd1) return;
  // The names are gathered once per process, at the first capture.
  static bool built = false;
  static std::set<std::string> names;
  if (!built) {
    built = true;
    names.insert(commonStrats.begin(), commonStrats.end());
    for (const auto& entry : individualStrats)
      names.insert(entry.second.begin(), entry.second.end());
  }
  if (names.count(name)) allValues[name].push_back(value);
}
