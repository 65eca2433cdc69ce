// Loaded into the processes of an MPI job (LD_PRELOAD) to create stop.txt at
// a point of the fit fixed by what a process has written, not by timing, and
// to hold that process until the process whose folder holds the file has
// seen it: the stop request then lands in a known phase on every process.
//
// The process that touches (usually the first, which writes progress.txt,
// the engine log and most console lines):
//   STOP_TOUCH_WATCH  the file whose text is watched ("progress.txt",
//                     "/proc/self/fd/1" for the console, which is then
//                     line-buffered so that every line is in it at once);
//   STOP_TOUCH_TEXT   the text, or several separated by "|": the first time
//                     the file holds a text (each after the one before), at
//                     the next MPI collective this process enters (before it
//                     enters it), STOP_TOUCH_FILE is created, or touched anew;
//   STOP_TOUCH_AWAIT  (optional) a file this process removes before each
//                     touch and then waits for (120 s at most) before it
//                     enters the collective;
//   STOP_TOUCH_FROZEN (optional, in place of STOP_TOUCH_FILE) the touch
//                     writes the process id of this process's parent (the
//                     MPI launcher) to this file, and the process then waits
//                     there until the launcher ends it: the other processes
//                     wait in that collective, so that a test can look at
//                     the job's folders as they stand and interrupt the
//                     launcher as a user would.
// The process whose folder is touched:
//   STOP_SEEN_MARK    a file created each time this process has seen a new
//                     stop.txt (one of a modification time not seen before):
//                     its watcher thread found it and ended (the watcher sets
//                     the stop flag, then ends), or its main thread found it
//                     (it acts on what it found before its next collective
//                     call).
// Every other process of the job waits in the next collective call for the
// one that touches, so the request is raised in every process before any of
// them passes that call. Where the engine looks for the file only at its
// collective checks (SAEM's iterations), nothing is awaited: the file is
// there before any process makes the next one.
#include <dlfcn.h>
#include <fcntl.h>
#include <mpi.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// --- The process that touches ---------------------------------------------

int touches = 0;  // texts found so far
off_t watchedUpTo = 0;
std::string tail;  // the last bytes read, for a text cut between two reads

__attribute__((constructor)) void LineBufferedConsole() {
  const char* watch = std::getenv("STOP_TOUCH_WATCH");
  if (watch && std::strcmp(watch, "/proc/self/fd/1") == 0)
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

// The text the next touch waits for ("" when every one was found).
std::string NextText() {
  const char* texts = std::getenv("STOP_TOUCH_TEXT");
  std::string all = texts ? texts : "";
  for (int k = 0; k < touches; ++k) {
    const std::size_t bar = all.find('|');
    if (bar == std::string::npos) return "";
    all.erase(0, bar + 1);
  }
  return all.substr(0, all.find('|'));
}

// Whether the watched file holds the text now: reads what was added since
// the last look (from the start again when the file was started afresh).
bool TextWritten(const char* path, const std::string& text) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  bool found = false;
  if (fstat(fd, &st) == 0) {
    if (st.st_size < watchedUpTo) {
      watchedUpTo = 0;
      tail.clear();
    }
    std::string added(static_cast<std::size_t>(st.st_size - watchedUpTo), '\0');
    const ssize_t n = added.empty() ? 0 : pread(fd, &added[0], added.size(), watchedUpTo);
    if (n > 0) {
      added.resize(static_cast<std::size_t>(n));
      watchedUpTo += n;
      const std::string seen = tail + added;
      const std::size_t at = seen.find(text);
      found = at != std::string::npos;
      // The next text is looked for after this one.
      const std::size_t from = found ? at + text.size() : 0;
      tail = seen.size() - from > text.size() ? seen.substr(seen.size() - text.size())
                                              : seen.substr(from);
    }
  }
  close(fd);
  return found;
}

void WaitFor(const char* path) {
  for (int ms = 0; ms < 120000; ++ms) {
    if (access(path, F_OK) == 0) return;
    usleep(1000);
  }
  std::fprintf(stderr, "StopTouchPreload: %s did not appear within 120 s\n", path);
}

