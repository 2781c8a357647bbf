#include "tests/test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>

#include "errors/error_registry.h"
#include "platform/dos.h"
#include "player/program.h"
#include "resfile/file_table.h"

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vgaplayer-XXXXXX").string();
  // mkdtemp overwrites the X's in pattern itself, so path_ can be taken from it only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  // (a block at a time: the tests read frames of whole clips, and their own code is not
  // optimized)
  std::vector<uint8_t> bytes;
  std::ifstream in(path, std::ios::binary);
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.insert(bytes.end(), block, block + in.gcount());
  }
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

CommandResult RunCommand(const std::string& command) {
  CommandResult r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int raw = pclose(pipe);
  // pclose returns a wait status, not the exit code: exit 3 is unpacked to 3, and death by a
  // signal gives -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

void EnsureProgramStarted() {
  static bool started = false;
  if (!started) {
    StartProgram();
    // Set only after StartProgram returns, so a call that throws is tried again next time.
    started = true;
  }
}

ScopedFileTable::ScopedFileTable() : storage_(std::calloc(1, sizeof(FileTable))) {
  table_ = new (storage_) FileTable();
}

ScopedFileTable::~ScopedFileTable() {
  // The teardown deletes scratch files; tests that want it run it themselves. The DOS
  // files still open are given back, as DOS does when a program ends, so that a whole
  // suite run in one process stays within the process's handles.
  for (FileSlot& s : table_->slots) {
    // A dosHandle of -1 marks a slot with nothing to close.
    if (s.dosHandle != -1) dos::Close(s.dosHandle);
  }
  // Frees the raw block without calling ~FileTable, which placement new leaves to the caller.
  std::free(storage_);
}
