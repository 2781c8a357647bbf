#!/usr/bin/env bash
# Sets up (scripts/setup.sh) and runs the whole test suite, then the same suite once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a
# minute. Usage: scripts/test.sh
#
#   build/        the normal build (scripts/setup.sh: the `default` preset)
#   build-asan/   every host target with -DSANITIZE=ON (the `asan` preset); the DOS, web
#                 and release tests are not repeated
#   build-fuzz/   the fuzz targets, clang with -DFUZZ=ON (the `fuzz` preset;
#                 tests/fuzz/README.md)
#
# Every preset treats warnings as errors. VGA_FUZZ_SECONDS sets the time per fuzz target
# (default 60; 0 leaves fuzzing out); CTEST_PARALLEL_LEVEL the number of tests at once
# (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
cmake --preset asan >/dev/null
cmake --build --preset asan
# Leaks are looked for in every test but those on SDL's offscreen driver, whose GL
# libraries leak in code that is unloaded before the report (it shows no frame of ours),
# and those that start SDL's X11 driver without a display, where libdbus leaks the same way.
export UBSAN_OPTIONS=print_stacktrace=1
unleaky='^(offscreen\.|NoDisplay\.)'
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j"$jobs" \
  -LE '^(dos|web|release)$' -E "$unleaky"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j"$jobs" \
  -LE '^(dos|web|release)$' -R "$unleaky"

seconds=${VGA_FUZZ_SECONDS:-60}
if [ "$seconds" -gt 0 ]; then
  echo "== fuzz targets, ${seconds}s each (build-fuzz/)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  # All at once, each on a copy of its corpus; the reports follow in order.
  targets=(whole_file chunk file_table decoder_ways)
  work=$(mktemp -d "${TMPDIR:-/tmp}/vgaplayer-fuzz-XXXXXX")
  pids=()
  for target in "${targets[@]}"; do
    FUZZ_WORK_DIR="$work/$target" tests/fuzz/run.sh build-fuzz "$target" "$seconds" \
      >"$work/$target.out" 2>&1 &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  for target in "${targets[@]}"; do cat "$work/$target.out"; done
  if [ "$failed" -ne 0 ]; then
    echo "fuzzing found a fault: the inputs are kept in $work"
    exit 1
  fi
  rm -rf "$work"
fi