// Called before every collective call of this process.
void MaybeTouch() {
  const char* watch = std::getenv("STOP_TOUCH_WATCH");
  const char* file = std::getenv("STOP_TOUCH_FILE");
  const char* frozen = std::getenv("STOP_TOUCH_FROZEN");
  if (!watch || (!file && !frozen)) return;
  const std::string text = NextText();
  if (text.empty()) return;
  std::fflush(stdout);
  if (!TextWritten(watch, text)) return;
  ++touches;
  if (frozen) {
    // Written whole under another name, then renamed: the test reads it as
    // soon as the name is there.
    const std::string part = std::string(frozen) + ".part";
    if (FILE* f = std::fopen(part.c_str(), "w")) {
      std::fprintf(f, "%ld\n", static_cast<long>(getppid()));
      std::fclose(f);
      rename(part.c_str(), frozen);
    }
    for (;;) pause();
  }
  const char* await = std::getenv("STOP_TOUCH_AWAIT");
  if (await) unlink(await);
  // Created, or touched anew when it is there already.
  const int fd = open(file, O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) {
    futimens(fd, nullptr);
    close(fd);
  }
  if (await) WaitFor(await);
}

// --- The process whose folder is touched -----------------------------------

// The modification time of the last stop.txt marked (or being marked).
std::mutex markMutex;
struct timespec lastSeen = {0, 0};

void Mark() {
  const int fd = open(std::getenv("STOP_SEEN_MARK"), O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
}

// Marks once the watcher thread tid has ended (it has set the stop flag).
void* MarkAfterThreadEnds(void* arg) {
  const long tid = reinterpret_cast<long>(arg);
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  while (access(task.c_str(), F_OK) == 0) usleep(1000);
  Mark();
  return nullptr;
}

bool IsStopFile(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, "stop.txt") == 0;
}

void Seen(const char* path, const struct stat* st) {
  if (!std::getenv("STOP_SEEN_MARK") || !IsStopFile(path)) return;
  {
    std::lock_guard<std::mutex> lock(markMutex);
    if (st->st_mtim.tv_sec == lastSeen.tv_sec && st->st_mtim.tv_nsec == lastSeen.tv_nsec) return;
    lastSeen = st->st_mtim;
  }
  const long tid = syscall(SYS_gettid);
  if (tid == getpid()) return Mark();
  pthread_t helper;
  if (pthread_create(&helper, nullptr, MarkAfterThreadEnds, reinterpret_cast<void*>(tid)) == 0)
    pthread_detach(helper);
}

template <typename F>
F Real(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int stat(const char* path, struct stat* st) {
  using Stat = int (*)(const char*, struct stat*);
  static const Stat real = Real<Stat>("stat");
  const int rc = real(path, st);
  if (rc == 0) Seen(path, st);
  return rc;
}

extern "C" int MPI_Allreduce(const void* in, void* out, int n, MPI_Datatype type, MPI_Op op,
                             MPI_Comm comm) {
  MaybeTouch();
  return PMPI_Allreduce(in, out, n, type, op, comm);
}

extern "C" int MPI_Allgather(const void* in, int n, MPI_Datatype type, void* out, int m,
                             MPI_Datatype outtype, MPI_Comm comm) {
  MaybeTouch();
  return PMPI_Allgather(in, n, type, out, m, outtype, comm);
}

extern "C" int MPI_Barrier(MPI_Comm comm) {
  MaybeTouch();
  return PMPI_Barrier(comm);
}

extern "C" int MPI_Gather(const void* in, int n, MPI_Datatype type, void* out, int m,
                          MPI_Datatype outtype, int root, MPI_Comm comm) {
  MaybeTouch();
  return PMPI_Gather(in, n, type, out, m, outtype, root, comm);
}

extern "C" int MPI_Reduce(const void* in, void* out, int n, MPI_Datatype type, MPI_Op op,
                          int root, MPI_Comm comm) {
  MaybeTouch();
  return PMPI_Reduce(in, out, n, type, op, root, comm);
}
