// Mistakes a new user makes in column definitions and data, which once
// changed a fit without a word: each is refused with a message that names the
// file and line (or statement), or warned about while the input reads as
// before.
#include <string>

#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;
using ::testing::ExitedWithCode;

namespace {

const char kCols[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n";
const char kData[] = "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 2, ., 5\n";
// The same subject with a fifth column, SS, that is 1 on the dose row and empty on the observation
// row. An ss() statement reads it as its steady-state flag and an addl() statement as its count of
// additional doses, so one dataset serves both kinds. The expected message for the column SSX
// spells out these five names, and would have to follow a change of them.
const char kSSData[] = "## ID, TIME, AMT, SS, DV\n1, 0, 100, 1, .\n1, 2, ., ., 5\n";

// Runs each faulty input in a child process and expects it to end with exit code 1 and the given
// message. The inputs that hold a NUL byte are built with an explicit length, because a string
// made from the bare literal would end at that byte. In the one where a row begins with it, the
// literal is split after \0, since "\01" would be read as a single octal escape; its length is 22
// bytes of names line, 1 for the NUL and 13 of data row, 36 in all.
TEST(InputMistakes, RefusedWithTheFileAndLineOrStatement) {
  const struct {
    // Label put into the failure output by the trace in the loop below; nothing is matched against
    // it.
    const char* what;
    Inputs in;
    // Searched for in the whole standard error text, so a pattern may cover only part of a
    // message. A leading ^ demands that nothing was written before it, which shows that no warning
    // came ahead of the refusal; patterns without it allow earlier output. One that runs on to
    // TarvexErrorExit also pins down that no further hint stands between the message and the exit.
    // Parentheses, dots, brackets and bars of the message text need a doubled backslash.
    const char* message;  // extended regular expression
  } cases[] = {
      {"dose amount column the data lack",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n",
            "## ID, TIME, DOSE, DV\n1, 0, 100, .\n1, 2, ., 5\n"),
       "^Error: Dose point Aa is not mapped to an existing column\\.\n  data file "
       "'.*data1\\.txt' has no column 'AMT' \\(its amounts\\)\n"},
      {"infusion rate column the data lack",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT, RATE)\nobs(CObs = DV)\n", kData),
       "has no column 'RATE' \\(its rates\\)"},
      {"infusion duration column the data lack",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT, duration = DUR)\nobs(CObs = DV)\n", kData),
       "has no column 'DUR' \\(its durations\\)"},
      {"NUL byte inside a data row",
       Main(kCols, std::string("## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 2, .\0, 5\n", 44)),
       "^Error: Data file '.*data1\\.txt' holds a NUL byte at line 3, column 8"},
      {"NUL byte at the start of a data row",
       Main(kCols, std::string("## ID, TIME, AMT, DV\r\n\0" "1, 0, 100, .\n", 36)),
       "holds a NUL byte at line 2, column 1"},
      {"NUL byte in the column definitions",
       Main(std::string("id(ID)\ntime(TIME)\n\0dose(Aa = AMT)\n", 33), kData),
       "^Error: Column definition file '.*cols1\\.txt' holds a NUL byte at line 3, "
       "column 1"},
      {"plain CSV header without its ##",
       Main("id(ID)\ntime(TIME)\ncovr(WT = WT)\nobs(CObs = DV)\n",
            "ID,TIME,WT,DV\n1,0,70,.\n1,2,70,5\n"),
       "Error: Covariate WT is not mapped to an existing column\\.\n  data file "
       "'.*data1\\.txt' has no column 'WT'\n  data file '.*data1\\.txt' has no "
       "names line \\(a line that begins with \"##\"\\), so its columns have no "
       "names;\n  its first data row, line 1, is: ID,TIME,WT,DV\n"},
      // Column definitions without an id statement are refused before the
      // data are read, naming the file; given in the data's place, the hint
      // that the two files look swapped.
      {"column definitions and data given the other way round",
       Main(kData, kCols),
       "Error: Must have an ID column in primary dataset\n  column definition file "
       "'(.*/)?cols1\\.txt' has no id\\(\\.\\.\\.\\) statement\n  data file '(.*/)?data1\\.txt' holds "
       "column definitions: the two files look swapped \\(the column-definition file "
       "comes first: \\.\\.\\. (.*/)?data1\\.txt (.*/)?cols1\\.txt\\)\nTarvexErrorExit"},
      {"empty column-definition file", Main("", kData),
       "^Error: Must have an ID column in primary dataset\n  column definition file "
       "'(.*/)?cols1\\.txt' is empty\nTarvexErrorExit"},
      {"column definitions of comments alone", Main("# the statements come later\n", kData),
       "^Error: Must have an ID column in primary dataset\n  column definition file "
       "'(.*/)?cols1\\.txt' has no id\\(\\.\\.\\.\\) statement\nTarvexErrorExit"},
      // Rows out of time order: the times as the cells write them (dates and
      // clock times, not hours from the date origin), the lines, and /sort.
      {"rows out of order with dates",
       Main("id(ID)\ndate(DATE, dmy)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n",
            "## ID, DATE, TIME, AMT, DV\n1, 1/2/2020, 8:00, 100, .\n1, 1/2/2020, 10:00, ., 5\n"
            "1, 1/2/2020, 9:00, ., 4\n"),
       "Error: Data file: vicinity of data row 3: backwards time step from 1/2/2020 10:00 to "
       "1/2/2020 9:00\\.\n  subject \"1\": data file '.*data1\\.txt', line 4 \\(time 1/2/2020 "
       "9:00\\) follows line 3 \\(time 1/2/2020 10:00\\)\n  \\(rows out of time order within a "
       "subject: /sort sorts each subject's rows by time\\)\nTarvexErrorExit"},
      // Met first by a covariate's settings, the rows are named, not the
      // covariate (once said "subject "1", covariate WT: ...").
      {"rows out of order with clock times, shown by a covariate",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = DV)\n",
            "## ID, TIME, AMT, WT, DV\n1, 8:00, 100, 70, .\n1, 10:30, ., 70, 5\n"
            "1, 9:15, ., 70, 4\n"),
       "Error: Next time 9:15 is less than current time 10:30\\. \\(Was reset intended\\?\\)\n"
       "  subject \"1\": data file '.*data1\\.txt', line 4 \\(time 9:15\\) comes after line 3 "
       "\\(time 10:30\\)\n  \\(rows out of time order within a subject: /sort"},
      {"rows out of order with a row between the covariate's settings",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = DV)\n",
            "## ID, TIME, AMT, WT, DV\n1, 0, 100, 70, .\n1, 4, ., 72, 5\n1, 5, ., ., 3\n"
            "1, 2, ., 71, 4\n"),
       "^Error: Next time 2 is less than current time 4\\. \\(Was reset intended\\?\\)\n"
       "  subject \"1\": data file '.*data1\\.txt', line 5 \\(time 2\\) comes after line 3 "
       "\\(time 4\\)\n  \\(rows out of time order within a subject: /sort sorts each "
       "subject's rows by time\\)\nTarvexErrorExit: close files and exit\\(1\\)\n$"},
      {"rows out of order in hours",
       Main(kCols, "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 4, ., 5\n1, 2.5, ., 4\n"),
       "Error: Data file: vicinity of data row 3: backwards time step from 4 to 2\\.5\\.\n"
       "  subject \"1\": data file '.*data1\\.txt', line 4 \\(time 2\\.5\\) follows line 3 "
       "\\(time 4\\)\n  \\(rows out of time order"},
      // A time or date cell read otherwise than written, not the order of
      // the rows, makes the time go back: the cell is named, and /sort
      // (which would move the row, not mend it) is not advised.
      {"empty time cell after later times",
       Main(kCols, "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 4, ., 5\n1, ., ., 4\n"),
       "Error: Data file: vicinity of data row 3: backwards time step from 4 to \\.\\.\n"
       "  subject \"1\": data file '.*data1\\.txt', line 4 \\(time \\.\\) follows line 3 "
       "\\(time 4\\)\n  \\(not rows out of order: data file '.*data1\\.txt', line 4, column "
       "TIME: '\\.' is empty and is read as the time 0\\)\nTarvexErrorExit"},
      {"empty time cell, shown by a covariate",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = DV)\n",
            "## ID, TIME, AMT, WT, DV\n1, 0, 100, 70, .\n1, 2, ., 70, 5\n1, NA, ., 70, 4\n"),
       "Error: Next time NA is less than current time 2\\. \\(Was reset intended\\?\\)\n"
       "  subject \"1\": data file '.*data1\\.txt', line 4 \\(time NA\\) comes after line 3 "
       "\\(time 2\\)\n  \\(not rows out of order: data file '.*data1\\.txt', line 4, column TIME: "
       "'NA' is empty and is read as the time 0\\)\n"
       "TarvexErrorExit: close files and exit\\(1\\)\n$"},
      // A time or date cell not read whole is refused before its time could go
      // back.
      {"time with a unit on the row before",
       Main(kCols, "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 4h, ., 5\n1, 3, ., 4\n"),
       "^Error: Data file '.*data1\\.txt', line 3, column TIME: the cell '4h' is not read "
       "whole: its time, '4', ends before 'h', and the rest, 'h', would be lost; a time cell "
       "holds hours \\(0\\.25\\) or a clock time \\(8:30, 8:30 pm\\)\\.\nTarvexErrorExit"},
      {"date with a letter O in its year",
       Main("id(ID)\ndate(DATE, dmy)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n",
            "## ID, DATE, TIME, AMT, DV\n1, 14/03/2026, 8:00, 100, .\n"
            "1, 14/03/2026, 10:00, ., 5\n1, 01/03/2O26, 8:00, ., 4\n"),
       "^Error: Data file '.*data1\\.txt', line 4, column DATE: the cell '01/03/2O26' is not "
       "read whole: it would be read as 1 March 2002; the text after it would be ignored; a "
       "date cell holds its day, month and year in the column's order \\(dmy\\), with a "
       "separator between them, and nothing else\\.\nTarvexErrorExit"},
      {"date without its year among full dates",
       Main("id(ID)\ndate(DATE, dmy)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n",
            "## ID, DATE, TIME, AMT, DV\n1, 14/03/2026, 8:00, 100, .\n1, 15/03, 8:00, ., 5\n"),
       "\\(not rows out of order: data file '.*data1\\.txt', line 3, column DATE: '15/03' is "
       "read as 15 March 1980: it has 2 numbers, where the column's first date "
       "\\('14/03/2026', line 2\\) has 3\\)\nTarvexErrorExit"},
      {"plain header and only an id statement",
       Main("id(ID)\ntime(TIME)\n", "# study 12\nID TIME\n1 0\n"),
       "Must have an ID column in primary dataset\n  data file '.*' has no "
       "column 'ID'\n.*no names line.*\n  its first data row, line 2, is: ID TIME"},
      {"infusion without its rate in an ss() statement",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nss(SS, 1 inf(Aa) 12 dt)\n", kSSData),
       "^Error: inf\\(Aa\\) in the ss\\(\\) statement needs the amount and the "
       "rate before it, and the statement does not give it there\n  in column "
       "definition file '.*cols1\\.txt', line 4, column 10: \"inf\\(Aa\\) 12 dt\\)\""},
      // Text the column definitions once read another way, or dropped.
      {"row filter whose number is not quoted",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV (ID = 1))\n", kData),
       "^Error: \\(ID = 1\\) in obs\\(CObs = DV\\) reads as a word translation \\(a cell of DV "
       "holding the word ID read as 1\\), not as a row filter: write \\(ID = \"1\"\\) for the "
       "rows whose ID is 1, or \\(\"ID\" = 1\\) for the translation\n  in column definition "
       "file '.*cols1\\.txt', line 4, column 15: \"\\(ID = 1\\)\\)\"\nTarvexErrorExit"},
      {"value nothing takes in an ss() statement",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nss(SS, 100 bolus(Aa) 12 dt 5)\n", kSSData),
       "^Error: 5 in the ss\\(\\) statement is a value that nothing after it takes: each "
       "value is taken by a dose \\(bolus, inf\\), a time step \\(dt\\) or the count of rp "
       "after it\n  in column definition file '.*cols1\\.txt', line 4, column 28: "
       "\"5\\)\"\nTarvexErrorExit"},
      {"time step without its value in an addl() statement",
       Main("id(ID)\ntime(TIME)\naddl(SS, dt 100 bolus(Aa))\n", kSSData),
       "^Error: dt in the addl\\(\\) statement needs the time step before it"},
      {"operator without its second value",
       Main("id(ID)\ntime(TIME)\nss(SS, 100 * bolus(Aa) 12 dt)\n", kSSData),
       "bolus\\(Aa\\) in the ss\\(\\) statement needs the amount before it"},
      {"statement ending in an operator",
       Main("id(ID)\ntime(TIME)\nss(SS, 100 bolus(Aa) 12 dt 3 +)\n", kSSData),
       "The ss\\(\\) statement ends with an operator that has no value after it"},
      {"dose point the model lacks in an ss() statement",
       Main("id(ID)\ntime(TIME)\nss(SS, 100 bolus(Ab) 12 dt)\n", kSSData),
       "^Error: bolus\\(Ab\\) in the ss\\(\\) statement names the dose point Ab, "
       "which the model does not have \\(its dose points: Aa, A1, A2\\)\n  in column "
       "definition file '.*', line 3, column 12"},
      {"dose point the model lacks in an addl() statement, second dose form",
       Main("id(ID)\ntime(TIME)\naddl(SS, 12 dt 100 bolus2(A))\n", kSSData),
       "bolus2\\(A\\) in the addl\\(\\) statement names the dose point A,"},
      // A dataset reads its ids, time, date, MDV flags, resets and
      // steady-state columns from the first statement of each kind: a second
      // one that says something else was dropped in silence.
      {"second time statement",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\n# the time after the dose\n"
            "time( TAD )\n", kData),
       "^Error: time\\( TAD \\) is a second time\\(\\) statement: a dataset takes its times "
       "from one statement, and the first \\(line 2: time\\(TIME\\)\\) would be read in its "
       "place; keep the one meant\n  in column definition file '.*cols1\\.txt', line 5, "
       "column 1: \"time\\( TAD \\)\"\nTarvexErrorExit"},
      {"second id statement with another level",
       Main("id(ID)\ntime(TIME)\nid(STUDY,\n   ID)\n", kData),
       "^Error: id\\(STUDY, ID\\) is a second id\\(\\) statement: a dataset takes its subject "
       "ids from one statement, and the first \\(line 1: id\\(ID\\)\\) .*\n  in column "
       "definition file '.*', line 3, column 1"},
      {"second date statement in another format",
       Main("id(ID)\ndate(D)\ntime(TIME)\ndate(D, dmy)\n", kData),
       "^Error: date\\(D, dmy\\) is a second date\\(\\) statement: a dataset takes its dates"},
      {"second date statement with another century",
       Main("id(ID)\ndate(D, dmy)\ntime(TIME)\ndate(D, dmy, 1950)\n", kData),
       "^Error: date\\(D, dmy, 1950\\) is a second date\\(\\) statement"},
      {"second mdv statement with other words",
       Main(std::string(kCols) + "mdv(MDV (\"yes\" = 1))\nmdv(MDV (\"no\" = 1))\n", kData),
       "^Error: mdv\\(MDV \\(\"no\" = 1\\)\\) is a second mdv\\(\\) statement: a dataset takes "
       "its MDV flags from one statement, and the first \\(line 5: mdv\\(MDV \\(\"yes\" = "
       "1\\)\\)\\)"},
      {"second reset statement with another range",
       Main(std::string(kCols) + "reset(RST, c(1, 3))\nreset(RST, 1)\n", kData),
       "^Error: reset\\(RST, 1\\) is a second reset\\(\\) statement: a dataset takes its resets"},
      {"second sscol statement", Main("id(ID)\ntime(TIME)\nsscol(SS) sscol(SS2)\n", kSSData),
       "^Error: sscol\\(SS2\\) is a second sscol\\(\\) statement: a dataset takes its "
       "steady-state flags .*\n.*line 3, column 11"},
      {"second ssoffcol statement",
       Main("id(ID)\ntime(TIME)\nssoffcol(OFF)\nssoffcol(OFF2)\n", kSSData),
       "its steady-state offsets from one statement, and the first \\(line 3: ssoffcol\\(OFF\\)"},
      {"second iicol statement in the dosing dataset",
       Inputs{"id(ID)\ntime(TIME)\nobs(CObs = DV)\n", "## ID, TIME, DV\n1, 2, 5\n",
              "id(ID)\ntime(TIME)\ndose(Aa = AMT)\niicol(II)\niicol(TAU)\n",
              "## ID, TIME, AMT, II\n1, 0, 100, 12\n"},
       "^Error: iicol\\(TAU\\) is a second iicol\\(\\) statement: a dataset takes its interdose "
       "intervals .*\n  in column definition file '.*cols2\\.txt', line 5"},
      // The merge pairs the rows of the data sets subject by subject in
      // ascending order of the ids: a file that goes down once paired doses
      // with other subjects, or made subjects of single doses.
      {"subjects of a /d2 data set out of the order of their ids",
       Inputs{"id(ID)\ntime(TIME)\nobs(CObs = DV)\n", "## ID, TIME, DV\n1, 2, 5\n2, 2, 6\n",
              "id(ID)\ntime(TIME)\ndose(Aa = AMT)\n",
              "## ID, TIME, AMT\n2, 0, 100\n1, 0, 100\n"},
       "Error: Data file '.*data2\\.txt', line 3: subject \"1\" comes after subject \"2\" "
       "\\(line 2\\), though its id sorts before that one\\. The rows of the /d2 and /d4 data "
       "sets are joined with the main data set's subject by subject in ascending order of the "
       "ids \\(as numbers while every id is a number, else byte by byte as texts\\), so each "
       "file must list its subjects in that order: give /sort, which sorts them\\.\n"
       "TarvexErrorExit"},
      {"text ids of the main data set in their natural order, with /d4",
       Inputs{"id(ID)\ntime(TIME)\nobs(CObs = DV)\n",
              "## ID, TIME, DV\nS9, 2, 5\nS9, 4, 3\nS10, 2, 6\n", "", "",
              "id(ID)\ncovr(WT = WT)\n", "## ID, WT\nS10, 70\nS9, 80\n"},
       "Error: Data file '.*data1\\.txt', line 4: subject \"S10\" comes after subject "
       "\"S9\" \\(line 3\\), though its id sorts before that one\\."},
      {"date format that names no order",
       Main("id(ID)\ndate(TIME, xyz)\n", kData),
       "^Error: Unknown date format 'xyz'; expected date format: "
       "ymd,ydm,myd,mdy,dym,dmy\n  in column definition file '.*', line 2, "
       "column 12: \"xyz\\)\""},
      {"date format with separators",
       Main("id(ID)\ndate(TIME, dd-mm-yyyy)\n", kData),
       "Unknown date format 'dd-mm-yyyy'"},
      {"observation name the model does not observe",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(Cp = DV)\n", kData),
       "^Error: obs\\(Cp = DV\\) names Cp, which is not an observable of the "
       "model \\(its observables: CObs\\)\n  in column definition file "
       "'.*cols1\\.txt', line 4, column 5: \"Cp = DV\\)\"\n"},
      {"table column of an observation the model does not observe",
       Main(std::string(kCols) + "table(file = \"t.csv\", obs(Conc), C)\n", kData),
       "^Error: the table item obs\\(Conc\\) names Conc, .* line 5, column 27"},
      {"time column the data lack",
       Main("id(ID)\ntime(TIM)\ndose(Aa = AMT)\nobs(CObs = DV)\n", kData),
       "Error: The time is not mapped to an existing column\\.\n  data file "
       "'.*data1\\.txt' has no column 'TIM' \\(its times\\)\n"},
      {"date column the data lack",
       Main("id(ID)\ndate(DATE)\ntime(TIME)\nobs(CObs = DV)\n", kData),
       "Error: The date is not mapped to an existing column\\.\n  data file "
       "'.*' has no column 'DATE' \\(its dates\\)\n"},
      {"dose filter on a column the data lack",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT (CMT = \"1\"))\nobs(CObs = DV)\n", kData),
       "^Error: Dose point Aa is not mapped to an existing column\\.\n  data file "
       "'.*' has no column 'CMT' \\(its row filter\\)\n"},
      {"covariate filter on a column the data lack",
       Main("id(ID)\ntime(TIME)\ncovr(WT = AMT () (STUDY = A))\n", kData),
       "^Error: Covariate WT is not mapped to an existing column\\.\n  data file "
       "'.*' has no column 'STUDY' \\(its row filter\\)\n"},
      {"BQL column the data lack",
       Main("id(ID)\ntime(TIME)\nobs(CObs = DV, bql = BLQ)\n", kData),
       "^Error: Observation CObs is not mapped to an existing column\\.\n  data "
       "file '.*' has no column 'BLQ' \\(its BQL flags\\)\n"},
      {"observation filter on a column the data lack",
       Main("id(ID)\ntime(TIME)\nobs(CObs = DV (CMT = \"2\"))\n", kData),
       "has no column 'CMT' \\(its row filter\\)\n"},
      // An event column the data lack, beside an obs() of the same variable,
      // left the fit to the obs() rows alone.
      {"event column the data lack",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\nevent(CObs = EVX)\n", kData),
       "^Error: Event CObs is not mapped to an existing column\\.\n  data file "
       "'.*data1\\.txt' has no column 'EVX'\n"},
      // An mdv() or reset() column the data lack left every row with an
      // observation cell counted, or no subject started afresh.
      {"MDV column the data lack",
       Main(std::string(kCols) + "mdv(MDVX)\n", kData),
       "^Error: The MDV flags \\(mdv\\) are not mapped to an existing column\\.\n  data "
       "file '.*data1\\.txt' has no column 'MDVX' \\(its MDV flags\\)\n"},
      {"reset column the data lack",
       Main(std::string(kCols) + "reset(RST, 1)\n", kData),
       "^Error: The resets \\(reset\\) are not mapped to an existing column\\.\n  data "
       "file '.*data1\\.txt' has no column 'RST' \\(its reset values\\)\n"},
      // A steady-state or additional-dose column the data lack left those
      // doses out (an ss() column the data lack took -11.98 for -13.03 as
      // the log-likelihood of docs/examples/ss), and a column its block
      // reads gave every row the missing-value marker as its value.
      {"ss() column the data lack",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nss(SSX, 100 bolus(Aa) 12 dt)\n", kSSData),
       "^Error: The steady-state doses \\(ss\\) are not mapped to an existing column\\.\n  "
       "data file '.*data1\\.txt' has no column 'SSX' \\(its steady-state flags\\)\n"
       "  its names line, line 1, reads as 5 columns, 'ID', 'TIME', 'AMT', 'SS', 'DV'\n"
       "TarvexErrorExit"},
      {"column of an ss() block the data lack",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nss(SS, AMT bolus(Aa) II dt)\n", kSSData),
       "^Error: The steady-state doses \\(ss\\) are not mapped to an existing column\\.\n  "
       "data file '.*data1\\.txt' has no column 'II' \\(read by its block\\)\n"},
      {"addl() column the data lack",
       Main("id(ID)\ntime(TIME)\naddl(ADDL, 12 dt AMT bolus(Aa))\n", kSSData),
       "^Error: The additional doses \\(addl\\) are not mapped to an existing column\\.\n  "
       "data file '.*' has no column 'ADDL' \\(its counts of additional doses\\)\n"},
      {"sscol() column the data lack", Main("id(ID)\ntime(TIME)\nsscol(SSX)\n", kSSData),
       "^Error: The steady-state flags \\(sscol\\) are not mapped to an existing column\\.\n"
       "  data file '.*' has no column 'SSX' \\(its steady-state flags\\)\n"},
      {"ssoffcol() column the data lack",
       Main("id(ID)\ntime(TIME)\nsscol(SS)\nssoffcol(OFF)\n", kSSData),
       "^Error: The steady-state offsets \\(ssoffcol\\) are not mapped to an existing "
       "column\\.\n  data file '.*' has no column 'OFF' \\(its steady-state offsets\\)\n"},
      {"iicol() column the data lack",
       Main("id(ID)\ntime(TIME)\nsscol(SS)\niicol(II)\n", kSSData),
       "^Error: The interdose intervals \\(iicol\\) are not mapped to an existing column\\.\n"
       "  data file '.*' has no column 'II' \\(its interdose intervals\\)\n"},
      {"addlcol() column the data lack",
       Main("id(ID)\ntime(TIME)\naddlcol(ADDL)\niicol(SS)\n", kSSData),
       "^Error: The additional-dose counts \\(addlcol\\) are not mapped to an existing "
       "column\\.\n  data file '.*' has no column 'ADDL' \\(its counts of additional "
       "doses\\)\n"},
      // An id column the data lack read the subjects it tells apart as one,
      // and a dosing dataset's rows as every subject's.
      {"outer id column the data lack",
       Main("id(STUDY, ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n", kData),
       "^Error: The subject ids \\(id\\) are not mapped to an existing column\\.\n  data "
       "file '.*data1\\.txt' has no column 'STUDY' \\(its ids\\)\n  its names line, line 1, "
       "reads as 4 columns, 'ID', 'TIME', 'AMT', 'DV'\nTarvexErrorExit"},
      {"id column the dosing dataset lacks",
       Inputs{"id(ID)\ntime(TIME)\nobs(CObs = DV)\n", "## ID, TIME, DV\n1, 2, 5\n2, 2, 4\n",
              "id(SUBJ)\ntime(TIME)\ndose(Aa = AMT)\n", "## ID, TIME, AMT\n1, 0, 100\n"},
       "^Error: The subject ids \\(id\\) are not mapped to an existing column\\.\n  data "
       "file '.*data2\\.txt' has no column 'SUBJ' \\(its ids\\)\n"},
      {"event filter on a column the data lack",
       Main("id(ID)\ntime(TIME)\nevent(CObs = DV (CMT = \"2\"))\n", kData),
       "^Error: Event CObs is not mapped to an existing column\\.\n  data file "
       "'.*' has no column 'CMT' \\(its row filter\\)\n"},
      // A name that differs from the model's only in letter case: one error
      // at the statement, before the warnings it would otherwise cascade into.
      {"covariate name in another letter case",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(Wt = WT)\nobs(CObs = DV)\n",
            "## ID, TIME, AMT, WT, DV\n1, 0, 100, 70, .\n1, 2, ., 70, 5\n"),
       "^Error: covr\\(Wt = WT\\) names Wt, which is not a covariate of the model "
       "\\(names are case-sensitive: the model has WT; its covariates: WT\\)\n  in column "
       "definition file '.*cols1\\.txt', line 4, column 6: \"Wt = WT\\)\"\n"
       "TarvexErrorExit: close files and exit\\(1\\)\n"},
      {"forward covariate in another letter case, second item",
       Main("id(ID)\ntime(TIME)\nfcovr(AGE <- AGE, wt <- WT)\n",
            "## ID, TIME, AGE, WT, DV\n1, 0, 30, 70, .\n1, 2, 30, 70, 5\n"),
       "^Warning: covariate 'AGE' undefined: fcovr\\(AGE = AGE\\) in column definition "
       "file '.*cols1\\.txt', line 3 names no covariate of the model \\(its covariates: "
       "WT\\); its values are not used\\.\nError: fcovr\\(wt = WT\\) names wt, .*the "
       "model has WT;.* line 3, column 19: \"wt <- WT\\)\"\nTarvexErrorExit"},
      {"table covariate in another letter case",
       Main(std::string(kCols) + "table(file = \"t.csv\", time(1), covr(Wt), C)\n", kData),
       "^Error: the table item covr\\(Wt\\) names Wt, which is not a covariate of the "
       "model \\(names are case-sensitive: the model has WT; its covariates: WT\\)\n  in "
       "column definition file '.*', line 5, column 37"},
      // A dose statement whose dose point the model lacks would dose
      // nothing, and the fit would run without doses.
      {"dose point in another letter case",
       Main("id(ID)\ntime(TIME)\ndose(aa = AMT)\nobs(CObs = DV)\n", kData),
       "^Error: dose\\(aa = AMT\\) names aa, which is not a dose point of the model "
       "\\(names are case-sensitive: the model has Aa; its dose points: Aa, A1, A2\\)\n  "
       "in column definition file '.*cols1\\.txt', line 3, column 6: \"aa = AMT\\)\"\n"
       "TarvexErrorExit: close files and exit\\(1\\)\n$"},
      {"dose point the model lacks, in the dosing dataset",
       Inputs{"id(ID)\ntime(TIME)\nobs(CObs = DV)\n", "## ID, TIME, DV\n1, 2, 5\n",
              "id(ID)\ntime(TIME)\ndose2(Depot <- AMT, duration = DUR)\n",
              "## ID, TIME, AMT, DUR\n1, 0, 100, 1\n"},
       "^Error: dose2\\(Depot = AMT\\) names Depot, which is not a dose point of the "
       "model \\(its dose points: Aa, A1, A2\\)\n  in column definition file "
       "'.*cols2\\.txt', line 3, column 7"},
      {"observation in another letter case",
       Main("id(ID)\ntime(TIME)\nobs(Cobs = DV)\n", kData),
       "names Cobs, which is not an observable of the model \\(names are "
       "case-sensitive: the model has CObs; its observables: CObs\\)"},
      // Columns separated by a character the reader does not take: named in
      // place of the column it could not find.
      {"data file separated by semicolons",
       Main(kCols, "## ID;TIME;AMT;DV\n1;0;100;.\n1;2;.;5\n"),
       "^Error: Dose point Aa is not mapped to an existing column\\.\n  data file "
       "'.*data1\\.txt' seems to separate its columns with ';', which the reader does "
       "not take as a separator \\(it takes commas, blanks and tabs\\): its names line, "
       "line 1, reads as 1 column, 'ID', and stops at ';TIME;AMT;DV'\nTarvexErrorExit"},
      {"semicolons after a comment line",
       Main(kCols, "# study 7\n## SUBJ;ID;TIME;AMT;DV\n1;1;0;100;.\n"),
       "^Error: [^\n]*\n  data file '.*' seems to separate its columns with ';', "
       ".*: its names line, line 2, reads as 1 column, "
       "'SUBJ', and stops at ';ID;TIME;AMT;DV'\n"},
      {"data file separated by colons",
       Main(kCols, "## ID:TIME:AMT:DV\n1:0:100:.\n"),
       "seems to separate its columns with ':', which the reader does not take as a "
       "separator \\(it takes commas, blanks and tabs\\): its names line, line 1, reads "
       "as 1 column, 'ID', and stops at ':TIME:AMT:DV'\n"},
      {"colons with /csv",
       Inputs{kCols, "## ID:TIME:AMT:DV\n1:0:100:.\n", {}, {}, {}, {}, false, true,
              [] { tarvex.bStrictCsv = 1; }},
       "seems to separate its columns with ':', which the reader does not take as a "
       "separator \\(with /csv it takes commas only\\)"},
      {"bars with /csv",
       Inputs{kCols, "## ID|TIME|AMT|DV\n1|0|100|.\n", {}, {}, {}, {}, false, true,
              [] { tarvex.bStrictCsv = 1; }},
       "seems to separate its columns with '\\|', which the reader does not take as "
       "a separator \\(with /csv it takes commas only\\): its names line, line 1, "
       "reads as 1 column, 'ID\\|TIME\\|AMT\\|DV'\n"},
      {"tabs with /csv",
       Inputs{kCols, "## ID\tTIME\tAMT\tDV\n1\t0\t100\t.\n", {}, {}, {}, {}, false, true,
              [] { tarvex.bStrictCsv = 1; }},
       "seems to separate its columns with tabs, which the reader does not take as a "
       "separator \\(with /csv it takes commas only\\)"},
      {"rows separated by semicolons under a names line with commas",
       Main(kCols, "## ID, TIME, AMT, DV\n1;0;100;.\n"),
       "row 1 has 1 items\\.  It should have 4\\.\n  in data file '.*data1\\.txt', "
       "line 2\n  its cells: '1;0;100;\\.'\n  its cells seem to be separated by ';', which "
       "the reader does not take as a separator \\(it takes commas, blanks and tabs\\)\n"},
      // Decimal commas split a number into two cells; where the file is
      // separated by another character, that comes before the cell count.
      {"semicolons and decimal commas",
       Main(kCols, "## ID;TIME;AMT;DV\n1;0;100;.\n1;2,5;.;5,25\n"),
       "^Error: Data file '.*data1\\.txt' seems to separate its columns with ';', which "
       "the reader does not take as a separator \\(it takes commas, blanks and tabs\\): "
       "its names line, line 1, reads as 1 column, 'ID', and stops at ';TIME;AMT;DV'\n"
       "  File mapped to main panel: row 2 has 3 items\\.  It should have 1\\.\n"
       "  in data file '.*data1\\.txt', line 3\n"
       "  its cells: '1;2', '5;\\.;5', '25'\n  its names line, line 1, reads as 1 column, 'ID'\n"
       "  its numbers seem to be written with decimal commas \\('2,5'\\), which the "
       "reader takes as separators: write a decimal point \\(2\\.5\\)\nTarvexErrorExit"},
      {"semicolons and a decimal comma in the first row, with /csv",
       Inputs{kCols, "## ID;TIME;AMT;DV\n1;0;100,5;.\n", {}, {}, {}, {}, false, true,
              [] { tarvex.bStrictCsv = 1; }},
       "^Error: Data file '.*' seems to separate its columns with ';', which the reader "
       "does not take as a separator \\(with /csv it takes commas only\\): its names "
       "line, line 1, reads as 1 column, 'ID;TIME;AMT;DV'\n  File mapped to main panel: "
       "row 1 has 2 items.*\n.*line 2\n.*decimal commas \\('100,5'\\).*\\(100\\.5\\)\n"},
      {"decimal commas in a comma-separated file",
       Main(kCols, "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 2,5, ., -0,25\n"),
       "^Error: File mapped to main panel: row 2 has 6 items\\.  It should have 4\\.\n"
       "  in data file '.*data1\\.txt', line 3\n  its cells: '1', '2', '5', '\\.', '-0', '25'\n"
       "  its names line, line 1, reads as 4 columns, 'ID', 'TIME', 'AMT', 'DV'\n  its numbers "
       "seem to be written with decimal commas \\('2,5'\\), which the reader takes as "
       "separators: write a decimal point \\(2\\.5\\)\nTarvexErrorExit"},
      {"decimal commas in a blank-separated file",
       Main(kCols, "## ID TIME AMT DV\n1 0 100 .\n1 2 . 5,25\n"),
       "row 2 has 5 items.*\n.*line 3\n.*decimal commas \\('5,25'\\).*\\(5\\.25\\)\n"},
      // A names line that ends at a character no name may hold names the
      // names read, where it stopped and why, before the cell count.
      {"a name holding brackets",
       Main(kCols, "## ID, TIME, W[kg], AMT, DV\n1, 0, 70, 100, .\n"),
       "^Error: Data file '.*data1\\.txt' has a names line that ends early: line 1 reads as "
       "3 columns, 'ID', 'TIME', 'W', and stops at '\\[kg\\], AMT, DV', where no column "
       "name may hold '\\[' \\(a name in double quotes may hold any character: "
       "\"W\\[kg\\]\"\\)\n  File mapped to main panel: row 1 has 5 items\\.  It should "
       "have 3\\.\n  in data file '.*data1\\.txt', line 2\n  its cells: '1', '0', '70', '100', "
       "'\\.'\n  its names line, line 1, reads as 3 columns, 'ID', 'TIME', 'W'\nTarvexErrorExit"},
      {"a name holding a letter outside ASCII",
       Main(kCols, "## ID, TIME, W\xC2\xB5, AMT, DV\n1, 0, 70, 100, .\n"),
       "and stops at '\xC2\xB5, AMT, DV', where no column name may hold '\xC2\xB5' "
       "\\(.*: \"W\xC2\xB5\"\\)\n  File mapped to main panel: row 1 has 5 items"},
      {"a name holding '#'",
       Main(kCols, "## ID, TIME, W#1, AMT, DV\n1, 0, 70, 100, .\n"),
       "reads as 3 columns, 'ID', 'TIME', 'W', and stops at '#1, AMT, DV', where '#' begins "
       "a comment \\(a name in double quotes may hold any character: \"W#1\"\\)\n"},
      {"a name in parentheses",
       Main(kCols, "## ID, TIME, (W), AMT, DV\n1, 0, 70, 100, .\n"),
       "reads as 2 columns, 'ID', 'TIME', and stops at '\\(W\\), AMT, DV', where no "
       "column name may hold '\\(' \\(.*: \"\\(W\\)\"\\)\n"},
      {"a name beginning with a digit",
       Main(kCols, "## ID, TIME, 2ND, AMT, DV\n1, 0, 70, 100, .\n"),
       "reads as 2 columns, 'ID', 'TIME', and stops at '2ND, AMT, DV', where a column name "
       "cannot begin with the digit '2' \\(.*: \"2ND\"\\)\n"},
      {"a double quote not closed",
       Main(kCols, "## ID, TIME, \"W, AMT, DV\n1, 0, 70, 100, .\n"),
       "and stops at '\"W, AMT, DV', where a double quote is not closed on the line\n"},
      // A word that is no keyword, where it would drop statements, is
      // refused at the word: a misspelt or capitalised keyword, or a note
      // before further statements.
      {"misspelt statement keyword",
       Main("id(ID)\ntime(TIME)\n# the doses\ncovar(WT = WT)\ndose(Aa = AMT)\n"
            "obs(CObs = DV)\n",
            kData),
       "^Error: 'covar' is not a statement of the column definitions \\(meant: covr\\?\\), so "
       "the statement it begins would be lost, with every one after it: correct it, or remove "
       "it\n  in column "
       "definition file '.*cols1\\.txt', line 4, column 1: \"covar\\(WT = WT\\)\"\n"},
      {"statement keyword in capitals, the last statement",
       Main(kCols + std::string("Covr(WT = WT)\n"), kData),
       "^Error: 'Covr' is not a statement of the column definitions \\(keywords are written "
       "in small letters: covr\\), so the statement"},
      {"text that is no word before a statement",
       Main("id(ID)\ntime(TIME)\n  ) dose(Aa = AMT)\nobs(CObs = DV)\n", kData),
       "^Error: '\\)' stands where a statement begins, and the column definitions end at "
       "it: the statements from it on \\(the first, dose\\(\\), at line 3\\)"},
      {"a note before further statements",
       Main("id(ID)\ntime(TIME)\nthe doses:\ndose(Aa = AMT)\nobs(CObs = DV)\n", kData),
       "^Error: 'the' is not a statement, and the column definitions end at it: the "
       "statements after it \\(the first, dose\\(\\), at line 4\\) would be lost: remove it, "
       "or make it a comment with '#'\n  in column definition file '.*cols1\\.txt', line 3"},
      {"a comment on the names line",
       Main(kCols, "## ID, TIME # AMT, DV\n1, 0, 100, .\n"),
       "^Error: Data file '.*' has a comment on its names line: line 1 reads as 2 columns, "
       "'ID', 'TIME', and takes the rest, '# AMT, DV', for a comment\n  File mapped to main "
       "panel: row 1 has 4 items"},
  };
  // The expectation in the body does not stop the test when it fails, so one wrong message still
  // leaves the later cases to run. Whatever an input's options function sets, such as bStrictCsv,
  // is set in the child process only and cannot reach the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made in the parent process and lent to the run. The child leaves through exit, which does
    // not destroy local objects, so a directory owned by the run would stay on disk; this one is
    // removed when the iteration ends. A new one for each case also keeps the files of an earlier
    // case from being found.
    datatest::TempDir dir;
    // The constructor does the whole run, so the refusal has to happen inside it. If the input
    // were accepted, the statement would finish without leaving the process and the expectation
    // would fail. The change into the temporary directory happens in the child as well, so the
    // working directory of the test process stays as it was even though the destructor that
    // changes it back is not reached.
    EXPECT_EXIT({ InputRun run(c.in, &dir); }, ExitedWithCode(1), c.message);
  }
}

