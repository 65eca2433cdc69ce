/*
 * Keeps what a starting run would replace in two lists until the run is accepted: finished records
 * under their temporary names, and earlier solver files renamed aside. BeginRunStart has to come
 * first, since while the flag is true files are committed or removed at once. AcceptRun then
 * empties both lists.
 */
#include "driver/RunStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/ResultFile.h"
#include "driver/TemporaryFiles.h"
#include "driver/Utilities.h"
#include "engine/EngineStartFiles.h"

namespace {

bool accepted = true;

// The finished start-up records, waiting for their names.
std::vector<std::unique_ptr<ResultFile>>& Held() {
  static std::vector<std::unique_ptr<ResultFile>> held;
  return held;
}

// A solver file of the run before and where it waits.
struct SetAside {
  std::string aside;
  TemporaryFileSlot* slot;
};
std::vector<SetAside> setAside;

const char* const kSolverFiles[] = {"fort.27", "integration_errors.txt"};

}  // namespace

void BeginRunStart() { accepted = false; }

bool RunAccepted() { return accepted; }

void HoldUntilAccepted(ResultFile& file) {
  if (accepted) {
    file.Commit();
    return;
  }
  Held().push_back(std::unique_ptr<ResultFile>(new ResultFile));
  // The swap puts the staged file into the held object and leaves the caller with the newly made
  // one.
  Held().back()->swap(file);
}

void SetAsideEarlierSolverFiles() {
  for (const char* name : kSolverFiles) {
    struct stat st;
    // lstat looks at the name itself, so a dangling symbolic link counts as present too.
    if (::lstat(name, &st) != 0) continue;
    if (accepted || S_ISDIR(st.st_mode)) {
      RemoveFile(name);
      continue;
    }
    // Every end of the process puts it back (driver/TemporaryFiles.h).
    const std::string aside = ProcessFileBeside(name, "old");
    // Named before the rename, so that no moment exists in which the file is hidden but
    // unrecorded.
    TemporaryFileSlot* slot = NameSetAsideFile(aside.c_str(), name);
    if (::rename(name, aside.c_str()) == 0) {
      setAside.push_back({aside, slot});
    } else {
      // Nothing was moved, so the slot is given up and the file removed where it stands.
      ForgetTemporaryFile(slot);
      RemoveFile(name);
    }
  }
}

void LeaveResultsToFirstProcess() { Held().clear(); }

void AcceptRun() {
  if (accepted) return;
  // Set before the work below, so that a nested call returns at once instead of repeating it.
  accepted = true;
  for (std::unique_ptr<ResultFile>& f : Held()) f->Commit();
  Held().clear();
  for (const SetAside& s : setAside) {
    ::unlink(s.aside.c_str());
    ForgetTemporaryFile(s.slot);
  }
  setAside.clear();
  PlaceHeldEngineFiles();
}
