#pragma once
// Small utilities shared by the driver, data input, result output and run
// modes: sorting and searching arrays of doubles, name lookup, quoting, file
// removal, an owning file-stream wrapper and the date / clock-time readers.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Sorts a[start] .. a[start+count-1] ascending in place (stable merge sort).
void MergeSortDoubles(double* a, int start, int count);

// Median of a[0] .. a[n-1] (n >= 1); sorts that range in place.
double GetMedian(double* a, int n);

// Exact search for x in the ascending range a[start] .. a[start+count-1].
// Returns 1 and sets pos (an index of the whole array) when found, otherwise
// returns 0 and leaves pos alone. NaN is never found.
int BinSearchDoubles(double x, const double* a, int start, int count, int& pos);

// Index of the first element of names equal to name (exact, case-sensitive),
// -1 when there is none.
int Member(const char* name, const std::vector<std::string>& names);
int Member(const std::string& name, const std::vector<std::string>& names);

// The one quoting of a text field in the CSV and CSV-like result files: the
// text between double quotes, each double quote inside doubled, as CSV
// readers (R's read.csv among them) read it back.
std::string CsvQuoted(std::string_view text);
// The text as it stands when a CSV reader takes it back unchanged (no comma,
// double quote, line end or blank at either end), otherwise CsvQuoted.
std::string CsvField(std::string_view text);
// The fields of one CSV line, each unquoted ("" inside quotes is one quote);
// a field without quotes is kept as it stands.
std::vector<std::string> SplitCsvLine(std::string_view line);

// A text read from a file as a message can show it whole: a NUL byte as
// \0, every other control character (below 32, 127, and the C1 controls) and
// every byte that starts no UTF-8 character as \xNN, and a character that a
// reader cannot see or tells from a blank only by its code (a no-break
// space, a zero-width space, a byte-order mark: IsInvisibleCode) as \uNNNN,
// so that the message is neither cut short at a NUL nor disturbed by what the
// terminal makes of the others, and shows what a blank does not. Other
// characters stay as they are.
std::string VisibleText(std::string_view text);

// Items as a message lists them: "a", "a and b", "a, b and c"; "" for none.
std::string ListedInWords(const std::vector<std::string>& items);

// CsvQuoted(s), or an empty text when s is empty (or null). With a buffer,
// the result is written there and buf is returned; the buffer must hold
// strlen(s) + 3 chars, and one more for each double quote in s. With a null
// buffer the result goes to one of a ring of internal buffers that grow to
// any length, so several calls in one expression do not overwrite each other
// (16 calls before reuse).
char* MaybeQuote(const char* s, char* buf);
// The same, returned by value.
std::string MaybeQuote(const std::string& s);

// Reads one line of any length into line; its line end (LF, CRLF or a CR
// alone) is given as one LF at the end. False at the end of the file
// (nothing read).
bool ReadWholeLine(std::FILE* file, std::string& line);

// Removes a file. Returns 0 when removed; a non-zero value when the file does
// not exist (silently) or cannot be removed (with a message on stdout).
int RemoveFile(const char* path);

// The order of day, month and year that a date format names: its letters
// d, m and y (case ignored, a run of one letter counted once) up to the first
// other character; a usable format gives all three.
std::string DateFormatOrder(const std::string& format);

// Day count of a date text whose numbers stand in the order of the format's
// letters d, m, y, counted from 1 January of baseYear rounded down to a
// multiple of 4 (negative before it), with the Gregorian leap years. error
// is set to 0; 1 when the date is incomplete or its day (1 to 31) or month
// is out of range; 2 when its day lies past the end of its month (29/02/2025,
// 31/04/2026), whose days past the end are then counted on into the next
// month (29/02/2025 gives the count of 01/03/2025).
double ConvertDateToDays(std::string_view date, const std::string& format,
                         int baseYear, int& error);

// For a date of error 2 above, in words: the length of its month
// ("February 2025 has 28 days"; a date without a year: "February has 29
// days") and the day it is read as ("1 March 2025"). Both empty for another
// date.
struct DateOverrun {
  std::string monthLength, readAs;
};
DateOverrun DescribeDateOverrun(std::string_view date, const std::string& format,
                                int baseYear);