// A row with cells too many for other reasons than decimal commas gets the
// cell count alone: no comma between digits, a decimal point elsewhere in the
// row, bare commas that do not tell separators from decimal marks, or commas
// between digits that do not account for the extra cells.
TEST(InputMistakes, CellCountWithoutADecimalCommaHint) {
  // Each row has more than the four cells the names line calls for: the fourth splits into 1, 2,
  // 5, ., 5, 25 and 7, seven cells, and the others into five. That fourth row has two commas
  // between digits but three cells too many, so decimal commas cannot explain it. The row "1, 2,5,
  // ., -0,25" of the test above is the counterpart: two such commas, six cells, two too many, and
  // the hint is given.
  const char* const rows[] = {
      "1, 2, ., 5, 6\n",      // an extra value
      "1, 2,5, ., 5.5\n",     // decimals written with a point
      "1,2,5,.,5\n",          // bare commas alone
      "1, 2,5, ., 5,25, 7\n", // two commas between digits, three extra cells
      "1 2 . 5 6\n",
  };
  // Each row gets a run of its own, because reading ends at the first row with a wrong cell count
  // and a second bad row in the same file would not be reached.
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    // Owned by the parent for the same reason as in the refusal test: the child ends without
    // destroying its locals.
    datatest::TempDir dir;
    const std::string data = std::string("## ID, TIME, AMT, DV\n1, 0, 100, .\n") + row;
    // The pattern covers the message from its first character to TarvexErrorExit, so a decimal
    // comma hint, which would stand just before the exit text, makes the match fail. The cells are
    // matched with [^\n]* and not .*, since a dot can also match a line end here and would swallow
    // a hint on the next line. The range [5-7] takes in the counts of all the rows.
    EXPECT_EXIT({ InputRun run(Main(kCols, data), &dir); }, ExitedWithCode(1),
                "^Error: File mapped to main panel: row 2 has [5-7] items\\.  It should have "
                "4\\.\n  in data file '.*data1\\.txt', line 3\n  its cells: [^\n]*\n  its names "
                "line, line 1, reads as 4 columns, 'ID', 'TIME', 'AMT', 'DV'\nTarvexErrorExit");
  }
}

