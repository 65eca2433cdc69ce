// The column-definition language over its grammar: every statement kind with
// stray text put at each place a token may stand. Each stray is read as
// written (the mappings are those of a text that says the same plainly) or
// said (an error that names the line and the text, or a warning); none is
// dropped in silence.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DataTestUtil.h"
#include "data/ReadData.h"
#include "tests/data/ColDefReading.h"

namespace {

using coldeftest::Read;
using coldeftest::Reading;
using datatest::TempDir;

// Each statement kind of the language, with "|" at each place where stray
// text is put (one place at a time; the other marks are taken out).
const char* const kStatements[] = {
    "id(|ID|, |STUDY|)",
    "time(|TIME|)",
    "date(|DATE|, |dmy|, |1980|)",
    "mdv(|MDV| (|\"yes\" = 1|, no = |0|)|)",
    "carry(|AGE| (|SEX| = |\"F\"|)|, |RACE|)",
    "covr(|WT| = |WT| (|\"m\" = |0|) (|SEX = \"F\"|)|, |AGE = AGE|)",
    "fcovr(|WT <- WT|)",
    "event(|CObs = EV| (|F = \"1\"|)|)",
    "obs(|CObs| = |CONC| (|CMT = |\"2\"|) (|\"BQL\" = |0|)|, |bql = |BLQ|)",
    "dose(|Aa| = |AMT| (|CMT = \"1\"|)|, |RATE|)",
    "dose1(|A1 = AMT|, |duration = |DUR|)",
    "dose2(|A2 = AMT|)",
    "reset(|RST|, |c(|1|, |3|)|)",
    "reset(|RST|, |2|)",
    "ss(|SS|, |1000| bolus(|Aa|) |12| dt|)",
    "addl(|ADDL|, |(|6 dt|) |2| rp |1000 bolus(Aa)|)",
    "sscol(|SS|)",
    "ssoffcol(|SSOFF|)",
    "iicol(|II|)",
    "addlcol(|ADDL|)",
    "unit(|mg| = |1000|)",
    "table(|file = |\"t.csv\"|, |time(|0|, |seq(|0|, 4|, 2|)|)|, |CObs|, |covr(|WT|)|, "
    "|specvar(|TAD|)|, |mode = |unique|)",
    "simtbl(|file = \"s.csv\"|, |CObs|, |time(|1|)|, |mode = |keep|)",
};

// Stray text: a number, a word, ';', an empty element, a number with a
// decimal comma, characters no name may hold (alone and in a name).
const char* const kStrays[] = {" 5 ", " X ", ";", ",", " 2,5 ", "[", " W[kg] ", "\xC2\xB5", "(W)"};

// The strays that the language reads as written, each with the plain text
// that says the same; "" where the stray is the language's own separator
// and the reading is that of the text with the stray (nothing dropped).
const std::map<std::string, std::string> kReadAsWritten = {
    // The items of id() and carry() may stand apart by blanks alone: a word
    // is one more column.
    {"id( X ID, STUDY)", "id(X, ID, STUDY)"},
    {"id(ID X , STUDY)", "id(ID, X, STUDY)"},
    {"id(ID,  X STUDY)", "id(ID, X, STUDY)"},
    {"id(ID, STUDY X )", "id(ID, STUDY, X)"},
    {"carry( X AGE (SEX = \"F\"), RACE)", "carry(X, AGE (SEX = \"F\"), RACE)"},
    {"carry(AGE X  (SEX = \"F\"), RACE)", "carry(AGE, X (SEX = \"F\"), RACE)"},
    {"carry(AGE (SEX = \"F\") X , RACE)", "carry(AGE (SEX = \"F\"), X, RACE)"},
    {"carry(AGE (SEX = \"F\"),  X RACE)", "carry(AGE (SEX = \"F\"), X, RACE)"},
    {"carry(AGE (SEX = \"F\"), RACE X )", "carry(AGE (SEX = \"F\"), RACE, X)"},
    // The comma before a dose's second column may be left out.
    {"dose2(A2 = AMT X )", "dose2(A2 = AMT, X)"},
    // A comma that ends a list adds no element.
    {"id(ID, STUDY,)", "id(ID, STUDY)"},
    {"mdv(MDV (\"yes\" = 1, no = 0,))", "mdv(MDV (\"yes\" = 1, no = 0))"},
    {"carry(AGE (SEX = \"F\"), RACE,)", "carry(AGE (SEX = \"F\"), RACE)"},
    {"covr(WT = WT (\"m\" = 0,) (SEX = \"F\"), AGE = AGE)",
     "covr(WT = WT (\"m\" = 0) (SEX = \"F\"), AGE = AGE)"},
    {"covr(WT = WT (\"m\" = 0) (SEX = \"F\"), AGE = AGE,)",
     "covr(WT = WT (\"m\" = 0) (SEX = \"F\"), AGE = AGE)"},
    {"fcovr(WT <- WT,)", "fcovr(WT <- WT)"},
    {"event(CObs = EV (F = \"1\"),)", "event(CObs = EV (F = \"1\"))"},
    {"obs(CObs = CONC (CMT = \"2\") (\"BQL\" = 0,), bql = BLQ)",
     "obs(CObs = CONC (CMT = \"2\") (\"BQL\" = 0), bql = BLQ)"},
    {"dose2(A2 = AMT,)", "dose2(A2 = AMT)"},
    {"table(file = \"t.csv\", time(0, seq(0, 4, 2)), CObs, covr(WT), specvar(TAD), mode = "
     "unique,)",
     "table(file = \"t.csv\", time(0, seq(0, 4, 2)), CObs, covr(WT), specvar(TAD), mode = "
     "unique)"},
    {"simtbl(file = \"s.csv\", CObs, time(1), mode = keep,)",
     "simtbl(file = \"s.csv\", CObs, time(1), mode = keep)"},
    // In a block of ss() or addl() a comma resolves the operators before it
    // and takes no value: a separator wherever it stands.
    {"ss(SS,, 1000 bolus(Aa) 12 dt)", ""},
    {"ss(SS, ,1000 bolus(Aa) 12 dt)", ""},
    {"ss(SS, 1000, bolus(Aa) 12 dt)", ""},
    {"ss(SS, 1000 bolus(Aa) ,12 dt)", ""},
    {"ss(SS, 1000 bolus(Aa) 12, dt)", ""},
    {"ss(SS, 1000 bolus(Aa) 12 dt,)", ""},
    {"addl(ADDL,, (6 dt) 2 rp 1000 bolus(Aa))", ""},
    {"addl(ADDL, ,(6 dt) 2 rp 1000 bolus(Aa))", ""},
    {"addl(ADDL, (,6 dt) 2 rp 1000 bolus(Aa))", ""},
    {"addl(ADDL, (6 dt,) 2 rp 1000 bolus(Aa))", ""},
    {"addl(ADDL, (6 dt) ,2 rp 1000 bolus(Aa))", ""},
    {"addl(ADDL, (6 dt) 2, rp 1000 bolus(Aa))", ""},
    {"addl(ADDL, (6 dt) 2 rp ,1000 bolus(Aa))", ""},
    {"addl(ADDL, (6 dt) 2 rp 1000 bolus(Aa),)", ""},
};

TEST(ColDefGrammar, EveryStrayIsReadAsWrittenOrSaid) {
  TempDir dir;
  std::vector<std::string> silent;
  for (const std::string statement : kStatements) {
    std::vector<size_t> marks;
    std::string plain;
    for (char c : statement) {
      if (c == '|') marks.push_back(plain.size());
      else plain += c;
    }
    const Reading base = Read(plain, dir);
    ASSERT_EQ("", base.error) << plain;
    for (size_t mark : marks)
      for (const std::string stray : kStrays) {
        const std::string text = plain.substr(0, mark) + stray + plain.substr(mark);
        const Reading r = Read(text, dir);
        if (!r.error.empty()) {
          // Said: the message names the file, the line and the text there.
          EXPECT_NE(r.error.find("in column definition file '"), std::string::npos) << text;
          EXPECT_NE(r.error.find("', line 1, column "), std::string::npos) << text;
          continue;
        }
        if (r.warnings > base.warnings) continue;  // said
        const auto same = kReadAsWritten.find(text);
        if (same == kReadAsWritten.end()) {
          silent.push_back(text + "\n  reads as " + r.mappings);
          continue;
        }
        if (!same->second.empty()) {
          SCOPED_TRACE(text);
          const Reading plainly = Read(same->second, dir);
          ASSERT_EQ("", plainly.error);
          EXPECT_EQ(plainly.mappings, r.mappings);
        }
      }
  }
  std::string all;
  for (const std::string& s : silent) all += s;
  EXPECT_EQ("", all) << silent.size() << " texts read in silence";
}

}  // namespace