// What a date text holds besides the date ConvertDateToDays reads from it.
struct DateTextShape {
  int numbers = 0;              // the numbers read, 0 to 3 (runs of digits)
  bool textBefore = false;      // a character other than a blank before the first
  bool lettersBetween = false;  // a letter between two of them ("01/O3/2026")
  bool textAfter = false;       // a character other than a blank after the last one
                                // read: a letter, a separator, a fourth number
  bool yearPast9999 = false;    // a year of more than four digits ("01/03/20267")
  // Why the text is no date of the format (ConvertDateToDays' error 1):
  // "it holds no number", "its month, 13, is not 1 to 12", ...; empty when it
  // is one.
  std::string notADate;
};
DateTextShape ScanDateText(std::string_view date, const std::string& format, int baseYear);

// The day that a day count of ConvertDateToDays stands for, in words: for
// dates of three numbers (and texts of none) the calendar date counted from
// the base year's epoch ("1 March 2026", "30 December 1979"); for dates of
// two numbers, which have no year, the day of the leap-year calendar ("15
// March"); for a date of one number, that number ("day 5").
std::string DayCountWords(double days, int numbers, int baseYear);

// Hours of a clock time ("h:mm[:ss]" with an optional am/pm marker) or of a
// decimal number. clock is set to 1 for a clock time, an am/pm marker or a
// negative value, and never cleared.
double ConvertHHMM(std::string_view time, int& clock);

// The parts of a time text that the data reader checks, besides how much of
// it forms a time. A clock time's hours, minutes and seconds are not limited
// by ConvertHHMM ("0:75" gives 1.25, "13:00 pm" gives 25), nor is a decimal
// number's exponent required to have digits ("3e" gives 3).
struct TimeTextShape {
  // How many leading characters of the text form a time in one of the forms
  // ConvertHHMM is meant for: an optional "-", then a decimal number (digits,
  // a fraction, an exponent) or a clock time "h:mm" or "h:mm:ss"; after whole
  // hours or a clock time, an am/pm marker ("pm", "PM", "p", "p.m.", blanks
  // before it allowed). The text's length when all of it is such a time; 0
  // when no time begins it (as in "O.25"); in between when other text follows
  // a time (as in "1.5h"), which ConvertHHMM ignores.
  size_t length = 0;
  bool bareExponent = false;   // an exponent "e" (and sign) without digits
  bool nonzeroNumber = false;  // a decimal fraction or exponent form with a
                               // digit other than 0 before any exponent
  bool minutesPast59 = false;  // a clock time's minutes of 60 or more
  bool secondsPast59 = false;  // its seconds of 60 or more
  bool markerPast12 = false;   // an am/pm marker after an hour above 12
};
TimeTextShape ScanTimeText(std::string_view time);

// Owns at most one open stdio stream (text mode). Not copyable; ownership
// moves only by swap.
class FileHandler {
 public:
  enum Mode { Read = 0, Write = 1, Append = 2 };

  FileHandler() = default;
  // Opens path; raises a CModelException "Unable to open file '<path>' for
  // reading|writing|appending" when that fails.
  FileHandler(const char* path, Mode mode);
  FileHandler(const std::string& path, Mode mode)
      : FileHandler(path.c_str(), mode) {}
  ~FileHandler();
  FileHandler(const FileHandler&) = delete;
  FileHandler& operator=(const FileHandler&) = delete;

  void swap(FileHandler& other) noexcept;
  // Closes the stream when one is open; the handler keeps its path.
  void close();
  // Raises a CModelException "File was not open: <path>" or "File is already
  // closed: <path>" when no stream is open.
  void check_is_open() const;

  // The open stream (null when none), for direct reading and writing.
  FILE* fp() const { return m_fp; }
  bool is_open() const { return m_fp != nullptr; }
  const std::string& path() const { return m_path; }

 private:
  FILE* m_fp = nullptr;
  std::string m_path;
  bool m_wasOpened = false;
};