// Statements the check must leave alone: the forms the guide shows and the
// ones that only the data can judge.
TEST(InputMistakes, ValidStatementsAndFormatsStillRead) {
  // Between them these cover infix arithmetic (2 * 500, and 6 + 6 for a step of 12), a comma
  // between the amount and the rate of an infusion, dup providing the amount for a second bolus,
  // repeat groups one inside the other and a ? where an amount stands. In the last one the comment
  // holds parentheses that must not be counted, and the statement's own closing parenthesis has to
  // be on the next line, because the comment runs to the end of its line.
  const char* const statements[] = {
      "ss(SS, 1000 bolus(Aa) 12 dt)",
      "ss(SS, AMT bolus(Aa) 12 dt)",
      "ss(SS, 2 * 500 bolus(Aa) 6 + 6 dt)",
      "ss(SS, 100, 50 inf(Aa) 12 dt)",
      "ss(SS, 100 dup bolus(Aa) bolus(Aa) 12 dt)",
      "addl(SS, 12 dt 1000 bolus(Aa))",
      "addl(SS, (6 dt) 2 rp 100 bolus2(Aa))",
      "addl(SS, ((1 dt) 3 rp 100 bolus(Aa)) 2 rp)",
      "ss(SS, ? bolus(Aa) 12 dt)",
      "ss(SS, 100 bolus(Aa) 12 dt # a comment (with parentheses)\n)",
  };
  // These runs take place in the test's own process, unlike the refusals above. A statement that
  // came to be refused would therefore end the whole test program at this point and not merely
  // fail one expectation.
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    // The capture has to begin before the object is built, since all reading and encoding is done
    // by its constructor. Only one capture of the stream can be open at a time, so each iteration
    // closes its own before the next one starts.
    testing::internal::CaptureStderr();
    InputRun run(Main(std::string("id(ID)\ntime(TIME)\nobs(CObs = DV)\n") +
                          statement + "\n",
                      kSSData));
    // Ends the capture and hands over the text. It comes before the expectations so that what they
    // need is at hand and the stream is back to normal.
    const std::string err = testing::internal::GetCapturedStderr();
    // Looks for the word and does not ask for empty output, so a warning is tolerated. The
    // captured text is added to the failure message, since it no longer appears on the terminal.
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
    // The absence of an error would also hold for a statement that was dropped. LP is the record
    // that opens a repeated block in the stream, as in "CLR LP NUM 20 BOLUS1 Aa" for a
    // steady-state group, so finding it shows that the doses were encoded. The blanks around it
    // keep it from matching inside a longer word.
    EXPECT_NE(run.Listing1().find(" LP "), std::string::npos);
  }
  // A name in double quotes may hold any character; a comment after the
  // names is no part of them.
  const struct {
    // Column definitions that go with the names line below. The first entry must quote DV[mg/L]
    // here as well, so that the name asked for is the same as the one the data file gives.
    const char* cols;
    // The names line with its line end; the same two data rows are put after it for each entry.
    // Without its quotes the first would stop at the bracket, as W[kg] does among the refused
    // inputs. The second has all four names ahead of the comment, so the names agree with the four
    // cells of a row; a comment that hides some of the names leaves too few and is refused.
    const char* names;
  } namesLines[] = {
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = \"DV[mg/L]\")\n",
       "## ID, TIME, AMT, \"DV[mg/L]\"\n"},
      {kCols, "## ID TIME AMT DV  # DV in mg/L\n"},
  };
  // Both entries are read in the test's own process, so the state left by the run can be looked at
  // afterwards.
  for (const auto& n : namesLines) {
    SCOPED_TRACE(n.names);
    // Opened ahead of the constructor, which is where the names line is read and any remark about
    // it is written.
    testing::internal::CaptureStderr();
    // The rows are separated by commas in both cases, although the second names line uses blanks.
    // Each row has four cells, one for each name.
    InputRun run(Main(n.cols, std::string(n.names) + "1, 0, 100, .\n1, 2, ., 5\n"));
    const std::string err = testing::internal::GetCapturedStderr();
    // A name cut short would leave more cells than names and end in a refusal, or leave the
    // observation's column unfound.
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
    // Needed beside the search for an error: a names line that ends early while the cell counts
    // still agree brings only a warning, which does not hold the word "Error" but does hold "names
    // line".
    EXPECT_EQ(err.find("names line"), std::string::npos) << err;
    // Both rows carry the id 1 and must have been encoded as one subject. This also shows that the
    // run went on through the encoding and did not merely read the names.
    EXPECT_EQ(nid5, 1);
  }
  // The spellings differ in letter case and in how often a letter is repeated, and ddmmyyyy names
  // the same order as dmy. What is not taken is a format with separators in it, such as
  // dd-mm-yyyy, or one with other letters, such as xyz; both are among the refused inputs.
  for (const char* format : {"dmy", "DMY", "ddmmyyyy", "mdy", "Ymd"}) {
    SCOPED_TRACE(format);
    // A new capture for each format, so that a complaint can be put down to the format named in
    // the trace.
    testing::internal::CaptureStderr();
    // A single row is enough, since the format is judged in the column definitions. The date
    // 1/2/2020 can be read both day first and month first, so the same data go with several of the
    // formats.
    InputRun run(Main(std::string("id(ID)\ntime(T)\ndate(D, ") + format +
                          ")\nobs(CObs = DV)\n",
                      "## ID, D, T, DV\n1, 1/2/2020, 8:00, 5\n"));
    // Taken while the run object still exists; its destructor restores the working directory only
    // at the end of the iteration.
    const std::string err = testing::internal::GetCapturedStderr();
    // Checks only that the format is accepted. Which day 1/2/2020 becomes under each order is not
    // looked at, so a mix-up of day and month would not show here.
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  }
}

