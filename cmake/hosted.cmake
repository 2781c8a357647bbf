# The sources of platform/hosted, the DOS side on a hosted system that the host port and the
# web page share, listed once for both builds (CMakeLists.txt and web/CMakeLists.txt):
#
#   HOSTED_SOURCES          the DOS services as both take them: files over POSIX (names
#                           matched without regard to case), the far heap with its checked
#                           far pointers, the XMS driver in host memory
#   HOSTED_VIDEO_SOURCES    video memory, the DAC and the BIOS video services, built with a
#                           port's display, which shows them (platform/hosted/video.h)
#   HOSTED_START            the process entry that runs ProgramMain (the page's player, the
#                           host's test programs)
#   HOSTED_FAULT_INJECTION  the tests' faults in the services (VGA_FAULT_INJECTION)

set(HOSTED_DIR ${PROJECT_SOURCE_DIR}/platform/hosted)
set(HOSTED_SOURCES
  ${HOSTED_DIR}/dos_paths.cpp ${HOSTED_DIR}/far_heap.cpp ${HOSTED_DIR}/files.cpp
  ${HOSTED_DIR}/xms.cpp)
set(HOSTED_VIDEO_SOURCES ${HOSTED_DIR}/video.cpp)
set(HOSTED_START ${HOSTED_DIR}/start.cpp)
set(HOSTED_FAULT_INJECTION ${HOSTED_DIR}/fault_injection.cpp)
unset(HOSTED_DIR)
