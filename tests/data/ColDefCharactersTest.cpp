// Every character of tests/CharacterSet.h at every token boundary of every
// statement form of the column definitions, as the last statement and with
// a statement after it. Each case is
//   refused: an error that names the file, the line and the column (and, for
//     a character beyond ASCII or a control byte, the character in words);
//   read the same: the mappings of the unchanged text (everything the
//     encoding and the result writers take from the statements, so the
//     event streams that any data file encodes to are the same);
//   or read as written, the character part of the token it touches: a
//     column name or a model name that holds it (the text with that token
//     replaced by a plain name reads alike, the name aside), or a number
//     whose sign or decimal point it is (the text with the number written
//     plainly reads alike).
// Anything else is a reading that differs in silence, or beside a warning.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/TextCharacters.h"
#include "driver/Utilities.h"
#include "tests/CharacterSet.h"
#include "tests/data/ColDefReading.h"

namespace {

using coldeftest::Reading;

// Every statement form of the language, written plainly.
const char* const kForms[] = {
    "id(ID, STUDY)",
    "id(STUDY ID)",
    "time(TIME)",
    "date(DATE, dmy, 1980)",
    "mdv(MDV (\"yes\" = 1, no = 0))",
    "carry(AGE (SEX = \"F\"), RACE)",
    "covr(WT = WT (\"m\" = 0) (SEX = \"F\"), AGE = AGE)",
    "covr(WT <- WT () (SEX = \"F\"))",
    "fcovr(WT <- WT)",
    "event(CObs = EV (F = \"1\"), CObs = EV2)",
    "obs(CObs = CONC (CMT = \"2\") (\"BQL\" = 0), bql = BLQ)",
    "obs(CObs = CONC (\"BQL\" = 0.5) (CMT = \"2\"))",
    "dose(Aa = AMT (CMT = \"1\"), RATE)",
    "dose1(A1 = AMT, duration = DUR)",
    "dose2(A2 AMT)",
    "reset(RST, c(1, 3))",
    "reset(RST, 2)",
    "ss(SS, 1000 bolus(Aa) 12 dt)",
    "ss(SS, AMT 50 inf(A1) II dt)",
    "ss(SS, 1000 bolus(Aa) 2 * 3 (2 dt) rp)",
    "addl(ADDL, (6 dt) 2 rp 1000 bolus(Aa))",
    "sscol(SS)",
    "ssoffcol(SSOFF)",
    "iicol(II)",
    "addlcol(ADDL)",
    "unit(mg = 1000)",
    "table(file = \"t.csv\", time(0, seq(0, 4, 2)), CObs, covr(WT), specvar(TAD), mode = unique)",
    "table(file = \"p.csv\", obs(CObs), pred(CObs), dose(Aa), specvar(IRES, IWRES), C)",
    "simtbl(file = \"s.csv\", CObs, covr(WT), dose(Aa), obs(CObs), specvar(TAD), time(1), "
    "mode = keep)",
};

// A statement after the form, so that a reading that ends early loses it.
const char kNext[] = "\nunit(ug = 1)\n";

// Reads column-definition texts as a file would hold them, and what they
// print on the standard error stream, through files in memory: the test
// reads a hundred thousand texts, and files on disk (with the captures of
// the standard error stream) cost it most of its time on a busy machine.
class MemoryReader {
 public:
  MemoryReader()
      : cols_(memfd_create("cols.txt", 0)), err_(memfd_create("stderr", 0)), saved_(dup(2)) {
    path_ = "/proc/self/fd/" + std::to_string(cols_);
  }
  ~MemoryReader() {
    close(saved_);
    close(err_);
    close(cols_);
  }
  const std::string& Path() const { return path_; }
  Reading Read(const std::string& text) {
    if (ftruncate(cols_, 0) != 0 ||
        pwrite(cols_, text.data(), text.size(), 0) != (ssize_t)text.size())
      ADD_FAILURE() << "memory file";
    if (ftruncate(err_, 0) != 0) ADD_FAILURE() << "memory file";
    lseek(err_, 0, SEEK_SET);
    std::fflush(stderr);
    dup2(err_, 2);
    CReadData rd;
    rd.InitColumnMapping(path_);
    std::fflush(stderr);
    dup2(saved_, 2);
    Reading r;
    const off_t size = lseek(err_, 0, SEEK_END);
    r.warningText.resize((size_t)size);
    if (size > 0 && pread(err_, &r.warningText[0], (size_t)size, 0) != size) ADD_FAILURE();
    r.error = rd.sErr;
    for (size_t at = r.warningText.find("Warning:"); at != std::string::npos;
         at = r.warningText.find("Warning:", at + 1))
      ++r.warnings;
    for (const auto& m : rd.colmaps) r.mappings += coldeftest::Describe(rd, *m) + "\n";
    return r;
  }