// One input that must be read to the end although something about it is reported. The loop of the
// test below compares the captured error text with the expected pieces, and the subject counter
// with the expected number.
struct Warned {
  // Shown in the trace when an expectation of this case fails.
  const char* what;
  // Often just the main dataset; the entries that need a dosing dataset or sorted rows fill in the
  // further members directly.
  Inputs in;
  // Plain text, not regular expressions, so brackets and dots stand as they are. A message that
  // names a file is given in pieces around the path, because the temporary directory in it is not
  // known beforehand. Each piece has to be long enough to occur in one message only; a piece
  // common to two warnings would be counted twice.
  std::vector<std::string> once;  // each on the standard error stream once
  // Compared with nid5, which counts a subject again when its rows come back after those of
  // others. Ids in the order 1, 2, 1, 3, 1, 2 therefore give 6, although the file has three
  // different ids.
  int subjects;                   // subjects encoded, as before the warning
};

// Data of n subjects observed at 1 h, the first `dosed` of them dosed at 0.
std::string Subjects(int n, int dosed) {
  std::string data = "## ID, TIME, AMT, DV\n";
  // The ids ascend from 1, and the undosed subjects are the last ones. With n = 3 and dosed = 2,
  // subject 3 gets "3, 0, ., ." and "3, 1, ., 5": its row at time 0 is still there, only without
  // an amount. A value of dosed equal to n or above gives each subject a dose.
  for (int i = 1; i <= n; ++i)
    data += std::to_string(i) + ", 0, " + (i <= dosed ? "100" : ".") + ", .\n" +
            std::to_string(i) + ", 1, ., 5\n";
  return data;
}

