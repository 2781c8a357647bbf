#!/usr/bin/python3
"""The web page in a real headless browser, held against the host's own tools.

usage: browser_tests.py [--browser chromium|firefox] CASE WEB_DIR HOST_BIN SAMPLE

  sample     the sample plays to its last frame: every picture shown has flicdump's hashes,
             in order (the first twice); on Chromium's virtual time the showings keep exactly
             to the period (to the capture's millisecond); the canvas holds flicdump --png's
             last frame pixel for pixel; a key press then ends it: key, mode 3, exit 0, and
             the page ends without an uncaught error
  realtime   a short generated animation, served as GAMERES/VKR.LIB (another letter case),
             on the real clock with ?keys=1000: flicdump's hashes, every frame once; no two
             showings closer than the period allows; none later than the browser's own
             lateness explains; the key pressed during playback ends the wait without a wait
  longer     the sample one byte longer: mode 13, mode 3, exit 0 and no key wait; a key
             then plays again without a reload, with the same result
  missing    no animation beside the page: the same
  viewer     viewer.html: a small generated file dropped on it plays with flicdump's hashes
             and shows flicdump --info's summary and a line that it plays; Space pauses,
             Right steps, Left steps back; Esc stops and Space plays it again; a garbled
             file plays as far as the reader goes; a file that is no FLIC, one whose first
             frame is cut short and one cut in the middle get one line each, naming what
             flicdump names; the page then plays the next file
  keyboard   by keyboard alone: on viewer.html Tab reaches the file picker and Enter opens it,
             the picked file plays and the screen has the keys; Tab reaches the fullscreen
             button and Enter presses it; on index.html Tab reaches the link to the viewer
             and Enter follows it; keys on controls never reach the program
  repick     the same file picked twice with the file input plays twice
  large      a file of 100 MB that is no FLIC is refused by its header: the wasm memory
             grows by no more than a few MB; a FLIC-looking one of 100 MB is read whole, and
             the next file finds the memory as it was before
  race       a large FLIC-looking file dropped, then a small one while the large one is
             read: the small one plays, the large one is never shown
  unsupported  a browser without WebAssembly, and the pages opened from file://: one line
             each saying what to do

Every case also holds that the page wrote no error to the console (no uncaught exception, no
failed load) but those it expects. WEB_DIR is the web build (index.html, viewer.html, their
.js and .wasm); HOST_BIN holds the host's flicdump and flicmake. Status 0 passed, 1 failed,
77 skipped (no such browser, or no web build).
"""
import argparse
import asyncio
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import bidi  # noqa: E402
    import devtools  # noqa: E402
except ImportError as missing:  # python3-websockets
    print(f"SKIP: {missing}")
    sys.exit(77)

SKIP = 77
PERIOD_MS = 80  # speed 70 ms: a frame is due when 8 hundredths have passed
HUNDREDTH_MS = 10
# What every case needs of the web build; site() takes all of its site.txt.
WEB_FILES = ["index.html", "viewer.html", "vga-page.js", "vga-page.css", "player.js",
             "player.wasm", "flic-player.js", "flic-player.wasm", "site.txt"]
BROWSERS = {"chromium": (devtools, devtools.find_chromium),
            "firefox": (bidi, bidi.find_firefox)}
STATE = "document.getElementById('state').textContent"
# The element's parts, in its shadow root.
PART = "document.getElementById('player').shadowRoot.querySelector('%s')"
MESSAGE = PART % ".message"
PROBLEM = "document.getElementById('problem').textContent"
LOG = "[...document.querySelectorAll('#log li')].map(l => l.textContent)"
SHOWN = "window.vgaCapture.filter(l => l.includes(' show ')).length"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- the host's tools

def flicdump_listing(host_bin, path):
    """[(picture, palette)] per frame, from flicdump FILE."""
    out = subprocess.run([os.path.join(host_bin, "flicdump"), path], check=True,
                         capture_output=True, text=True).stdout.split("\n")
    frames = [tuple(line.split()[1:3]) for line in out if line and not line.startswith("end")]
    check(frames and out[-2] == f"end {len(frames)}", f"flicdump's listing of {path} is incomplete")
    return frames


def flicdump_losses(host_bin, path):
    """The losses flicdump tells on stderr for path, without its "flicdump: PATH: "."""
    err = subprocess.run([os.path.join(host_bin, "flicdump"), path], capture_output=True,
                         text=True).stderr
    prefix = f"flicdump: {path}: "
    return [line[len(prefix):] for line in err.splitlines() if line.startswith(prefix)]


def flicdump_info(host_bin, path):
    return subprocess.run([os.path.join(host_bin, "flicdump"), "--info", path], check=True,
                          capture_output=True, text=True).stdout


