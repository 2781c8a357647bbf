// The order in which the program-wide objects come and go.
#include "player/program.h"

#include "errors/error_registry.h"
#include "platform/dos.h"
#include "platform/far.h"
#include "resfile/file_table.h"

namespace {

// Raw static storage: the objects are built and torn down by the calls below, in the
// order they state, and never by the language's rules for static objects.
alignas(ErrorRegistry) unsigned char registryStorage[sizeof(ErrorRegistry)];
alignas(FileTable) unsigned char fileTableStorage[sizeof(FileTable)];

ErrorRegistry* registry;
FileTable* fileTable;

// Teardown steps that have begun. The file table's teardown may raise a code without a
// handler, and the registry then calls EndProgram again from inside it: that call finds
// the file table's step begun, runs only the registry's, and ends the program with the
// raised code. So each step runs once, and the first raise's code is the exit status.
bool fileTableTornDown;
bool registryTornDown;

}  // namespace

ErrorRegistry& Registry() { return *registry; }
FileTable& Files() { return *fileTable; }

void StartProgram() {
  registry = new (platform::inPlace, registryStorage) ErrorRegistry();
  fileTable = new (platform::inPlace, fileTableStorage) FileTable();
  fileTableTornDown = false;
  registryTornDown = false;
}

void EndProgram(int16_t status) {
  if (fileTable != nullptr && !fileTableTornDown) {
    fileTableTornDown = true;
    fileTable->~FileTable();  // may raise, and so come back here with that code
  }
  if (registry != nullptr && !registryTornDown) {
    registryTornDown = true;
    registry->~ErrorRegistry();
  }
  dos::Terminate(static_cast<uint8_t>(status));
}
