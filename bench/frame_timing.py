#!/usr/bin/env python3
"""Frame timing of a player run, from its display capture (VGA_CAPTURE).

usage: frame_timing.py CAPTURE (SPEED_MS | --animation FILE) [--clock host|dos]
                       [--run N] [--tolerance MS] [--late MS]

The capture has one line per display event, "MS show PICTURE PALETTE" for every picture
shown. VGA_CAPTURE appends, so a file may hold several runs: each begins with its mode
set ("MS mode 13"), and its times start again from 0. The last run is measured, or the
N-th with --run N (1 the first, -1 the last); the number of runs is printed when there
are more than one.

The player shows a new picture once more than speed / 10 whole hundredths have passed
since the last showing. On the host's clock (VGA_CLOCK=host, the default) the interval it
aims at is (speed // 10 + 1) * 10 ms (80 ms for a speed of 70 ms). On the DOS clock
(--clock dos, for a run with VGA_CLOCK=dos; the default when VGA_CLOCK=dos is set here
too) the time of day moves once a BIOS tick (65,536 / 1,193,182 s, 54.9 ms) by 5 or 6
hundredths, so a frame is due after the first whole number of ticks whose hundredths pass
the threshold: 2 ticks, 109.9 ms, for 70 ms; some speeds take one number of ticks or the
next, by the phase of the clock, and each is specified then. The speed is given in
milliseconds, or read from the animation's header as the player reads it (FLC:
milliseconds, the low 16 bits of the field at offset 16; FLI: ticks of 1/70 s, times
100 / 7, low 16 bits).

Printed: the number of intervals between showings, the specified interval, their mean,
median, 1st and 99th percentile, smallest and largest, how many lie within the tolerance
(default 10 ms) of a specified one, and how many are late by more than the late bound
(default 20 ms), and how many are early by more than the tolerance: the loop counts only
seconds and hundredths, so when the minute changes between the last showing and a
reading the frame is due at once, one early interval a minute by design. The first
interval belongs to the primed picture, shown at the start and again one period later; it
counts like the others. Exit status 0, or 2 for unusable input.
"""
import argparse
import os
import statistics
import struct
import sys

TICK_MS = 65536 * 1000 / 1193182  # one BIOS timer tick
TICK_CYCLE = 59659  # the hundredths DOS derives from the ticks repeat their steps after it


def header_speed_ms(path):
    with open(path, "rb") as f:
        header = f.read(20)
    if len(header) < 20:
        raise ValueError(f"{path}: no complete header")
    magic = struct.unpack_from("<H", header, 4)[0]
    field = struct.unpack_from("<I", header, 16)[0]
    if magic == 0xAF11:
        return ((field * 100) % (1 << 32)) // 7 & 0xFFFF
    if magic == 0xAF12:
        return field & 0xFFFF
    raise ValueError(f"{path}: not an FLI/FLC file")


def runs_in(path):
    """The show times of each run in the capture, in order."""
    runs, last = [], None
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2 or not parts[0].isdigit():
                continue
            ms = int(parts[0])
            if not runs or (parts[1] == "mode" and parts[2:] == ["13"]) or ms < last:
                runs.append([])
            last = ms
            if parts[1] == "show":
                runs[-1].append(ms)
    return [r for r in runs if r]


