// Loaded into a run (LD_PRELOAD) to deliver a signal in the middle of a set
// of renames, at a point fixed by the file names rather than by timing:
// right after the rename that gives a file the name SIGNAL_AT_RENAME (its
// last path component), the signal numbered SIGNAL_AT_RENAME_NUMBER is sent,
// once, and the rename returns.
//
// With SIGNAL_AT_RENAME_BYSTANDER set, a thread started when the library is
// loaded (as a library's helper thread is) keeps every signal open, and the
// signal goes to that thread; the rename returns only once its handler has
// returned, so that the run goes on only after the handler did whatever it
// does. Without it, the signal is raised in the thread that renames.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> handlersReturned{0};
pthread_t bystander;
bool bystanderStarted = false;
std::atomic<bool> sent{false};

// Waits for signals with every signal open; counts the handlers that
// returned (pause returns after each).
void* Bystander(void*) {
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  for (;;) {
    pause();
    handlersReturned.fetch_add(1);
  }
  return nullptr;
}

__attribute__((constructor)) void StartBystander() {
  if (!std::getenv("SIGNAL_AT_RENAME_BYSTANDER")) return;
  bystanderStarted = pthread_create(&bystander, nullptr, Bystander, nullptr) == 0;
}

const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void Deliver() {
  const char* number = std::getenv("SIGNAL_AT_RENAME_NUMBER");
  const int signal = number ? std::atoi(number) : SIGTERM;
  if (!bystanderStarted) {
    raise(signal);
    return;
  }
  const int before = handlersReturned.load();
  pthread_kill(bystander, signal);
  // A handler that ends the process never returns: the process ends here.
  while (handlersReturned.load() == before) usleep(1000);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int rc = real(from, to);
  const char* name = std::getenv("SIGNAL_AT_RENAME");
  if (rc == 0 && name && std::strcmp(LastComponent(to), name) == 0 && !sent.exchange(true))
    Deliver();
  return rc;
}
