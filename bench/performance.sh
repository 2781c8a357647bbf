#!/usr/bin/env bash
# Every figure of docs/performance.md, measured on this machine, and the document written
# anew from them.
#
#   bench/performance.sh [--quick] [--no-write] [--only=STEP,...]
#
# Runs, in turn (each on a quiet machine gives steadier figures; nothing else should run):
#   size      PLAYER.COM's size in bytes, as scripts/dos/build.sh builds it (no DOSBox
#             needed; the same figure on any machine)
#   decode    build/bin/decode_bench --tsv: the decoder against FFmpeg's decoder, the
#             memory-copy limit and the replay of its own stores, on the benchmark set and
#             the sample; and, where valgrind is installed, the instructions per store of
#             both decoders on the densest file and the sample (callgrind: repeatable)
#   dos       bench/dos_bench.sh: the DOS player's time per frame at fixed DOSBox
#             speeds, the lowest at which no frame comes late (and the size above)
#   memory    tests/dos/memory_test.sh: the least conventional memory the DOS player
#             plays the sample with, with and without XMS
#   cpu       the host player playing the sample (27.5 s) on SDL's dummy driver and in a
#             window under Xvfb, with the X server's own processor time counted, and
#             ffplay and mpv playing the same file in the same way where installed; three
#             runs each, interleaved: medians with the smallest and largest
#             (cpu), and the intervals between showings of those runs (frame_timing.py)
#   web       bench/web_figures.py where emscripten and chromium are installed; otherwise
#             the document's web section is kept as it stands
# and prints each table as it is measured. Then it writes docs/performance.md, unless
# --no-write. --only: those steps alone (size, decode, dos, memory, cpu, web); every
# section of the document that they do not measure, the machine's line among them, is
# kept as it stands (`--only=size` brings PLAYER.COM's size up to date after a change to
# the DOS build, without measuring anything else anew). --quick: shorter decode passes, one run of each player, for a look at the
# figures; they are written to build/performance-quick.md instead, without the notes and
# the sections of docs/performance.md that a full run carries over (the notes discuss the
# full figures, and a partial table would contradict them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
quick=0 write=1 only=""
usage="usage: bench/performance.sh [--quick] [--no-write] [--only=STEP,...]"
for a in "$@"; do
  case $a in
    --quick) quick=1 ;;
    --no-write) write=0 ;;
    --only=*) only=${a#*=} ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
steps=(size decode dos memory cpu web)
if [ -n "$only" ]; then
  for s in ${only//,/ }; do
    [[ " ${steps[*]} " == *" $s "* ]] || { echo "performance: no step $s (${steps[*]})" >&2; exit 2; }
  done
fi
# step NAME: whether this run measures NAME.
step() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }
work=$(mktemp -d "${TMPDIR:-/tmp}/performance.XXXXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
say() { echo "== $*" >&2; }

[ -x build/bin/decode_bench ] || { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; }
cmake --build build >/dev/null

# ---- machine
{
  echo "nproc $(nproc)"
  echo "cpu $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
  echo "memory $(free -g | awk '/Mem:/ {print $2}') GiB"
  echo "kernel $(uname -r)"
  echo "compiler $(g++ --version | head -n1)"
  echo "dosbox $(dpkg-query -W -f='${Version}' dosbox 2>/dev/null || echo -)"
  echo "libavcodec $(dpkg-query -W -f='${Version}' libavcodec59 2>/dev/null || echo -)"
  echo "ffplay $(command -v ffplay >/dev/null && dpkg-query -W -f='${Version}' ffmpeg || echo -)"
  echo "mpv $(command -v mpv >/dev/null && dpkg-query -W -f='${Version}' mpv || echo -)"
  echo "date $(date -u +%Y-%m-%d)"
} >"$work/machine.txt"

# ---- size
if step size || step dos; then
  say "size (scripts/dos/build.sh build-perf-dos)"
  scripts/dos/build.sh build-perf-dos >/dev/null
  stat -c %s build-perf-dos/PLAYER.COM >"$work/player_com.txt"
fi

# ---- decode
if step decode; then
say "decode (build/bin/decode_bench)"
seconds=1
[ "$quick" = 1 ] && seconds=0.3
mkdir -p "$work/set"
build/bin/decode_bench --tsv --seconds "$seconds" --keep "$work/set" >"$work/decode.tsv"
cp gameres/vkr.lib "$work/set/vkr.lib"
fi
if step decode && command -v valgrind >/dev/null; then
  for f in line1-320x200.flc word2-320x200.flc vkr.lib; do
    stores=$(build/bin/decode_stores "$work/set/$f" | wc -c)
    for who in ours peer; do
      fn='FlicAnimation::NextFrame()'
      [ "$who" = peer ] && fn='avcodec_send_packet'
      valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" --toggle-collect="$fn" \
        build/bin/decode_bench --only "$who" --passes 2 "$work/set/$f" >/dev/null 2>&1
      ir=$(awk '/^summary:/ {print $2}' "$work/cg.out")
      echo "$f $who $ir $((stores / 16))" >>"$work/profile.txt"
    done
  done
fi

# ---- dos
if step dos && command -v dosbox >/dev/null; then
  say "dos (bench/dos_bench.sh)"
  bench/dos_bench.sh 700 760 800 820 860 900 1000 3000 20000 >"$work/dos.txt"
fi
if step memory && command -v dosbox >/dev/null; then
  [ -f build-perf-dos/PLAYER.COM ] || scripts/dos/build.sh build-perf-dos >/dev/null
  say "memory (tests/dos/memory_test.sh)"
  for m in xms noxms; do
    bash tests/dos/memory_test.sh "$m" build-perf-dos gameres/vkr.lib README.md >"$work/memory-$m.txt" 2>&1 || true
  done
fi

# ---- cpu and timing
# cputime PID: user + system clock ticks of a process so far.
cputime() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks=$(getconf CLK_TCK)
runs=3
[ "$quick" = 1 ] && runs=1
xvfb_pid=""
if step cpu && command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  for ((i = 0; i < 100; i++)); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(tr -d '[:space:]' <"$work/display")"
fi
mkdir -p "$work/play/gameres"
cp gameres/vkr.lib "$work/play/gameres/"
# measure NAME DISPLAY COMMAND...: one run; appends "NAME user+sys-seconds wall X-seconds".
measure() {
  local name=$1 on=$2
  shift 2
  local x0=0 x1=0 start end
  [ "$on" = x11 ] && [ -n "$xvfb_pid" ] && x0=$(cputime "$xvfb_pid")
  start=$(date +%s.%N)
  if [ "$on" = x11 ]; then
    (cd "$work/play" && DISPLAY=$display /usr/bin/time -f "%U %S" -o "$work/time.txt" "$@" \
      >/dev/null 2>&1) || true
  else
    (cd "$work/play" && SDL_VIDEODRIVER=dummy /usr/bin/time -f "%U %S" -o "$work/time.txt" \
      "$@" >/dev/null 2>&1) || true
  fi
  end=$(date +%s.%N)
  [ "$on" = x11 ] && [ -n "$xvfb_pid" ] && x1=$(cputime "$xvfb_pid")
  read -r u s <"$work/time.txt"
  echo "$name $(echo "$u + $s" | bc -l) $(echo "$end - $start" | bc -l) $(echo "($x1 - $x0) / $ticks" | bc -l)" >>"$work/cpu.txt"
}
step cpu && say "cpu and timing (host player, ffplay, mpv; $runs runs each)"
step cpu || runs=0
for ((r = 1; r <= runs; r++)); do
  VGA_CAPTURE="$work/cap-dummy-$r.txt" VGA_KEYS=300 measure "player-dummy" dummy "$root/build/bin/vgaplayer"
  if [ -n "$xvfb_pid" ]; then
    VGA_CAPTURE="$work/cap-x11-$r.txt" VGA_KEYS=300 measure "player-x11" x11 "$root/build/bin/vgaplayer"
    command -v ffplay >/dev/null &&
      measure "ffplay-x11" x11 ffplay -autoexit -loglevel quiet gameres/vkr.lib
    command -v mpv >/dev/null &&
      measure "mpv-x11" x11 mpv --no-config --no-audio --really-quiet gameres/vkr.lib
  fi
done
for on in dummy x11; do
  [ -f "$work/cap-$on-1.txt" ] &&
    python3 bench/frame_timing.py "$work/cap-$on-1.txt" --animation gameres/vkr.lib >"$work/timing-$on.txt" || true
done

# ---- web
if step web && command -v emcc >/dev/null && command -v chromium >/dev/null && [ -x bench/web_figures.py ]; then
  say "web (bench/web_figures.py)"
  (web/build.sh >/dev/null 2>&1 && bench/web_figures.py >"$work/web.md") || rm -f "$work/web.md"
fi

# ---- the document
doc=$root/docs/performance.md target=$doc
[ "$quick" = 1 ] && target=$root/build/performance-quick.md
python3 - "$work" "$write" "$doc" "$target" "$quick" "$only" <<'PY'
import os, re, statistics, sys
work, write, doc, target, quick = sys.argv[1], sys.argv[2] == "1", sys.argv[3], sys.argv[4], sys.argv[5] == "1"
partial = sys.argv[6] != ""
def read(name):
    p = os.path.join(work, name)
    return open(p).read() if os.path.exists(p) else ""
out = []
def p(s=""):
    out.append(s)
def fmt(x, d=2):
    return f"{x:.{d}f}"
machine = {k: (v if v != "-" else "not installed")
           for k, v in (l.split(" ", 1) for l in read("machine.txt").splitlines())}
old = open(doc).read() if os.path.exists(doc) else ""
def section(text, title):
    i = text.find(title)
    if i < 0: return ""
    j = text.find("\n## ", i + 1)
    return text[i:] if j < 0 else text[i:j + 1]
# A section this run does not measure, as the document has it (a full run keeps the
# sections of the steps whose tools are missing; a quick one keeps none).
def keep(title):
    kept = "" if quick else section(old, title)
    if kept:
        p(kept.rstrip())
        p()
    return kept
size = read("player_com.txt").strip()
size_line = f"PLAYER.COM: {int(size):,} bytes." if size else ""
p("# Performance")
p()
if quick:
    p("A quick run (`bench/performance.sh --quick`): shorter decode passes and one run of")
    p("each player. The full figures and the notes on them are in docs/performance.md.")
    p()
p("Every figure here comes from one command, `bench/performance.sh`, which measures them")
p("and writes this document anew. Times move from run to run on a shared machine: ratios are")
p("taken inside one run, between neighbouring passes, and every figure is a median with its")
p("spread (quartiles for the decode ratios, smallest and largest for the processor use).")
p()
if not (partial and keep("## Machine")):
    p("## Machine")
    p()
    p(f"{machine.get('cpu','?')}, `nproc` {machine.get('nproc','?')}, {machine.get('memory','?')}, "
      f"Linux {machine.get('kernel','?')}, {machine.get('compiler','?')}; DOSBox {machine.get('dosbox','-')}, "
      f"libavcodec {machine.get('libavcodec','-')}, ffplay {machine.get('ffplay','-')}, mpv {machine.get('mpv','-')}; "
      f"measured {machine.get('date','?')}. No graphics processor: Xvfb, Mesa's llvmpipe.")
    p()
# decode
rows = [l.split("\t") for l in read("decode.tsv").splitlines()]
if rows:
    head, body = rows[0], rows[1:]
    col = {n: i for i, n in enumerate(head)}
    p("## 1. Decoding")
    p()
    p("    build/bin/decode_bench [--passes N] [--seconds S] [--keep DIR] [--tsv] [--only ours|peer] [FILE ...]")
    p()
    p("(`bench/decode_bench.cpp`, the set in `bench/bench_set.h`.) Per file, four passes")
    p("take turns: *decode* (the player's reader from extended memory, as the player runs it), *peer*")
    p("(FFmpeg's FLI/FLC decoder through libavcodec, the same frames from memory, one thread),")
    p("*limit* (every frame's bytes copied once and as many bytes stored with one `memset` a frame")
    p("as the decoders store) and *replay* (the same copy, then the stores that the real decoders")
    p("made, logged by `decode_stores`, a build of the core whose far-access layer reports every")
    p("store: `bench/store_log/far_target.h`). x-peer is the peer's time over ours (above 1:")
    p("ours is faster); the ratios are medians of the ratios within a round, [first – third quartile].")
    p()
    p("| file | frames | stores | decode ms | x-peer | decode / limit | decode / replay |")
    p("|---|---|---|---|---|---|---|")
    def sp(r, name, d=2):
        return f"{float(r[col[name]]):.{d}f} [{float(r[col[name+'-q1']]):.{d}f}–{float(r[col[name+'-q3']]):.{d}f}]"
    below2, below1 = [], []
    for r in body:
        xp = float(r[col["x-peer"]])
        if xp < 2: below2.append(r[0])
        if xp < 1: below1.append(r[0])
        p(f"| {r[0]} | {r[col['frames']]} | {int(r[col['stores']]):,} | {float(r[col['decode']])*1e3:.3f} | "
          f"{sp(r,'x-peer')} | {sp(r,'/limit',1)} | {sp(r,'/replay')} |")
    p()
    p(f"Files below twice the peer's speed: {len(below2)} of {len(body)}"
      + (f" ({', '.join(below2)})" if below2 else "") + f"; below the peer's speed: {len(below1)}"
      + (f" ({', '.join(below1)})" if below1 else "") + ".")
    p()
else:
    keep("## 1. ")
prof = [l.split() for l in read("profile.txt").splitlines()]
if prof:
    p("Instructions per store (callgrind, `--toggle-collect` on `NextFrame` for ours and")
    p("`avcodec_send_packet` for the peer, two passes; the count is repeatable where times are not):")
    p()
    p("| file | ours | peer |")
    p("|---|---|---|")
    by = {}
    for f, who, ir, stores in prof:
        by.setdefault(f, {})[who] = int(ir) / 2 / max(1, int(stores))
    for f, d in by.items():
        p(f"| {f} | {d.get('ours',0):.1f} | {d.get('peer',0):.1f} |")
    p()
dos = read("dos.txt").splitlines()
if dos:
    p("## 2. The DOS build in DOSBox")
    p()
    p("    bench/dos_bench.sh [CYCLES ...]")
    p()
    p("(DECBENCH.COM, `bench/dos_decode_bench.cpp`, decodes and shows the sample as the player")
    p("does, timing each `NextFrame` and `ShowFrame` with the timer chip; *busy* is one showing and")
    p("the decoding after it, which must end within the two BIOS ticks after which the next frame is")
    p("due; *late* counts those that do not; the player's own run is timed between two tick marks.)")
    p()
    p("| cycles | load ms | decode mean ms | decode max ms (frame) | show ms | busy max ms (frame) | late | player s |")
    p("|---|---|---|---|---|---|---|---|")
    lowest = None
    table = []
    for l in dos[1:]:
        f = l.split()
        if len(f) < 11: continue
        table.append(f)
        p(f"| {f[0]} | {f[1]} | {f[2]} | {f[3]} ({f[4]}) | {f[5]} | {f[7]} ({f[8]}) | {f[9]} | {f[10]} |")
    for i, f in enumerate(table):
        if f[0].isdigit() and all(g[9] == "0" for g in table[i:]):
            lowest = f[0]; break
    p()
    p(f"The lowest fixed setting tried at which the sample keeps its speed: **{lowest} cycles**. "
      + size_line)
    p()
elif not quick and section(old, "## 2. "):
    # The size measured anew in the section kept.
    kept = section(old, "## 2. ").rstrip()
    if size_line:
        kept, n = re.subn(r"PLAYER\.COM: [0-9,]+ bytes\.", size_line, kept)
        if not n: kept += "\n\n" + size_line
    p(kept)
    p()
elif size_line:
    p("## 2. The DOS build in DOSBox")
    p()
    p(size_line)
    p()
mem = {m: read(f"memory-{m}.txt") for m in ("xms", "noxms")}
if any(mem.values()):
    p("## 3. Conventional memory on DOS")
    p()
    p("    bash tests/dos/memory_test.sh xms build-dos gameres/vkr.lib README.md")
    p("    bash tests/dos/memory_test.sh noxms build-dos gameres/vkr.lib README.md")
    p()
    p("(EATMEM.COM, `tests/dos/mem_eater.cpp`, leaves N KB free and stays resident; the player then")
    p("plays the sample; a search in DOSBox finds the least N with which it plays to its last frame.)")
    p()
    p("| XMS driver | least free conventional memory it plays with |")
    p("|---|---|")
    for m, t in mem.items():
        line = [l for l in t.splitlines() if l.startswith("least")]
        p(f"| {'yes' if m == 'xms' else 'no'} | {line[0].split(': ',1)[1].split(';')[0] if line else 'not measured'} |")
    p()
else:
    keep("## 3. ")
cpu = [l.split() for l in read("cpu.txt").splitlines()]
if cpu:
    p("## 4. Processor use while playing")
    p()
    p("The host player (`build/bin/vgaplayer`, `VGA_KEYS=300`), ffplay (`-autoexit`) and mpv")
    p("(`--no-config --no-audio`) play the sample, 27.5 s; on SDL's dummy driver, and in a window")
    p("under Xvfb, where the X server's own processor time during the run is counted too. User +")
    p("system seconds, as a share of one core over the run's wall time: median [smallest – largest].")
    p()
    p("| program | display | own | X server | together |")
    p("|---|---|---|---|---|")
    groups = {}
    for name, own, wall, x in cpu:
        groups.setdefault(name, []).append((float(own), float(wall), float(x)))
    def pc(v): return f"{statistics.median(v)*100:.2f}% [{min(v)*100:.2f}–{max(v)*100:.2f}]"
    for name, runs in groups.items():
        prog, disp = name.split("-")
        own = [o / w for o, w, x in runs]; xs = [x / w for o, w, x in runs]; tog = [(o + x) / w for o, w, x in runs]
        p(f"| {prog} | {disp} | {pc(own)} | {pc(xs) if disp == 'x11' else '-'} | {pc(tog)} |")
    p()
else:
    keep("## 4. ")
timing = {d: read(f"timing-{d}.txt").strip() for d in ("dummy", "x11")}
if any(timing.values()):
    p("## 5. Frame timing")
    p()
    p("    rm -f cap.txt; VGA_CAPTURE=cap.txt VGA_KEYS=300 build/bin/vgaplayer; bench/frame_timing.py cap.txt --animation gameres/vkr.lib")
    p()
    for d, t in timing.items():
        if t:
            p(f"{d}:")
            p()
            for l in t.splitlines(): p("    " + l)
            p()
else:
    keep("## 5. ")
web = read("web.md")
if web:
    p("## 6. The web page")
    p()
    p("    web/build.sh; bench/web_figures.py")
    p()
    p(web.strip())
    p()
elif not quick:
    kept = ""
    for line in old.splitlines():
        if line.startswith("## ") and "web page" in line:
            kept = section(old, line); break
    if kept:
        p("## 6. The web page")
        p(kept.split("\n", 1)[1].rstrip() if "\n" in kept else "")
        p()
gif = "" if quick else section(old, "## 7. flicmake against GIF")  # bench/gif_compare.py --write
if gif:
    p(gif.rstrip())
    p()
notes = "" if quick else section(old, "## Notes")
if notes:
    p(notes.rstrip())
    p()
text = "\n".join(out).rstrip() + "\n"
print(text)
if write:
    open(target, "w").write(text)
    print(f"written: {target}", file=sys.stderr)
PY
