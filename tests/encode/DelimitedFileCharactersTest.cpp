// Every character of tests/CharacterSet.h put at every token boundary of the
// names line, the units line and a data row of each data file (the main one,
// read blank- and comma-separated, and those of /d2 and /d4), and of the
// names line and a record of the /d3 pair's data file and of the /fixef
// file. Each case is either refused with a message that names the file, the
// line and the character, or read as the unchanged text is read (the values,
// ids, units and row order of every dataset and the listing of both event
// streams; the initial values and bounds of every fixed effect), or, where
// the character makes another number of the cell or another unit, or a "#"
// makes a comment of the row, read as that text writes it. No case may be
// read otherwise, warned or not; a warning alone goes with a case read the
// same (text after the last name on the names line, which names nothing).
//
// The cases run in this process (tests/InProcessReading.h): a refusal throws
// out of the reading instead of ending the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "driver/ModelException.h"
#include "driver/OverridePlaces.h"
#include "driver/TextCharacters.h"
#include "driver/Utilities.h"
#include "tests/CharacterSet.h"
#include "tests/InProcessReading.h"
#include "tests/LinePlaces.h"
#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;

namespace {

using inprocess::Reading;

// Whether the text is one decimal number as a data file writes it: an
// optional minus, digits with an optional fraction (or a fraction alone),
// an optional exponent with digits.
bool IsPlainNumber(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit((unsigned char)text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit((unsigned char)text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < text.size() && std::isdigit((unsigned char)text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == text.size();
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Whether a refusal names the character: shown as VisibleText shows it, or
// in words.
bool NamesCharacter(const std::string& message, const charset::Character& c) {
  return message.find(VisibleText(c.bytes)) != std::string::npos ||
         message.find(CharacterInWords(c.bytes, 0)) != std::string::npos;
}

// What one reading of the files gave.
struct DatasetRead {
  int nCol = 0, nRow = 0;
  std::vector<std::string> units;
  std::vector<double> values;
  std::vector<std::string> texts;  // of the id columns only
  bool operator==(const DatasetRead& o) const {
    if (nCol != o.nCol || nRow != o.nRow || units != o.units || texts != o.texts ||
        values.size() != o.values.size())
      return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (std::memcmp(&values[i], &o.values[i], sizeof(double)) != 0) return false;
    return true;
  }
};

struct DataRead {
  bool refused = false;
  std::string errors;  // the standard error stream of the reading
  DatasetRead sets[3];
  std::vector<std::string> ids;
  std::vector<int> order;
  std::string listing;
};

DatasetRead Snapshot(const CReadData& rd) {
  DatasetRead s;
  s.nCol = rd.nCol;
  s.nRow = rd.nRow;
  for (int c = 0; c < rd.nCol; ++c)
    s.units.push_back(c < (int)rd.colUnits.size() ? rd.colUnits[c] : "");
  s.values.assign(rd.data.begin(), rd.data.begin() + (size_t)rd.nRow * rd.nCol);
  for (int r = 0; r < rd.nRow; ++r)
    for (int k = 0; k < 5; ++k)
      if (rd.iIdCol[k] >= 0)
        s.texts.emplace_back(rd.cellText[(size_t)r * rd.nCol + rd.iIdCol[k]]);
  return s;
}

// The files of one kind of case: the column definitions and data of the
// datasets, all fixed but the one file whose lines are changed.
struct DataFiles {
  std::string cols1, data1, cols2, data2, cols4, data4;
  bool csv = false;
};

// Writes the file in the current directory; returns its name.
std::string Write(const char* name, const std::string& text) {
  if (FILE* f = std::fopen(name, "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return name;
}

// Reads the datasets and encodes the subjects in this process, in the
// current directory.
DataRead ReadData(const DataFiles& files, Reading& errors) {
  ResetInputState();
  tarvex.sColdefsFile1 = Write("cols1.txt", files.cols1);
  tarvex.sDataFile1 = Write("data1.csv", files.data1);
  if (!files.cols2.empty()) {
    tarvex.sColdefsFile2 = Write("cols2.txt", files.cols2);
    tarvex.sDataFile2 = Write("data2.csv", files.data2);
  }
  if (!files.cols4.empty()) {
    tarvex.sColdefsFile4 = Write("cols4.txt", files.cols4);
    tarvex.sDataFile4 = Write("data4.csv", files.data4);
  }
  tarvex.bStrictCsv = files.csv;
  DataRead read;
  read.refused = errors.Refused(
      [] {
        ReadSortAndMergeInputData(tarvex);
        tarvex.ReadDataFile_Phase2();
      },
      read.errors);
  if (read.refused) return read;
  const CReadData* sets[3] = {&tarvex.rd1, &tarvex.rd2, &tarvex.rd4};
  for (int k = 0; k < 3; ++k) read.sets[k] = Snapshot(*sets[k]);
  for (int i = 0; i < tarvex.nIds; ++i) read.ids.push_back(tarvex.IdText(i));
  read.order.assign(tarvex.rowOrder.begin(), tarvex.rowOrder.end());
  read.listing = Listing(tarvex.stream1) + "----\n" + Listing(tarvex.stream2);
  return read;
}

// One changed file: which of the three data files, and the line changed.
struct Change {
  int set;                // 0 main, 1 /d2, 2 /d4
  int line;               // from 1
  std::string fileName;   // as the messages name it
  charset::Character c;
  lineplaces::Place place;
  std::string original;   // the line before the change
};

std::string Describe(const Change& ch) {
  return ch.fileName + " line " + std::to_string(ch.line) + ", " + ch.c.name + " " +
         ch.place.words;
}

// A number cell read as its changed text writes it: the one difference from
// the unchanged reading is a value of the changed row that the cell, written
// as one plain number holding the character, gives (the listing of the
// streams follows from it).
bool ReadAsWritten(const DataRead& base, const DataRead& read, const Change& ch) {
  if (read.ids != base.ids || read.order != base.order) return false;
  int differences = 0;
  for (int k = 0; k < 3; ++k) {
    const DatasetRead& a = base.sets[k];
    const DatasetRead& b = read.sets[k];
    if (a.nCol != b.nCol || a.nRow != b.nRow || a.units != b.units || a.texts != b.texts)
      return false;
    for (size_t i = 0; i < a.values.size(); ++i) {
      if (std::memcmp(&a.values[i], &b.values[i], sizeof(double)) == 0) continue;
      if (k != ch.set) return false;
      ++differences;
      // The cell's text as the changed line holds it.
      const CReadData* sets[3] = {&tarvex.rd1, &tarvex.rd2, &tarvex.rd4};
      const std::string text = Trimmed(std::string(sets[k]->cellText[i]));
      if (text.find(ch.c.bytes) == std::string::npos || !IsPlainNumber(text) ||
          std::strtod(text.c_str(), nullptr) != b.values[i] ||
          sets[k]->RowLine((int)(i / b.nCol)) != ch.line)
        return false;
    }
  }
  return differences == 1;
}

// A unit read as its changed text writes it: the one difference is a unit
// whose text holds the character, a visible one, and the unit it changed.
bool UnitAsWritten(const DataRead& base, const DataRead& read, const Change& ch) {
  if (read.ids != base.ids || read.order != base.order || read.listing != base.listing)
    return false;
  // No unit holds a control byte or a character a reader cannot see.
  const TextCharacter first = CharacterAt(ch.c.bytes, 0);
  if ((first.valid && IsInvisibleCode(first.code)) || (unsigned char)ch.c.bytes[0] < 32 ||
      ch.c.bytes[0] == 127)
    return false;
  int differences = 0;
  for (int k = 0; k < 3; ++k) {
    DatasetRead a = base.sets[k], b = read.sets[k];
    if (a.units.size() != b.units.size()) return false;
    for (size_t i = 0; i < a.units.size(); ++i) {
      if (a.units[i] == b.units[i]) continue;
      if (k != ch.set) return false;
      // The unit it changed, with the character at one place.
      bool found = false;
      for (size_t at = b.units[i].find(ch.c.bytes); at != std::string::npos && !found;
           at = b.units[i].find(ch.c.bytes, at + 1)) {
        std::string without = b.units[i];
        without.erase(at, ch.c.bytes.size());
        found = Trimmed(without) == a.units[i];
      }
      if (!found) return false;
      ++differences;
    }
    a.units = b.units;
    if (!(a == b)) return false;
  }
  return differences == 1;
}

bool SameRead(const DataRead& a, const DataRead& b) {
  for (int k = 0; k < 3; ++k)
    if (!(a.sets[k] == b.sets[k])) return false;
  return a.ids == b.ids && a.order == b.order && a.listing == b.listing;
}

// Tallies of the outcomes, by character class and place, for the report of
// a failure and for the record of what the test covers.
struct Tally {
  int refused = 0, same = 0, written = 0, failed = 0;
};

// The verdict on a case read neither as the unchanged text nor as written.
std::string ReadOtherwise(const std::string& errors) {
  return std::string("read otherwise than the unchanged text, ") +
         (errors.find("Warning") == std::string::npos ? "in silence" : "with a warning") +
         ":\n" + errors;
}

// The outcomes at one place of a line.
struct PlaceTally : Tally {
  std::string words;
};

// The outcomes of a file's cases, place by place: its table of characters
// and places, for the record of what the test covers.
void PrintTable(const char* fileName, const Tally& tally,
                const std::map<std::pair<int, size_t>, PlaceTally>& places,
                const std::vector<std::string>& fileLines) {
  std::printf("  %s: %zu characters at %zu places, %d cases: %d refused, %d read the same, %d "
              "read as written, %d failed\n",
              fileName, charset::All().size(), places.size(),
              tally.refused + tally.same + tally.written + tally.failed, tally.refused,
              tally.same, tally.written, tally.failed);
  int shownLine = 0;
  for (const auto& [at, t] : places) {
    if (at.first != shownLine) {
      shownLine = at.first;
      std::printf("    line %d: %s\n", at.first, VisibleText(fileLines[at.first - 1]).c_str());
    }
    std::printf("      byte %-3zu %-24s refused %2d  same %2d  as written %2d%s\n", at.second,
                t.words.c_str(), t.refused, t.same, t.written, t.failed ? "  FAILED" : "");
  }
}

// Adds the case's outcome (what tally gained since `before`, or a failure
// when there is a verdict) to its place; true when its failure is one of
// the first 60, which are reported.
bool Count(Tally& tally, const Tally& before, PlaceTally& atPlace, const std::string& verdict,
           int& failures) {
  atPlace.refused += tally.refused - before.refused;
  atPlace.same += tally.same - before.same;
  atPlace.written += tally.written - before.written;
  if (verdict.empty()) return false;
  ++atPlace.failed;
  ++tally.failed;
  return ++failures <= 60;
}

class DelimitedFileCharacters : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    oldDir_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    if (chdir(oldDir_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    ResetInputState();
    tarvex.sFixefFile.clear();
    tarvex.sColdefsFile3.clear();
    tarvex.sDataFile3.clear();
    RestoreFixefLowInitHighFromModel();
    ClearOverridePlaces();
  }

  // Every character at every place of the given lines (from 1) of data set
  // `set` of the files.
  void RunData(const DataFiles& files, int set, const std::vector<int>& lines) {
    Reading errors;
    const DataRead base = ReadData(files, errors);
    ASSERT_FALSE(base.refused) << base.errors;
    std::string DataFiles::*member =
        set == 0 ? &DataFiles::data1 : set == 1 ? &DataFiles::data2 : &DataFiles::data4;
    const char* fileName = set == 0 ? "data1.csv" : set == 1 ? "data2.csv" : "data4.csv";
    std::vector<std::string> fileLines;
    std::istringstream in(files.*member);
    for (std::string l; std::getline(in, l);) fileLines.push_back(l);
    Tally tally;
    std::map<std::pair<int, size_t>, PlaceTally> places;
    int failures = 0;
    for (int line : lines) {
      const std::string original = fileLines[line - 1];
      for (const lineplaces::Place& place : lineplaces::PlacesOf(original)) {
        for (const charset::Character& c : charset::All()) {
          Change ch{set, line, fileName, c, place, original};
          DataFiles changed = files;
          std::string text;
          for (size_t i = 0; i < fileLines.size(); ++i)
            text += (i + 1 == (size_t)line ? lineplaces::With(original, place, c) : fileLines[i]) +
                    "\n";
          changed.*member = text;
          const DataRead read = ReadData(changed, errors);
          std::string verdict;
          const Tally before = tally;
          PlaceTally& atPlace = places[{line, place.at}];
          atPlace.words = place.words;
          if (read.refused) {
            verdict = RefusalProblem(read.errors, ch);
            if (verdict.empty()) ++tally.refused;
          } else if (SameRead(base, read)) {
            ++tally.same;
          } else if (ReadAsWritten(base, read, ch) || UnitAsWritten(base, read, ch) ||
                     CommentedOut(files, member, fileLines, line, place, c, read, errors)) {
            ++tally.written;
          } else {
            verdict = ReadOtherwise(read.errors);
          }
          if (Count(tally, before, atPlace, verdict, failures))
            ADD_FAILURE() << Describe(ch) << ": " << verdict << "\n  (line: '"
                          << VisibleText(lineplaces::With(original, place, c)) << "')";
        }
      }
    }
    PrintTable(fileName, tally, places, fileLines);
  }

  // A "#" at the start of a data row makes a comment of it, as written: the
  // reading is that of the file without the line.
  static bool CommentedOut(const DataFiles& files, std::string DataFiles::*member,
                           const std::vector<std::string>& fileLines, int line,
                           const lineplaces::Place& place, const charset::Character& c,
                           const DataRead& read, Reading& errors) {
    if (c.bytes != "#" || place.at != 0 || fileLines[line - 1].compare(0, 1, "#") == 0)
      return false;
    DataFiles without = files;
    std::string text;
    for (size_t i = 0; i < fileLines.size(); ++i)
      if (i + 1 != (size_t)line) text += fileLines[i] + "\n";
    without.*member = text;
    const DataRead expected = ReadData(without, errors);
    return !expected.refused && SameRead(expected, read);
  }

  // Why a refusal does not name its place: the file, the line and, unless
  // it is a separator or a line end, the character.
  static std::string RefusalProblem(const std::string& message, const Change& ch) {
    std::string missing;
    if (message.find(ch.fileName) == std::string::npos) missing += " the file";
    // A carriage return ends a line where it stands: the text after it is
    // the next line's.
    if (message.find("line " + std::to_string(ch.line)) == std::string::npos &&
        !(ch.c.bytes == "\r" && message.find("line " + std::to_string(ch.line + 1)) !=
                                     std::string::npos))
      missing += " the line";
    const bool separator = ch.c.bytes == "," || ch.c.bytes == "\r" || ch.c.bytes == "\t";
    if (!separator && !NamesCharacter(message, ch.c)) missing += " the character";
    if (missing.empty()) return "";
    return "refused without naming" + missing + ":\n" + message;
  }

 private:
  datatest::TempDir dir_;
  std::string oldDir_;
};

const char kCols[] =
    "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = CONC)\n";
const char kData[] =
    "## ID, TIME, AMT, WT, CONC\n"
    "#@ , h, mg, kg, mg/L\n"
    "1, 0, 4000, 70.0, .\n"
    "1, 0.5, ., 70.0, 44.378\n"
    "1, 2, ., 70.0, 38.416\n"
    "2, 0, 4000, 86.7, .\n"
    "2, 1, ., 86.7, 58.174\n";

TEST_F(DelimitedFileCharacters, MainDataFile) {
  DataFiles files{kCols, kData, "", "", "", ""};
  RunData(files, 0, {1, 2, 3});
}

TEST_F(DelimitedFileCharacters, MainDataFileCommaSeparated) {
  DataFiles files{kCols, kData, "", "", "", ""};
  files.csv = true;
  RunData(files, 0, {1, 2, 3});
}

const char kColsNoDose[] = "id(ID)\ntime(TIME)\ncovr(WT = WT)\nobs(CObs = CONC)\n";
const char kDataNoDose[] =
    "## ID, TIME, WT, CONC\n"
    "#@ , h, kg, mg/L\n"
    "1, 0.5, 70.0, 44.378\n"
    "1, 2, 70.0, 38.416\n"
    "2, 1, 86.7, 58.174\n";

TEST_F(DelimitedFileCharacters, DosingDataFile) {
  DataFiles files{kColsNoDose, kDataNoDose, "id(ID)\ntime(TIME)\ndose(Aa = AMT)\n",
                  "## ID, TIME, AMT\n#@ , h, mg\n1, 0, 4000\n2, 0, 4000\n", "", ""};
  RunData(files, 1, {1, 2, 3});
}

TEST_F(DelimitedFileCharacters, ParametersDataFile) {
  DataFiles files{"id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = CONC)\n",
                  "## ID, TIME, AMT, CONC\n#@ , h, mg, mg/L\n1, 0, 4000, .\n1, 0.5, ., 44.378\n"
                  "2, 0, 4000, .\n2, 1, ., 58.174\n",
                  "", "", "id(ID)\ncovr(WT = WT)\n", "## ID, WT\n#@ , kg\n1, 70.0\n2, 86.7\n"};
  RunData(files, 2, {1, 2, 3});
}

// ---- the /d3 pair's data file and the /fixef file ----

// The lower bound, initial value and upper bound of every fixed effect.
struct FixefRead {
  bool refused = false;
  std::string errors;
  std::vector<double> values;  // three per fixed effect, in the model's order
};

bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Reads the override file (the /d3 pair's data file after its column
// definitions, or the /fixef file) in this process, from the model's own
// values.
FixefRead ReadOverrides(bool d3, const std::string& d3Cols, const std::string& text,
                        Reading& errors) {
  RestoreFixefLowInitHighFromModel();
  ClearOverridePlaces();
  FixefRead read;
  read.refused = errors.Refused(
      [&] {
        if (d3) {
          tarvex.sColdefsFile3 = Write("d3cols.txt", d3Cols);
          tarvex.sDataFile3 = Write("d3data.csv", text);
          tarvex.ProcessFixefOverridesNew();
        } else {
          tarvex.sFixefFile = Write("fixef.csv", text);
          tarvex.ApplyFixefFile();
        }
      },
      read.errors);
  if (read.refused) return read;
  std::vector<char> name(4097);
  for (int i = 0, n = GetNFixef(); i < n; ++i) {
    name[0] = '\0';
    GetFixefName(&i, name.data());
    double v[3];
    GetFixefLowInitHigh(name.data(), &v[0], &v[1], &v[2]);
    read.values.insert(read.values.end(), v, v + 3);
  }
  return read;
}

// The cells of a record line, split at its commas, without blanks around.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t comma = line.find(',', from);
    fields.push_back(Trimmed(line.substr(from, comma == std::string::npos ? std::string::npos
                                                                           : comma - from)));
    if (comma == std::string::npos) return fields;
    from = comma + 1;
  }
}

// Every character at every place of the names line and the record of an
// override file whose columns are the key, low, init and high, in that order.
void RunOverrides(bool d3, const std::string& d3Cols, const std::string& text) {
  Reading errors;
  const FixefRead base = ReadOverrides(d3, d3Cols, text, errors);
  ASSERT_FALSE(base.refused) << base.errors;
  const char* fileName = d3 ? "d3data.csv" : "fixef.csv";
  std::vector<std::string> fileLines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) fileLines.push_back(l);
  Tally tally;
  std::map<std::pair<int, size_t>, PlaceTally> places;
  int failures = 0;
  for (int line = 1; line <= (int)fileLines.size(); ++line) {
    const std::string original = fileLines[line - 1];
    for (const lineplaces::Place& place : lineplaces::PlacesOf(original)) {
      for (const charset::Character& c : charset::All()) {
        std::string changedText;
        const std::string changedLine = lineplaces::With(original, place, c);
        for (size_t i = 0; i < fileLines.size(); ++i)
          changedText += (i + 1 == (size_t)line ? changedLine : fileLines[i]) + "\n";
        const FixefRead read = ReadOverrides(d3, d3Cols, changedText, errors);
        std::string verdict;
        const Tally before = tally;
        PlaceTally& atPlace = places[{line, place.at}];
        atPlace.words = place.words;
        if (read.refused) {
          const bool separator = c.bytes == "," || c.bytes == "\r" || c.bytes == "\t";
          const bool namesLine =
              read.errors.find("line " + std::to_string(line)) != std::string::npos ||
              (c.bytes == "\r" &&
               read.errors.find("line " + std::to_string(line + 1)) != std::string::npos);
          if (read.errors.find(fileName) == std::string::npos || !namesLine ||
              (!separator && !NamesCharacter(read.errors, c)))
            verdict = "refused without naming the file, the line and the character:\n" +
                      read.errors;
          else
            ++tally.refused;
        } else if (SameValues(base.values, read.values)) {
          ++tally.same;
        } else {
          // One value, read as the changed cell writes it.
          int differing = -1, count = 0;
          for (size_t i = 0; i < base.values.size(); ++i)
            if (std::memcmp(&base.values[i], &read.values[i], sizeof(double)) != 0)
              differing = (int)i, ++count;
          const std::vector<std::string> fields = Fields(changedLine);
          const size_t column = differing < 0 ? 0 : 1 + differing % 3;
          bool written = count == 1 && line == (int)fileLines.size() &&
                               column < fields.size() && IsPlainNumber(fields[column]) &&
                               fields[column].find(c.bytes) != std::string::npos &&
                               std::strtod(fields[column].c_str(), nullptr) ==
                                   read.values[differing];
          // A "#" at the start of a record makes a comment of it, as written.
          if (!written && c.bytes == "#" && place.at == 0 && original[0] != '#') {
            std::string without;
            for (size_t i = 0; i < fileLines.size(); ++i)
              if (i + 1 != (size_t)line) without += fileLines[i] + "\n";
            const FixefRead expected = ReadOverrides(d3, d3Cols, without, errors);
            written = !expected.refused && SameValues(expected.values, read.values);
          }
          if (written)
            ++tally.written;
          else
            verdict = ReadOtherwise(read.errors);
        }
        if (Count(tally, before, atPlace, verdict, failures))
          ADD_FAILURE() << fileName << " line " << line << ", " << c.name << " "
                        << place.words << ": " << verdict << "\n  (line: '"
                        << VisibleText(changedLine) << "')";
      }
    }
  }
  PrintTable(fileName, tally, places, fileLines);
}

TEST_F(DelimitedFileCharacters, D3DataFile) {
  RunOverrides(true, "param(KEY) low(LO) init(INIT) high(HI)\nmap(tvV = v)\n",
               "## KEY, LO, INIT, HI\nv, 1, 40, 500\n");
}

TEST_F(DelimitedFileCharacters, FixefFile) {
  RunOverrides(false, "", "## Param, low, init, high\ntvV, 1, 40, 500\n");
}

}  // namespace