// Checks three things for each input: every expected piece of a warning appears exactly once, the
// number of subjects is unchanged by the warning, and no error is written. The runs are not in
// child processes, since the count of subjects must be readable afterwards.
TEST(InputMistakes, WarnedWhileTheInputReadsAsBefore) {
  // The counts follow from the order of the rows. With empty ids, the rows read 1, empty, 1, 2,
  // empty, empty, which makes 5 subjects, as the last two rows belong together. Where subjects 1
  // and 2 alternate over six rows there are 6 pieces, four of them without a dose, yet each id is
  // named once. Of 13 subjects with one dosed, 12 lack a dose: subjects 2 to 11 are named and the
  // other 2 are only counted.
  const Warned cases[] = {
      {"subject whose rows come back",
       Main(kCols,
            "## ID, TIME, AMT, DV\n1, 0, 100, .\n2, 0, 100, .\n1, 2, ., 5\n"
            "3, 0, 100, .\n1, 4, ., 4\n2, 2, ., 3\n"),
       {"data1.txt', line 4: subject \"1\" comes back after "
        "rows of other subjects; its rows are read as two subjects",
        "data1.txt', line 7: subject \"2\" comes back"},
       6},
      {"subject split in a dataset with two id levels",
       Main("id(SITE, ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n",
            "## SITE, ID, TIME, AMT, DV\nA, 1, 0, 100, .\nB, 1, 0, 100, .\n"
            "A, 1, 2, ., 5\n"),
       {"line 4: subject \"A\", \"1\" comes back"},
       3},
      {"rows whose id cells are empty",
       Main(kCols,
            "## ID, TIME, AMT, DV\n1, 0, 100, .\n,,,\n1, 2, ., 5\n2, 0, 100, .\n"
            ",,,\n, , ,\n"),
       {"data1.txt', line 3: the id cells of the row are empty; it and 2 later "
        "such rows are read as a subject with an empty id."},
       5},
      {"one row whose id cell is empty",
       Main(kCols, "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 2, ., 5\n, 3, ., 4\n"),
       {"line 4: the id cells of the row are empty; it is read as a subject "
        "with an empty id."},
       2},
      {"data that give the model's dose point no dose",
       Main(kCols, "## ID, TIME, AMT, DV\n1, 0, ., .\n1, 2, 0, 5\n"),
       {"Warning: the model has dose points (Aa, A1, A2) but data file '",
        "data1.txt' gives no dose at all; check the dose statements of the "
        "column definitions and the amount column.\n"},
       1},
      {"subject with observations and no dose among dosed subjects",
       Main(kCols, Subjects(3, 2)),
       {"Warning: subject \"3\" has observations but no dose, while other "
        "subjects have doses; check its dose rows in data file '",
        "data1.txt'.\n"},
       3},
      // Each subject's pieces that lack a dose are one subject to the user.
      {"subjects whose rows interleave, each named once for its pieces without a dose",
       Main(kCols,
            "## ID, TIME, AMT, DV\n1, 0, 100, .\n2, 0, 100, .\n1, 2, ., 5\n2, 2, ., 3\n"
            "1, 4, ., 4\n2, 4, ., 2\n"),
       {"Warning: subject \"1\" has observations but no dose",
        "Warning: subject \"2\" has observations but no dose"},
       6},
      {"many undosed subjects: ten named, the others counted",
       Main(kCols, Subjects(13, 1)),
       {"Warning: subject \"2\" has observations but no dose",
        "Warning: subject \"11\" has observations but no dose",
        "Warning: 2 more subjects have observations but no dose.\n"},
       13},
      // A word that is no keyword ends the statements; what follows it that
      // is no statement is left with a warning.
      {"notes after the statements",
       Main(kCols + std::string("end of the statements\n  # (2024)\nsee the protocol\n"),
            kData),
       {"Warning: column definition file '", "cols1.txt', line 5: 'end' is "
        "not a statement; it and everything after it are ignored.\n"},
       1},
      {"negative dose amounts",
       Main(kCols, "## ID, TIME, AMT, DV\n1, 0, -100, .\n1, 2, ., 5\n1, 12, -5E1, .\n"
                   "1, 14, ., 4\n"),
       {"Warning: Data file '", "data1.txt', line 2, column AMT: the dose amount '-100' "
        "into Aa is negative; the run uses it as it stands, a dose that takes drug out "
        "of Aa (1 later row of the column also holds a negative amount for it).\n"},
       1},
      {"negative amount in a dosing dataset",
       Inputs{"id(ID)\ntime(TIME)\nobs(CObs = DV)\n", "## ID, TIME, DV\n1, 2, 5\n",
              "id(ID)\ntime(TIME)\ndose(Aa = AMT)\n", "## ID, TIME, AMT\n1, 0, 100\n1, 24, -.5\n"},
       {"data2.txt', line 3, column AMT: the dose amount '-.5' into Aa is negative; "
        "the run uses it as it stands, a dose that takes drug out of Aa.\n"},
       1},
      // Sorted, the row of an empty time moves to time 0: the run goes on,
      // the cell named.
      {"empty time cell in sorted rows",
       Inputs{kCols, "## ID, TIME, AMT, DV\n1, 0, 100, .\n1, 4, ., 5\n1, ., ., 4\n", "", "",
              "", "", true},
       {"data1.txt', line 4, column TIME: '.' is empty and is read as the time 0 (later cells "
        "of the column are not reported).\n"},
       1},
      // A covariate the model lacks, or a carried column the data lack,
      // changes no fit: warned with its statement, the run goes on.
      {"covariate the model does not have",
       Main(std::string(kCols) + "\n  covr(HT = DV)\n", kData),
       {"Warning: covariate 'HT' undefined: covr(HT = DV) in column definition file '",
        "cols1.txt', line 6 names no covariate of the model (its covariates: WT); its "
        "values are not used.\n"},
       1},
      {"carried column the data lack",
       Main(std::string(kCols) + "carry(RACE)\n", kData),
       {"Warning: carry(RACE): data file '", "data1.txt' has no column 'RACE', so no value "
        "of it is carried to IdCarry.csv and IniCarry.txt.\n"},
       1},
      // The same statement twice reads as once: warned.
      {"statements repeated as they were",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\ntime( TIME )\n"
            "id(ID) reset(RST, c(1, 3))\nreset(RST,c(1,3)) date(D) date(D, mdy)\n",
            "## ID, TIME, AMT, DV, RST, D\n1, 0, 100, ., 0, 1/2/2020\n1, 2, ., 5, 0, 1/2/2020\n"),
       {"cols1.txt', line 5: time( TIME ) repeats the time() statement of line 2; it is read "
        "once.\n",
        "cols1.txt', line 6: id(ID) repeats the id() statement of line 1; it is read once.\n",
        "cols1.txt', line 7: reset(RST,c(1,3)) repeats the reset() statement of line 6",
        "cols1.txt', line 7: date(D, mdy) repeats the date() statement of line 7"},
       1},
      {"text that is no word, nothing read after it",
       Main(kCols + std::string("  ) (2024) ...\n"), kData),
       {"line 5: ')' is not a statement"},
       1},
      {"names line ending in text that names no column",
       Main(kCols, "## ID, TIME, AMT, DV [from the lab]\n1, 0, 100, .\n1, 2, ., 5\n"),
       {"Warning: data file '",
        "data1.txt' has a names line that ends early: line 1 reads as 4 columns, 'ID', "
        "'TIME', 'AMT', 'DV', and stops at '[from the lab]', where no column name may hold "
        "'[' (a name in double quotes may hold any character: \"[from\"); every row has 4 "
        "cells, one per name read, and the rest of the line names no column.\n"},
       1},
  };
  // Each run begins by resetting the input state, so the cases do not depend on their order and
  // the counter holds the subjects of the current case alone.
  for (const Warned& c : cases) {
    SCOPED_TRACE(c.what);
    // The run object on the next line lives in a block of its own. Its directory is removed and
    // the working directory restored before the captured text is fetched, while the counter, being
    // global, keeps its value.
    testing::internal::CaptureStderr();
    { InputRun run(c.in); }
    // Collects what the run wrote from its start up to the destruction of its object.
    const std::string err = testing::internal::GetCapturedStderr();
    // Counting, where a plain search would do for presence, also catches a warning repeated for
    // each row, for each piece of a subject or for each of the two streams.
    for (const std::string& w : c.once) EXPECT_EQ(Count(err, w), 1u) << err;
    // Shows that the run went through to the encoding, and that the rows a warning speaks of were
    // neither left out nor joined to another subject.
    EXPECT_EQ(nid5, c.subjects);
    // A message may warn but must not call itself an error, even if the run goes on after it.
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  }
}