def dos_hundredths(ticks):
    """The time of day in hundredths that DOS gives for a BIOS tick count."""
    five = 5 * ticks
    return ((five // 59659) << 16) + ((five % 59659) << 16) // 59659


def specified_intervals(speed, clock):
    """The intervals in ms that the player aims at: one on the host's clock; on the DOS
    clock each whole number of ticks after which a frame falls due, from some phase."""
    threshold = speed // 10
    if clock == "host":
        return [(threshold + 1) * 10.0]
    ticks = set()
    for start in range(TICK_CYCLE):
        k = 1
        while dos_hundredths(start + k) - dos_hundredths(start) <= threshold:
            k += 1
        ticks.add(k)
    return [k * TICK_MS for k in sorted(ticks)]


def percentile(sorted_values, fraction):
    index = min(len(sorted_values) - 1, max(0, round(fraction * (len(sorted_values) - 1))))
    return sorted_values[index]


def main():
    parser = argparse.ArgumentParser(description="Frame timing from a display capture.")
    parser.add_argument("capture")
    parser.add_argument("speed", nargs="?", type=int, help="the animation's speed in ms")
    parser.add_argument("--animation", help="read the speed from this file's header")
    parser.add_argument("--clock", choices=["host", "dos"],
                        default="dos" if os.environ.get("VGA_CLOCK") == "dos" else "host",
                        help="the clock the run had (VGA_CLOCK); default host")
    parser.add_argument("--run", type=int, default=-1,
                        help="which run of the capture: 1 the first, -1 the last (default)")
    parser.add_argument("--tolerance", type=float, default=10.0)
    parser.add_argument("--late", type=float, default=20.0)
    args = parser.parse_args()
    try:
        if args.animation is not None:
            speed = header_speed_ms(args.animation)
        elif args.speed is not None:
            speed = args.speed
        else:
            parser.error("give the speed in ms or --animation FILE")
        runs = runs_in(args.capture)
    except (OSError, ValueError) as e:
        print(f"frame_timing: {e}", file=sys.stderr)
        return 2
    if not runs or args.run == 0 or abs(args.run) > len(runs):
        print(f"frame_timing: the capture has {len(runs)} runs with showings, no run {args.run}",
              file=sys.stderr)
        return 2
    times = runs[args.run - 1 if args.run > 0 else args.run]
    if len(times) < 2:
        print("frame_timing: fewer than two showings in the run", file=sys.stderr)
        return 2

    aims = specified_intervals(speed, args.clock)
    intervals = [b - a for a, b in zip(times, times[1:])]
    ordered = sorted(intervals)
    within = sum(1 for i in intervals if min(abs(i - a) for a in aims) <= args.tolerance)
    late = sum(1 for i in intervals if i - aims[-1] > args.late)
    early = sum(1 for i in intervals if aims[0] - i > args.tolerance)
    if len(runs) > 1:
        number = args.run if args.run > 0 else len(runs) + 1 + args.run
        print(f"run {number} of the {len(runs)} in the capture")
    if args.clock == "host":
        specified = f"specified interval {aims[0]:g} ms"
    else:
        specified = "specified interval " + " or ".join(
            f"{a:.1f} ms ({round(a / TICK_MS)} ticks)" for a in aims) + " (DOS clock)"
    print(f"showings {len(times)}  intervals {len(intervals)}  speed {speed} ms  {specified}")
    print(f"mean {statistics.fmean(intervals):.2f} ms  median {statistics.median(intervals):.1f} ms  "
          f"p1 {percentile(ordered, 0.01)} ms  p99 {percentile(ordered, 0.99)} ms  "
          f"min {ordered[0]} ms  max {ordered[-1]} ms")
    print(f"within {args.tolerance:g} ms: {within} of {len(intervals)} "
          f"({100.0 * within / len(intervals):.2f}%)  "
          f"late by more than {args.late:g} ms: {late}  "
          f"early by more than {args.tolerance:g} ms: {early}")
    whole = statistics.fmean(aims) * len(intervals)
    print(f"whole run {times[-1] - times[0]} ms for {len(intervals)} intervals "
          f"(specified {whole:.0f} ms)")
    # A run on the other clock than the one asked for: say so, rather than call it late.
    if args.clock == "host" and within < len(intervals) / 2:
        dos = specified_intervals(speed, "dos")
        if sum(1 for i in intervals if min(abs(i - a) for a in dos) <= args.tolerance) > \
                len(intervals) / 2:
            print("frame_timing: most intervals are whole BIOS ticks: a run with VGA_CLOCK=dos? "
                  "(--clock dos)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
