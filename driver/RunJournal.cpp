#include "driver/RunJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "driver/TemporaryFiles.h"

// The journal is text, one entry a line, its fields apart by tabs (a tab,
// a line end or a backslash in a path written \t, \n, \\):
//   tarvex7 run journal 1                      the first line
//   tmp     <path>                             a temporary file
//   lock    <path>                             a lock file
//   aside   <second name> <name>               a file of the run before set aside
//   member  <set> <x|-> <as named> <target> <temporary> <stamp> <second name> <stamp>
//   set     <set> <members>                    the set is written whole
//   done    <set>                              the set stands whole
// A member's flag x marks a record extended under its lock; a stamp is
// dev:inode:size:seconds:nanoseconds of the file (FileStamp); an empty second
// name or stamp, none. The lines of a set are written at once, the set
// line last, so a set cut short by a kill has no set line and does not
// count.

namespace {

const char kHeader[] = "tarvex7 run journal 1\n";

bool kept = false;
int fd = -1;
bool failed = false;  // the journal could not be made: failure says why
int failure = 0;
int sets = 0;
int moving = 0;  // sets written and not yet done
bool folderSynced = false;

// The name (the last one tried, when none could be made), for the ends of
// the process; owner is the process that made it (0 while none is there).
char name[64];
std::atomic<pid_t> owner{0};

int WriteAll(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

bool SameFile(int f, const char* path) {
  struct stat mine, named;
  return ::fstat(f, &mine) == 0 && ::stat(path, &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

// Makes and locks the journal, once; false when it cannot be made.
bool Make() {
  if (fd >= 0) return true;
  if (!kept || failed) return false;
  for (int n = 0, tries = 0; n <= 100 && tries < 1000; ++tries) {
    const std::string path = ProcessFileBeside("tarvex7-run", "journal", n);
    if (path.size() >= sizeof name) break;
    owner.store(0);
    std::memcpy(name, path.c_str(), path.size() + 1);
    const int f = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    // Named for the ends of the process only once it is this process's.
    if (f >= 0) owner.store(::getpid());
    if (f < 0) {
      const int err = errno;
      if (err == EEXIST) {
        ++n;
        continue;
      }
      failure = err;
      failed = true;
      return false;
    }
    int rc;
    while ((rc = ::flock(f, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      // A file system without locks: a later run could not tell this
      // journal from a killed run's.
      failure = errno;
      failed = true;
      ::close(f);
      ::unlink(name);
      owner.store(0);
      return false;
    }
    // A run that finished the journals of killed runs between the open and
    // the lock took this one, still empty, for one and removed it: again.
    if (!SameFile(f, name)) {
      ::close(f);
      owner.store(0);
      continue;
    }
    fd = f;
    if (const int err = WriteAll(kHeader)) {
      failure = err;
      failed = true;
      ::close(fd);
      fd = -1;
      RemoveRunJournal();
      return false;
    }
    return true;
  }
  failure = EEXIST;
  failed = true;
  return false;
}

void Field(std::string& line, const std::string& text) {
  line += '\t';
  for (char c : text) {
    if (c == '\\')
      line += "\\\\";
    else if (c == '\t')
      line += "\\t";
    else if (c == '\n')
      line += "\\n";
    else
      line += c;
  }
}

std::string StampText(const FileStamp& s) {
  if (!s.exists) return "";
  return std::to_string(s.dev) + ":" + std::to_string(s.ino) + ":" + std::to_string(s.size) +
         ":" + std::to_string(s.seconds) + ":" + std::to_string(s.nanoseconds);
}

void Append(const std::string& line) {
  if (Make()) (void)WriteAll(line);
}

// The fields of a line, unescaped.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && k + 1 < line.size()) {
      const char e = line[++k];
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool Number(const std::string& text, unsigned long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

bool ReadStamp(const std::string& text, FileStamp& s) {
  s = FileStamp();
  if (text.empty()) return true;
  unsigned long long v[5];
  std::size_t from = 0;
  for (int k = 0; k < 5; ++k) {
    const std::size_t colon = k < 4 ? text.find(':', from) : text.size();
    if (colon == std::string::npos || !Number(text.substr(from, colon - from), v[k])) return false;
    from = colon + 1;
  }
  s.exists = true;
  s.dev = v[0];
  s.ino = v[1];
  s.size = v[2];
  s.seconds = static_cast<long long>(v[3]);
  s.nanoseconds = static_cast<long long>(v[4]);
  return true;
}

}  // namespace

void KeepRunJournal() { kept = true; }

bool RunJournalKept() { return kept; }

void JournalTemporaryFile(const char* path) {
  if (!kept) return;
  std::string line = "tmp";
  Field(line, path);
  Append(line + "\n");
}

void JournalSetAsideFile(const char* aside, const char* original) {
  if (!kept) return;
  std::string line = "aside";
  Field(line, aside);
  Field(line, original);
  Append(line + "\n");
}

void JournalLockFile(const char* path) {
  if (!kept) return;
  std::string line = "lock";
  Field(line, path);
  Append(line + "\n");
}

FileStamp StampOf(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = static_cast<unsigned long long>(st.st_size);
  s.seconds = st.st_mtim.tv_sec;
  s.nanoseconds = st.st_mtim.tv_nsec;
  return s;
}

int JournalSet(const std::vector<JournalMember>& members, int& number) {
  number = -1;
  if (!kept) return 0;
  if (!Make()) return failure != 0 ? failure : EIO;
  const int n = sets + 1;
  std::string text;
  for (const JournalMember& m : members) {
    std::string line = "member";
    Field(line, std::to_string(n));
    Field(line, m.extended ? "x" : "-");
    Field(line, m.path);
    Field(line, m.target);
    Field(line, m.staging);
    Field(line, StampText(m.staged));
    Field(line, m.aside);
    Field(line, StampText(m.earlier));
    text += line + "\n";
  }
  text += "set\t" + std::to_string(n) + "\t" + std::to_string(members.size()) + "\n";
  if (const int err = WriteAll(text)) return err;
  if (::fsync(fd) != 0) return errno;
  // The journal's own name too, once.
  if (!folderSynced) {
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      (void)::fsync(folder);
      ::close(folder);
    }
    folderSynced = true;
  }
  sets = n;
  ++moving;
  number = n;
  return 0;
}

void JournalSetDone(int number) {
  if (number < 0 || fd < 0) return;
  Append("done\t" + std::to_string(number) + "\n");
  if (moving > 0) --moving;
  DropIdleRunJournal();
}

void DropIdleRunJournal() {
  if (fd < 0 || moving > 0 || TemporaryFilesNamed()) return;
  // Unlinked while it is still this process's, so that a signal in between
  // (whose handler unlinks it too) finds nothing left to do.
  RemoveRunJournal();
  owner.store(0);
  ::close(fd);
  fd = -1;
  // A journal made anew is a new name in the folder, to be written through
  // to the disk again.
  folderSynced = false;
}

const char* RunJournalName() { return name; }

void RemoveRunJournal() {
  const pid_t made = owner.load();
  if (made != 0 && made == ::getpid()) ::unlink(name);
}

bool ReadRunJournal(const std::string& text, RunJournalEntries& entries) {
  entries = RunJournalEntries();
  const std::size_t header = std::strlen(kHeader);
  if (text.compare(0, header, kHeader) != 0) return false;
  std::map<unsigned long long, std::vector<JournalMember>> pending;
  for (std::size_t pos = header; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // cut short
    const std::vector<std::string> f = Fields(text.substr(pos, end - pos));
    pos = end + 1;
    const std::string& kind = f[0];
    unsigned long long n = 0, count = 0;
    if (kind == "tmp" && f.size() == 2) {
      entries.temporary.push_back(f[1]);
    } else if (kind == "lock" && f.size() == 2) {
      entries.locks.push_back(f[1]);
    } else if (kind == "aside" && f.size() == 3) {
      entries.setAside.emplace_back(f[1], f[2]);
    } else if (kind == "member" && f.size() == 9 && Number(f[1], n)) {
      JournalMember m;
      m.extended = f[2] == "x";
      m.path = f[3];
      m.target = f[4];
      m.staging = f[5];
      m.aside = f[7];
      if (ReadStamp(f[6], m.staged) && ReadStamp(f[8], m.earlier)) pending[n].push_back(m);
    } else if (kind == "set" && f.size() == 3 && Number(f[1], n) && Number(f[2], count)) {
      auto p = pending.find(n);
      if (p != pending.end() && p->second.size() == count) {
        RunJournalEntries::Set set;
        set.number = static_cast<int>(n);
        set.members = std::move(p->second);
        entries.sets.push_back(std::move(set));
      }
      pending.erase(n);
    } else if (kind == "done" && f.size() == 2 && Number(f[1], n)) {
      for (RunJournalEntries::Set& set : entries.sets)
        if (set.number == static_cast<int>(n)) set.done = true;
    }
  }
  return true;
}

bool IsRunJournalName(const std::string& file, std::string& id) {
  const std::string prefix = ".tarvex7-run.", suffix = ".journal";
  if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
      file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  id = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
  return id.find_first_not_of("0123456789-") == std::string::npos;
}
