#!/usr/bin/python3
# flicmake's memory and time as clips grow, and its use of cores.
#
#   bench/flicmake_scale.py [--bin DIR] [--work DIR] [--cores 0,1,2,3] [--parts NAME,...]
#                           [--lengths 60,150,300,600] [--repeat N] [--limit-gib G]
#
# Runs build/bin/flicmake -o DIR/gameres/vkr.lib CLIP (fitted into the player's 611,310
# bytes) on clips that ffmpeg makes (H.264 of high quality, as clips come), each under
# taskset on the given cores, and prints for each run its wall time, its processor time
# (user + system) and its peak memory (the largest resident set, from the kernel's
# rusage of the process). The parts (--parts, default all):
#   length  320 x 200 test pattern at 25 fps of each of --lengths seconds (default 1, 2.5,
#           5 and 10 minutes) on the four cores: memory and time per minute of clip, to
#           show whether they grow with the length; the longest against 1.5 GiB;
#   large   2 minutes of a 1280 x 720 test pattern at 25 fps on the four cores, against
#           1 GiB;
#   jobs    20 s of the test pattern and of the fractal zoom at 320 x 200, -j1, -j2 and
#           -j4 on the four cores: the speed-up of -j4 over -j1, against 1.8;
#   two     30 s of the test pattern and of the fractal zoom at 320 x 200 on the first two
#           of the cores (flicmake's default jobs): the time, against 10 s.
# Short runs are repeated --repeat times (default 2) and the fastest is kept. It prints
# figures and the targets beside them; it asserts nothing. Every run is held to
# --limit-gib of address space (default 12): a run that needs more fails, and is told as
# such, instead of taking the machine's memory from everyone else.
#
# It needs ffmpeg (with libx264) and taskset (util-linux).
import argparse
import os
import resource
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1024 * 1024
GIB = 1024 * MIB


def make_clip(path, source, size, seconds):
    """An H.264 clip of an ffmpeg test source (made once, under another name until
    complete)."""
    if os.path.exists(path):
        return path
    part = path + ".part.mkv"
    graph = "%s=size=%s:rate=25" % (source, size)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-t", str(seconds), "-f", "lavfi", "-i", graph,
                    "-c:v", "libx264",
                    "-preset", "veryfast", "-crf", "12", "-pix_fmt", "yuv420p", part], check=True)
    os.rename(part, path)
    return path


def flicmake(clip, cores, jobs=None):
    """One run: (wall seconds, processor seconds, peak resident bytes, None) or, when it
    failed, (…, its last words)."""
    out = os.path.join(ARGS.work, "out", "gameres", "vkr.lib")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    cmd = ["taskset", "-c", cores, os.path.join(ARGS.bin, "flicmake"), "-q", "-o", out]
    if jobs:
        cmd.append("-j%d" % jobs)
    cmd.append(clip)
    limit = int(ARGS.limit_gib * GIB)

    def held():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    began = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         preexec_fn=held)
    err = p.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - began
    failed = None
    if os.waitstatus_to_exitcode(status) != 0:
        failed = (err.strip().splitlines() or ["status %d" % status])[-1]
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, failed


def fastest(clip, cores, jobs=None):
    runs = [flicmake(clip, cores, jobs) for _ in range(ARGS.repeat)]
    return min(runs, key=lambda r: r[0])


def said(r):
    wall, cpu, rss, failed = r
    text = "%7.1f s, processor %7.1f s, peak %7.0f MiB" % (wall, cpu, rss / MIB)
    return text + ("  FAILED: " + failed if failed else "")


def part_length(four):
    print("== length: 320 x 200 test pattern, 25 fps, on cores %s" % four)
    rows = []
    for seconds in ARGS.lengths:
        clip = make_clip(os.path.join(ARGS.work, "pattern-320x200-%gs.mkv" % seconds),
                         "testsrc2", "320x200", seconds)
        r = flicmake(clip, four)
        rows.append((seconds, r))
        frames = seconds * 25
        print("  %6.1f min (%6d frames): %s; %.1f ms and %.3f MiB a frame" % (
            seconds / 60, frames, said(r), 1000 * r[0] / frames, r[2] / MIB / frames),
            flush=True)
    if len(rows) > 1:
        (s0, r0), (s1, r1) = rows[0], rows[-1]
        print("  %g times the length: %.2f times the time, %.2f times the memory "
              "(linear: %g)" % (s1 / s0, r1[0] / r0[0], r1[2] / r0[2], s1 / s0))
    print("  the longest: peak %.2f GiB (target for 10 min: at most 1.5 GiB)" %
          (rows[-1][1][2] / GIB))


