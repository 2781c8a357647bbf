// libFuzzer's entry points for one fuzz target; FUZZ_ENTRY names its function in
// fuzz_targets.h (set by tests/fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>

#include "errors/error_registry.h"
#include "player/program.h"
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartProgram();  // the program-wide objects, once, as before the entry point
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FUZZ_ENTRY(data, size);
}
