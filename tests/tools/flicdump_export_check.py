#!/usr/bin/env python3
"""Holds a file that flicdump --export wrote against flicdump --png's pictures of the same
animation, decoding it with ffprobe and ffmpeg.

    flicdump_export_check.py EXPORT PICTURES FIRST PERIOD exact|psnr=DB

PICTURES is the folder of frameNNNN.png that --png wrote, FIRST the number of the first of
them that the player shows (the first that holds a picture), PERIOD the hundredths of a
second between the player's showings. The export must hold one picture for each of
PICTURES from FIRST on, the first at 0 s and picture k at (k + 1) periods, each the PNG
picture made twice as wide and 2.4 times as high by the nearest pixel: with "exact" (a
GIF, an animated PNG) every pixel equal; with "psnr=DB" (a video) each of those pixels
doubled, and the PSNR of the worst picture at least DB. Exits with 1 and
says what differs, 0 when nothing does.
"""
import glob
import math
import os
import subprocess
import sys

from PIL import Image


def probe(path, entries):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          entries, "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout
    return [line.split(",") for line in out.splitlines() if line]


def main():
    export, pictures, first, period, mode = sys.argv[1:6]
    first, period = int(first), int(period)
    names = sorted(glob.glob(os.path.join(pictures, "frame*.png")))[first - 1:]
    wrong = []

    width, height = (int(v) for v in probe(export, "stream=width,height")[0][:2])
    times = [round(float(f[0]) * 100) for f in probe(export, "frame=best_effort_timestamp_time")]
    want = [0] + [(k + 1) * period for k in range(1, len(names))]
    if times != want:
        wrong.append(f"{len(times)} pictures at {times[:4]}... (hundredths), "
                     f"not {len(want)} at {want[:4]}...")

    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", export, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-fps_mode", "passthrough", "-"],
                         check=True, capture_output=True).stdout
    size = width * height * 3
    frames = [raw[i:i + size] for i in range(0, len(raw), size)]
    worst = math.inf
    for k, (name, got) in enumerate(zip(names, frames)):
        picture = Image.open(name).convert("RGB")
        w, h = picture.size
        # Twice as wide and 2.4 times as high; in a video, whose colour comes at half the
        # resolution, each of those pixels doubled.
        zoom = 1 if mode == "exact" else 2
        rows, columns = (24 * h + 5) // 10, 2 * w
        if (width, height) != (zoom * columns, zoom * rows):
            wrong.append(f"{width} x {height} for a picture of {w} x {h}")
            break
        src = picture.tobytes()
        at = [3 * ((2 * (x // zoom) + 1) * w // (2 * columns)) for x in range(width)]
        scaled = [b"".join(src[3 * r * w + c:3 * r * w + c + 3] for c in at) for r in range(h)]
        expected = b"".join(scaled[(2 * (y // zoom) + 1) * h // (2 * rows)]
                            for y in range(height))
        if mode == "exact":
            if expected != got:
                wrong.append(f"picture {k + 1} ({os.path.basename(name)}) differs")
        else:
            error = sum((a - b) ** 2 for a, b in zip(expected, got)) / len(got)
            worst = min(worst, math.inf if error == 0 else 10 * math.log10(255 ** 2 / error))
    if mode.startswith("psnr="):
        print(f"the worst picture's PSNR: {worst:.1f} dB")
        if worst < float(mode[5:]):
            wrong.append(f"the worst picture's PSNR is {worst:.1f} dB, below {mode[5:]}")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
