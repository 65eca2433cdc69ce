// Loaded into a run (LD_PRELOAD) to deliver a signal in the middle of a set
// of renames, at a point fixed by the file names rather than by timing:
// right after the rename that gives a file the name SIGNAL_AT_RENAME (its
// last path component, or a pattern of it, as the shell's), the signal
// numbered SIGNAL_AT_RENAME_NUMBER is sent, once, and the rename returns.
// SIGNAL_AT_CALL names another call to watch instead: "link" (by the new
// name), "unlink" (by the name removed) or "fsync" (by the name of the file
// synced); SIGNAL_AT_COUNT, the how-manieth call that matches (1 when unset).
//
// With SIGNAL_AT_RENAME_BYSTANDER set, a thread started when the library is
// loaded (as a library's helper thread is) keeps every signal open, and the
// signal goes to that thread; the rename returns only once its handler has
// returned, so that the run goes on only after the handler did whatever it
// does. Without it, the signal is raised in the thread that renames.
#include <dlfcn.h>
#include <fnmatch.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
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

// Whether a successful call of the kind on path is the one to signal at.
bool Watched(const char* kind, const char* path) {
  const char* call = std::getenv("SIGNAL_AT_CALL");
  const char* name = std::getenv("SIGNAL_AT_RENAME");
  if (!name || std::strcmp(call ? call : "rename", kind) != 0 ||
      fnmatch(name, LastComponent(path), 0) != 0)
    return false;
  static std::atomic<int> matches{0};
  const char* count = std::getenv("SIGNAL_AT_COUNT");
  return matches.fetch_add(1) + 1 == (count ? std::atoi(count) : 1) && !sent.exchange(true);
}

template <typename F>
F Real(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = Real<Rename>("rename");
  const int rc = real(from, to);
  if (rc == 0 && Watched("rename", to)) Deliver();
  return rc;
}

extern "C" int link(const char* from, const char* to) {
  using Link = int (*)(const char*, const char*);
  static const Link real = Real<Link>("link");
  const int rc = real(from, to);
  if (rc == 0 && Watched("link", to)) Deliver();
  return rc;
}

extern "C" int unlink(const char* path) {
  using Unlink = int (*)(const char*);
  static const Unlink real = Real<Unlink>("unlink");
  const int rc = real(path);
  if (rc == 0 && Watched("unlink", path)) Deliver();
  return rc;
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = Real<Fsync>("fsync");
  const int rc = real(fd);
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = rc == 0 ? readlink(link, path, sizeof path - 1) : -1;
  if (n > 0) {
    path[n] = '\0';
    if (Watched("fsync", path)) Deliver();
  }
  return rc;
}
