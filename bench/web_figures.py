#!/usr/bin/python3
"""Figures of the web page, measured in Debian's headless Chromium on this machine.

usage: bench/web_figures.py [--web-dir build-web] [--loads N] [--seconds S]

Prints, as Markdown tables:
  - the sizes of the .wasm and .js files (as built, and gzip -9 as a server would send
    them compressed);
  - the time from the page's load (navigation start) to the first picture on the canvas,
    served from 127.0.0.1, each load in a fresh browser (nothing cached): N loads; and the
    same over a link throttled to 1.6 Mbit/s each way with 150 ms of latency;
  - the page's own time per showing: converting the 64,000 bytes through the colour table
    and drawing them on the canvas (putImageData), over one whole run of the sample on the
    real clock (344 showings, 27.5 s);
  - the intervals between the showings of that run against the sample's 80 ms period: the
    median, p99 and largest distance (the web tests hold only what load cannot break);
  - the browser's processor time (all its processes: user + system) while the sample
    plays, against the same browser showing a static page, over S seconds each.

Headless with --disable-gpu, the browser composites on the processor, as on a machine
without a graphics processor. Uses tests/web/devtools.py (python3-websockets).
"""
import argparse
import asyncio
import gzip
import os
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, ".."))
sys.path.insert(0, os.path.join(root, "tests", "web"))
import devtools  # noqa: E402

PERIOD_MS = 80  # the sample's 70 ms: a frame is due when 8 hundredths have passed
STATIC_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="vga-page.css"></head><body class="player">
<div id="stage"><canvas id="screen" width="320" height="200"></canvas></div></body></html>
"""


def sizes(web_dir):
    print("| file | bytes | gzip -9 |")
    print("|---|---|---|")
    for name in ["player.wasm", "player.js", "flic-player.wasm", "flic-player.js", "vga-page.js",
                 "index.html", "viewer.html", "vga-page.css"]:
        with open(os.path.join(web_dir, name), "rb") as f:
            data = f.read()
        print(f"| {name} | {len(data):,} | {len(gzip.compress(data, 9)):,} |")
    print()


def cpu_seconds(group):
    """User + system seconds of every process in the process group."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group:  # pgrp
            total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / ticks


# A slow link: 1.6 Mbit/s each way, 150 ms of latency.
THROTTLED = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8,
             "uploadThroughput": 1.6e6 / 8}


async def first_picture(web_dir, loads):
    print("| link | loads | first picture, median | fastest | slowest |")
    print("|---|---|---|---|---|")
    for link, conditions in (("127.0.0.1", None), ("1.6 Mbit/s, 150 ms", THROTTLED)):
        times = []
        for _ in range(loads):
            server = devtools.Server(web_dir)
            browser = devtools.Browser()
            try:
                page = await browser.page()
                if conditions is not None:
                    await page.send("Network.enable")
                    await page.send("Network.emulateNetworkConditions", **conditions)
                await page.open(server.url)
                times.append(await page.wait_for("vgaStats.firstPictureMs", 60))
                await page.close()
            finally:
                browser.close()
                server.close()
        times.sort()
        print(f"| {link} | {loads} | {statistics.median(times):.0f} ms | {times[0]:.0f} ms | "
              f"{times[-1]:.0f} ms |")
    print()


async def playing(web_dir, seconds):
    site = tempfile.mkdtemp(prefix="vga-figures-")
    for name in os.listdir(web_dir):
        os.symlink(os.path.join(web_dir, name), os.path.join(site, name))
    with open(os.path.join(site, "static.html"), "w") as f:
        f.write(STATIC_PAGE)
    server = devtools.Server(site)
    browser = devtools.Browser()
    group = browser.process.pid
    try:
        page = await browser.page()
        # The static page first: the browser's own idle cost, with the same canvas and style.
        await page.open(server.url + "static.html")
        await asyncio.sleep(2)
        before = cpu_seconds(group)
        await asyncio.sleep(seconds)
        static = cpu_seconds(group) - before

        await page.send("Page.navigate", url=server.url)
        await page.wait_for("window.vgaStats && vgaStats.shows > 2", 30)
        start = time.monotonic()
        before = cpu_seconds(group)
        await asyncio.sleep(seconds)
        elapsed = time.monotonic() - start
        played = cpu_seconds(group) - before
        # The rest of the run, for the time per showing over all of it.
        await page.wait_for("vgaStats.shows >= 344", 60, poll=0.5)  # the whole sample
        samples = sorted(await page.evaluate("vgaStats.samples"))
        capture = await page.evaluate("window.vgaCapture")
        await page.close()
    finally:
        browser.close()
        server.close()
        for name in os.listdir(site):
            os.unlink(os.path.join(site, name))
        os.rmdir(site)

    n = len(samples)
    p99 = samples[min(n - 1, round(0.99 * (n - 1)))]
    print("| showings | mean | median | p99 | largest |")
    print("|---|---|---|---|---|")
    print(f"| {n} | {statistics.mean(samples):.3f} ms | {statistics.median(samples):.3f} ms | "
          f"{p99:.3f} ms | {samples[-1]:.3f} ms |")
    print()
    times = [int(line.split()[0]) for line in capture if " show " in line]
    # From the second showing on: the first comes at any point of a hundredth.
    distances = sorted(abs(b - a - PERIOD_MS) for a, b in zip(times[1:], times[2:]))
    m = len(distances)
    print(f"| intervals (real clock) | distance from {PERIOD_MS} ms: median | p99 | largest |")
    print("|---|---|---|---|")
    print(f"| {m} | {statistics.median(distances):.0f} ms | "
          f"{distances[min(m - 1, round(0.99 * (m - 1)))]:.0f} ms | {distances[-1]:.0f} ms |")
    print()
    print(f"| browser, {seconds:.0f} s | processor time | share of one core |")
    print("|---|---|---|")
    print(f"| static page | {static:.2f} s | {100 * static / seconds:.1f}% |")
    print(f"| the sample playing | {played:.2f} s | {100 * played / elapsed:.1f}% |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--web-dir", default=os.path.join(root, "build-web"))
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    # The browser's pages are served from a folder of links: they must point at an absolute path.
    args.web_dir = os.path.abspath(args.web_dir)
    if not os.path.exists(os.path.join(args.web_dir, "player.wasm")):
        print(f"no web build in {args.web_dir}: web/build.sh", file=sys.stderr)
        return 2
    print(f"Chromium: {devtools.find_chromium()}, headless, --disable-gpu\n")
    sizes(args.web_dir)
    asyncio.run(first_picture(args.web_dir, args.loads))
    asyncio.run(playing(args.web_dir, args.seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
