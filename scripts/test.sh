#!/usr/bin/env bash
# Sets up (scripts/setup.sh) and runs the whole test suite, then the same suite once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a
# while. Usage: scripts/test.sh
#
#   build/        the normal build (scripts/setup.sh: the `default` preset)
#   build-asan/   the host suite's programs (target host_suite) with -DSANITIZE=ON (the
#                 `asan` preset); the DOS, web and release tests are not repeated
#   build-fuzz/   the fuzz targets, clang with -DFUZZ=ON (the `fuzz` preset;
#                 tests/fuzz/README.md)
#
# Every preset treats warnings as errors. The tests take a slot each of CTest's resource
# "cpu", one slot per processor (CTEST_PARALLEL_LEVEL sets how many), but those that wait
# through real-time playback (tests/CMakeLists.txt): these run beside the others, so that
# ctest runs more tests at once than there are processors. VGA_FUZZ_SECONDS sets the time
# per fuzz target (default 20; 0 leaves fuzzing out; tests/fuzz/README.md says how to fuzz
# for hours). At the end the time each stage took is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

times=()
stage_start=$SECONDS
stage() {  # stage NAME: the time since the last call is NAME's
  times+=("$(printf '%-24s %4d s' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}

scripts/setup.sh
stage "set-up and build"

# The tests' temporary files go to a folder of this run's own, in memory where there is a
# memory file system (some tests write and delete files thousands of times; on a busy
# disk that is most of their time). A TMPDIR that the caller set is kept.
kept_tmp=${TMPDIR:-/tmp}
own_tmp=""
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  own_tmp=$(mktemp -d /dev/shm/vgaplayer-tests-XXXXXX)
  export TMPDIR=$own_tmp
fi
processors=${CTEST_PARALLEL_LEVEL:-$(nproc)}
resources=$(mktemp "$kept_tmp/vgaplayer-resources-XXXXXX.json")
trap 'rm -rf "$resources" ${own_tmp:+"$own_tmp"}' EXIT
cat >"$resources" <<EOF
{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": $processors}]}]}
EOF
# The waiting tests are a dozen at most; any more jobs than that would wait for "cpu".
suite() {
  ctest --output-on-failure --resource-spec-file "$resources" -j $((processors + 12)) "$@"
}

suite --test-dir build
stage "ctest"

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
cmake --preset asan >/dev/null
cmake --build --preset asan --target host_suite
stage "asan build"
# Leaks are looked for in every test but those on SDL's offscreen driver, whose GL
# libraries leak in code that is unloaded before the report (it shows no frame of ours),
# and those that start SDL's X11 driver without a display, where libdbus leaks the same way.
export UBSAN_OPTIONS=print_stacktrace=1
unleaky='^(offscreen\.|NoDisplay\.)'
ASAN_OPTIONS=detect_leaks=1 suite --test-dir build-asan -LE '^(dos|web|release)$' -E "$unleaky"
ASAN_OPTIONS=detect_leaks=0 suite --test-dir build-asan -LE '^(dos|web|release)$' -R "$unleaky"
stage "asan ctest"

seconds=${VGA_FUZZ_SECONDS:-20}
if [ "$seconds" -gt 0 ]; then
  echo "== fuzz targets, ${seconds}s each (build-fuzz/)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  stage "fuzz build"
  # All at once, each on a copy of its corpus; the reports follow in order.
  targets=(whole_file chunk file_table decoder_ways)
  work=$(mktemp -d "$kept_tmp/vgaplayer-fuzz-XXXXXX")  # kept when fuzzing finds a fault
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
  stage "fuzzing"
fi

echo "== the time each stage took"
printf '%s\n' "${times[@]}"
printf '%-24s %4d s\n' "in all" "$SECONDS"