def read_indexed_png(path):
    """(width, height, RGB bytes) of an 8-bit indexed PNG as flicdump --png writes it."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    at, idat, palette = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and colour == 3 and interlace == 0, f"{path}: not 8-bit indexed")
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x > 0 else 0
            up = previous[x]
            corner = previous[x - 1] if x > 0 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[x] = (row[x] + pred) & 0xFF
        rows.append(bytes(row))
        previous = row
    rgb = bytearray()
    for row in rows:
        for index in row:
            rgb += palette[3 * index:3 * index + 3]
    return width, height, bytes(rgb)


def generate_animation(host_bin, out, width, height, frames, speed, pad):
    """An FLC of a bar moving over stripes, its colour changing in every frame (a palette
    chunk each time), made by flicmake from raw frames."""
    raw = bytearray()
    for n in range(frames):
        bar = range((5 * n) % width, (5 * n) % width + width // 8)
        for y in range(height):
            raw += bytes(200 if x in bar else (x // 8 + y // 10) % 16 for x in range(width))
        palette = bytearray()
        for i in range(256):
            palette += bytes(((i * 4) % 64, (i * 7) % 64, (63 - i) % 64))
        palette[600:603] = bytes((63, (3 * n) % 64, 0))
        raw += palette
    work = tempfile.mkdtemp(prefix="vga-raw-")
    try:
        source = os.path.join(work, "frames.raw")
        with open(source, "wb") as f:
            f.write(raw)
        command = [os.path.join(host_bin, "flicmake"), "--raw", f"{width}x{height}",
                   "--speed", str(speed), "-o", out, source]
        if not pad:
            command.insert(1, "--no-pad")
        subprocess.run(command, check=True, capture_output=True)
    finally:
        shutil.rmtree(work)


class Stripes:
    """The viewer's file: 12 frames of 320 x 200 at 20 ms, in a folder of its own."""

    def __init__(self, host_bin):
        self.work = tempfile.mkdtemp(prefix="vga-view-")
        self.path = os.path.join(self.work, "stripes.flc")
        generate_animation(host_bin, self.path, 320, 200, 12, 20, pad=False)
        self.listing = flicdump_listing(host_bin, self.path)
        with open(self.path, "rb") as f:
            self.data = f.read()

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def close(self):
        shutil.rmtree(self.work)


# ---- the page

def site(web_dir, animation=None, name="gameres/vkr.lib", extra=b""):
    """A folder like build-web/ with the given animation (or none) at name."""
    folder = tempfile.mkdtemp(prefix="vga-site-")
    with open(os.path.join(web_dir, "site.txt")) as f:
        files = [line.strip() for line in f if line.strip() and not line.startswith("gameres/")]
    for f in files:
        os.symlink(os.path.join(web_dir, f), os.path.join(folder, f))
    if animation is not None:
        os.makedirs(os.path.join(folder, os.path.dirname(name)))
        shutil.copyfile(animation, os.path.join(folder, name))
        with open(os.path.join(folder, name), "ab") as f:
            f.write(extra)
    return folder


def events(capture):
    """The capture's lines as (ms, words...)."""
    return [(int(line.split()[0]), *line.split()[1:]) for line in capture]


def shows(capture):
    return [e for e in events(capture) if e[1] == "show"]


def check_pictures(capture, listing):
    shown = [(e[2], e[3]) for e in shows(capture)]
    expected = [listing[0]] + listing  # the primed picture is shown twice
    for i, (got, want) in enumerate(zip(shown, expected)):
        check(got == want, f"showing {i + 1}: hashes {got}, flicdump has {want}")
    check(len(shown) == len(expected), f"{len(shown)} showings, expected {len(expected)}")


async def canvas_rgb(page):
    data = await page.evaluate(
        "(() => { const c = document.getElementById('screen');"
        " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        " let s = ''; for (let i = 0; i < d.length; i += 4)"
        " s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);"
        " return [c.width, c.height, btoa(s)]; })()")
    return data[0], data[1], base64.b64decode(data[2])


