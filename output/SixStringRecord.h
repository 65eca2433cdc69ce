#pragma once
// Reader of the six-string record files ("IniCovr.txt", "IniCarry.txt",
// "IdEta.txt"): one record per line, five quoted id texts, a quoted name and
// a number, separated by optional commas. Lines and strings of any length
// are read whole.
#include <cstdio>
#include <string>

struct SixStringRecord {
  std::string ids[5];
  std::string name;
  double value = 0.0;
  bool SameSubject(const SixStringRecord& other) const {
    for (int k = 0; k < 5; ++k)
      if (ids[k] != other.ids[k]) return false;
    return true;
  }
};

// Parses one line; true and out filled when the line holds a whole record,
// false with out untouched otherwise. The number may be "nan", "inf" or
// "-inf" (in any case), as the writers print a value that is not finite.
bool ParseSixStringRecord(const std::string& line, SixStringRecord& out);

// Reads the next line of file and parses it; 1 when a record was read (the
// outputs assigned), 0 at the end of the file or for a line that is not a
// record (the outputs untouched).
int GetString6Double(std::FILE* file, std::string& id1, std::string& id2,
                     std::string& id3, std::string& id4, std::string& id5,
                     std::string& name, double& value);

// One input file read record by record: a file this run wrote, as it wrote
// it, even while it waits to take its name with the run's other results
// (driver/ResultFile.h, ResultToRead). A line that is not a record is
// passed over; unless it is blank, it is reported on the standard error
// stream with the file's name and the line's number.
class SixStringReader {
 public:
  explicit SixStringReader(const char* path);
  ~SixStringReader();
  SixStringReader(const SixStringReader&) = delete;
  SixStringReader& operator=(const SixStringReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // The next record; false at the end of the readable part.
  bool Next(SixStringRecord& out);
  // Back to the first line.
  void Rewind();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  long line_ = 0;
  bool ended_ = false;
};
