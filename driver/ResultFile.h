#pragma once
// Result files. Every writer of a result opens, writes and closes its file
// through a ResultFile, so that a file that cannot be opened, written or
// closed ends the run the same way wherever it happens: one line on the
// standard error stream that names the file and the reason,
//   Error: Unable to open file 'out/out.txt' for writing: No such file or directory
//   Error: cannot write result file 'out.txt': No space left on device
// then status 1 (the whole MPI job while an engine runs).
//
// A staged file is written to a temporary file beside its target and moved
// into place by Close only when it is complete: a run that fails or is
// killed before leaves an existing file byte for byte as it was, and the
// temporary file is removed when the process ends (on SIGHUP, SIGINT,
// SIGQUIT, SIGTERM and the other terminating signals too,
// driver/TemporaryFiles.h). Every finished result
// is staged; only the running records that are read while the run goes on
// (the engine log, the progress file, the solver messages) are written in
// place.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/ResultSetMove.h"

struct TemporaryFileSlot;

class ResultFile {
 public:
  enum Mode {
    Write,         // "w": the file is emptied when it opens
    Append,        // "a"
    AppendBinary,  // "ab"
    Staged,        // written beside the target, moved into place by Close
    StagedAppend,  // Staged, the temporary file starting as a copy of the target
  };

  ResultFile() = default;
  // Opens path; a file that cannot be opened ends the run.
  ResultFile(const std::string& path, Mode mode) { Open(path, mode); }
  // An open file that was not closed is abandoned (see Abandon).
  ~ResultFile() { Abandon(); }
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Opens path (closing, with every check, a file still open); a file that
  // cannot be opened ends the run. A staged target that exists and is not a
  // regular file (a device such as /dev/full, a pipe) is written (or
  // appended to) directly; a symbolic link is followed and its file
  // replaced, the link kept (a dangling link's file is created).
  void Open(const std::string& path, Mode mode);
  // Open for a caller with a message of its own for a file that cannot be
  // opened: false (errno set, nothing open) instead of ending the run. The
  // writes and the close are checked as for Open.
  bool TryOpen(const std::string& path, Mode mode);
  // Flushes the stream; a failed write so far ends the run.
  void Flush();
  // Ends the run when a write so far has failed (no flush).
  void Check();
  // Flushes, checks and closes the file, and moves a staged file into
  // place; any failure ends the run. Nothing happens when no file is open.
  void Close() {
    Finish();
    Commit();
  }
  // Close in two steps, for files that must all be complete before any of
  // them replaces its target: Finish flushes, checks and closes the stream
  // (a failure ends the run), Commit moves a finished staged file into place
  // (or, while a ResultSet is open, hands it to the set). A run that moves a
  // result into place has got past its start (driver/RunStart.h).
  void Finish();
  void Commit();
  // Closes without any check; a staged file's temporary file is removed and
  // its target left as it was.
  void Abandon();

  void swap(ResultFile& other) noexcept;

  // Raises a CModelException "File was not open: <path>" or "File is
  // already closed: <path>" when no stream is open.
  void check_is_open() const;

  std::FILE* fp() const { return m_fp; }
  bool is_open() const { return m_fp != nullptr; }
  // The path given to Open.
  const std::string& path() const { return m_path; }

 private:
  [[noreturn]] void Fail(int err);
  // Opens as Open does; on failure returns the errno value (0 when open).
  int OpenOrReason(const std::string& path, Mode mode);

  std::FILE* m_fp = nullptr;
  std::string m_path;     // as given
  std::string m_target;   // the file a staged write replaces
  std::string m_staging;  // the temporary file of a staged write, else ""
  TemporaryFileSlot* m_slot = nullptr;  // its name in the process's list
  bool m_extended = false;  // StagedAppend: a copy of the target extended
  bool m_wasOpened = false;
};

// The results of one run that belong together (an estimation's every
// result, from the start-up records to the bootstrap records; a predictive
// check's files and its simulation tables; a simulation's output, tables and
// variance-inflation files): while a set is open, a staged file that is
// committed is only complete, and the set's Commit moves every one of them
// into place, once all are. A run that fails or is killed before leaves
// every file of the set as it was. A set opened while another is open
// leaves its files to the outer one. A file committed again under the same
// name while the set is open takes the place of the earlier one.
class ResultSet {
 public:
  ResultSet();
  // A set that was not committed: its files' temporary files are removed,
  // their targets left as they were.
  ~ResultSet();
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  // Why a set could not be moved into place (driver/ResultSetMove.h).
  using Failure = SetMoveFailure;
  // Accepts the run (driver/RunStart.h: its start-up records join the set),
  // then moves the complete files of the set into place, in the order they
  // were committed, with the terminating signals held back meanwhile (a
  // signal then ends the run once all are in place). Each existing target is
  // kept under a second, hidden name (ProcessFileBeside, "old") until the
  // whole set is in place, and the set is written to the run's journal
  // first, so that the next run in the folder finishes or undoes a move that
  // a kill cut short (driver/ResultSetMove.h); when a file cannot be moved,
  // every file moved before it is put back as it was (one that did not
  // exist is removed), the temporary files are removed, and false is
  // returned with the failure. True, doing nothing, for a set opened inside
  // another.
  bool TryCommit(Failure& failure);
  // TryCommit; a failure ends the run (ResultSetFailure).
  void Commit();
  // Whether the set takes the files committed while it is open (false for
  // a set opened inside another, and once committed).
  bool Collects() const { return m_open; }
  // Names of results that the set stands for whole (a fit's, RunFiles.h's
  // FitResultNames): Commit removes each of them that the set does not hold
  // and that the run did not write in place while the set was open, with
  // the move and as kill-safe (its file kept aside and journalled like a
  // replaced one), so that no earlier run's result stays beside the set's.
  // Only a regular file goes; a link, a folder or a device of such a name is
  // left as it is. Until then such a name reads as absent (ResultToRead).
  void Replaces(const std::vector<std::string>& names);

 private:
  friend class ResultFile;
  friend std::string ResultToRead(const std::string& path);
  // Whether the set holds, or the run wrote in place, the file target.
  bool Wrote(const std::string& target) const;
  // Whether target is one of the names the set stands for.
  bool Replaced(const std::string& target) const;
  std::vector<StagedResult> m_complete;
  std::vector<std::string> m_replaced;  // as given to Replaces
  std::vector<std::string> m_inPlace;   // the files written in place meanwhile
  bool m_open = false;  // the set the files are handed to
};

// The file that holds what this run wrote under path: the complete
// temporary file that waits in the open set for the file path names (any
// spelling of it: "./IdEta.txt", a link to it), else path; "" (no file) for
// a name the open set stands for (ResultSet::Replaces) that the run has not
// written. For a result that the run reads back (the random effects of
// "IdEta.txt").
std::string ResultToRead(const std::string& path);

// The end of the run for a set that could not be moved into place: the
// message of ResultFileFailure for the file that could not be moved, which
// also names the files that could not be put back, then status 1.
[[noreturn]] void ResultSetFailure(const ResultSet::Failure& failure);

// The end of the run for a result file that cannot be written: the message
// above with the reason of err (an errno value), the staged temporary files
// removed, status 1 (the whole job aborted while MPI is running).
[[noreturn]] void ResultFileFailure(const std::string& path, int err);

// The same end for a result that cannot be written for a reason of its
// own: "Error: " and the line.
[[noreturn]] void EndRunForResult(const std::string& line);