// A carry() item may be written with a row filter, which nothing applies:
// the values carried are each subject's first, from whichever row holds
// one. Said once, with the statement's line, and the record files hold what
// the warning says (40, of the row the filter leaves out, not 41).
TEST(InputMistakes, CarryRowFilterIsSaidAndNotUsed) {
  // The warning is written while the definitions and data are read, so the capture opens before
  // the run is built.
  testing::internal::CaptureStderr();
  InputRun run(Main("id(ID)\ntime(TIME)\nobs(CObs = DV)\ncarry(WT, AGE\n  (STUDY = A))\n",
                    "## ID, TIME, STUDY, WT, AGE, DV\n1, 0, B, 70, 40, 5\n1, 1, A, 71, 41, 6\n"
                    "2, 0, A, 80, 50, 7\n"));
  // The run object stays alive after this, because the record file checked at the end is read from
  // its directory.
  const std::string err = testing::internal::GetCapturedStderr();
  // The statement carries two columns for two subjects, but the remark concerns the filter and
  // must not be repeated for each of them.
  EXPECT_EQ(Count(err, "row filter"), 1u) << err;
  // The path is taken from the global state, which still holds the name the run gave its
  // definition file; it is set anew only when another run starts. The message writes the filter in
  // a uniform way: what the definitions give as AGE, a line break and (STUDY = A) appears as AGE
  // (STUDY = "A"). Only AGE is named, since WT in the same statement has no filter.
  EXPECT_NE(err.find("Warning: column definition file '" + tarvex.sColdefsFile1 +
                     "', line 4: carry(AGE (STUDY = \"A\")) has a row filter, which "
                     "carry() does not use: IdCarry.csv and IniCarry.txt take each subject's "
                     "first value of AGE, whatever its STUDY.\n"),
            std::string::npos)
      << err;
  // One line for each subject and carried column, in the order of the statement. The first four
  // fields are the outer id levels, empty because the data have a single id column, and the fifth
  // is the id itself. The 40 for subject 1 is the value that tells the cases apart: a filter in
  // use would have given 41.
  EXPECT_EQ(run.File("IniCarry.txt"),
            "\"\", \"\", \"\", \"\", \"1\", \"WT\", 70 \n"
            "\"\", \"\", \"\", \"\", \"1\", \"AGE\", 40 \n"
            "\"\", \"\", \"\", \"\", \"2\", \"WT\", 80 \n"
            "\"\", \"\", \"\", \"\", \"2\", \"AGE\", 50 \n");
}