 private:
  int cols_, err_, saved_;
  std::string path_;
};

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool NameChar(char c) { return Letter(c) || Digit(c) || c == '_'; }
bool ColumnChar(char c) { return NameChar(c) || (c && std::strchr("@!$%&*+-./<=>?^", c)); }
bool NumberChar(char c) { return Digit(c) || (c && std::strchr(".-+eE", c)); }

// The token boundaries of a form: every place outside a quoted text that is
// not inside a run of letters, digits, "_" and "." (a name or a number).
std::vector<size_t> Boundaries(const std::string& form) {
  std::vector<size_t> places;
  bool quoted = false;
  for (size_t k = 0; k <= form.size(); ++k) {
    if (k > 0 && form[k - 1] == '"') quoted = !quoted;
    if (quoted) continue;
    const bool inside = k > 0 && k < form.size() && (NameChar(form[k - 1]) || form[k - 1] == '.') &&
                        (NameChar(form[k]) || form[k] == '.');
    if (!inside) places.push_back(k);
  }
  return places;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Whether the character (one byte, at k of text) was read as part of the
// token it touches, as written: see the head of this file.
bool ReadAsPartOfToken(const std::string& text, size_t k, const Reading& r,
                       MemoryReader& reader) {
  if (!r.error.empty() || text.size() <= k) return false;
  const struct {
    bool (*in)(char);
    bool number;
  } kinds[] = {{ColumnChar, false}, {NameChar, false}, {NumberChar, true}};
  for (const auto& kind : kinds) {
    if (!kind.in(text[k])) continue;
    size_t from = k, to = k + 1;
    while (from > 0 && kind.in(text[from - 1])) --from;
    while (to < text.size() && kind.in(text[to])) ++to;
    // A character alone is a token only as a column name (which may begin
    // with punctuation): one more column of a list, say.
    if (to - from < 2 && (kind.number || kind.in == NameChar)) continue;
    const std::string token = text.substr(from, to - from);
    std::string plain;
    if (kind.number) {
      char* end = nullptr;
      const double v = std::strtod(token.c_str(), &end);
      bool digits = false;
      for (char c : token) digits = digits || Digit(c);
      if (!digits || *end) continue;
      plain = coldeftest::Number(v);
    } else {
      if (Digit(token[0])) continue;  // names begin with no digit
      plain = "Qz9";
    }
    const Reading p = reader.Read(text.substr(0, from) + plain + text.substr(to));
    if (!p.error.empty()) continue;
    if ((kind.number ? p.mappings : ReplaceAll(p.mappings, plain, token)) == r.mappings)
      return true;
  }
  return false;
}

TEST(ColDefCharacters, EveryCharacterAtEveryPlaceIsRefusedOrReadAsWritten) {
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t processor = std::clock();
  MemoryReader reader;
  const std::vector<charset::Character> characters = charset::All();
  std::map<std::string, int> outcomes;
  std::vector<std::string> faults;
  size_t cases = 0;
  for (const std::string form : kForms) {
    for (const std::string& next : {std::string("\n"), std::string(kNext)}) {
      const Reading base = reader.Read(form + next);
      ASSERT_EQ("", base.error) << form;
      for (size_t place : Boundaries(form)) {
        for (const charset::Character& c : characters) {
          ++cases;
          const std::string text = form.substr(0, place) + c.bytes + form.substr(place) + next;
          const Reading r = reader.Read(text);
          const std::string where = "'" + VisibleText(form) + "' with " + c.name + " at " +
                                    std::to_string(place) + (next.size() > 1 ? ", not last" : "");
          if (!r.error.empty()) {
            // Refused: the place, and a character no one sees named in words.
            const bool placed = r.error.find("in column definition file '" + reader.Path() +
                                             "', line ") != std::string::npos &&
                                r.error.find(", column ") != std::string::npos;
            const unsigned char first = (unsigned char)c.bytes[0];
            const bool foreign = first >= 0x80 || first < 0x20 || first == 0x7F;
            const bool blank = c.bytes == "\t" || c.bytes == "\r";
            const bool named = !foreign || blank ||
                               r.error.find(CharacterInWords(text, place)) != std::string::npos;
            if (placed && named)
              ++outcomes["refused"];
            else
              faults.push_back(where + ": refused without naming the place or the character:\n" +
                               r.error);
            continue;
          }
          if (r.mappings == base.mappings) {
            ++outcomes[r.warnings > base.warnings ? "read the same, warned" : "read the same"];
            continue;
          }
          if (c.bytes.size() == 1 && ReadAsPartOfToken(text, place, r, reader)) {
            ++outcomes["read as written, part of a token"];
            continue;
          }
          // "#" begins a comment: the text reads as the text without it.
          if (c.bytes == "#") {
            const size_t lineEnd = text.find('\n', place);
            const Reading uncommented = reader.Read(text.substr(0, place) + text.substr(lineEnd));
            if (uncommented.error.empty() && uncommented.mappings == r.mappings &&
                uncommented.warnings == r.warnings) {
              ++outcomes["read as written, a comment"];
              continue;
            }
          }
          const bool warned = r.warnings > base.warnings;
          faults.push_back(where +
                           (warned ? ": read otherwise, beside a warning"
                                   : ": read otherwise in silence") +
                           "\n  " + ReplaceAll(base.mappings, "\n", "\n  ") + "reads as\n  " +
                           ReplaceAll(r.mappings, "\n", "\n  "));
        }
      }
    }
  }
  std::string all;
  for (size_t i = 0; i < faults.size() && i < 40; ++i) all += faults[i] + "\n";
  EXPECT_EQ("", all) << faults.size() << " of " << cases << " cases";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = double(std::clock() - processor) / CLOCKS_PER_SEC;
  std::string summary;
  for (const auto& o : outcomes) summary += "  " + o.first + ": " + std::to_string(o.second) + "\n";
  RecordProperty("cases", (int)cases);
  std::printf("%zu cases (%zu characters, %zu forms) in %.1f s (%.1f s of processor time):\n%s",
              cases, characters.size(), sizeof kForms / sizeof *kForms, seconds, cpu,
              summary.c_str());
}

}  // namespace
