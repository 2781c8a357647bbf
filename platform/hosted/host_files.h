// Host-only view of the DOS file services, for tests.
#ifndef PLATFORM_HOSTED_HOST_FILES_H
#define PLATFORM_HOSTED_HOST_FILES_H

#include <stdint.h>

namespace platform {

// Calls of dos::Read since the program started, failed ones included: a test takes the
// difference around what it runs, to show that nothing was read from disk.
uint32_t HostDosReadCalls();

}  // namespace platform

#endif
