#pragma once
// A fresh folder under /tmp for the files of one test, removed with all it
// holds when the test ends.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace datatest {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tarvex_data_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (d == nullptr) std::abort();  // never fall back on a folder the destructor would empty
    path_ = d;
  }
  // Removes the directory with everything in it.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Writes text to a file of the directory and returns its path.
  std::string Write(const std::string& name, const std::string& text) const {
    std::string file = path_ + "/" + name;
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return file;
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // The names the directory holds, in order.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
      names.insert(entry.path().filename().string());
    return names;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace datatest