def part_large(four):
    print("== large: 1280 x 720 test pattern, 25 fps, 2 minutes, on cores %s" % four)
    clip = make_clip(os.path.join(ARGS.work, "pattern-1280x720-120s.mkv"), "testsrc2",
                     "1280x720", 120)
    r = flicmake(clip, four)
    print("  %s; peak %.2f GiB (target: at most 1 GiB)" % (said(r), r[2] / GIB), flush=True)


def part_jobs(four):
    print("== jobs: 20 s at 320 x 200 on cores %s, fastest of %d" % (four, ARGS.repeat))
    for source in ("testsrc2", "mandelbrot"):
        clip = make_clip(os.path.join(ARGS.work, "%s-320x200-20s.mkv" % source), source,
                         "320x200", 20)
        times = {}
        for jobs in (1, 2, 4):
            r = fastest(clip, four, jobs)
            times[jobs] = r[0]
            print("  %-10s -j%d: %s; %.2fx -j1" % (source, jobs, said(r), times[1] / r[0]),
                  flush=True)
        print("  %-10s -j4 %.2fx -j1, -j4 %.2fx -j2 (target: -j4 at least 1.8x -j1)" % (
            source, times[1] / times[4], times[2] / times[4]))


def part_two(two):
    print("== two cores: 30 s at 320 x 200 on cores %s, fastest of %d" % (two, ARGS.repeat))
    for source in ("testsrc2", "mandelbrot"):
        clip = make_clip(os.path.join(ARGS.work, "%s-320x200-30s.mkv" % source), source,
                         "320x200", 30)
        r = fastest(clip, two)
        print("  %-10s %s (target: at most 10 s)" % (source, said(r)), flush=True)


PARTS = {"length": part_length, "large": part_large, "jobs": part_jobs, "two": part_two}


def main():
    global ARGS
    ap = argparse.ArgumentParser(description="flicmake's memory and time as clips grow")
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    ap.add_argument("--work", default=None,
                    help="the folder for the clips (kept for the next run; default: a new "
                         "temporary one)")
    ap.add_argument("--cores", default="0,1,2,3", help="four cores (taskset -c); the first "
                    "two are the two-core part's")
    ap.add_argument("--parts", default=",".join(PARTS),
                    help="which parts, comma-separated: " + ", ".join(PARTS))
    ap.add_argument("--lengths", default="60,150,300,600",
                    help="the length part's clips, seconds, comma-separated")
    ap.add_argument("--repeat", type=int, default=2, help="runs of each short measure")
    ap.add_argument("--limit-gib", type=float, default=12,
                    help="the address space each run may take, GiB")
    ARGS = ap.parse_args()
    ARGS.lengths = [float(x) for x in ARGS.lengths.split(",")]
    for tool in ("ffmpeg", "taskset"):
        if shutil.which(tool) is None:
            sys.exit("flicmake_scale: %s is needed (Debian: ffmpeg, util-linux)" % tool)
    if ARGS.work is None:
        import tempfile
        ARGS.work = tempfile.mkdtemp(prefix="flicmake-scale-")
    os.makedirs(ARGS.work, exist_ok=True)
    cores = ARGS.cores.split(",")
    if len(cores) != 4:
        sys.exit("flicmake_scale: --cores takes four cores")
    four, two = ",".join(cores), ",".join(cores[:2])
    print("flicmake %s; %d cores here, these on %s; each run held to %g GiB" % (
        os.path.join(ARGS.bin, "flicmake"), os.cpu_count(), four, ARGS.limit_gib))
    for name in ARGS.parts.split(","):
        if name not in PARTS:
            sys.exit("flicmake_scale: no part %s (%s)" % (name, ", ".join(PARTS)))
        PARTS[name](two if name == "two" else four)


if __name__ == "__main__":
    main()
