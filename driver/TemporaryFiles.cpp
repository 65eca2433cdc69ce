#include "driver/TemporaryFiles.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/RunJournal.h"

// One name of the list. A slot's buffers are allocated once, when the slot is
// first used, and never freed or moved, so a signal handler that reads them
// never reads freed memory, whatever the main code does meanwhile.
struct TemporaryFileSlot {
  enum : int { kFree = 0, kBusy = 1, kNamed = 2, kSetAside = 3 };
  std::atomic<int> state{kFree};
  char* path = nullptr;
  char* original = nullptr;  // where a file set aside goes back
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal-safe slot states");
static_assert(std::atomic<void*>::is_always_lock_free, "signal-safe block links");

// A path longer than this cannot be created anyway.
constexpr std::size_t kPathBytes = PATH_MAX + 1;
constexpr int kSlotsPerBlock = 32;

// The signals that end the process by default and whose end removes the
// files of the list. Not SIGXFSZ, which the run ignores so that a write past
// a file-size limit fails and names the file; not SIGPROF and SIGVTALRM,
// which belong to profilers; not those a process cannot catch or that mark
// a fault.
constexpr int kSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,
                            SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU};

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

// The slots, in blocks chained from a static first block; a block is added
// when every slot is taken and is never freed.
struct Block {
  TemporaryFileSlot slots[kSlotsPerBlock];
  std::atomic<Block*> next{nullptr};
};

Block first;

// Calls f on every slot, in every block.
template <typename F>
void EachSlot(F f) {
  for (Block* b = &first; b; b = b->next.load(std::memory_order_acquire))
    for (TemporaryFileSlot& s : b->slots) f(s);
}

// Puts a file set aside back under its name, unless a file of that name was
// made meanwhile; async-signal-safe (link, access, rename, unlink).
void PutBack(const char* aside, const char* original) {
  if (::link(aside, original) == 0 || errno == EEXIST) {
    ::unlink(aside);
    return;
  }
  // A file system without hard links.
  if (::access(original, F_OK) != 0)
    ::rename(aside, original);
  else
    ::unlink(aside);
}

// Removes the named files and puts back those set aside; async-signal-safe
// (atomic loads, unlink, link, access, rename).
void UnlinkNamed(bool forget) {
  const int savedErrno = errno;
  EachSlot([forget](TemporaryFileSlot& s) {
    const int state = s.state.load(std::memory_order_acquire);
    if (state == TemporaryFileSlot::kNamed)
      ::unlink(s.path);
    else if (state == TemporaryFileSlot::kSetAside)
      PutBack(s.path, s.original);
    else
      return;
    if (forget) s.state.store(TemporaryFileSlot::kFree, std::memory_order_release);
  });
  errno = savedErrno;
}

// How many holds (TerminationSignalsHeld) are open in the main thread, or
// kEnding once a handler has begun to end the process. A hold blocks the
// signals only in its own thread: a signal sent to the process can still
// reach another thread (one that a library started), whose handler must then
// leave the files alone until the hold ends.
constexpr int kEnding = -1;
std::atomic<int> holds{0};
// The first signal that arrived during a hold, raised again when it ends.
std::atomic<int> deferredSignal{0};

static_assert(std::atomic<int>::is_always_lock_free, "signal-safe hold count");

// Whether an end by a signal waits for the other processes of a job
// (WaitForTheJobBeforeEndingBySignal), and how long.
std::atomic<bool> waitForTheJob{false};
constexpr long kJobWaitNanoseconds = 500000000L;

static_assert(std::atomic<bool>::is_always_lock_free, "signal-safe flag");

