# Build options of the host port.
#
#   -DBUILD_TOOLS=OFF         only the player: no flicmake, flicdump, flicview, sample
#                             generator or benchmarks (and none of FFmpeg's libraries or
#                             libimagequant needed; SDL2 and libpng, for the screenshots,
#                             still are)
#   -DBUILD_TESTING=OFF       no test programs (and no GoogleTest needed); the tests need
#                             the tools
#   -DWARNINGS_AS_ERRORS=ON   -Werror (cmake/core.cmake; the presets switch it on)
#   -DSANITIZE=ON             AddressSanitizer and UndefinedBehaviorSanitizer on every host
#                             target. A finding stops the program (no recovery), so it
#                             fails the test.
#   -DFUZZ=ON                 the libFuzzer targets of tests/fuzz (clang only), with the
#                             sanitizers and libFuzzer's coverage instrumentation on every
#                             host target.
#   -DFAST_DECODERS=OFF       the decoders' careful ways alone, as in the real-mode build:
#                             no batches of packets through far windows tested once
#                             (platform::FarBatches). The tests hold both ways against each
#                             other in either build: core_tests_careful runs the core's
#                             tests on a core built this way, and the fuzz target
#                             decoder_ways decodes every input both ways.
#
# The 16-bit check of the core gets none of this: it is compiled with the real-mode build's
# own flags (cmake/core.cmake) and never linked.
option(BUILD_TOOLS "Build the authors' tools and the benchmarks" ON)
option(BUILD_TESTING "Build the test programs" ON)
option(SANITIZE "Build the host targets with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(FUZZ "Build the libFuzzer targets (clang only); implies SANITIZE" OFF)
option(FAST_DECODERS "Decode packets in batches where far accesses are checked (the host)" ON)
if(NOT FAST_DECODERS)
  add_compile_definitions(VGA_CAREFUL_DECODERS=1)
endif()

if(FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(WARNING "FUZZ=ON needs clang (CXX=clang++); the fuzz targets are not built")
  set(FUZZ OFF)
endif()

if(SANITIZE OR FUZZ)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${sanitizers})
  add_link_options(${sanitizers})
  # GCC's flow analysis under ASan reports uninitialised values inside the standard
  # library's own headers (<regex>, <functional>); the normal build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  unset(sanitizers)
endif()
if(FUZZ)
  # Coverage for libFuzzer in every object; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# UBSan's vptr check needs the type information of every class it checks, and the core's
# classes have none: the core is built without RTTI. So it is off on every host target,
# under SANITIZE and under a user's or a packager's own -fsanitize=undefined in
# CMAKE_CXX_FLAGS alike; without a sanitizer the flag does nothing. (After the options
# above: a later -fsanitize=undefined would turn it on again.)
add_compile_options(-fno-sanitize=vptr)
