// The column-definition language: the mappings each statement makes, the
// time lists of output tables, and every error message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataTestUtil.h"
#include "data/ReadData.h"
#include "mutil/MissingValue.h"

namespace {

using datatest::TempDir;

// Parses the text as a column-definition file into rd.
void Parse(CReadData& rd, const std::string& text, const TempDir& dir) {
  // The language is read from a file, so the text is written to one first. The name is the same on
  // each call, so a test that loops over many texts in one directory relies on the new text
  // replacing the old. Nothing is returned: a syntax error is left in rd.sErr, and the mappings
  // read are left in rd.colmaps, so the caller has to look at both.
  rd.InitColumnMapping(dir.Write("cols.txt", text));
}

// Gives mapping i as a T, or nullptr where there is no such mapping or it is of another kind. The
// cast is dynamic, so T may also be a common base: CColumnMappingDosepoint accepts what dose() and
// what dose2() make. The pointer is borrowed from rd.colmaps and must not outlive rd or be
// deleted. Code that uses the result unchecked needs an earlier assertion on sErr or on the number
// of mappings.
template <class T>
T* As(CReadData& rd, size_t i) {
  // A parse that ended early leaves fewer mappings than a test expects; without this check the
  // index below would run past the vector.
  if (i >= rd.colmaps.size()) return nullptr;
  return dynamic_cast<T*>(rd.colmaps[i].get());
}

// The message of sErr without the location line that follows it.
std::string Message(const CReadData& rd) {
  // With no line break in sErr, find() gives npos and substr() returns the whole string. An empty
  // sErr therefore gives "", which is how a row with an empty message states that its text is read
  // without error. For "Expected '('\n  in column definition file ..." the result is "Expected
  // '('".
  return rd.sErr.substr(0, rd.sErr.find('\n'));
}

// One file holds 18 statements, and their mappings are then checked by position, so the indexes
// below depend on the order of the text and on how many mappings a statement makes. A statement
// added or moved in the text shifts the indexes after it and the list of expected types. The
// output tables and dose2() have tests of their own further down.
TEST(ColDefParser, EveryStatementKindInOrder) {
  TempDir dir;
  CReadData rd;
  Parse(rd,
        "# subjects and time\n"
        "id(STUDY, ID)  time(TIME)  date(DATE, dmy, 1990)\n"
        "mdv(MDV (\"yes\" = 1, no = 0))\n"
        "carry(AGE (SEX = F), RACE)\n"
        "covr(wt = WT, sex <- SEX (\"male\" = 0, \"fe\\\"male\" = 1) "
        "(STUDY = A))\n"
        "fcovr(crcl = CRCL)\n"
        "event(CObs = EV1, CObs <- EV2 (FLAG = \"1\"))\n"
        "obs(CObs = DV (CMT = \"2\") (\"BQL\" = -1), bql = BLQ)\n"
        "dose(Aa = AMT # the depot\n, RATE)\n"
        "reset(RST, c(1, 3))\n"
        "ss(SS, DOSE bolus(Aa) (6 dt) 2 rp )\n"
        "addl(ADDL,24 dt DOSE bolus(Aa))\n"
        "sscol(SSC) ssoffcol(SSO) iicol(II) addlcol(AC)\n"
        "unit(mg = 1000)\n",
        dir);
  ASSERT_EQ("", rd.sErr);
  // Type numbers in the order of rd.colmaps. The 18 statements give 19 mappings: carry() makes one
  // for each of its two columns (6, 6), covr() one for each of its two covariates (5, 5), with
  // fcovr() adding the third 5, while event() keeps its two items in one mapping (7) and unit()
  // adds none.
  const int expected[] = {1, 3, 2, 4, 6, 6, 5, 5, 5, 7, 8, 9, 11, 12, 13,
                          14, 15, 16, 17};
  // This has to stop the test on a mismatch: the loop below indexes expected[] by the size of
  // colmaps, and the checks after it dereference mappings up to index 18.
  ASSERT_EQ(sizeof expected / sizeof *expected, rd.colmaps.size());
  for (size_t i = 0; i < rd.colmaps.size(); i++)
    EXPECT_EQ(expected[i], rd.colmaps[i]->GetType()) << "mapping " << i;

  EXPECT_EQ((std::vector<std::string>{"STUDY", "ID"}),
            As<CColumnMappingId>(rd, 0)->colNames);
  EXPECT_EQ("TIME", As<CColumnMappingTime>(rd, 1)->sColName);
  auto* date = As<CColumnMappingDate>(rd, 2);
  EXPECT_EQ("DATE", date->sColName);
  EXPECT_EQ("dmy", date->sFormat);
  // The third argument of date() is the base for years written with two digits. It is held as a
  // whole number, and the range 1 to 9999 is enforced by the parser, as the error cases below
  // show.
  EXPECT_EQ(1990, date->iBaseYear);
  auto* mdv = As<CColumnMappingMDV>(rd, 3);
  // The size is asserted before the pairs are indexed, since a translation that was not read would
  // leave the vector empty. The pairs keep the order in which they were written.
  ASSERT_EQ(2u, mdv->pairs.size());
  EXPECT_EQ("yes", mdv->pairs[0]->sName);
  EXPECT_EQ("no", mdv->pairs[1]->sName);
  EXPECT_EQ(0.0, mdv->pairs[1]->dNumber);
  auto* age = As<CColumnMappingCarry>(rd, 4);
  EXPECT_EQ("AGE", age->sColName);
  // The filter belongs to the column it follows: (SEX = F) stands after AGE and is found in AGE's
  // mapping, while RACE, the next item of the same carry(), has a mapping of its own. The value F
  // is a bare word here; a number in that place would need quotes.
  EXPECT_EQ("SEX", age->filter.sColName);
  EXPECT_EQ("F", age->filter.sValue);
  EXPECT_EQ("RACE", As<CColumnMappingCarry>(rd, 5)->sColName);
  auto* wt = As<CColumnMappingCovariate>(rd, 6);
  EXPECT_EQ("wt", wt->sCovName);
  EXPECT_EQ("WT", wt->sColName);
  EXPECT_TRUE(wt->pairs.empty());
  auto* sex = As<CColumnMappingCovariate>(rd, 7);
  EXPECT_EQ("SEX", sex->sColName);
  ASSERT_EQ(2u, sex->pairs.size());
  // The file holds "fe\"male": a backslash before a quote puts the quote into the name instead of
  // ending it, and the backslash itself is not kept.
  EXPECT_EQ("fe\"male", sex->pairs[1]->sName);
  EXPECT_EQ(1.0, sex->pairs[1]->dNumber);
  // In covr() the translation stands first and the row filter second. Both groups have the form
  // (name = value), so their place decides which is which: a filter written in the first place is
  // refused, as an error case below shows.
  EXPECT_EQ("STUDY", sex->filter.sColName);
  EXPECT_EQ("A", sex->filter.sValue);
  EXPECT_EQ(0, sex->bForward);  // the model knows no covariate "sex"
  EXPECT_EQ(1, As<CColumnMappingCovariate>(rd, 8)->bForward);  // fcovr
  // The items of event() are held in two parallel vectors: eventNames[i] is observed through
  // colNames[i]. The name CObs may occur twice, once for each column. There is a single filter for
  // the statement, so the one written after EV2 is found here whichever item it follows.
  auto* ev = As<CColumnMappingEvent>(rd, 9);
  EXPECT_EQ((std::vector<std::string>{"CObs", "CObs"}), ev->eventNames);
  EXPECT_EQ((std::vector<std::string>{"EV1", "EV2"}), ev->colNames);
  EXPECT_EQ("FLAG", ev->filter.sColName);
  EXPECT_EQ("1", ev->filter.sValue);
  auto* obs = As<CColumnMappingObservation>(rd, 10);
  EXPECT_EQ("CObs", obs->sObsName);
  EXPECT_EQ("DV", obs->sColName);
  EXPECT_EQ("CMT", obs->filter.sColName);
  EXPECT_EQ("2", obs->filter.sValue);
  // The number alone makes ("BQL" = -1) a translation, while the quoted "2" in (CMT = "2") makes
  // that group the row filter. The separate bql = BLQ item names a column and is kept apart from
  // the pairs.
  ASSERT_EQ(1u, obs->pairs.size());
  EXPECT_EQ(-1.0, obs->pairs[0]->dNumber);
  EXPECT_EQ("BLQ", obs->sBQLColName);
  // The text of this statement has a comment between AMT and the comma. The comment ends at its
  // line break and the statement goes on after it, so RATE on the next line is still read as the
  // second column.
  auto* dose = As<CColumnMappingDosepoint1>(rd, 11);
  EXPECT_EQ("Aa", dose->sDoseName);
  EXPECT_EQ("AMT", dose->sAmountColName);
  EXPECT_EQ("RATE", dose->sRateColName);
  EXPECT_EQ(0, dose->bDuration);
  auto* reset = As<CColumnMappingReset>(rd, 12);
  EXPECT_EQ(1.0, reset->dLow);
  EXPECT_EQ(3.0, reset->dHigh);
  // Besides the mapping itself, reset() sets a flag on the reader as a whole, so both must be kept
  // in step when the statement's parsing is changed.
  EXPECT_TRUE(rd.bHasReset);
  // The block is kept as the text between the comma after the column and the statement's own ')',
  // blanks included: the one after the comma and the one before the ')' are both here. The
  // parentheses of bolus(Aa) and (6 dt) are paired on the way and do not end the block. In the
  // addl() below no blank follows the comma, so its text starts at "24".
  EXPECT_EQ(" DOSE bolus(Aa) (6 dt) 2 rp ", As<CColumnMappingSteadyState>(rd, 13)->sOpText);
  EXPECT_EQ("24 dt DOSE bolus(Aa)", As<CColumnMappingADDL>(rd, 14)->sOpText);
  EXPECT_EQ("SSC", As<CColumnMappingSSCol>(rd, 15)->sColName);
  EXPECT_EQ("SSO", As<CColumnMappingSSOffCol>(rd, 16)->sColName);
  EXPECT_EQ("II", As<CColumnMappingIICol>(rd, 17)->sColName);
  EXPECT_EQ("AC", As<CColumnMappingADDLCol>(rd, 18)->sColName);
}

// Covers the short and long forms of reset(), each read by a reader of its own, and then the forms
// of the dose statements, read together from one file. The rows give the values that the mapping
// must hold after defaults are filled in.
TEST(ColDefParser, ResetRangesAndDoseForms) {
  TempDir dir;
  // A dataset takes one reset() statement: each form in a file of its own.
  const struct {
    const char* statement;
    // Both ends of the range as stored. Without a second argument the range is -1e6 to 1e6; a
    // single number stands for both ends, so 2 gives 2 and 2; c(1 3) gives 1 and 3, the comma
    // between them being optional.
    double low, high;
  } resets[] = {{"reset(RST)", -1e6, 1e6}, {"reset(RST, 2)", 2, 2}, {"reset(RST, c(1 3))", 1, 3}};
  for (const auto& c : resets) {
    // The checks below are shared by the rows, so the trace puts the statement into the output of
    // a failure. An assertion that fails here leaves the whole test, not just the row.
    SCOPED_TRACE(c.statement);
    CReadData reset;
    Parse(reset, c.statement, dir);
    ASSERT_EQ("", reset.sErr);
    auto* r = As<CColumnMappingReset>(reset, 0);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(c.low, r->dLow);
    EXPECT_EQ(c.high, r->dHigh);
  }
  CReadData rd;
  Parse(rd,
        "reset(RST) reset(RST, c(-1e6, 1e6))\n"  // the same range: warned, both read
        "dose(A1 = AMT, RATE) dose1(A1 = AMT, duration = DUR)\n"
        "dose(A1 AMT) dose2(A2 <- AMT (CMT = \"2\") duration)\n",
        dir);
  ASSERT_EQ("", rd.sErr);
  // Two resets and four doses: the second reset(), though it repeats the range of the first, still
  // makes a mapping of its own, which is why the doses start at index 2.
  ASSERT_EQ(6u, rd.colmaps.size());
  // What the four doses must hold, in the order written. The second column lands in rate whether
  // it is a rate or a duration, and duration tells which: "duration = DUR" gives DUR with 1. The
  // bare word "duration" in the last dose has no '=' after it, so it is an ordinary column name
  // and the flag stays 0. A dose with one column leaves the rate empty. Type 9 comes from dose()
  // and dose1(), type 10 from dose2().
  const struct {
    const char* amount;
    const char* rate;
    int duration;
    int type;
  } doses[] = {{"AMT", "RATE", 0, 9},
               {"AMT", "DUR", 1, 9},
               {"AMT", "", 0, 9},
               {"AMT", "duration", 0, 10}};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    auto* d = As<CColumnMappingDosepoint>(rd, 2 + i);
    ASSERT_NE(nullptr, d);  // one type test accepts both dose kinds
    EXPECT_EQ(doses[i].type, d->GetType());
    EXPECT_EQ(doses[i].amount, d->sAmountColName);
    EXPECT_EQ(doses[i].rate, d->sRateColName);
    EXPECT_EQ(doses[i].duration, d->bDuration);
  }
  // The filter of dose2() stands between the amount and the second column, and the comma after it
  // is left out. This check shows that the filter was taken as one and that the word after it was
  // still read as a column.
  EXPECT_EQ("CMT", As<CColumnMappingDosepoint>(rd, 5)->filter.sColName);
}

