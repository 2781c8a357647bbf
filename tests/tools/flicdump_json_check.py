#!/usr/bin/env python3
"""Holds flicdump --info --json against flicdump's own words for the same file.

    flicdump_json_check.py JSON INFO LOSSES

JSON is the output of `flicdump --info --json FILE`, INFO that of `flicdump --info
--frames FILE`, LOSSES the standard error of `flicdump FILE`. Exits with 1 and names each
disagreement, 0 when every figure and sentence of the JSON is the one the text gives.
"""
import json
import sys


def grouped(n):
    return f"{n:,}"


def frame_line(f):
    line = f"frame {f['number']} at {f['offset']}: {f['data_bytes'] + 16} bytes, " \
           f"{f['chunk_count']} chunk(s)"
    between = ": "
    for c in f["chunks"]:
        line += between
        between = ", "
        if not c["header_read"]:
            line += "(no header)"
            continue
        line += f"{c['name']} {c['size']}"
        if c["overrun"]:
            line += " (overrun)"
        elif c["read"] != c["size"]:
            line += f" (read {c['read']})"
    if not f["overrun"] and f["read"] < f["data_bytes"]:
        line += f", {f['data_bytes'] - f['read']} bytes unread"
    return line


def main():
    with open(sys.argv[1], encoding="utf-8") as j:
        d = json.load(j)
    with open(sys.argv[2], encoding="utf-8") as t:
        text = t.read()
    with open(sys.argv[3], encoding="utf-8") as e:
        told = [line.split(": ", 2)[2] for line in e.read().splitlines()]
    lines = text.splitlines()
    wrong = []

    def expect(line):
        if line not in lines:
            wrong.append(f"no line {line!r}")

    expect(f"file      {d['file']}: {grouped(d['bytes'])} bytes"
           + ("" if d["header"]["size"] == d["bytes"]
              else f" (the header's size field says {grouped(d['header']['size'])})"))
    player = d["player"]
    expect("player    plays it" if player["plays"]
           else f"player    will not play it: {player['reasons'][0]}")
    if not d["picture_made"]:  # the text ends there
        if d["frames"] or d["losses"]:
            wrong.append("frames or losses of a file whose picture cannot be made")
        return report(wrong)
    h = d["header"]
    if not lines[1].startswith(f"kind      {h['kind']} (magic 0x{h['magic']:04X})"):
        wrong.append(f"kind: {lines[1]!r}")
    expect(f"picture   {h['width']} x {h['height']} (depth {h['depth']}, flags 0x{h['flags']:04X})")
    expect(f"speed     {d['speed']['text']}")
    if d["speed"]["text"].split(": shown every ")[1].split(" ms")[0].replace(",", "") != \
            str(d["speed"]["period_ms"]):
        wrong.append(f"period_ms {d['speed']['period_ms']} against {d['speed']['text']!r}")
    expect(f"frames    {h['frames']} in the header, {d['decoded']} decoded"
           + (f"; the first picture in frame {d['first_picture']}" if d["first_picture"] else ""))
    if len(d["frames"]) != d["decoded"]:
        wrong.append(f"{len(d['frames'])} frames listed, {d['decoded']} decoded")
    for f in d["frames"]:
        expect(frame_line(f))
    if d["stop"] is not None:
        expect(f"after     the reader stopped at offset {grouped(d['after']['end'])}")
        if d["stop"]["text"] not in text:
            wrong.append(f"the stop {d['stop']['text']!r} is not told")
    count = next((line for line in lines if line.startswith("warnings  ")), "")
    if not count.startswith(f"warnings  {len(d['warnings'])}"):
        wrong.append(f"{len(d['warnings'])} warnings against {count!r}")
    # Each warning in full, or the first of its kind in a line that groups them.
    firsts = {}
    for w in d["warnings"]:
        firsts.setdefault(w["kind"], w["text"])
    for kind, first in firsts.items():
        if not any(line.startswith("warning: ") and line.endswith(first) for line in lines):
            wrong.append(f"the warning {first!r} ({kind}) is not told")
    if [loss["text"] for loss in d["losses"]] != told:
        wrong.append(f"losses {[loss['text'] for loss in d['losses']]} against {told}")
    return report(wrong)


def report(wrong):
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