// A negative amount is dosed as the data give it (after its warning); a row
// that a dose statement's filter leaves out is no dose, negative or not.
TEST(InputMistakes, NegativeDoseAmountsAreDosedAsGiven) {
  // Both the warning and the encoded dose are looked at, so the text is captured from the same run
  // that fills the streams.
  testing::internal::CaptureStderr();
  // The first row has CMT 1 and passes the filter with its amount of -100. The second has CMT 2,
  // so its -7 is no dose, but the row still counts as an observation of 5 because obs() has no
  // filter.
  InputRun run(Main("id(ID)\ntime(TIME)\ndose(Aa = AMT (CMT = \"1\"))\nobs(CObs = DV)\n",
                    "## ID, TIME, CMT, AMT, DV\n1, 0, 1, -100, .\n1, 1, 2, -7, 5\n"));
  // Closes the capture; the listing used next comes from the stream in memory and does not depend
  // on it.
  const std::string err = testing::internal::GetCapturedStderr();
  // The minus sign has to reach the stream: the amount is neither dropped nor turned into its
  // absolute value.
  EXPECT_NE(run.Listing1().find("CLR NUM -100 BOLUS1 Aa"), std::string::npos);
  // Searching the whole listing is enough, because no other record of this input can hold "-7";
  // the only other negative numbers are the -1 of the unused id levels and the -100.
  EXPECT_EQ(run.Listing1().find("-7"), std::string::npos);
  // A second hit would mean that the row left out by the filter had been reported as a dose too.
  EXPECT_EQ(Count(err, "is negative"), 1u) << err;
  // The text has to end right after "out of Aa". When further rows hold a negative amount, a
  // remark in parentheses with their number stands before the full stop, so this ending shows that
  // the -7 was not counted as a later row.
  EXPECT_NE(err.find("line 2, column AMT: the dose amount '-100' into Aa is negative; "
                     "the run uses it as it stands, a dose that takes drug out of Aa.\n"),
            std::string::npos)
      << err;
}

