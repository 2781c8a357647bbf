# What every build of the program shares: the core's sources, the warnings, and the flags
# of the real-mode build. Included by the host project (CMakeLists.txt) and the DOS
# project (platform/dos/CMakeLists.txt).
#
#   CORE_SOURCES        the core: errors/, resfile/, flic/, player/ (a new .cpp file there
#                       is picked up at the next build)
#   CORE_FLAGS          the core's language subset on every target: no exceptions, no RTTI
#   WARNING_FLAGS       the warnings, with -Werror when WARNINGS_AS_ERRORS is on
#   DOS_FLAGS           the compiler in 16-bit mode for a 386, freestanding, with only its
#                       own headers (the complete set: no other flag applies). The DOS
#                       build takes g++; the host build's 16-bit check of the core takes
#                       g++ or clang++, whichever builds the host (clang names the stack's
#                       alignment in bytes, g++ as a power of two)
#   DOS_INCLUDE_DIRS    the include path of the real-mode build: the source root and
#                       platform/dos (for far_target.h)
#   add_core_library(NAME [DEFINITIONS...])
#                       the core as a static library of the host build, compiled with the
#                       definitions given (VGA_CAREFUL_DECODERS: the decoders' careful ways
#                       alone). Its platform services come from the program that links it.

file(GLOB CORE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/errors/*.cpp
  ${PROJECT_SOURCE_DIR}/resfile/*.cpp
  ${PROJECT_SOURCE_DIR}/flic/*.cpp
  ${PROJECT_SOURCE_DIR}/player/*.cpp)
set(CORE_FLAGS -fno-exceptions -fno-rtti)

# Off by default, so that a user's or a packager's build with other compilers or flags
# is not stopped by a new warning; the presets and CI switch it on.
option(WARNINGS_AS_ERRORS "Treat compiler warnings as errors (the presets and CI)" OFF)
set(WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow)
if(WARNINGS_AS_ERRORS)
  list(APPEND WARNING_FLAGS -Werror)
endif()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE DOS_COMPILER_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(DOS_STACK_ALIGNMENT -mstack-alignment=4)
else()
  set(DOS_STACK_ALIGNMENT -mpreferred-stack-boundary=2)
endif()
set(DOS_FLAGS
  -m16 -march=i386 -mtune=i386 -Os -std=c++17
  -ffreestanding ${CORE_FLAGS} -fno-pic -fno-pie -fno-stack-protector
  -fcf-protection=none -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-threadsafe-statics ${DOS_STACK_ALIGNMENT} -mno-mmx -mno-sse
  -ffunction-sections -fdata-sections
  -nostdinc -isystem ${DOS_COMPILER_INCLUDE}
  ${WARNING_FLAGS})
set(DOS_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/dos)

function(add_core_library name)
  add_library(${name} STATIC ${CORE_SOURCES})
  # platform/hosted is on the path for far_target.h alone (platform/far.h includes it by
  # that name, and each target has its own); everything else is included by its path from
  # the source root.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/hosted)
  target_compile_options(${name} PRIVATE ${CORE_FLAGS})
  if(ARGN)
    target_compile_definitions(${name} PRIVATE ${ARGN})
  endif()
  target_link_libraries(${name} PRIVATE warnings)
endfunction()
