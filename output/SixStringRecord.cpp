// The six-string record reader.
#include "output/SixStringRecord.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <limits>

#include "data/TextScan.h"
#include "driver/ResultFile.h"
#include "driver/Utilities.h"

namespace {

// "nan", "inf" or "infinity", signed or not, in any case: what the writers'
// "%.15g" gives for a value that is not finite.
bool SeeNonFinite(const char*& p, double& value) {
  const char* q = p;
  while (*q == ' ' || *q == '\t') ++q;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  // Matches a whole word only, so "inf" is not found in "info". The character q[n] is looked at
  // only after n characters matched, and is then at worst the terminating null.
  auto word = [&](const char* w) {
    const size_t n = std::strlen(w);
    if (strncasecmp(q, w, n) != 0 || std::isalnum(static_cast<unsigned char>(q[n])))
      return false;
    q += n;
    return true;
  };
  if (word("nan"))
    value = std::numeric_limits<double>::quiet_NaN();
  else if (word("infinity") || word("inf"))
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
  else
    return false;
  // The caller's position moves only on success.
  p = q;
  return true;
}

}  // namespace

bool ParseSixStringRecord(const std::string& line, SixStringRecord& out) {
  const char* p = line.c_str();
  SixStringRecord r;
  std::string* fields[6] = {&r.ids[0], &r.ids[1], &r.ids[2],
                            &r.ids[3], &r.ids[4], &r.name};
  for (std::string* field : fields) {
    if (!SeeString(p, *field)) return false;
    // The result is ignored, which is what makes the comma optional.
    SeeChar(p, ',');
  }
  if (!SeeNum(p, r.value, false) && !SeeNonFinite(p, r.value)) return false;
  out = std::move(r);
  return true;
}

int GetString6Double(std::FILE* file, std::string& id1, std::string& id2,
                     std::string& id3, std::string& id4, std::string& id5,
                     std::string& name, double& value) {
  std::string line;
  SixStringRecord r;
  // A line that is not a record has been consumed all the same, so a further call goes on with the
  // line after it.
  if (!file || !ReadWholeLine(file, line) || !ParseSixStringRecord(line, r))
    return 0;
  id1 = r.ids[0];
  id2 = r.ids[1];
  id3 = r.ids[2];
  id4 = r.ids[3];
  id5 = r.ids[4];
  name = r.name;
  value = r.value;
  return 1;
}

// If the file cannot be opened, file_ stays null: IsOpen() and Next() then give false and Rewind()
// does nothing.
SixStringReader::SixStringReader(const char* path)
    : file_(std::fopen(ResultToRead(path).c_str(), "r")), path_(path) {}

SixStringReader::~SixStringReader() {
  if (file_) std::fclose(file_);
}

bool SixStringReader::Next(SixStringRecord& out) {
  if (!file_ || ended_) return false;
  std::string line;
  if (!ReadWholeLine(file_, line)) {
    ended_ = true;
    return false;
  }
  // A line that is not a record is passed over, so that it costs no later
  // subject its records; unless it is blank it is reported.
  for (;;) {
    ++line_;
    if (ParseSixStringRecord(line, out)) return true;
    if (line.find_first_not_of(" \t\r\n") != std::string::npos)
      std::fprintf(stderr,
                   "Warning: \"%s\" line %ld is not a record of six quoted texts "
                   "and a number; it is left out.\n",
                   path_.c_str(), line_);
    if (!ReadWholeLine(file_, line)) {
      ended_ = true;
      return false;
    }
  }
}

void SixStringReader::Rewind() {
  if (!file_) return;
  std::rewind(file_);
  line_ = 0;
  // Without this Next would go on returning false after the end had been reached once.
  ended_ = false;
}