// The flag has two sources. covr() asks the model about the covariate's name, while fcovr() sets
// it whatever the model says. The name looked up is the one to the left of '=', with its case: all
// three items read column WT, yet WT gives 1 under covr() and wt gives 0, until fcovr() makes it
// 1.
TEST(ColDefParser, ForwardCovariatesAsTheModelSays) {
  TempDir dir;
  CReadData rd;
  // The model of this build interpolates WT forward and knows no "wt".
  Parse(rd, "covr(WT = WT, wt = WT) fcovr(wt = WT)", dir);
  ASSERT_EQ(3u, rd.colmaps.size());
  EXPECT_EQ(1, As<CColumnMappingCovariate>(rd, 0)->bForward);
  EXPECT_EQ(0, As<CColumnMappingCovariate>(rd, 1)->bForward);
  EXPECT_EQ(1, As<CColumnMappingCovariate>(rd, 2)->bForward);
}

// A word that is no keyword ends the statements: what it leaves is ignored
// where it holds no statement, and refused at the word where it does.
TEST(ColDefParser, UnknownKeywordEndsParsing) {
  // One row is one file. The texts fall into two groups: those whose remainder is taken as a note
  // and leaves no error, and those whose remainder looks like a statement or a part of one, which
  // would be lost without a word if it were ignored.
  const struct {
    const char* text;
    // How many mappings exist when parsing ends, on success and on error alike. In "covr(wt = WT)
    // covar(x = X) time(T)" the covr() stays and the time() after the misspelt word is not read,
    // so the count is 1; "TIME(T) time(T)" fails at its first word and gives 0. An empty id()
    // still counts as a mapping, so "id() time(T)" gives 2.
    size_t mappings;
    const char* error;  // the start of the stored message; "" for none
  } cases[] = {
      {"time(T)\n# nothing more\n   ", 1, ""},
      // A note after the last statement, on a line of its own: warned.
      {"time(T)\nthe end: see (the protocol)\n", 1, ""},
      {"time(T)\nNote (Jan 2024): first version\n", 1, ""},
      {"time(T) the end, as noted\n", 1, ""},
      // Text left on a statement's line that reads as the rest of one.
      {"time(T) the end: see (the protocol)\n", 1,
       "'the end: see (the protocol)' after the time() statement is not read: that statement "
       "ends before it, at its ')' in column 7"},
      {"covr(WT = WT) AGE = AGE\n", 1, "'AGE = AGE' after the covr() statement is not read"},
      {"time(T) then dose\n", 1, "'then dose' after the time() statement is not read"},
      {"id() time(T)", 2, ""},
      {"covr(wt = WT) covar(x = X) time(T)", 1,
       "'covar' is not a statement of the column definitions (meant: covr?), so the statement "
       "it begins"},
      // A keyword misspelt by one edit, even as the last statement.
      {"time(T)\nmvd(MDV)", 1,
       "'mvd' is not a statement of the column definitions (meant: mdv?)"},
      {"time(T)\nreste(RST)", 1,
       "'reste' is not a statement of the column definitions (meant: reset?)"},
      // A character glued before a statement hides it from the keywords.
      {"time(T)\n*mdv(MDV)", 1,
       "'*' stands where a statement begins, and the column definitions end at it: the "
       "statements from it on (the first, mdv(), at line 2) would be lost"},
      {"time(T)\n\xC2\xA0mdv(MDV)", 1,
       "a no-break space (U+00A0) stands where a statement begins"},
      {"time(T)\n\xE2\x80\x8B mdv(MDV)", 1,
       "a zero-width space (U+200B) stands where a statement begins"},
      // A word that ends in a keyword begins no statement: a note.
      {"time(T)\nlast update (2024)", 1, ""},
      {"TIME(T) time(T)", 0,
       "'TIME' is not a statement of the column definitions (keywords are written in small "
       "letters: time)"},
      {"time(T) notes  # obs(C = Y)\n and more: dose(Aa = AMT)", 1,
       "'notes' is not a statement, and the column definitions end at it: the statements "
       "after it (the first, dose(), at line 2) would be lost"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CReadData rd;
    Parse(rd, c.text, dir);
    // rfind() with position 0 can match only at the start, so this is a prefix test: it yields 0
    // on a match and npos otherwise. The rows can then leave out the end of a long message and the
    // location after it.
    EXPECT_EQ(0u, rd.sErr.rfind(c.error, 0)) << rd.sErr;
    // An empty prefix matches whatever is stored, so the check above proves nothing for the rows
    // without an error; these need sErr to be empty.
    if (!*c.error) EXPECT_EQ("", rd.sErr);
    EXPECT_EQ(c.mappings, rd.colmaps.size());
  }
}

// Items of a table may be written in any order and are sorted by kind into separate lists. The
// text also uses reserved words in their second role, as plain variable names, since what follows
// such a word decides how it is read.
TEST(ColDefParser, TableStatements) {
  TempDir dir;
  CReadData rd;
  Parse(rd,
        "table(file = \"t.csv\", time(4, 1, seq(0, 2)), WT, covr(AGE, BMI),\n"
        "      mode = UNIQUE, specvar(TAD, IWRES), pred(CObs), obs(CObs),\n"
        "      dose(Aa), mode)\n"
        "simtbl(file = \"s.csv\", covr, CObs, pred, mode = Keep,\n"
        "       specvar(TAD), time(seq(3), 0.5))\n",
        dir);
  ASSERT_EQ("", rd.sErr);
  auto* t = As<CColumnMappingTable>(rd, 0);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ("t.csv", t->sFileName);
  // The times written are 4, 1 and then 0, 1, 2 from seq(0, 2). They are stored in rising order,
  // and the 1 that occurs twice is kept twice, so code that walks this list has to expect equal
  // neighbours.
  EXPECT_EQ((std::vector<double>{0, 1, 1, 2, 4}), t->times);
  // The last item, "mode", has no '=' after it and so is a variable to be printed, while "mode =
  // UNIQUE" earlier in the same statement sets the mode. WT needs no wrapper such as covr() to be
  // taken as a variable.
  EXPECT_EQ((std::vector<std::string>{"WT", "mode"}), t->varNames);
  EXPECT_EQ((std::vector<std::string>{"AGE", "BMI"}), t->covrNames);
  EXPECT_EQ((std::vector<std::string>{"CObs"}), t->predNames);
  EXPECT_EQ((std::vector<std::string>{"CObs"}), t->obsTblNames);
  EXPECT_EQ((std::vector<std::string>{"Aa"}), t->doseNames);
  // UNIQUE in capitals is accepted, so the mode's name is compared without regard to case; the
  // simtbl() below does the same with Keep. The stored numbers are 2 for unique and 3 for keep.
  EXPECT_EQ(2, t->iMode);
  // The special variables have fixed slots in specVars, and naming one turns its slot on: TAD and
  // IWRES give the first and the last of these four. The two in between were not named and must
  // stay off.
  const bool on[4] = {true, false, false, true};
  for (int i = 0; i < 4; i++) EXPECT_EQ(on[i], t->specVars[i].bOn);

  auto* s = As<CColumnMappingSimTbl>(rd, 1);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ("s.csv", s->sFileName);
  // In simtbl() the words covr and pred without a parenthesis after them are variable names, kept
  // in the order written. table() is stricter: there a bare covr or pred is an error that asks for
  // the '('.
  EXPECT_EQ((std::vector<std::string>{"covr", "CObs", "pred"}), s->varNames);
  EXPECT_EQ(3, s->iMode);
  // simtbl() keeps TAD as a flag of its own instead of a slot in a list, and refuses other special
  // names such as IRES.
  EXPECT_TRUE(s->bTAD);
  // seq(3) gives 1, 2, 3, and the 0.5 written after it moves to the front, so the times of
  // simtbl() are put in order as those of table() are.
  EXPECT_EQ((std::vector<double>{0.5, 1, 2, 3}), s->times);
}

// Tries seq() inside a table that has no file name and no variables, which the grammar allows.
// With one argument the sequence runs between 1 and that number, so seq(-1) covers 1, 0, -1.
// Sequences that run downwards come out rising, because the table sorts its times.
TEST(ColDefParser, TimeSequences) {
  const struct {
    const char* seq;
    // The exact values expected, compared without tolerance. For seq(0, 0.3, 0.1) the last one is
    // 0.30000000000000004, slightly above the 0.3 asked for: the end point must not be lost to
    // rounding, and it is not pulled back to 0.3 either. An empty list marks the long sequence,
    // which is checked by its length instead.
    std::vector<double> times;
  } cases[] = {
      {"seq(5)", {1, 2, 3, 4, 5}},
      {"seq(-1)", {-1, 0, 1}},
      {"seq(0, 1, 0.25)", {0, 0.25, 0.5, 0.75, 1}},
      {"seq(10, 0, 5)", {0, 5, 10}},
      {"seq(0, 10, -5)", {0, 5, 10}},  // the step is turned towards the end
      {"seq(3, 1)", {1, 2, 3}},
      {"seq(0, 0.3, 0.1)", {0, 0.1, 0.2, 0.30000000000000004}},
      {"seq(0, 100000, 1)", {}},  // 100,001 times: allowed
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seq);
    CReadData rd;
    Parse(rd, std::string("table(time(") + c.seq + "))", dir);
    ASSERT_EQ("", rd.sErr);
    const auto& times = As<CColumnMappingTable>(rd, 0)->times;
    // Both ends belong to the sequence, so 0 to 100000 in steps of 1 is one more than 100000. The
    // limit lies above this count and below the 1000001 times of seq(0, 1e6, 1), which is refused
    // as too many.
    if (c.times.empty())
      EXPECT_EQ(100001u, times.size());
    else
      EXPECT_EQ(c.times, times);
  }
}

