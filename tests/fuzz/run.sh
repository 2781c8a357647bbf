#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a copy of its seed corpus (the tree is not
# written to). Usage:
#
#   tests/fuzz/run.sh BUILD_DIR TARGET SECONDS [libFuzzer flags...]
#
# TARGET is whole_file, chunk, file_table or decoder_ways. The copy, the new inputs the
# run found and any crash input stay in $FUZZ_WORK_DIR (default: a new folder under
# /tmp), whose path is printed. Ends with status 0 when the run found nothing, else 1 after printing the
# crash input (as hex when it is small) and the libFuzzer report.
set -euo pipefail
build=$1 target=$2 seconds=$3
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
binary="$build/bin/fuzz_$target"
[ -x "$binary" ] || { echo "run.sh: no $binary (configure with CXX=clang++ -DFUZZ=ON)" >&2; exit 2; }

case $target in
  whole_file) max_len=70000 ;;  # room for a frame of 64 KB behind the header
  chunk) max_len=65544 ;;       # the largest payload behind the 9 bytes of set-up
  decoder_ways) max_len=65539 ;;  # the same behind 5 bytes
  file_table) max_len=4096 ;;   # some 500 operations
  *) echo "run.sh: unknown target $target" >&2; exit 2 ;;
esac

work=${FUZZ_WORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/fuzz-$target-XXXXXX")}
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here/corpus/$target/"* "$work/corpus/"
if [ -d "$here/regression/$target" ]; then cp "$here/regression/$target/"* "$work/corpus/"; fi
echo "fuzz $target: ${seconds}s in $work"

# A finding must stop the run: no recovery in the sanitizers, leaks count, and an input
# that runs for 10 s counts as a hang.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The targets write their files into the temporary folder: a memory file system is
# faster (the whole-file target writes the 611,310-byte animation for PlayAnimation runs).
fuzz_tmp=${FUZZ_TMPDIR:-/dev/shm}
[ -d "$fuzz_tmp" ] && [ -w "$fuzz_tmp" ] || fuzz_tmp=${TMPDIR:-/tmp}
status=0
started=$(date +%s)
TMPDIR="$fuzz_tmp" "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=$max_len \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" \
  >"$work/log" 2>&1 || status=$?
elapsed=$(($(date +%s) - started))

last=$(grep -E '^#[0-9]+[:[:space:]].*cov:' "$work/log" | tail -n 1 || true)
{ echo "$last"; grep -E '^stat::' "$work/log"; } | sed "s/^/fuzz $target: /" || true
# The executions of all processes (with -fork or -jobs, the line's exec/s is one
# process's) over the whole time, start-up included.
runs=$(echo "$last" | sed -nE 's/^#([0-9]+).*/\1/p')
if [ -n "$runs" ] && [ "$elapsed" -gt 0 ]; then
  echo "fuzz $target: $runs executions in ${elapsed}s, $((runs / elapsed)) a second in all"
fi
found=$(find "$work/artifacts" -type f | head -n 1)
if [ "$status" -ne 0 ] || [ -n "$found" ]; then
  echo "fuzz $target: FOUND A FAULT (status $status)"
  grep -E -A40 '^(fuzz:|==[0-9]+==ERROR|.*runtime error|SUMMARY)' "$work/log" | head -n 80 || tail -n 60 "$work/log"
  if [ -n "$found" ]; then
    echo "fuzz $target: input $found ($(stat -c %s "$found") bytes)"
    [ "$(stat -c %s "$found")" -le 4096 ] && xxd "$found"
  fi
  exit 1
fi