// Sleeps the whole time, resumed after a signal that interrupts it;
// async-signal-safe.
void SleepThrough(long nanoseconds) {
  struct timespec left = {0, nanoseconds};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Removes the files, then lets the signal end the process as if it had not
// been caught: the default action restored, the signal raised again and let
// through. The parent then sees a process killed by the signal (a shell stops
// a loop of runs at Ctrl-C, as it does for any command that Ctrl-C kills),
// where an exit status of 128 + the number would read as a run that handled
// the signal and ended on its own. Without a core file: the run's state is
// of no use to anyone.
extern "C" void OnTerminationSignal(int signal) {
  // Noted before the hold is looked at: a hold that ends meanwhile finds it.
  int none = 0;
  deferredSignal.compare_exchange_strong(none, signal);
  int idle = 0;
  // During a hold the signal waits for its end; once another handler ends
  // the process, there is nothing left to do.
  if (!holds.compare_exchange_strong(idle, kEnding)) return;
  UnlinkNamed(false);
  RemoveRunJournal();
  if (waitForTheJob.load()) {
    SleepThrough(kJobWaitNanoseconds);
    // A handler in another thread than the main one let the main thread go
    // on meanwhile, which may have named a file since.
    UnlinkNamed(false);
    RemoveRunJournal();
  }
  struct rlimit noCore;
  noCore.rlim_cur = noCore.rlim_max = 0;
  ::setrlimit(RLIMIT_CORE, &noCore);
#ifdef __linux__
  // Also keeps a core-dump helper program (a pipe in core_pattern, which
  // the limit does not stop) from being started.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached unless the signal could not end the process.
  ::_exit(128 + signal);
}

// A free slot, taken (busy); a new block when all are taken.
TemporaryFileSlot* TakeSlot() {
  for (Block* b = &first;; b = b->next.load(std::memory_order_acquire)) {
    for (TemporaryFileSlot& s : b->slots) {
      int expected = TemporaryFileSlot::kFree;
      if (s.state.compare_exchange_strong(expected, TemporaryFileSlot::kBusy)) return &s;
    }
    if (!b->next.load(std::memory_order_acquire)) {
      Block* added = new Block;
      added->slots[0].state.store(TemporaryFileSlot::kBusy);
      b->next.store(added, std::memory_order_release);
      return &added->slots[0];
    }
  }
}

// A taken slot holding path (and original, when not null), in state.
TemporaryFileSlot* Fill(const char* path, const char* original, int state) {
  const std::size_t length = std::strlen(path);
  const std::size_t originalLength = original ? std::strlen(original) : 0;
  if (length >= kPathBytes || originalLength >= kPathBytes) return nullptr;
  TemporaryFileSlot* s = TakeSlot();
  if (!s->path) s->path = new char[kPathBytes];
  std::memcpy(s->path, path, length + 1);
  if (original) {
    if (!s->original) s->original = new char[kPathBytes];
    std::memcpy(s->original, original, originalLength + 1);
  }
  s->state.store(state, std::memory_order_release);
  return s;
}

}  // namespace

std::string HiddenFileBeside(const std::string& path, const std::string& suffix) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, base) + "." + path.substr(base) + "." + suffix;
}

std::string ProcessFileBeside(const std::string& path, const std::string& kind, int attempt) {
  std::string id = std::to_string(::getpid());
  if (attempt > 0) id += "-" + std::to_string(attempt);
  return HiddenFileBeside(path, id + "." + kind);
}

TemporaryFileSlot* NameTemporaryFile(const char* path) {
  JournalTemporaryFile(path);
  return Fill(path, nullptr, TemporaryFileSlot::kNamed);
}

TemporaryFileSlot* NameLockFile(const char* path) {
  JournalLockFile(path);
  return Fill(path, nullptr, TemporaryFileSlot::kNamed);
}

TemporaryFileSlot* NameSetAsideFile(const char* aside, const char* original) {
  JournalSetAsideFile(aside, original);
  return Fill(aside, original, TemporaryFileSlot::kSetAside);
}

void ForgetTemporaryFile(TemporaryFileSlot* slot) {
  if (!slot) return;
  slot->state.store(TemporaryFileSlot::kFree, std::memory_order_release);
  DropIdleRunJournal();
}

bool TemporaryFilesNamed() {
  bool named = false;
  EachSlot([&named](TemporaryFileSlot& s) {
    const int state = s.state.load(std::memory_order_acquire);
    named = named || state == TemporaryFileSlot::kNamed || state == TemporaryFileSlot::kSetAside;
  });
  return named;
}

void RemoveTemporaryFiles() {
  UnlinkNamed(true);
  RemoveRunJournal();
}

void RemoveTemporaryFilesAtEveryEnd() {
  static const bool registered = std::atexit(RemoveTemporaryFiles) == 0;
  (void)registered;
  const sigset_t handled = HandledSignals();
  for (int signal : kSignals) {
    struct sigaction old;
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnTerminationSignal;
    // One handler at a time: a second signal waits, and the process ends
    // by the first.
    action.sa_mask = handled;
    // A handler that returns (its signal waiting for a hold to end) lets
    // the calls it interrupted go on.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

void WaitForTheJobBeforeEndingBySignal() { waitForTheJob.store(true); }

TerminationSignalsHeld::TerminationSignalsHeld() {
  const sigset_t handled = HandledSignals();
  ::pthread_sigmask(SIG_BLOCK, &handled, &m_before);
  for (int n = holds.load(); ;) {
    if (n == kEnding) {
      // A handler in another thread is removing the files and ending the
      // process: nothing more may be moved into place.
      for (;;) ::pause();
    }
    if (holds.compare_exchange_weak(n, n + 1)) break;
  }
}

TerminationSignalsHeld::~TerminationSignalsHeld() {
  int n = holds.load();
  while (n > 0 && !holds.compare_exchange_weak(n, n - 1)) {
  }
  ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
  // The last hold ended: a signal that another thread's handler let wait
  // now takes its course (one held back in this thread arrived already,
  // when the mask was restored).
  if (n == 1) {
    if (const int signal = deferredSignal.exchange(0)) ::raise(signal);
  }
}

void LeaveTerminationSignalsToMainThread() {
  const sigset_t handled = HandledSignals();
  ::pthread_sigmask(SIG_BLOCK, &handled, nullptr);
}