// A UTF-8 byte-order mark before the names line and before the first
// statement: both files read as without it.
TEST(InputMistakes, ByteOrderMarksAreSkipped) {
  // The first of two captures, one for each run. They follow one another, because a second one
  // cannot be opened while the first is still active.
  testing::internal::CaptureStderr();
  // Declared outside the block so that it outlives the first run. The listing has to be copied out
  // there, since the next run resets the global streams before it fills them again.
  std::string expected;
  { InputRun plain(Main(kCols, kData)); expected = plain.Listing1(); }
  // Kept as the measure for the second run, so that the comparison does not depend on whether this
  // input brings any messages.
  const std::string plainErr = testing::internal::GetCapturedStderr();
  // Opened only after the first run's text has been fetched and its object destroyed, so nothing
  // of that run ends up in this capture.
  testing::internal::CaptureStderr();
  // The three bytes EF BB BF go in front of both files. Both are sensitive to what comes first: a
  // mark taken as text would stand before the "##" that makes a line the names line, and before
  // the keyword of the id() statement, without which the definitions are refused.
  InputRun marked(Main(std::string("\xEF\xBB\xBF") + kCols,
                       std::string("\xEF\xBB\xBF") + kData));
  // The mark must not add a message of its own, not even a warning, and must not take one away.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), plainErr);
  // Compares the whole listing of the first stream, so names, ids, times and amounts all have to
  // come out the same.
  EXPECT_EQ(marked.Listing1(), expected);
  // Guards the comparison above against being met by nothing: a stream without a buffer gives an
  // empty listing, and two empty listings would be equal. Finding the dose shows that there was
  // something to compare.
  EXPECT_NE(expected.find("BOLUS1 Aa"), std::string::npos);
}

}  // namespace
