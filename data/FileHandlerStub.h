/*
 * Ties a stdio stream to an object's lifetime: the constructor opens it, fp() lends it out, and
 * close() or the destructor ends it.
 */
#pragma once
// Temporary stand-in for the shared file wrapper until driver/Utilities.h is
// on this branch; removed as soon as it is.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "driver/ModelException.h"

class FileHandler {
 public:
  enum Mode { Read = 0, Write = 1, Append = 2 };
  FileHandler() {}
  FileHandler(const char* path, Mode mode) : m_path(path) {
    // Both tables are indexed by Mode, so their order must follow the enum: Append = 2 picks "a"
    // and "appending".
    static const char* const texts[] = {"r", "w", "a"};
    static const char* const words[] = {"reading", "writing", "appending"};
    m_file = std::fopen(path, texts[mode]);
    if (!m_file)
      ThrowModelException(std::string("Unable to open file '") + path +
                          "' for " + words[mode]);
    m_opened = true;
  }
  ~FileHandler() { close(); }
  // A copy would close the same stream twice; swap() hands it over instead.
  FileHandler(const FileHandler&) = delete;
  FileHandler& operator=(const FileHandler&) = delete;
  void swap(FileHandler& o) {
    std::swap(m_file, o.m_file);
    std::swap(m_path, o.m_path);
    std::swap(m_opened, o.m_opened);
  }
  void close() {
    if (m_file) std::fclose(m_file);
    // Nulling the pointer makes a repeated close(), or the destructor after it, do nothing.
    m_file = nullptr;
  }
  // Still owned here, so callers must not fclose it; null after close().
  FILE* fp() const { return m_file; }
  bool is_open() const { return m_file != nullptr; }

 private:
  FILE* m_file = nullptr;
  std::string m_path;
  bool m_opened = false;
};

void MergeSortDoubles(double* a, int start, int count);
int Member(const std::string& name, const std::vector<std::string>& names);
double ConvertDateToDays(const std::string& date, const std::string& format,
                         int baseYear, int& error);
double ConvertHHMM(const std::string& time, int& clock);
