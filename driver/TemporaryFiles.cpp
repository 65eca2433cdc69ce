#include "driver/TemporaryFiles.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <initializer_list>

// One name of the list. A slot's buffer is allocated once, when the slot is
// first used, and never freed or moved, so a signal handler that reads it
// never reads freed memory, whatever the main code does meanwhile.
struct TemporaryFileSlot {
  enum : int { kFree = 0, kBusy = 1, kNamed = 2 };
  std::atomic<int> state{kFree};
  char* path = nullptr;
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal-safe slot states");
static_assert(std::atomic<void*>::is_always_lock_free, "signal-safe block links");

// A path longer than this cannot be created anyway.
constexpr std::size_t kPathBytes = PATH_MAX + 1;
constexpr int kSlotsPerBlock = 32;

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

// Removes the named files; async-signal-safe (atomic loads and unlink).
void UnlinkNamed(bool forget) {
  EachSlot([forget](TemporaryFileSlot& s) {
    if (s.state.load(std::memory_order_acquire) != TemporaryFileSlot::kNamed) return;
    ::unlink(s.path);
    if (forget) s.state.store(TemporaryFileSlot::kFree, std::memory_order_release);
  });
}

// Ends the process as the shell reports a signal's end, 128 + its number,
// without the core file of SIGQUIT's default action: the files are removed,
// and the run's state is of no use to anyone.
extern "C" void OnTerminationSignal(int signal) {
  UnlinkNamed(false);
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

}  // namespace

TemporaryFileSlot* NameTemporaryFile(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= kPathBytes) return nullptr;
  TemporaryFileSlot* s = TakeSlot();
  if (!s->path) s->path = new char[kPathBytes];
  std::memcpy(s->path, path, length + 1);
  s->state.store(TemporaryFileSlot::kNamed, std::memory_order_release);
  return s;
}

void ForgetTemporaryFile(TemporaryFileSlot* slot) {
  if (slot) slot->state.store(TemporaryFileSlot::kFree, std::memory_order_release);
}

void RemoveTemporaryFiles() { UnlinkNamed(true); }

void RemoveTemporaryFilesOnSignals() {
  // Every signal whose default action ends the process, but for SIGXFSZ,
  // which is ignored so that a write past a file-size limit fails and names
  // the file, and those a process cannot catch or that mark a fault.
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                     SIGXCPU, SIGVTALRM, SIGPROF}) {
    struct sigaction old;
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}
