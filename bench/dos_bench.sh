#!/usr/bin/env bash
# The DOS player's speed in DOSBox at fixed emulated speeds.
#
#   bench/dos_bench.sh [CYCLES ...]     (default: 1000 2000 3000 4000 6000 8000 12000
#                                              20000 max)
#
# Builds the DOS programs into build-perf-dos/ and DECBENCH.COM from
# bench/dos_decode_bench.cpp, then runs, for each cycles setting (DOSBox's
# "cycles=fixed N", all settings side by side, each DOSBox on the dummy video driver):
#   DECBENCH        the sample decoded and shown frame by frame: the time of each
#                   NextFrame and ShowFrame, read from the timer chip
#   DECBENCH MARK, PLAYER.COM, DECBENCH MARK
#                   the player's whole run between two marks of the BIOS tick count (the
#                   first mark leaves a key in the keyboard buffer for the player's wait)
# and prints per setting: the load of the file into extended memory, the mean and largest
# NextFrame (and the frame of the largest) and ShowFrame in milliseconds, the largest time
# that one showing and the decoding after it keep the player busy ("busy-max"), and how
# many of them outlast the two BIOS ticks (109.9 ms) after which the sample's next frame
# is due ("late"; such a frame comes one tick later), and the player's run in seconds (its
# load included; 343 periods of two ticks are 37.68 s). Needs dosbox.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/dos/dosbox-lib.sh"
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 1; }

settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(1000 2000 3000 4000 6000 8000 12000 20000 max)

# DOS_BENCH_SOURCE: another source tree whose core (and DOS platform) is measured instead,
# built into its own build-perf-dos/; DECBENCH.COM is the same.
source_root=${DOS_BENCH_SOURCE:-$root}
dos_dir=$source_root/build-perf-dos
"$source_root/scripts/dos/build.sh" "$dos_dir" >/dev/null

# The compiler flags and the link of platform/dos/CMakeLists.txt.
include=$(g++ -print-file-name=include)
flags=(-m16 -march=i386 -mtune=i386 -Os -std=c++17
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -fno-stack-protector
  -fcf-protection=none -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-threadsafe-statics -mpreferred-stack-boundary=2 -mno-mmx -mno-sse
  -ffunction-sections -fdata-sections -nostdinc -isystem "$include"
  -Wall -Wextra -Wpedantic -Wshadow -Werror)
g++ "${flags[@]}" -I"$source_root" -I"$source_root/platform/dos" -c "$root/bench/dos_decode_bench.cpp" \
  -o "$dos_dir/dos_decode_bench.o"
start_object=$(find "$dos_dir" -path '*dos_start.dir*' -name 'start.cpp.o' | head -n 1)
ld -m elf_i386 -nostdlib --gc-sections -z noexecstack --no-warn-rwx-segments \
  --orphan-handling=error -T "$source_root/platform/dos/com.ld" -o "$dos_dir/decbench.elf" \
  "$start_object" "$dos_dir/dos_decode_bench.o" \
  --start-group "$dos_dir/platform/dos/libdos_platform.a" "$dos_dir/platform/dos/libdos_core.a" \
  --end-group
objcopy -O binary "$dos_dir/decbench.elf" "$dos_dir/DECBENCH.COM"

results=$(mktemp -d "${TMPDIR:-/tmp}/dos_bench.XXXXXXXX")
trap 'rm -rf "$results"' EXIT

run_setting() {
  local cycles=$1
  dosbox_begin
  local c=$DOSBOX_WORK/c
  mkdir -p "$c/GAMERES"
  cp "$dos_dir/DECBENCH.COM" "$dos_dir/PLAYER.COM" "$c/"
  cp "$root/gameres/vkr.lib" "$c/GAMERES/VKR.LIB"
  dosbox_batch "DECBENCH.COM" "DECBENCH.COM MARK" "PLAYER.COM" "DECBENCH.COM MARK"
  dosbox_config true screen
  if [ "$cycles" = max ]; then
    sed -i 's/^cycles=.*/cycles=max/' "$DOSBOX_WORK/dosbox.conf"
  else
    sed -i "s/^cycles=.*/cycles=fixed $cycles/" "$DOSBOX_WORK/dosbox.conf"
  fi
  SDL_VIDEODRIVER=dummy dosbox_start
  dosbox_wait 600 || echo "timeout" >>"$c/BENCH.TXT"
  tr -d '\r' <"$c/BENCH.TXT" >"$results/$cycles.txt" 2>/dev/null || true
}

for cycles in "${settings[@]}"; do
  (run_setting "$cycles") &
done
wait

printf '%-8s %8s %11s %10s %6s %10s %9s %10s %6s %5s %9s\n' cycles load-ms decode-mean \
  decode-max frame show-mean show-max busy-max frame late player-s
for cycles in "${settings[@]}"; do
  awk -v cycles="$cycles" '
    function ms(counts) { return counts * 1000 / 1193182 }
    $1 == "load" { load = ms($3) }
    $1 == "decode" { dn = $3; dt = $5; dm = $7; da = $9 }
    $1 == "show" { sn = $3; st = $5; sm = $7 }
    $1 == "mark" { marks[++m] = $3 }
    $1 == "period" { late = $3; worst = ms($5); worstAt = $7 }
    $1 == "timeout" { timeout = 1 }
    END {
      run = m >= 2 ? sprintf("%.2f", (marks[2] - marks[1]) * 65536 / 1193182) : "-"
      if (timeout) run = run " (timeout)"
      printf "%-8s %8.1f %11.3f %10.3f %6d %10.3f %9.3f %10.3f %6d %5d %9s\n", cycles, load,
        dn ? ms(dt) / dn : 0, ms(dm), da, sn ? ms(st) / sn : 0, ms(sm), worst, worstAt, late, run
    }' "$results/$cycles.txt"
done
