/*
 * Keeps one flag for whether this replicate's rows reached the bootstrap files: cleared before
 * they are written, set by the commit, and consulted at a fatal end before reporting that nothing
 * was added.
 */
#include "driver/BootstrapReplicate.h"

#include <cstdio>
#include <string>

#include "driver/ResultFile.h"
#include "driver/RunFiles.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/Utilities.h"

namespace {

bool rowsAdded = false;

}  // namespace

void BeginBootstrapRows() { rowsAdded = false; }

void MarkBootstrapRowsAdded() { rowsAdded = true; }

void CommitReplicateResults(ResultSet& results) {
  ResultSet::Failure failure;
  const bool moved = results.TryCommit(failure);
  bool kept = moved;
  for (const std::string& name : BootstrapExtendedFiles(tarvex.sOutFile))
    for (const std::string& left : failure.notRestored) kept = kept || left == name;
  // Must come before ResultSetFailure, which ends the run. A failed move also counts as rows added
  // if a bootstrap file could not be restored.
  if (kept) MarkBootstrapRowsAdded();
  if (!moved) ResultSetFailure(failure);
}

void NoteFailedBootstrapReplicate() {
  if (iBootSeed < 0 || rowsAdded) return;
  std::string files = "BootSubj.csv";
  for (const std::string& name : BootstrapRecordFiles(tarvex.sOutFile)) files += ", " + name;
  std::fprintf(stderr,
               "Error: bootstrap replicate /boot %d (/bootsamp %d, /boottry %d) ended without "
               "results; it added nothing to %s.\n",
               iBootSeed, iBootSamp, iBootTry, VisibleText(files).c_str());
}
