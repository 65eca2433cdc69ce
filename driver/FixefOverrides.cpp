// The /fixef file: initial values and bounds of fixed effects the model
// knows by name, one record per fixed effect under a "## Param, low, init,
// high" line. A value that is not given keeps the model's current one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "data/EdgeMarks.h"
#include "driver/ModelException.h"
#include "driver/OverrideTable.h"
#include "driver/ReadableFile.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimizationProcess.h"
#include "driver/Utilities.h"

namespace {

[[noreturn]] void RefuseFixefFile(const std::string& path, int err) {
  std::fflush(stdout);
  std::fprintf(stderr, "Error: Cannot read the /fixef file '%s': %s\n", VisibleText(path).c_str(),
               std::strerror(err));
  TarvexErrorExit();
}

}  // namespace

void CTarvex::CheckFixefFile() const {
  if (sFixefFile.empty()) return;
  if (const int err = UnreadableFileError(sFixefFile)) RefuseFixefFile(sFixefFile, err);
}

// A file that sets nothing (most often one in another layout, such as that
// of iniest.csv) leaves the model's values; the run goes on, but not without
// a word that says why. A file that cannot be read ends the run.
void CTarvex::ApplyFixefFile() {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(sFixefFile.c_str(), "r"), std::fclose);
  if (!file) RefuseFixefFile(sFixefFile, errno);
  bool columnsNamed = false;
  errno = 0;
  const int set = ProcessFixefOverrides(file.get(), &columnsNamed);
  const int readError = StreamReadError(file.get());
  file.reset();
  if (readError) RefuseFixefFile(sFixefFile, readError);
  if (set > 0 || !IsFirstProcess()) return;
  const std::string shown = VisibleText(sFixefFile);
  std::fflush(stdout);
  if (!columnsNamed)
    std::fprintf(stderr,
                 "Warning: /fixef file '%s' sets no initial estimate or bound: it needs a line "
                 "\"## Param, low, init, high\" naming its columns, then a line per fixed effect "
                 "such as \"tvV, 1, 50, 500\".\n",
                 shown.c_str());
  else
    std::fprintf(stderr,
                 "Warning: /fixef file '%s' sets no initial estimate or bound: none of its lines "
                 "names a fixed effect of the model with a number in its low, init or high "
                 "column; the model's own initial estimates and bounds are used.\n",
                 shown.c_str());
  std::fflush(stderr);
}

int CTarvex::ProcessFixefOverrides(FILE* file, bool* columnsNamed) {
  const std::string where = "/fixef file '" + VisibleText(sFixefFile) + "'";
  OverrideTable table({"Param", "low", "init", "high"}, where);
  OverrideRepeats repeats(where);
  int set = 0;
  table.WarnOfOtherColumns();
  table.Read(file, [&](const std::string& name, const ValueCells& cells, int line) {
    if (IsFixedEffect(name)) {
      WarnOfValueCells(where, line, name, cells);
      repeats.Note(name, VisibleText(name), line, cells);
      set += ApplyOverride(name, cells, where + ", line " + std::to_string(line));
      return;
    }
    // A fixed effect's name with a stray character: its values would be
    // lost.
    const std::string alike = FixedEffectNamedAlike(name);
    if (!alike.empty())
      RefuseOverrideLine(where, line,
                         NotAFixedEffect(name, "/fixef") + "; '" + VisibleText(alike) +
                             "' is, and differs from it only by " + EdgeMarksWords(name, alike) +
                             ", so the line would set nothing");
    if (!IsFirstProcess()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "Warning: %s, line %d: %s; the line is ignored.\n", where.c_str(), line,
                 NotAFixedEffect(name, "/fixef").c_str());
  });
  // Lines that no column tells what they set would be lost.
  if (table.RecordLines() > 0 && !table.ColumnsNamed()) {
    if (!IsFirstProcess()) AwaitEndOfFirstProcess();
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Error: %s: its \"##\" line names no column Param, or none of low, init and "
                 "high (written exactly so, letter case included), so none of its %d lines "
                 "would be read; the file needs a line \"## Param, low, init, high\" naming its "
                 "columns, then a line per fixed effect such as \"tvV, 1, 50, 500\".\n",
                 where.c_str(), table.RecordLines());
    TarvexErrorExit();
  }
  if (columnsNamed) *columnsNamed = table.ColumnsNamed();
  return set;
}