def minute_start_ms():
    import time
    return (int(time.time()) // 60 + 1) * 60  # seconds since the epoch: a minute's start


class Env:
    def __init__(self, browser, web_dir, host_bin, sample):
        self.browser = browser
        self.module = BROWSERS[browser][0]
        self.web_dir = web_dir
        self.host_bin = host_bin
        self.sample = sample

    @property
    def chromium(self):
        return self.browser == "chromium"


async def run_page(env, web_folder, path, body, virtual_budget_ms=None, width=960, height=720,
                   no_wasm=False, expected_errors=(), url=None):
    """Opens path of web_folder (served on 127.0.0.1), or url, and runs body(page); then
    holds that the console has no error but those matching a pattern of expected_errors."""
    server = devtools.Server(web_folder)
    browser = env.module.Browser(no_wasm)
    page = None
    try:
        page = await browser.page()
        await page.open(url or server.url + path, width, height, virtual_budget_ms,
                        minute_start_ms() if virtual_budget_ms else None)
        await body(page)
        await asyncio.sleep(0.2)  # errors of the last moments come in too
        unexpected = [text for text, where in page.errors
                      if not any(re.search(p, f"{text} {where}") for p in expected_errors)]
        check(not unexpected, f"errors in the console: {unexpected[:5]}")
    except Exception:
        if page is not None and page.console:
            print("console of the page:\n  " + "\n  ".join(page.console[-20:]))
        raise
    finally:
        if page is not None:
            await page.close()
        browser.close()
        server.close()


async def drop(page, files):
    """Drops files [(name, bytes)] on the page at once, as from a file manager."""
    parts = ", ".join("new File([Uint8Array.from(atob('%s'), c => c.charCodeAt(0))], '%s')"
                      % (base64.b64encode(data).decode(), name) for name, data in files)
    await page.evaluate(
        "(() => { const t = new DataTransfer(); for (const f of [%s]) t.items.add(f);"
        " document.dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true}));"
        " return 1; })()" % parts)


async def shown_lines(page):
    return [line for line in await page.evaluate("window.vgaCapture") if " show " in line]


def frame_of(state):
    return int(state.split(" frame ")[1].split()[0])


async def played_whole(page, stripes):
    """Waits until the viewer has played stripes.flc to its end; holds its showings against
    flicdump's."""
    await page.wait_for(f"{STATE}.includes('stripes.flc') && {STATE}.includes('(end)')", 30)
    check_pictures(await shown_lines(page), stripes.listing)


async def on_viewer(env, body):
    """Runs body(page, stripes) on viewer.html, served without an animation."""
    stripes = Stripes(env.host_bin)
    folder = site(env.web_dir)
    try:
        await run_page(env, folder, "viewer.html", lambda page: body(page, stripes))
    finally:
        shutil.rmtree(folder)
        stripes.close()


# ---- the player

async def case_sample(env):
    listing = flicdump_listing(env.host_bin, env.sample)
    work = tempfile.mkdtemp(prefix="vga-png-")
    subprocess.run([os.path.join(env.host_bin, "flicdump"), "--png", work, env.sample], check=True,
                   capture_output=True)
    last_png = read_indexed_png(os.path.join(work, f"frame{len(listing):04d}.png"))
    shutil.rmtree(work)
    folder = site(env.web_dir, env.sample)

    async def body(page):
        if env.chromium:
            # 344 showings 80 ms apart take 27.5 s of virtual time.
            await page.wait_event("Emulation.virtualTimeBudgetExpired", 120)
        else:
            await page.wait_for(f"window.vgaCapture && {SHOWN} >= {len(listing) + 1}", 120, poll=0.5)
            await page.wait_for("vgaPage.keyWaits > 0", 20)
        capture = await page.evaluate("window.vgaCapture")
        check(events(capture)[0][1:] == ("mode", "13"), f"first line {capture[0]}")
        check_pictures(capture, listing)
        times = [e[0] for e in shows(capture)]
        intervals = [b - a for a, b in zip(times, times[1:])]
        if env.chromium:
            # The first showing comes at any point of a hundredth; from then on each one falls
            # due on a hundredth's boundary, exactly a period after the one before: to the
            # millisecond that the capture rounds to, and without drift.
            check(PERIOD_MS - 10 < intervals[0] <= PERIOD_MS + 1, f"first interval {intervals[0]} ms")
            off = [(i + 2, t - times[1]) for i, t in enumerate(times[2:])
                   if abs(t - times[1] - PERIOD_MS * (i + 1)) > 1]
            check(not off, f"showings off the {PERIOD_MS} ms schedule on virtual time: {off[:5]}")
        check(events(capture)[-1][1] == "show", f"the player did not wait for a key: {capture[-3:]}")
        check(not await page.evaluate("document.getElementById('hint').hidden"),
              "no hint that the player waits for a key")
        width, height, rgb = await canvas_rgb(page)
        check((width, height) == (320, 200), f"canvas {width} x {height}")
        check(rgb == last_png[2], "the canvas differs from flicdump --png's last frame")
        await page.type_key("Space")
        await page.wait_for("window.vgaCapture.some(l => l.endsWith(' exit 0'))", 20)
        capture = await page.evaluate("window.vgaCapture")
        tail = [e[1:] for e in events(capture)[-3:]]
        check(tail == [("key",), ("mode", "3"), ("exit", "0")], f"after the key: {capture[-3:]}")
        check(await page.evaluate("vgaPage.ended && document.getElementById('hint').hidden"),
              "no end state, or the hint stayed")
        print(f"sample: {len(times)} showings with flicdump's hashes"
              f"{f', {PERIOD_MS} ms apart' if env.chromium else ''}; the last picture equals "
              f"flicdump --png's; a key ended it with status 0")

    try:
        await run_page(env, folder, "", body, virtual_budget_ms=40000 if env.chromium else None)
    finally:
        shutil.rmtree(folder)


async def case_realtime(env):
    work = tempfile.mkdtemp(prefix="vga-rt-")
    animation = os.path.join(work, "gameres", "vkr.lib")
    generate_animation(env.host_bin, animation, 320, 200, 50, 70, pad=True)
    listing = flicdump_listing(env.host_bin, animation)
    folder = site(env.web_dir, animation, name="GAMERES/VKR.LIB")

    async def body(page):
        await page.wait_for("window.vgaCapture.some(l => l.includes(' exit '))", 60, poll=0.25)
        capture = await page.evaluate("window.vgaCapture")
        stats = await page.evaluate("({at: vgaStats.presentAt, delays: vgaStats.delays,"
                                    " afterShow: vgaStats.afterShow})")
        check_pictures(capture, listing)
        # The times at which the page began to draw each showing, on the clock the program
        # reads (the capture's lines come a little later, after the hashing).
        times = stats["at"]
        check(len(times) == len(shows(capture)), f"{len(times)} drawings, {len(shows(capture))} showings")
        # A showing comes when a reading of the clock finds 8 hundredths passed since the one
        # taken right after the showing before; that one may fall anywhere in its hundredth,
        # so no two showings are closer than 7 hundredths, however busy the machine.
        intervals = [b - a for a, b in zip(times, times[1:])]
        short = [(i + 1, round(d, 2)) for i, d in enumerate(intervals) if d < PERIOD_MS - HUNDREDTH_MS]
        check(not short, f"showings closer than {PERIOD_MS - HUNDREDTH_MS} ms: {short[:5]}")
        # Nor is one later than the browser made it: the due hundredth is at most a period
        # after the reading that followed the showing before, the program's wake-up was asked
        # for at most a millisecond after it, and the showing began as late after that as the
        # browser woke the program. A showing with no wake-up before it (the program was late
        # enough not to sleep) has no such bound.
        late = []
        for i, interval in enumerate(intervals, 1):
            if stats["delays"][i] is None:
                continue
            bound = PERIOD_MS + 1 + stats["delays"][i] + stats["afterShow"][i - 1] + 0.01
            if interval > bound:
                late.append((i, round(interval, 2), round(bound, 2)))
        check(not late, f"showings later than the browser's lateness explains (showing, ms, bound): {late[:5]}")
        tail = [e[1:] for e in events(capture)[-3:]]
        check(tail == [("key",), ("mode", "3"), ("exit", "0")], f"the end: {capture[-4:]}")
        check(await page.evaluate("vgaPage.keyWaits") == 0,
              "the key pressed during playback did not end the wait at once")
        distances = sorted(abs(d - PERIOD_MS) for d in intervals[1:])
        print(f"realtime: {len(times)} showings, each frame once, none closer than "
              f"{PERIOD_MS - HUNDREDTH_MS} ms or later than explained; distance from {PERIOD_MS} ms: "
              f"largest {distances[-1]:.1f} ms (not a test: bench/web_figures.py reports it); "
              "the key of 1,000 ms ended the wait at once")

    try:
        await run_page(env, folder, "?keys=1000", body,
                       expected_errors=[r"gameres/vkr\.lib", r"GAMERES/vkr\.lib"])
    finally:
        shutil.rmtree(folder)
        shutil.rmtree(work)


async def refused(env, animation, extra, what, expected_errors=()):
    folder = site(env.web_dir, animation, extra=extra) if animation else site(env.web_dir)

    async def body(page):
        expected = [("mode", "13"), ("mode", "3"), ("exit", "0")]
        for run in (1, 2):
            await page.wait_for(f"vgaPage.runs == {run} && "
                                "window.vgaCapture.some(l => l.includes(' exit '))", 30)
            capture = await page.evaluate("window.vgaCapture")
            check([e[1:] for e in events(capture)] == expected, f"run {run}: {capture}")
            if run == 1:
                check(await page.evaluate("vgaPage.ended"), "no end state")
                await page.type_key("Enter")
        print(f"{what}: mode 13, mode 3, exit 0 without a key; played again without a reload")

    try:
        await run_page(env, folder, "", body, expected_errors=expected_errors)
    finally:
        shutil.rmtree(folder)


async def case_longer(env):
    await refused(env, env.sample, b"\0", "longer")


async def case_missing(env):
    # The page asks for each letter case of the name; the server has none.
    await refused(env, None, b"", "missing", expected_errors=[r"(?i)gameres/vkr\.lib"])


# ---- the viewer

async def case_viewer(env):
    stripes = Stripes(env.host_bin)
    info = flicdump_info(env.host_bin, stripes.path).replace(stripes.path, "stripes.flc")
    data = stripes.data
    # Fixtures cut from it, each with what flicdump says the reader loses.
    first_cut = stripes.write("first-cut.flc", data[:128 + 1000])
    middle_cut = stripes.write("cut.flc", data[:len(data) // 2])
    garbled = bytearray(data)
    for i in range(len(data) // 4, len(data), 7):
        garbled[i] ^= 0x5A
    garbled_path = stripes.write("garbled.flc", bytes(garbled))
    folder = site(env.web_dir)

    async def body(page):
        await page.wait_for("vgaPage.runs >= 1", 30)
        check(await page.wait_for(f"!{MESSAGE}.hidden && {MESSAGE}.classList.contains('drop')", 10),
              "no drop target before the first file")
        await drop(page, [("stripes.flc", data)])
        await page.wait_for(f"{STATE}.includes('(end)')", 30)
        check_pictures(await shown_lines(page), stripes.listing)
        shown_info = await page.evaluate("document.getElementById('info').textContent")
        check(shown_info == info, f"the summary differs from flicdump --info:\n{shown_info}")
        line = await page.evaluate(PROBLEM)
        check(line == "stripes.flc plays: all 12 of its frames, none lost", f"the line for a good file: {line!r}")
        check(await page.evaluate(LOG) == [], "losses told for a good file")

        # Space at the end plays again; Space pauses; Right shows one more frame, Left the one
        # before.
        await page.type_key("Space")
        await page.wait_for(f"!{STATE}.includes('(end)')", 10)
        await page.type_key("Space")
        await page.wait_for(f"{STATE}.includes('(paused)')", 10)
        before = await page.evaluate(STATE)
        count = await page.evaluate(SHOWN)
        # Two steps: the first may show the primed picture its second time, as the player does.
        for _ in range(2):
            await page.type_key("ArrowRight")
        await page.wait_for(f"{SHOWN} == {count + 2}", 10)
        after = await page.evaluate(STATE)
        check(frame_of(after) > frame_of(before) and "(paused)" in after, f"steps: {before!r} then {after!r}")
        await page.type_key("ArrowLeft")
        await page.wait_for(f"{SHOWN} == {count + 3}", 10)
        back = await page.evaluate(STATE)
        check(frame_of(back) == frame_of(after) - 1, f"a step back: {after!r} then {back!r}")
        shown = await shown_lines(page)
        want = stripes.listing[frame_of(back) - 1]
        check(tuple(shown[-1].split()[2:4]) == want, f"the step back showed {shown[-1]}, flicdump has {want}")
        await asyncio.sleep(0.3)  # paused: nothing more is shown
        check(await page.evaluate(SHOWN) == count + 3, "pictures shown while paused")
        # Esc stops; Space plays it again from the start.
        await page.type_key("Escape")
        await page.wait_for(f"{STATE}.includes('(stopped')", 10)
        await page.evaluate("window.vgaCapture.length = 0")
        await page.type_key("Space")
        await page.wait_for(f"{STATE}.includes('(end)')", 30)
        check_pictures(await shown_lines(page), stripes.listing)

        # Garbage in every frame after the first: the decoders' bounds hold (no trap, no
        # hang), whatever the reader makes of it; the line names flicdump's first loss.
        cases = [("garbled.flc", bytes(garbled), flicdump_losses(env.host_bin, garbled_path), ""),
                 ("first-cut.flc", data[:128 + 1000], flicdump_losses(env.host_bin, first_cut),
                  "first-cut.flc shows nothing: no frame it reads holds a picture: "),
                 ("cut.flc", data[:len(data) // 2], flicdump_losses(env.host_bin, middle_cut),
                  "cut.flc plays, but "),
                 ("notes.txt", b"no animation here " * 20, None,
                  "notes.txt is not an FLI/FLC file: its magic is 0x696E")]
        for name, bad, losses, start in cases:
            await drop(page, [(name, bad)])
            line = await page.wait_for(f"{STATE}.startsWith('{name}') && "
                                       f"({STATE}.includes('(end)') || {STATE}.includes('not played')) && {PROBLEM}", 15)
            check("\n" not in line and line.startswith(start or name), f"{name}: {line!r}")
            if losses == []:
                check(line.startswith(f"{name} plays: all"), f"{name}: {line!r}")
            elif losses:
                check(losses[0] in line, f"{name}: {line!r} does not name flicdump's {losses[0]!r}")
                told = await page.evaluate(LOG)
                if "(end)" in await page.evaluate(STATE):
                    check(told == [f"{name}: {loss}" for loss in losses],
                          f"{name}: the losses told {told}, flicdump tells {losses}")
        await page.evaluate("window.vgaCapture.length = 0")
        await drop(page, [("stripes.flc", data)])
        await page.wait_for(f"{STATE}.startsWith('stripes.flc') && {STATE}.includes('(end)')", 30)
        check_pictures(await shown_lines(page), stripes.listing)
        # Two files at once: the first plays, and the page says so.
        await page.evaluate("window.vgaCapture.length = 0")
        await drop(page, [("stripes.flc", data), ("notes.txt", b"no animation")])
        await page.wait_for(f"{STATE}.startsWith('stripes.flc') && {STATE}.includes('(end)')", 30)
        told = await page.evaluate(LOG)
        check(told == ["2 files were dropped: only the first, stripes.flc, is played"], f"two dropped: {told}")
        print("viewer: the dropped file played with flicdump's hashes and summary and a line that it "
              "plays; pause, steps both ways, stop and again; a garbled file, two cut ones and one "
              "that is no FLIC each got one line naming what flicdump names; the next file played; "
              "of two dropped at once the first played, and the page said so")

    try:
        await run_page(env, folder, "viewer.html", body)
    finally:
        shutil.rmtree(folder)
        stripes.close()


async def focused(page):
    return await page.evaluate("document.activeElement ? (document.activeElement.id || "
                               "document.activeElement.tagName) : ''")


async def tab_to(page, target, presses=8):
    """Tab until target (an id, or a tag name) has the focus; every stop on the way."""
    stops = []
    for _ in range(presses):
        await page.type_key("Tab")
        stops.append(await focused(page))
        if stops[-1] == target:
            return stops
    raise Failure(f"Tab never reached {target}: {stops}")


async def case_keyboard(env):
    stripes = Stripes(env.host_bin)
    folder = site(env.web_dir, env.sample)

    async def viewer(page):
        await page.wait_for("vgaPage.runs >= 1", 30)
        order = await tab_to(page, "file")
        check(order == ["file"], f"the file picker is not the first stop: {order}")
        if env.chromium:
            await page.intercept_file_chooser()
            await page.type_key("Enter")
            chooser = await page.wait_event("Page.fileChooserOpened", 10)
            await page.set_files(chooser["backendNodeId"], [stripes.path])
        else:
            # Firefox's WebDriver keys press no control (neither a button nor the file
            # picker): the file comes through the input as WebDriver gives one.
            await page.set_files_of("#file", [stripes.path])
        await played_whole(page, stripes)
        check(await focused(page) == "screen", "the screen does not have the keys after the pick")
        keys = await page.evaluate("window.vgaCapture.filter(l => l.endsWith(' key')).length")
        check(keys == 0, f"{keys} keys reached the program while the picker had the focus")
        await page.type_key("Space")  # the screen's: plays again
        await page.wait_for(f"!{STATE}.includes('(end)')", 10)
        if env.chromium:
            # F is the viewer's fullscreen key, as in flicview.
            await page.type_key("f")
            await page.wait_for("document.fullscreenElement && document.fullscreenElement.id == 'stage'", 10)
            await page.type_key("f")
            await page.wait_for("!document.fullscreenElement", 10)
        order += ["screen"] + await tab_to(page, "fullscreen")
        check(order[-1:] == ["fullscreen"] and len(order) == 3, f"the screen's next stop is not the button: {order}")
        before = await page.evaluate("window.vgaCapture.filter(l => l.endsWith(' key')).length")
        await page.type_key("Space")  # the button's: no key for the program
        await asyncio.sleep(0.2)
        if env.chromium:
            await page.wait_for("document.fullscreenElement && document.fullscreenElement.id == 'stage'", 10)
            await page.type_key("Enter", alt=True)  # fullscreen hides the button: Alt+Enter ends it
            await page.wait_for("!document.fullscreenElement", 10)
        after = await page.evaluate("window.vgaCapture.filter(l => l.endsWith(' key')).length")
        check(after == before, "keys on the fullscreen button reached the program")
        return order

    async def player(page):
        await page.wait_for(f"window.vgaCapture && {SHOWN} > 2", 30)
        stops = await tab_to(page, "A")
        check(stops == ["screen", "A"], f"the way to the viewer's link: {stops}")
        await page.type_key("Space")  # the link's (it scrolls, if anything): not the program's
        check(await page.evaluate("vgaPage.keys.length") == 0, "a key on the link reached the program")
        if env.chromium:
            await page.type_key("Enter")
            await page.wait_for("location.pathname.endsWith('/viewer.html')", 10)
        else:
            stops += await tab_to(page, "fullscreen")

    try:
        stops = []

        async def viewer_body(page):
            stops.extend(await viewer(page))
        await run_page(env, folder, "viewer.html", viewer_body)
        await run_page(env, folder, "", player)
        print(f"keyboard: Tab {' > '.join(stops)}" + (
            "; Enter opened the picker, the pick played, the screen had the keys (F switched "
            "fullscreen on and off); Space "
            "pressed the fullscreen button, Alt+Enter ended fullscreen; Enter followed the "
            "player's link to the viewer"
            if env.chromium else "; focus moved as on Chromium, and keys on controls never "
            "reached the program (Firefox's WebDriver keys press no control)"))
    finally:
        shutil.rmtree(folder)
        stripes.close()


async def case_repick(env):

    async def body(page, stripes):
        await page.wait_for("vgaPage.runs >= 1", 30)
        for time in (1, 2):
            await page.evaluate("window.vgaCapture.length = 0")
            await page.set_files_of("#file", [stripes.path])
            await played_whole(page, stripes)
            check(await page.evaluate("document.getElementById('file').value") == "",
                  "the input keeps the file picked")
            if time == 1:
                await page.type_key("Escape")
                await page.wait_for(f"{STATE}.includes('(stopped')", 10)
        print("repick: the same file picked twice played twice, the second time after Esc")

    await on_viewer(env, body)


# A file of size bytes made in the page, of zeros; with a FLIC header of 320 x 200 and 12
# frames when flic, else without one.
def big_file(name, size, flic):
    header = "h.setUint32(0, %d, true); h.setUint16(4, 0xAF12, true); h.setUint16(6, 12, true);" \
             " h.setUint16(8, 320, true); h.setUint16(10, 200, true); h.setUint32(16, 20, true);" % size \
        if flic else ""
    return ("(() => { const bytes = new Uint8Array(%d); const h = new DataView(bytes.buffer); %s"
            " return new File([bytes], '%s'); })()" % (size, header, name))


async def drop_made(page, *files):
    await page.evaluate(
        "(() => { const t = new DataTransfer(); for (const f of [%s]) t.items.add(f);"
        " document.dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true}));"
        " return 1; })()" % ", ".join(files))


async def case_large(env):
    size = 100 * 1000 * 1000

    async def body(page, stripes):
        await page.wait_for("vgaPage.runs >= 1", 30)
        # A file first, so that the memory the viewer needs for playing is there.
        await drop(page, [("stripes.flc", stripes.data)])
        await page.wait_for(f"{STATE}.includes('stripes.flc') && {STATE}.includes('(end)')", 30)
        before = await page.evaluate("vgaPage.memoryBytes()")
        await page.evaluate(f"window.big = {big_file('zeros.bin', size, False)}, 1")
        await drop_made(page, "window.big")
        line = await page.wait_for(f"{STATE}.startsWith('zeros.bin') && {PROBLEM}", 30)
        check(line == "zeros.bin is not an FLI/FLC file: its magic is 0x0000, neither 0xAF11 (FLI) "
              "nor 0xAF12 (FLC)", f"the line for zeros.bin: {line!r}")
        info = await page.evaluate("document.getElementById('info').textContent")
        check(info.startswith("file      zeros.bin: 100,000,000 bytes"), f"the summary: {info!r}")
        after = await page.evaluate("vgaPage.memoryBytes()")
        check(after - before <= 4 << 20, f"the wasm memory grew from {before:,} to {after:,} bytes")
        check(not await page.evaluate("vgaPage.renewals"), "a fresh run after a file read by its header")
        # A FLIC of that size is read whole, for its analysis; the next file then comes in a
        # fresh run of the viewer, so that the memory goes back to what it was.
        await page.evaluate(f"window.big = {big_file('empty.flc', size, True)}, 1")
        await drop_made(page, "window.big")
        line = await page.wait_for(f"{STATE}.startsWith('empty.flc') && {STATE}.includes('not played') && {PROBLEM}", 60)
        check(line.startswith("empty.flc shows nothing: no frame holds a picture"), f"the line for empty.flc: {line!r}")
        renewals, grown = await page.wait_for("vgaPage.renewals && [vgaPage.renewals, vgaPage.grownTo]", 10)
        check(renewals == 1 and grown > size, f"no fresh run after the large file: {renewals}, {grown}")
        await page.evaluate("window.big = null, window.vgaCapture.length = 0")
        await drop(page, [("stripes.flc", stripes.data)])
        await played_whole(page, stripes)
        again = await page.evaluate("vgaPage.memoryBytes()")
        check(again - before <= 4 << 20, f"the wasm memory stayed at {again:,} bytes after a large file")
        print(f"large: {size:,} bytes of zeros refused by their header, wasm memory {before:,} "
              f"bytes before and {after:,} after; a FLIC-looking file of that size read whole "
              f"({grown:,} bytes), and for the next file {again:,} again")

    await on_viewer(env, body)


async def case_race(env):
    size = 200 * 1000 * 1000

    async def body(page, stripes):
        await page.wait_for("vgaPage.runs >= 1", 30)
        await page.evaluate(f"window.big = {big_file('big.flc', size, True)}, 1")
        # The large one, then the small one as soon as the viewer reads the large one.
        await page.evaluate(
            "(() => { window.raced = new Promise((resolve) => {"
            " const small = new File([Uint8Array.from(atob('%s'), c => c.charCodeAt(0))], 'stripes.flc');"
            " const drop = (f) => { const t = new DataTransfer(); t.items.add(f);"
            "   document.dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true})); };"
            " const watch = () => { const s = document.getElementById('state').textContent;"
            "   if (s.startsWith('big.flc - reading 200,000,000')) { drop(small); resolve(s); }"
            "   else setTimeout(watch, 0); };"
            " drop(window.big); watch(); }); return 1; })()" % base64.b64encode(stripes.data).decode())
        raced = await page.evaluate("window.raced")
        await played_whole(page, stripes)
        await asyncio.sleep(0.5)
        state = await page.evaluate(STATE)
        check(state.startswith("stripes.flc"), f"the large file came back: {state!r}")
        problem = await page.evaluate(PROBLEM)
        check(problem.startswith("stripes.flc plays"), f"the line: {problem!r}")
        memory = await page.evaluate("vgaPage.memoryBytes()")
        check(memory < size, f"the large file reached the viewer's memory ({memory:,} bytes)")
        print(f"race: the small file dropped while the viewer read the large one ({raced!r}) "
              f"played; the large one was dropped unread (wasm memory {memory:,} bytes)")

    await on_viewer(env, body)


async def case_unsupported(env):
    folder = site(env.web_dir, env.sample)
    lines = {}

    def reader(key):
        async def body(page):
            text = await page.wait_for("!document.getElementById('message').hidden && "
                                       "document.getElementById('message').className === 'problem' && "
                                       "document.getElementById('message').textContent", 20)
            check("\n" not in text, f"{key}: {text!r}")
            lines[key] = text
        return body

    try:
        for page in ("", "viewer.html"):
            await run_page(env, folder, page, reader(f"no WebAssembly: {page or 'index.html'}"),
                           no_wasm=True)
        for page in ("index.html", "viewer.html"):
            await run_page(env, folder, page, reader(f"file://: {page}"),
                           url="file://" + os.path.join(folder, page))
        for key, text in lines.items():
            word = "WebAssembly" if key.startswith("no WebAssembly") else "web/serve.sh"
            check(word in text, f"{key}: {text!r} does not say {word}")
        print("unsupported: " + "; ".join(f"{k}: {v!r}" for k, v in lines.items()))
    finally:
        shutil.rmtree(folder)


CASES = {"sample": case_sample, "realtime": case_realtime, "longer": case_longer,
         "missing": case_missing, "viewer": case_viewer, "keyboard": case_keyboard,
         "repick": case_repick, "large": case_large, "race": case_race,
         "unsupported": case_unsupported}


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--browser", choices=sorted(BROWSERS), default="chromium")
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("web_dir")
    parser.add_argument("host_bin")
    parser.add_argument("sample")
    args = parser.parse_args()
    if BROWSERS[args.browser][1]() is None:
        print(f"SKIP: {args.browser} is not installed")
        return SKIP
    if not all(os.path.exists(os.path.join(args.web_dir, f)) for f in WEB_FILES):
        print(f"SKIP: no web build in {args.web_dir} (emscripten missing?)")
        return SKIP
    env = Env(args.browser, os.path.abspath(args.web_dir), args.host_bin, os.path.abspath(args.sample))
    try:
        asyncio.run(CASES[args.case](env))
    except Failure as e:
        print(f"FAIL: {args.browser}: {args.case}: {e}")
        return 1
    print(f"PASS: {args.browser}: {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
