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

// Teardown steps that have started; each runs once even when a raise re-enters EndProgram.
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
