#pragma once
// Every file one run reads and every file it writes, with what each is to
// the run, for the one check of the file names (CTarvex::CheckRunFiles,
// driver/RunFileCheck.cpp): no file the run writes may be a file it reads or
// another file it writes.
#include <sys/types.h>

#include <string>
#include <vector>

class CTarvex;

struct RunFile {
  enum Use {
    Read,    // an input
    Result,  // a finished result: staged, and its folder must be writable
    Record,  // a running record, written in place while the run goes on (its
             // name and folder checked as a result's)
  };
  std::string path;
  std::string role;  // what the file is to the run, for messages: "the data file"
  Use use = Read;
  // For a result that the run writes whatever its name, the error line when
  // the name is empty; "" for a file that an empty name leaves unwritten
  // (such names are not listed).
  std::string unnamed;
  // The writer's own error line for a result it cannot open (a folder in its
  // place, a file the user may not write); "" for the file wrapper's.
  std::string unopened;
};

// The files of the run in its mode and with its options: the inputs first,
// then the files written, the report before the dump and the tables last
// (an estimation run lists the files of every method).
std::vector<RunFile> RunFiles(const CTarvex& run);

// The results of a fit under fixed names that hold that one fit's results
// (the engine's files, such as "LLbysub.dat" and "std_errors.asc", ZUDOD's
// histories, the sampler's "EtaStacked" files and the derived files, such
// as "VarCoVar.csv" and "doses.csv"): a fit's set of results stands for all
// of them, and those it does not write are removed when it takes its names
// (driver/ResultFile.h, ResultSet::Replaces), so that none of an earlier
// run's stays beside its report.
std::vector<std::string> FitResultNames();

// The bootstrap record files named after the report (empty for an empty
// report name): base.bin.txt, base.bin and, for a report *.txt, base.csv.
std::vector<std::string> BootstrapRecordFiles(const std::string& report);
// The files a bootstrap replicate extends together, each under its record
// lock (driver/RecordLock.h): the bootstrap record files and BootSubj.csv.
std::vector<std::string> BootstrapExtendedFiles(const std::string& report);

// What tells two names of one file apart: the device and inode of an
// existing file (followed through links, and hard links alike), else, for a
// file that does not exist yet, the normalised absolute path that a write
// under the name creates (the end of a dangling link, driver/FilePlace.h).
// Two names found with one device and inode are looked at again, one right
// after the other: runs in the same folder replace their files meanwhile, and
// a file made after another was removed can take the removed one's inode
// number.
class FileIdentity {
 public:
  explicit FileIdentity(const std::string& path);
  bool Same(const FileIdentity& other) const;
  // A stream: a character device (/dev/null, a terminal), a pipe or a
  // socket, which is written as it stands and never replaced, so that one
  // stream may take any number of results.
  bool IsStream() const { return m_stream; }

 private:
  std::string m_path;  // as given
  bool m_exists = false;
  bool m_stream = false;
  dev_t m_dev = 0;
  ino_t m_ino = 0;
  bool m_placed = false;  // m_place could be made
  std::string m_place;
};

// Whether two names are one file.
inline bool SameFile(const std::string& a, const std::string& b) {
  return FileIdentity(a).Same(FileIdentity(b));
}
