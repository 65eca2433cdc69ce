/*
 * Holds back the engine log and the empty flag file until the run is accepted. While heldLog is
 * set, EngineLogPath returns the hidden path; placing the log renames it and clears heldLog, so
 * later calls return the final name.
 */
#include "engine/EngineStartFiles.h"

#include <cstdio>

#include "driver/TemporaryFiles.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"

namespace {

constexpr const char* kFlagFile = "tarvexflags.asc";

std::string heldLog;  // the hidden file of a log begun before the acceptance
TemporaryFileSlot* heldLogSlot = nullptr;
bool flagFileMissing = false;

void MakeEmptyFlagFile() {
  // Append mode leaves the contents of a file that already exists untouched.
  if (std::FILE* created = std::fopen(kFlagFile, "a")) std::fclose(created);
}

}  // namespace

std::string EngineLogPath(bool fresh) {
  if (fresh && heldLog.empty() && runaccepted_() == 0) {
    heldLog = ProcessFileBeside(ENGINE_LOG_FILE, "tmp");
    // Removed by every end of the process before the acceptance.
    heldLogSlot = NameTemporaryFile(heldLog.c_str());
  }
  return heldLog.empty() ? ENGINE_LOG_FILE : heldLog;
}

void MakeMissingFlagFile() {
  if (runaccepted_() != 0)
    MakeEmptyFlagFile();
  else
    flagFileMissing = true;
}

void PlaceHeldEngineLog() {
  if (heldLog.empty()) return;
  if (std::rename(heldLog.c_str(), ENGINE_LOG_FILE) != 0) EngineLogFailure("write");
  // Forgotten only after the rename, so an end of the process before it still removes the hidden
  // file.
  ForgetTemporaryFile(heldLogSlot);
  heldLogSlot = nullptr;
  heldLog.clear();
}

void PlaceHeldEngineFiles() {
  PlaceHeldEngineLog();
  if (flagFileMissing) MakeEmptyFlagFile();
  flagFileMissing = false;
}