// A table of short texts, each parsed by a new reader, with the first line of the message it must
// give. A text with two mistakes pins down which one is reported: in table(obs(Cp), mode = last)
// the bad mode wins over the unknown observable, because names are compared with the model after
// the statement has been read.
TEST(ColDefParser, ErrorMessages) {
  const struct {
    const char* text;
    // The whole first line, not just its start, so a change of wording in the parser has to be
    // made here too. Neighbouring string literals are joined by the compiler: "Expected ')'"
    // followed by ": the time() statement ..." is one message. An empty string means that the text
    // must be accepted, as with "2.", which is a complete number, unlike "2.5." in the row after
    // it.
    const char* message;
  } cases[] = {
      {"time T)", "Expected '('"},
      {"time(T",
       "Expected ')'"
       ": the time() statement of line 1 is not closed before the end of the file"},
      {"id(A B C D E F)", "expecting no more than 5 ID colnames"},
      {"id(A, 5)", "expected id colname"},
      {"date()", "expected date colname"},
      {"date(D, )", "expected date format: ymd,ydm,myd,mdy,dym,dmy"},
      {"date(D, mdy, x)", "expected base for 2-digit years, i.e. 1980"},
      {"date(D, mdy, 1e300)",
       "expected base for 2-digit years, i.e. 1980: a whole number from 1 to 9999, not 1e300"},
      {"date(D, mdy, 1980.5)",
       "expected base for 2-digit years, i.e. 1980: a whole number from 1 to 9999, not 1980.5"},
      {"date(D, mdy, 1e)", "'1e' is not a number as written: its exponent has no digits"},
      // A date format is its letters d, m and y alone: one more character
      // would not be read.
      {"date(D, dmyx)",
       "Unknown date format 'dmyx'; expected date format: ymd,ydm,myd,mdy,dym,dmy"},
      {"date(D, dmy!)",
       "Unknown date format 'dmy!'; expected date format: ymd,ydm,myd,mdy,dym,dmy"},
      {"reset(R, 1e)", "'1e' is not a number as written: its exponent has no digits"},
      {"reset(R, c(1, 2x))", "'2x' is not a number as written: the number 2 runs on into 'x'"},
      {"reset(R, 1e999)", "'1e999' is not a number as written: it lies beyond the largest number"},
      {"unit(mg = 1e-400)",
       "'1e-400' is not a number as written: it lies below the smallest number, and would be "
       "read as 0"},
      {"table(time(0, 1e))", "'1e' is not a number as written: its exponent has no digits"},
      {"table(time(seq(0, 4, 2.)))", ""},
      {"table(time(seq(0, 4, 2.5.)))",
       "'2.5.' is not a number as written: the number 2.5 runs on into '.'"},
      {"mdv(M (\"y\" = 1e))", "'1e' is not a number as written: its exponent has no digits"},
      {"time()", "expected time colname"},
      {"mdv(1)", "expected mdv colname"},
      {"mdv(M (a = x))", "Expected numeric value associated with name"},
      {"carry(A, 1)", "expected colname"},
      {"covr(1 = A)", "expected covname"},
      {"covr(wt WT)", "expected '<-' or '='"},
      {"fcovr(wt = 1)", "expected colname"},
      {"covr(wt = WT (a 1))", "Expected '='"},
      {"covr(wt = WT (a = 1, b = c))", "Expected numeric value associated with name"},
      {"covr(wt = WT (\"a\" = 1 5))", "Expected ')'"},
      // The first error of a filter or a translation ends its statement:
      // its message is the one reported.
      {"carry(A (S A))", "Expected '='"},
      {"carry(A ())", "Expected function column name"},
      {"carry(A (S = ))", "Expected function column value"},
      {"carry(A (S = B x)", "Expected ')'"},
      {"covr(wt = WT () (S A))", "Expected '='"},
      {"carry(A (S = 1))",
       "Expected function column value: a number in a row filter is written in double "
       "quotes, as in (S = \"1\")"},
      {"event(1 = E)", "expected censor name"},
      {"event(e E)", "expected '<-' or '='"},
      {"event(e = )", "expected colname"},
      {"obs()", "expected obsname"},
      {"obs(C DV)", "expected '<-' or '='"},
      {"obs(C = )", "expected colname"},
      {"obs(C = DV, bql DV)", "expected '<-' or '='"},
      {"obs(C = DV, bql = )", "expected BQL colname"},
      {"obs(C = DV, x)", "Expected ')'"},
      {"dose()", "expected dosepoint name"},
      {"dose1(A1 = )", "expected amount colname"},
      {"dose2(A1 = AMT, R",
       "expected ')'"
       ": the dose2() statement of line 1 is not closed before the end of the file"},
      {"dose(A1 = AMT, duration = )", "expected colname"},
      {"reset()", "expected reset col name"},
      {"reset(R, x)", "Expected reset value or range"},
      {"reset(R, c 1)", "Expected '('"},
      {"reset(R, c())", "Expected low value"},
      {"reset(R, c(1,))", "Expected high value"},
      {"reset(R, c(1, 2)",
       "Expected ')'"
       ": the reset() statement of line 1 is not closed before the end of the file"},
      {"ss()", "expected steady state col name"},
      {"ss(S, a(b)",
       "Expected ')': the '(' at line 1, column 8 opens a block of the ss() statement that "
       "takes its ')' for its own"},
      {"addl(1)", "expected ADDL col name"},
      {"addlcol()", "expected ADDL col name"},
      {"sscol()", "expected SS col name"},
      {"ssoffcol()", "expected SS offset col name"},
      {"iicol()", "expected II col name"},
      {"unit()", "expected unit name"},
      {"unit(mg = x)", "Expected scale value"},
      {"unit(mg = 1",
       "Expected ')'"
       ": the unit() statement of line 1 is not closed before the end of the file"},
      {"table(file \"x\")", "Expected '= filename'"},
      {"table(file = x)", "Expected filename"},
      {"table(mode = )", "Expected mode name"},
      {"table(mode = last)",
       "Only 'unique', 'first', 'keep', and 'all' mode values are supported"},
      {"simtbl(mode = first)",
       "Only 'keep' and 'all' mode values are supported"},
      {"table(time)",
       "Expected '(' after 'time' in a table definition. 'time' is a reserved "
       "word and cannot be used as a variable."},
      {"simtbl(WT, time)",
       "Expected '(' after 'time' in a table definition. 'time' is a reserved "
       "word and cannot be used as a variable."},
      {"table(time(x))", "Expected time value"},
      {"table(time(1, .))", "Expected time value"},
      {"table(covr())", "Expected covariate name"},
      {"table(dose(1))", "Expected covariate name"},
      {"table(obs())", "Expected observable name"},
      {"table(pred(,))", "Expected observable name"},
      {"table(covr)", "Expected '('"},
      {"table(pred WT)", "Expected '('"},
      {"table(specvar(TAD, CWRES))", "Expected special variable name"},
      {"simtbl(specvar(IRES))", "Expected special variable name"},
      {"table(WT CL)", "Expected ')'"},
      {"table(covr(AGE)",
       "Expected ')'"
       ": the table() statement of line 1 is not closed before the end of the file"},
      {"table(time(seq 1))", "Expected '('"},
      {"table(time(seq()))", "Expected number"},
      {"table(time(seq(1, )))", "Expected number"},
      {"table(time(seq(1, 2, )))", "Expected number"},
      {"table(time(seq(1, 2, 3, 4)))", "Expected ')'"},
      {"table(time(seq(0, 1, 0)))", "Step size zero"},
      {"table(time(seq(0, 1e6, 1)))", "Too many steps"},
      {"table(time(seq(0, 1e300, 1e-300)))", "Too many steps"},
      {"table(file = \"a\\\"b.csv\")",
       "Table file name must not contain quotes, backslashes or control "
       "characters"},
      {"simtbl(file = \"a\nb.csv\")",
       "Table file name must not contain quotes, backslashes or control "
       "characters"},
      // Names of observed variables the model (observable CObs) lacks,
      // named once the statement has been read without a syntax error.
      {"obs(Cp = DV)",
       "obs(Cp = DV) names Cp, which is not an observable of the model (its "
       "observables: CObs)"},
      {"obs(cobs = DV (CMT = \"2\"), bql = BLQ)",
       "obs(cobs = DV) names cobs, which is not an observable of the model "
       "(names are case-sensitive: the model has CObs; its observables: CObs)"},
      {"event(CObs = D, Death = DD)",
       "event(Death = DD) names Death, which is not an observable of the "
       "model (its observables: CObs)"},
      {"table(file = \"t.csv\", obs(CObs, Cp), C)",
       "the table item obs(Cp) names Cp, which is not an observable of the "
       "model (its observables: CObs)"},
      {"table(pred(Cp))",
       "the table item pred(Cp) names Cp, which is not an observable of the "
       "model (its observables: CObs)"},
      {"simtbl(obs(Conc), C)",
       "the table item obs(Conc) names Conc, which is not an observable of "
       "the model (its observables: CObs)"},
      {"table(obs(Cp), mode = last)",
       "Only 'unique', 'first', 'keep', and 'all' mode values are supported"},
      // Dose points the model (Aa, A1, A2) lacks, named once the statement
      // has been read without a syntax error.
      {"dose(aa = AMT)",
       "dose(aa = AMT) names aa, which is not a dose point of the model (names "
       "are case-sensitive: the model has Aa; its dose points: Aa, A1, A2)"},
      {"dose1(Depot AMT (CMT = \"1\"), RATE)",
       "dose1(Depot = AMT) names Depot, which is not a dose point of the model "
       "(its dose points: Aa, A1, A2)"},
      {"dose2(a2 <- AMT, duration = DUR)",
       "dose2(a2 = AMT) names a2, which is not a dose point of the model (names "
       "are case-sensitive: the model has A2; its dose points: Aa, A1, A2)"},
      {"dose(aa = AMT, R",
       "expected ')'"
       ": the dose() statement of line 1 is not closed before the end of the file"},
      {"dose(aa = AMT (CMT = ))", "Expected function column value"},
      // A group of one bare word and a bare number reads as a translation
      // by the grammar, but is as likely a filter whose number was not
      // quoted: refused, naming both forms (it was read as a translation).
      {"obs(CObs = CONC (ID = 3))",
       "(ID = 3) in obs(CObs = CONC) reads as a word translation (a cell of CONC holding the "
       "word ID read as 3), not as a row filter: write (ID = \"3\") for the rows whose ID is "
       "3, or (\"ID\" = 3) for the translation"},
      {"obs(CObs = CONC (ID = \"3\") (DOSE = 4.5))",
       "(DOSE = 4.5) in obs(CObs = CONC) reads as a word translation (a cell of CONC holding "
       "the word DOSE read as 4.5), not as a row filter: write (DOSE = \"4.5\") for the rows "
       "whose DOSE is 4.5, or (\"DOSE\" = 4.5) for the translation"},
      {"obs(CObs = CONC (ID = \"3\") (FLAG = -1))",
       "(FLAG = -1) in obs(CObs = CONC) reads as a word translation (a cell of CONC holding "
       "the word FLAG read as -1), not as a row filter: write (FLAG = \"-1\") for the rows "
       "whose FLAG is -1, or (\"FLAG\" = -1) for the translation"},
      {"covr(WT = WT (ID = 1e3))",
       "(ID = 1e3) in covr(WT = WT) reads as a word translation (a cell of WT holding the "
       "word ID read as 1e3), not as a row filter: write (ID = \"1e3\") for the rows whose ID "
       "is 1e3, or (\"ID\" = 1e3) for the translation"},
      // covr() reads its translation first: a filter there is named with the
      // form that takes it.
      {"fcovr(WT = WT (ID = \"3\"))",
       "(ID = \"3\") in fcovr(WT = WT) is a row filter where covr() reads its word "
       "translation: the translation comes first, and a filter alone follows an empty one, as "
       "in fcovr(WT = WT () (ID = \"3\"))"},
      // A bare number where only a filter may stand.
      {"dose(Aa = AMT (CMT = 1))",
       "Expected function column value: a number in a row filter is written in double "
       "quotes, as in (CMT = \"1\")"},
      // event() has one filter for all its items: another would replace it.
      {"event(CObs = E1 (F = \"1\"), CObs = E2 (F = \"2\"))",
       "the row filter (F = \"2\") of event(CObs = E2) would replace the filter (F = \"1\") "
       "written before it: an event() statement has one row filter, for all its items; write "
       "the items of another filter in an event() statement of their own"},
      // A block of ss() or addl() is read whole: every value it gives is
      // taken, every block in parentheses repeated, every instruction run.
      {"ss(SS, 1000 bolus(Aa) 12 dt 5)",
       "5 in the ss() statement is a value that nothing after it takes: each value is taken "
       "by a dose (bolus, inf), a time step (dt) or the count of rp after it"},
      {"ss(SS, 1000 bolus(Aa) 12,5 dt)",
       "12 in the ss() statement is a value that nothing after it takes: each value is taken "
       "by a dose (bolus, inf), a time step (dt) or the count of rp after it"},
      {"addl(A, (6 dt II) 2 rp 100 bolus(Aa))",
       "II in the addl() statement is a value that nothing after it in its block takes: each "
       "value is taken by a dose (bolus, inf), a time step (dt) or the count of rp after it"},
      {"ss(SS, (1000 bolus(Aa) 12 dt))",
       "The block in parentheses in the ss() statement is never run: a block runs as often as "
       "the count after it says, with rp after the count, as in (12 dt) 3 rp"},
      {"addl(A, 12 dt 100 bolus(Aa) 2 rp)",
       "rp in the addl() statement repeats no block: it follows a block in parentheses and its "
       "count, as in (12 dt) 3 rp"},
      {"addl(A, (12 dt) rp)",
       "rp in the addl() statement needs the count of its block's runs before it, and the "
       "statement does not give it there"},
      {"addl(A, 100 (bolus(Aa) 12 dt) 2 rp)",
       "bolus(Aa) in the addl() statement needs the amount before it, and the statement does "
       "not give it there"},
      // The count of rp may be written before its block, also as a sum: an
      // operator before the block waits for the count's rp.
      {"ss(SS, 100 bolus(Aa) 6 + (6 dt) 1 rp dt)",
       "dt in the ss() statement needs the time step before it, and the statement does not "
       "give it there"},
      {"ss(SS, 100 bolus(Aa) 2 * 3 (2 dt) rp)", ""},
      {"ss(SS, 100 bolus(Aa) 2 3 * (2 dt) rp)", ""},
      {"ss(SS, 100 bolus(Aa) 2 + + 3 (2 dt) rp)",
       "+ in the ss() statement follows an operator that has no value after it"},
      // Blocks that give nothing, and counts that are no whole number of at
      // least 1.
      {"ss(SS, )",
       "The ss() statement has no block after its column: it would give no dose; the block "
       "follows the column, as in ss(SS, 1000 bolus(Aa) 12 dt)"},
      {"addl(A, 12 dt)",
       "The addl() statement's block gives no dose (no bolus(), inf(), bolus2() or inf2()), "
       "so the statement would give nothing, as in addl(ADDL, 12 dt 1000 bolus(Aa))"},
      {"ss(SS, 100 bolus(Aa) () 2 rp 12 dt)",
       "The block in parentheses in the ss() statement gives nothing: it holds no dose and no "
       "time step"},
      {"ss(SS, 100 bolus(Aa) (6 dt) 0 rp)",
       "The count 0 of rp in the ss() statement is not a whole number of at least 1 (it would "
       "run its block no time)"},
      {"ss(SS, 100 bolus(Aa) (6 dt) -1 rp)",
       "The count -1 of rp in the ss() statement is not a whole number of at least 1 (it would "
       "run its block no time)"},
      {"ss(SS, 100 bolus(Aa) (4 dt) 2.5 rp)",
       "The count 2.5 of rp in the ss() statement is not a whole number of at least 1 (it "
       "would run its block 3 times)"},
      {"ss(SS, 100 bolus(Aa) (4 dt) 5 / 2 rp)",
       "The count 5 / 2 of rp in the ss() statement is 2.5, not a whole number of at least 1 "
       "(it would run its block 3 times)"},
      {"addl(A, (12 dt 10 bolus(Aa)) 1e7 rp)",
       "The count 1e7 of rp in the addl() statement is 10000000, more than 10000000 runs of a "
       "block"},
      // Values written in a block can be what they stand for.
      {"ss(SS, 100 bolus(Aa) -12 dt)",
       "The time step -12 of dt in the ss() statement is -12, which goes back in time"},
      {"ss(SS, -100 bolus(Aa) 12 dt)",
       "The amount -100 of bolus(Aa) in the ss() statement is not above 0: a dose of it gives "
       "nothing, or takes drug out"},
      {"ss(SS, 100 0 inf(Aa) 12 dt)",
       "The rate 0 of inf(Aa) in the ss() statement is not above 0: an infusion runs at a rate "
       "above 0"},
      {"ss(SS, 100 bolus(Aa) 12e dt)",
       "'12e' in the ss() statement is not a number as written: its exponent has no digits"},
      {"ss(SS, 100 bolus(Aa) 12h dt)",
       "'12h' in the ss() statement is not a number as written: the number 12 runs on into 'h'"},
      {"ss(SS, 100 bolus(Aa) . dt)", "'.' in the ss() statement is a missing value, not a number"},
      {"ss(SS, 100 bolus(Aa) 12 dt rt)",
       "rt in the ss() statement is not run in a block of ss() or addl(), which runs values, "
       "operators, dup, dt, the doses bolus(), inf(), bolus2() and inf2(), and blocks in "
       "parentheses repeated by rp"},
      {"addl(A, 70 cov(WT) 12 dt)",
       "cov(WT) in the addl() statement is not run in a block of ss() or addl(), which runs "
       "values, operators, dup, dt, the doses bolus(), inf(), bolus2() and inf2(), and blocks "
       "in parentheses repeated by rp"},
      // A word translation of obs() before its filter reads as covr()'s.
      {"obs(CObs = SEV (\"none\" = 0, \"mild\" = x))",
       "Expected numeric value associated with name"},
      {"obs(CObs = SEV (\"none\" = 0) (ARM = ))", "Expected function column value"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CReadData rd;
    Parse(rd, c.text, dir);
    // The location is cut off because it names the temporary directory, which is not known when
    // the rows are written; a separate test below checks it. A failed row does not stop the loop,
    // so one run shows the rows that differ.
    EXPECT_EQ(c.message, Message(rd));
  }
}

// obs() takes its row filter and its word translation in either order: a
// group whose first value is a number (a filter's value is a column name,
// which cannot begin with a digit), or a number that another entry follows,
// is the translation.
TEST(ColDefParser, ObservationFilterAndWordTranslationInEitherOrder) {
  // The rows give the same two parts in both orders, one part alone, and the border cases between
  // them. For example, (low = -1, high = .5) is a translation because a second entry follows -1,
  // while (FLAG = -1) by itself is a filter with the value "-1" kept as text.
  const struct {
    const char* text;
    const char* filterColumn;
    // Column and value are both "" where the row has no filter. The filter is compared as text, so
    // "-1" has to come through as written and not as a number.
    const char* filterValue;
    std::vector<std::string> names;
    // Runs parallel to names: numbers[i] is what names[i] is read as. Both "." and NA must give
    // MISSING_VALUE, and as the vectors are compared with ==, this needs a missing value that
    // equals itself, which a NaN would not.
    std::vector<double> numbers;
  } cases[] = {
      {"obs(CObs = SEVTXT (\"none\" = 0, \"mild\" = 1, \"severe\" = 2))", "", "",
       {"none", "mild", "severe"}, {0, 1, 2}},
      {"obs(CObs = SEVTXT (none = 0 mild = 1.5e0), bql = BLQ)", "", "", {"none", "mild"},
       {0, 1.5}},
      {"obs(CObs = SEVTXT (\"none\" = 0) (ARM = A))", "ARM", "A", {"none"}, {0}},
      {"obs(CObs = SEVTXT (ARM = A) (\"none\" = 0))", "ARM", "A", {"none"}, {0}},
      {"obs(CObs <- SEVTXT (low = -1, high = .5))", "", "", {"low", "high"}, {-1, 0.5}},
      {"obs(CObs = DV (CMT = \"2\"))", "CMT", "2", {}, {}},
      // A value that is a column name and a number at once, alone in its
      // group, stays a filter's value.
      {"obs(CObs = DV (FLAG = -1))", "FLAG", "-1", {}, {}},
      {"obs(CObs = DV (FLAG = -1) (\"x\" = -1))", "FLAG", "-1", {"x"}, {-1}},
      // A word may stand for a missing value, as a cell may.
      {"obs(CObs = SEVTXT (\"n/a\" = ., nd = NA, \"low\" = 1))", "", "", {"n/a", "nd", "low"},
       {MISSING_VALUE, MISSING_VALUE, 1}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CReadData rd;
    Parse(rd, c.text, dir);
    ASSERT_EQ("", rd.sErr);
    auto* obs = As<CColumnMappingObservation>(rd, 0);
    ASSERT_NE(nullptr, obs);
    EXPECT_EQ(c.filterColumn, obs->filter.sColName);
    EXPECT_EQ(c.filterValue, obs->filter.sValue);
    std::vector<std::string> names;
    std::vector<double> numbers;
    // The pairs are copied into plain vectors so that their number, order and contents are
    // compared at once, and a failure prints the lists.
    for (const auto& pair : obs->pairs) {
      names.push_back(pair->sName);
      numbers.push_back(pair->dNumber);
    }
    EXPECT_EQ(c.names, names);
    EXPECT_EQ(c.numbers, numbers);
  }
}

// Forms the checks above leave alone: an event() filter written once for all
// items or repeated alike, nested blocks, parentheses in a block's comment
// or quoted column name, a filter whose value is a column name and a number
// at once.
TEST(ColDefParser, FormsReadAsWritten) {
  // These must not be refused by the checks whose errors are listed above. They differ by little
  // from texts that are: the filter F = "1" repeated alike passes where a second filter with "2"
  // does not, and ("ID" = 3) passes in covr() where the bare ID = 3 does not, the quotes making it
  // plainly a word to translate.
  const char* const texts[] = {
      "event(CObs = E1, CObs = E2 (F = \"1\"))",
      "event(CObs = E1 (F = \"1\"), CObs = E2 (F = \"1\"))",
      "addl(A, ((1 dt) 3 rp 100 bolus(Aa)) 2 rp)",
      "ss(SS, 100, 50 inf(Aa) (6 dt) 2 rp)",
      "ss(SS, 100 bolus(Aa) 12 dt # ) and ( in a comment\n)",
      "ss(SS, \"DOSE (mg)\" bolus(Aa) 12 dt)",
      "obs(CObs = CONC (ID = -3))",
      "covr(WT = WT (\"ID\" = 3))",
  };
  TempDir dir;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    CReadData rd;
    Parse(rd, text, dir);
    EXPECT_EQ("", rd.sErr);
  }
  // An empty sErr alone would not show where the block ended. This second reading has a ')' inside
  // a comment: if it closed the statement, the stored text would be cut there and the time() after
  // it would not be read.
  CReadData rd;
  Parse(rd, "ss(SS, 100 bolus(Aa) 12 dt # ) and ( in a comment\n) time(T)", dir);
  // The comment and its line break stay in the stored text, so whatever runs the block later has
  // to skip comments itself.
  EXPECT_EQ(" 100 bolus(Aa) 12 dt # ) and ( in a comment\n",
            As<CColumnMappingSteadyState>(rd, 0)->sOpText);
  EXPECT_EQ("T", As<CColumnMappingTime>(rd, 1)->sColName);
}

// Compares sErr whole, location included, for the three shapes it can take: an error in the middle
// of a line, a name refused after its statement was read, and an error at the end of the file.
// Lines and columns are counted from 1.
TEST(ColDefParser, ErrorNamesFileLineAndText) {
  TempDir dir;
  CReadData rd;
  std::string path = dir.Write("cols.txt", "time(T)\n  covr(wt WT) # x\n");
  rd.InitColumnMapping(path);
  // In "  covr(wt WT) # x" the two blanks, "covr(", "wt" and a blank fill columns 1 to 10, so WT,
  // found where '=' was expected, is at column 11. The text quoted runs from there to the end of
  // the line, comment included.
  EXPECT_EQ("expected '<-' or '='\n  in column definition file '" + path +
                "', line 2, column 11: \"WT) # x\"",
            rd.sErr);

  // A dose point the model lacks is named where it stands.
  CReadData dose;
  path = dir.Write("dose.txt", "id(ID)\n  dose( Depot = AMT)\n");
  dose.InitColumnMapping(path);
  // The unknown name is found after the statement has been read to its ')', yet the location must
  // be that of the name: column 9, past "  dose(" and one more blank. The position therefore has
  // to be remembered while the statement is read.
  EXPECT_EQ("dose(Depot = AMT) names Depot, which is not a dose point of the model (its "
            "dose points: Aa, A1, A2)\n  in column definition file '" + path +
                "', line 2, column 9: \"Depot = AMT)\"",
            dose.sErr);

  CReadData atEnd;
  path = dir.Write("end.txt", "time(T");
  atEnd.InitColumnMapping(path);
  // "time(T" has six characters, so the place of the error is column 7, one past the last. There
  // is no text left to quote, and the words "end of file" stand in its place. The message itself
  // points back to the line where the open statement began.
  EXPECT_EQ("Expected ')': the time() statement of line 1 is not closed before the end of the "
            "file\n  in column definition file '" + path + "', line 1, column 7: end of file",
            atEnd.sErr);
}

// A name of 10000 characters is given once bare and once in quotes, as these are two ways of
// reading a name. A buffer of fixed size in either would cut the name, and the comparison with the
// full string would show it.
TEST(ColDefParser, LongNamesAreHeldWhole) {
  TempDir dir;
  CReadData rd;
  std::string longName(10000, 'c');
  Parse(rd, "covr(wt = " + longName + ") obs(CObs = \"" + longName + "\")", dir);
  ASSERT_EQ("", rd.sErr);
  EXPECT_EQ(longName, As<CColumnMappingCovariate>(rd, 0)->sColName);
  EXPECT_EQ(longName, As<CColumnMappingObservation>(rd, 1)->sColName);
}

// More than 100000 characters of comment lines separate the two statements. A reader that stopped
// at some fixed size would see time() and then nothing but comments, which is no error, so it is
// the count of 2 mappings that proves the end of the file was reached.
TEST(ColDefParser, LargeFilesAreReadWhole) {
  TempDir dir;
  CReadData rd;
  std::string text = "time(T)\n";
  while (text.size() < 100000) text += "# padding padding padding padding\n";
  Parse(rd, text + "covr(WT = WT)\n", dir);
  EXPECT_EQ("", rd.sErr);
  EXPECT_EQ(2u, rd.colmaps.size());
}

// Unlike a mistake in the text, which is left in sErr, a file that cannot be read ends the
// process. EXPECT_EXIT therefore runs each block in a child process and checks the exit code 1 and
// the output to stderr. Eq compares that output whole, so an extra line printed before the exit
// would fail the test.
TEST(ColDefParserDeath, UnreadableFileEndsTheRun) {
  TempDir dir;
  // Path() gives a name inside the directory, and nothing is written to it, so the file does not
  // exist.
  const std::string path = dir.Path("missing.txt");
  EXPECT_EXIT(
      {
        CReadData rd;
        rd.InitColumnMapping(path);
      },
      ::testing::ExitedWithCode(1),
      ::testing::Eq("Error: Cannot open column definition file '" + path +
                    "'.\n" + datatest::ErrorExitLine()));
  // A directory is a case apart from a missing file: on Linux, for one, a directory can be opened
  // for reading with fopen() and fails when it is read. The message must still be the same as for
  // a file that is not there.
  EXPECT_EXIT(
      {
        CReadData rd;
        rd.InitColumnMapping(dir.path());  // a directory cannot be read
      },
      ::testing::ExitedWithCode(1),
      ::testing::Eq("Error: Cannot open column definition file '" +
                    dir.path() + "'.\n" + datatest::ErrorExitLine()));
  // An empty path must also end in the same message, with nothing between its quotes, and not be
  // taken as an empty set of definitions.
  EXPECT_EXIT(
      {
        CReadData rd;
        rd.InitColumnMapping("");
      },
      ::testing::ExitedWithCode(1),
      ::testing::Eq("Error: Cannot open column definition file ''.\n" +
                    datatest::ErrorExitLine()));
}

}  // namespace
