// Helpers shared by the tests: fresh temporary folders and files with given bytes.
#ifndef TESTS_TEST_SUPPORT_H
#define TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

// A fresh, empty folder under the system's temporary folder, removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
bool FileExists(const std::string& path);

// Runs a shell command line; its exit status (-1 when it did not exit normally) and
// what it wrote to standard output.
struct CommandResult {
  int status;
  std::string out;
};
CommandResult RunCommand(const std::string& command);

// Constructs the program-wide objects once per test process (idempotent).
void EnsureProgramStarted();

#include "platform/far.h"

class FileTable;

// A far view of a NUL-terminated name, as FileTable::Open takes it.
inline FarPtr FarName(const std::string& name) {
  return FarFromNear(const_cast<char*>(name.c_str()), static_cast<uint16_t>(name.size() + 1));
}

// A file table of its own for a test, built in zero-filled memory as the program's one
// table is in static storage.
class ScopedFileTable {
 public:
  ScopedFileTable();
  ~ScopedFileTable();
  ScopedFileTable(const ScopedFileTable&) = delete;
  ScopedFileTable& operator=(const ScopedFileTable&) = delete;
  FileTable* operator->() const { return table_; }
  FileTable& operator*() const { return *table_; }

 private:
  void* storage_;
  FileTable* table_;
};

#endif
