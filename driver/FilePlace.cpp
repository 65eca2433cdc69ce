#include "driver/FilePlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// As many links as the system itself follows in one name.
constexpr int kMaxLinks = 40;

// The target text of the symbolic link at path; false when it cannot be
// read.
bool ReadLink(const std::string& path, std::string& target) {
  for (std::size_t size = 256; size <= (1u << 20); size *= 4) {
    target.resize(size);
    const ssize_t n = ::readlink(path.c_str(), &target[0], size);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < size) {
      target.resize(static_cast<std::size_t>(n));
      return true;
    }
  }
  return false;
}

// The name that the links of path's last part lead to: path itself when it
// is no link.
std::string FollowLinks(const std::string& path, int& err) {
  std::string name = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target;
    if (links == kMaxLinks || !ReadLink(name, target)) {
      if (links == kMaxLinks) err = ELOOP;
      return path;
    }
    if (target.empty() || target[0] == '/') {
      name = target;
    } else {
      const std::size_t slash = name.rfind('/');
      name = slash == std::string::npos ? target : name.substr(0, slash + 1) + target;
    }
  }
}

std::string Normalised(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  const fs::path place = fs::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal().string() : place.string();
}

}  // namespace

std::string WrittenPlace(const std::string& path, int& err) {
  err = 0;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string place = real;
    std::free(real);
    return place;
  }
  return Normalised(FollowLinks(path, err));
}
