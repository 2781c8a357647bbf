#!/usr/bin/env python3
"""Frame timing of a player run, from its display capture (VGA_CAPTURE).

usage: frame_timing.py CAPTURE (SPEED_MS | --animation FILE) [--tolerance MS] [--late MS]

The capture has one line per display event, "MS show PICTURE PALETTE" for every picture
shown. The player shows a new picture once more than speed / 10 whole hundredths have
passed since the last showing, so the interval it aims at is (speed // 10 + 1) * 10 ms
(80 ms for a speed of 70 ms). The speed is given in milliseconds, or read from the
animation's header as the player reads it (FLC: milliseconds, the low 16 bits of the field
at offset 16; FLI: ticks of 1/70 s, times 100 / 7, low 16 bits).

Printed: the number of intervals between showings, the specified interval, their mean,
median, 1st and 99th percentile, smallest and largest, how many lie within the tolerance
(default 10 ms) of the specified one, and how many are late by more than the late bound
(default 20 ms), and how many are early by more than the tolerance: the loop counts only
seconds and hundredths, so when the minute changes between the last showing and a
reading the frame is due at once, one early interval a minute by design. The first
interval belongs to the primed picture, shown at the start and again one period later; it
counts like the others. Exit status 0, or 2 for unusable input.
"""
import argparse
import statistics
import struct
import sys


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


def show_times(path):
    times = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[1] == "show":
                times.append(int(parts[0]))
    return times


def percentile(sorted_values, fraction):
    index = min(len(sorted_values) - 1, max(0, round(fraction * (len(sorted_values) - 1))))
    return sorted_values[index]


def main():
    parser = argparse.ArgumentParser(description="Frame timing from a display capture.")
    parser.add_argument("capture")
    parser.add_argument("speed", nargs="?", type=int, help="the animation's speed in ms")
    parser.add_argument("--animation", help="read the speed from this file's header")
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
        times = show_times(args.capture)
    except (OSError, ValueError) as e:
        print(f"frame_timing: {e}", file=sys.stderr)
        return 2
    if len(times) < 2:
        print("frame_timing: fewer than two showings in the capture", file=sys.stderr)
        return 2

    expected = (speed // 10 + 1) * 10
    intervals = [b - a for a, b in zip(times, times[1:])]
    ordered = sorted(intervals)
    within = sum(1 for i in intervals if abs(i - expected) <= args.tolerance)
    late = sum(1 for i in intervals if i - expected > args.late)
    early = sum(1 for i in intervals if expected - i > args.tolerance)
    print(f"showings {len(times)}  intervals {len(intervals)}  speed {speed} ms  "
          f"specified interval {expected} ms")
    print(f"mean {statistics.fmean(intervals):.2f} ms  median {statistics.median(intervals):.1f} ms  "
          f"p1 {percentile(ordered, 0.01)} ms  p99 {percentile(ordered, 0.99)} ms  "
          f"min {ordered[0]} ms  max {ordered[-1]} ms")
    print(f"within {args.tolerance:g} ms: {within} of {len(intervals)} "
          f"({100.0 * within / len(intervals):.2f}%)  "
          f"late by more than {args.late:g} ms: {late}  "
          f"early by more than {args.tolerance:g} ms: {early}")
    print(f"whole run {times[-1] - times[0]} ms for {len(intervals)} intervals "
          f"(specified {expected * len(intervals)} ms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
