#pragma once
// The files one run reads and writes, for the check of the table file names
// (CTarvex::CheckTableFileNames): a table may not replace any of them.
#include <string>
#include <vector>

class CTarvex;

struct RunFile {
  std::string path;
  std::string what;  // what the file is to the run, for the message
};

// Column definitions, data, override, flag, model-text, engine-flag and plot
// input files named by the run (the empty names left out).
std::vector<RunFile> RunInputFiles(const CTarvex& run);
// The result files of the run's mode: the start-up records, the report, the
// dump and the derived files, the engine's files, the bootstrap records, and
// the output files of the other run modes.
std::vector<RunFile> RunResultFiles(const CTarvex& run);
// The bootstrap record files named after the report (empty for an empty
// report name): base.bin.txt, base.bin and, for a report *.txt, base.csv.
std::vector<std::string> BootstrapRecordFiles(const std::string& report);

// Whether two names are one file: the same existing file (followed through
// links, and hard links alike), or the same place for files that do not
// exist yet.
bool SameFile(const std::string& a, const std::string& b);
