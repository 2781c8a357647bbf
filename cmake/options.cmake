# Build options of the host port.
#
#   -DSANITIZE=ON  AddressSanitizer and UndefinedBehaviorSanitizer on every host target.
#                  A finding stops the program (no recovery), so it fails the test.
#   -DFUZZ=ON      the libFuzzer targets of tests/fuzz (clang only), with the sanitizers
#                  and libFuzzer's coverage instrumentation on every host target.
#
# The core is built without RTTI, so UBSan's vptr check (which needs it) stays off. The
# 16-bit freestanding check of the core gets none of this: it is never linked, and its
# point is to compile the core exactly as the real-mode build does.
option(SANITIZE "Build the host targets with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(FUZZ "Build the libFuzzer targets (clang only); implies SANITIZE" OFF)

if(FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(WARNING "FUZZ=ON needs clang (CXX=clang++); the fuzz targets are not built")
  set(FUZZ OFF)
endif()

set(SANITIZER_FLAGS "")
set(SANITIZER_COMPILE_ONLY "")
if(SANITIZE OR FUZZ)
  list(APPEND SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr
       -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # GCC's flow analysis under ASan reports uninitialised values inside the standard
  # library's own headers (<regex>, <functional>); the normal build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND SANITIZER_COMPILE_ONLY -Wno-maybe-uninitialized)
  endif()
endif()
if(FUZZ)
  # Coverage for libFuzzer in every object; only the fuzz targets link its main.
  list(APPEND SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()

if(SANITIZER_FLAGS)
  set(_sanitized "$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,core_freestanding_check>>")
  foreach(flag IN LISTS SANITIZER_FLAGS)
    add_compile_options("$<${_sanitized}:${flag}>")
    add_link_options("$<${_sanitized}:${flag}>")
  endforeach()
  foreach(flag IN LISTS SANITIZER_COMPILE_ONLY)
    add_compile_options("$<${_sanitized}:${flag}>")
  endforeach()
  unset(_sanitized)
endif()
