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
             the picked file plays and the picture has the keys; Tab from the picture goes
             through the bar's controls in order; Enter on the fullscreen buttons of both
             pages switches fullscreen on, the button stays, with the focus, and Enter leaves;
             on index.html Enter follows the link to the viewer; keys on controls never reach
             the program (the waiting player goes on waiting)
  controls   every control of the viewer's bar by keyboard: play and pause, a frame forward
             and back, the seek bar (End, Home, Right), its frame number and time, the speeds
             from 1/4 to 4, looping, the frame as PNG (flicdump's frame), the animation as GIF
             (flicdump's frames at 4:3, the player's times) and as WebM (its frames, its
             length, its first frame nearest to flicdump's), fullscreen; the picture's keys
             (a number then Enter, End, Home, -)
  touch      the same by taps, and a tap on the picture
  src        viewer.html?src=: a file of the page's site and one of another that allows it
             play, with links that play it again; a 404, a server that does not allow it
             (CORS), a file that is no FLIC and an address that is no web address get one
             line each and no link; the address field opens one by keyboard and by touch
  element    npm pack of the web build, installed by npm into another site, whose own page
             on Python's stock server uses <flic-player src controls loop> and one without
             controls: flicdump's pictures, twice and once, one bar
  layout     both pages at 1280 x 800, 390 x 844 and 844 x 390 (touch) and 1600 x 500 with a
             picture of one colour: the screenshot shows only that colour where the picture
             is, no text or control lies on it or off the page, the picture is as large as
             its space allows at 4:3 (screenshots kept in build/web-shots/)
  axe        axe-core on index.html and viewer.html (empty and playing): no violation
  speed      (Chromium) ?speed=2, 1.5 and 0.25 on virtual time: a frame every 40, 50 and
             290 ms for a file of 70 ms
  repick     the same file picked twice with the file input plays twice
  large      a file of 100 MB that is no FLIC is refused by its header: the wasm memory
             grows by no more than a few MB; a FLIC-looking one of 100 MB is read whole, and
             the next file finds the memory as it was before
  race       a large FLIC-looking file dropped, then a small one while the large one is
             read: the small one plays, the large one is never shown
  unsupported  a browser without WebAssembly, and the pages opened from file://: one line
             each saying what to do

Firefox's WebDriver keys press no button (its headless window has no focus) and headless
Firefox has no fullscreen: there the picture's keys stand in for the buttons, which touch
presses, and fullscreen is seen asked for.

Every case also holds that the page wrote no error to the console (no uncaught exception, no
failed load) but those it expects. WEB_DIR is the web build (index.html, viewer.html, their
.js and .wasm); HOST_BIN holds the host's flicdump and flicmake. Status 0 passed, 1 failed,
77 skipped (no such browser, or no web build).
"""
import argparse
import asyncio
import base64
import json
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
# What every case needs of the web build; site() takes all of its site.txt (of a release's
# folder, every file).
WEB_FILES = ["index.html", "viewer.html", "vga-page.js", "vga-page.css", "player.js",
             "player.wasm", "flic-player.js", "flic-player.wasm"]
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
            # Every row differs from the next, so that a picture scaled by rows shows which.
            raw += bytes(200 if x in bar else (x // 8 + y // 10) % 16 + 16 * (y % 3) for x in range(width))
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
    listed = os.path.join(web_dir, "site.txt")
    if os.path.exists(listed):
        with open(listed) as f:
            files = [line.strip() for line in f if line.strip() and not line.startswith("gameres/")]
    else:
        files = [f for f in os.listdir(web_dir) if os.path.isfile(os.path.join(web_dir, f))
                 and not f.endswith(".gz")]
    for f in files:
        os.symlink(os.path.join(web_dir, f), os.path.join(folder, f))
        if os.path.exists(os.path.join(web_dir, f + ".gz")):  # served as web/serve.py serves them
            os.symlink(os.path.join(web_dir, f + ".gz"), os.path.join(folder, f + ".gz"))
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
                   no_wasm=False, expected_errors=(), url=None, touch=False):
    """Opens path of web_folder (served on 127.0.0.1), or url, and runs body(page); then
    holds that the console has no error but those matching a pattern of expected_errors."""
    server = devtools.Server(web_folder) if web_folder else None
    browser = env.module.Browser(no_wasm)
    page = None
    try:
        page = await browser.page()
        await page.open(url or server.url + path, width, height, virtual_budget_ms,
                        minute_start_ms() if virtual_budget_ms else None, touch=touch)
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
        if server:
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
        # The loading bar counted every byte of the program and the animation, though they came
        # compressed, and knew how many were to come all along.
        loadings = await page.evaluate("vgaPage.loadings")
        whole = os.path.getsize(os.path.join(env.web_dir, "player.wasm")) + os.path.getsize(env.sample)
        check(loadings[-1] == [whole, whole], f"the loading bar read {loadings[-1]}, not {whole} of {whole} bytes")
        unknown = [r for r in loadings if r[1] is None]
        check(not unknown, f"the loading bar did not know the total: {unknown[:3]}")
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
        # Esc stops; L and the speed still work then, and Space plays it again from the start.
        await page.type_key("Escape")
        await page.wait_for(f"{STATE}.includes('(stopped')", 10)
        await page.type_key("l")
        await page.wait_for(f"{STATE}.includes('(loop)') && {STATE}.includes('(stopped')", 10)
        await page.type_key("l")
        await page.wait_for(f"!{STATE}.includes('(loop)') && {STATE}.includes('(stopped')", 10)
        await page.evaluate("vgaPage.request('speed', 8), 1")
        await page.wait_for(f"{STATE}.includes('(2x)') && {STATE}.includes('(stopped')", 10)
        await page.evaluate("vgaPage.request('speed', 4), 1")
        await page.wait_for(f"!{STATE}.includes('(2x)') && {STATE}.includes('(stopped')", 10)
        # The bar's play button plays it again too, and it plays (not paused); then Esc again.
        await page.evaluate("vgaPage.request('pauseOrPlay'), 1")
        await page.wait_for(f"{STATE}.includes('(end)') && !{STATE}.includes('(paused')", 30)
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
    """The id (or tag) of the element with the focus; inside the element's shadow root
    "player:CLASS" (the canvas: "player:canvas")."""
    return await page.evaluate(
        "(() => { const a = document.activeElement; if (!a) return '';"
        " const inner = a.shadowRoot && a.shadowRoot.activeElement;"
        " if (inner) return `${a.id}:${inner.className.split(' ')[0] || inner.tagName.toLowerCase()}`;"
        " return a.id || a.tagName; })()")


async def tab_to(page, target, presses=24):
    """Tab until target (an id, or a tag name) has the focus; every stop on the way."""
    stops = []
    for _ in range(presses):
        await page.type_key("Tab")
        stops.append(await focused(page))
        if stops[-1] == target:
            return stops
    raise Failure(f"Tab never reached {target}: {stops}")


KEY_LINES = "window.vgaCapture.filter(l => l.endsWith(' key')).length"
FULLSCREEN_BUTTON_SHOWN = ("(() => { const b = %s; const r = b.getBoundingClientRect();"
                           " return r.width > 0 && r.height > 0 && r.bottom <= innerHeight &&"
                           " r.right <= innerWidth && getComputedStyle(b).visibility !== 'hidden'; })()")


async def case_keyboard(env):
    stripes = Stripes(env.host_bin)
    work = tempfile.mkdtemp(prefix="vga-kb-")
    short = os.path.join(work, "gameres", "vkr.lib")
    generate_animation(env.host_bin, short, 320, 200, 6, 20, pad=True)
    folder = site(env.web_dir, short)
    controls = ["player:seek", "player:play", "player:back", "player:forward", "player:slower",
                "player:faster", "player:loop", "player:png", "player:gif", "player:webm",
                "player:fullscreen"]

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
        check(await focused(page) == "player:canvas", "the picture does not have the keys after the pick")
        check(await page.evaluate(KEY_LINES) == 0, "keys reached the program while the picker had the focus")
        await page.type_key("Space")  # the picture's: plays again
        await page.wait_for(f"!{STATE}.includes('(end)')", 10)
        if env.chromium:
            # F is the viewer's fullscreen key, as in flicview.
            await page.type_key("f")
            await page.wait_for("document.fullscreenElement && document.fullscreenElement.id == 'player'", 10)
            await page.type_key("f")
            await page.wait_for("!document.fullscreenElement", 10)
        stops = await tab_to(page, "player:fullscreen")
        check(stops == controls, f"the picture's next stops are not the controls in order: {stops}")
        before = await page.evaluate(KEY_LINES)
        if env.chromium:
            # Fullscreen by the button keeps the bar, the button and its focus: Enter again
            # leaves, and never reaches the program.
            await page.type_key("Enter")
            await page.wait_for("document.fullscreenElement && document.fullscreenElement.id == 'player'", 10)
            await asyncio.sleep(0.3)  # the page's answer to the change comes after it
            check(await page.evaluate(FULLSCREEN_BUTTON_SHOWN % (PART % ".fullscreen")),
                  "fullscreen hides the fullscreen button")
            check(await focused(page) == "player:fullscreen", f"the focus went to {await focused(page)}")
            await page.type_key("Enter")
            await page.wait_for("!document.fullscreenElement", 10)
        else:
            await page.type_key("Space")
            await asyncio.sleep(0.2)
        check(await page.evaluate(KEY_LINES) == before, "keys on the fullscreen button reached the program")
        return order + stops

    async def player(page):
        # The player waits for its key after the last picture; the button's keys are not it.
        await page.wait_for("vgaPage.keyWaits > 0", 30)
        stops = await tab_to(page, "fullscreen")
        check(stops == ["A", "fullscreen"], f"the way to the fullscreen button: {stops}")
        if env.chromium:
            await page.type_key("Enter")
            await page.wait_for("!!document.fullscreenElement", 10)
            await asyncio.sleep(0.3)  # the page's answer to the change comes after it
            check(await page.evaluate(FULLSCREEN_BUTTON_SHOWN % "document.getElementById('fullscreen')"),
                  "fullscreen hides the player's fullscreen button")
            check(await focused(page) == "fullscreen", f"the focus went to {await focused(page)}")
            await page.type_key("Enter")
            await page.wait_for("!document.fullscreenElement", 10)
        else:
            await page.type_key("Space")
            await asyncio.sleep(0.2)
        check(await page.evaluate(f"{KEY_LINES} == 0 && !vgaPage.ended"),
              "a key on the fullscreen button reached the waiting player")
        stops += await tab_to(page, "screen")
        back = await tab_to(page, "A")
        await page.type_key("Space")  # the link's (it scrolls, if anything): not the program's
        check(await page.evaluate("vgaPage.keys.length") == 0, "a key on the link reached the program")
        if env.chromium:
            await page.type_key("Enter")
            await page.wait_for("location.pathname.endsWith('/viewer.html')", 10)
        return stops + back

    try:
        stops = []

        async def viewer_body(page):
            stops.extend(await viewer(page))

        async def player_body(page):
            stops.extend(["|"] + await player(page))
        await run_page(env, folder, "viewer.html", viewer_body)
        await run_page(env, folder, "", player_body)
        print(f"keyboard: Tab {' > '.join(stops)}" + (
            "; Enter opened the picker, the pick played, the picture had the keys (F switched "
            "fullscreen on and off); Enter on the fullscreen buttons switched it on, kept the "
            "button and its focus, and Enter again left, never a key for the program; Enter "
            "followed the player's link to the viewer"
            if env.chromium else "; focus moved as on Chromium, and keys on controls never "
            "reached the program (Firefox's WebDriver keys press no control)"))
    finally:
        shutil.rmtree(folder)
        shutil.rmtree(work)
        stripes.close()


# ---- the control bar

VIEW = "vgaPage.view"
SAVED = ("(async () => { const s = document.getElementById('player').lastSaved; if (!s) return null;"
         " const b = new Uint8Array(await s.blob.arrayBuffer()); let t = '';"
         " for (let i = 0; i < b.length; i += 32768) t += String.fromCharCode(...b.subarray(i, i + 32768));"
         " return [s.name, s.type, btoa(t)]; })()")


# The picture's keys for the bar's buttons.
PICTURE_KEYS = {".play": "Space", ".forward": "ArrowRight", ".back": "ArrowLeft", ".slower": "-",
                ".faster": "+", ".loop": "l", ".fullscreen": "f"}


class Bar:
    """The viewer's control bar, used by keyboard (a control focused, then its key) or by
    touch (a tap at its middle), with what the program showed for it. Firefox's WebDriver
    keys press no button (its headless window never has the focus a button's keys need):
    there a button's key on the picture stands in for it, and the buttons without one are
    used by touch alone."""

    def __init__(self, page, how, stripes, pngs, chromium):
        self.page, self.how, self.stripes, self.pngs = page, how, stripes, pngs
        self.by_picture = how == "keyboard" and not chromium

    async def centre(self, part, fraction=0.5):
        return await self.page.evaluate(
            f"(() => {{ const r = {PART % part}.getBoundingClientRect();"
            f" return [r.left + r.width * {fraction}, r.top + r.height / 2]; }})()")

    async def use(self, part, key="Enter"):
        """True when it could be used (by the picture's key on Firefox, where it has one)."""
        if self.how == "touch":
            x, y = await self.centre(part)
            await self.page.tap(x, y)
        elif self.by_picture:
            if part not in PICTURE_KEYS:
                return False
            await self.page.evaluate(f"{PART % 'canvas'}.focus(), 1")
            await self.page.type_key(PICTURE_KEYS[part])
        else:
            await self.page.evaluate(f"{PART % part}.focus(), 1")
            await self.page.type_key(key)
        return True

    async def view(self):
        return await self.page.evaluate(VIEW)

    async def shown(self):
        """The frame the state names, and the hashes of the last showing."""
        lines = await shown_lines(self.page)
        return (await self.view())["frame"], tuple(lines[-1].split()[2:4])

    async def settle(self, condition):
        """Waits until the view holds condition (a JavaScript expression of v)."""
        return await self.page.wait_for(f"(v => v && ({condition}))({VIEW}) && {VIEW}", 10)

    async def on_frame(self, what):
        frame, hashes = await self.shown()
        check(hashes == self.stripes.listing[frame - 1],
              f"{self.how}: {what}: frame {frame} shows {hashes}, flicdump has {self.stripes.listing[frame - 1]}")
        return frame

    async def saved(self, name):
        try:
            await self.page.wait_for(f"(() => {{ const s = document.getElementById('player').lastSaved;"
                                     f" return s && s.name === '{name}'; }})()", 60)
        except TimeoutError:
            note = await self.page.evaluate(f"{PART % '.note'}.textContent")
            raise Failure(f"{self.how}: nothing saved as {name} (the bar says {note!r})")
        saved = await self.page.evaluate(SAVED)
        return base64.b64decode(saved[2])


def png_rgb(data):
    """(width, height, RGB bytes) of a PNG of any colour type (Pillow)."""
    from PIL import Image
    import io
    image = Image.open(io.BytesIO(data)).convert("RGB")
    return image.width, image.height, image.tobytes()


def gif_frames(data):
    """[(RGB bytes, duration ms)] of an animated GIF, as a browser composes it (Pillow)."""
    from PIL import Image, ImageSequence
    import io
    image = Image.open(io.BytesIO(data))
    check(image.size == (320, 240), f"the GIF is {image.size}, not 320 x 240")
    return [(f.convert("RGB").tobytes(), f.info.get("duration")) for f in ImageSequence.Iterator(image)]


def four_by_three(rgb):
    """A 320 x 200 RGB picture at 320 x 240, each row at floor(y * 200 / 240)."""
    return b"".join(rgb[(y * 200 // 240) * 960:(y * 200 // 240 + 1) * 960] for y in range(240))


def webm_frames(data):
    """(frames, seconds, first frame as 640 x 480 RGB) of a WebM video (ffprobe, ffmpeg)."""
    work = tempfile.mkdtemp(prefix="vga-webm-")
    try:
        path = os.path.join(work, "x.webm")
        with open(path, "wb") as f:
            f.write(data)
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                                "-show_entries", "format=duration", "-of", "default=nw=1", path],
                               capture_output=True, text=True, check=True).stdout
        fields = dict(line.split("=", 1) for line in probe.split())
        check(fields.get("codec_name") == "vp8" and fields.get("width") == "640",
              f"the WebM: {fields}")
        first = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                                "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
        return int(fields["nb_read_frames"]), float(fields.get("duration", "0")), first
    finally:
        shutil.rmtree(work)


def doubled(rgb):
    """A 320 x 200 RGB picture at 640 x 480 as the WebM export scales it."""
    rows = []
    for y in range(480):
        row = rgb[(y * 200 // 480) * 960:(y * 200 // 480 + 1) * 960]
        rows.append(b"".join(row[3 * (x >> 1):3 * (x >> 1) + 3] for x in range(640)))
    return b"".join(rows)


async def exported_webm(bar, pngs, frame, said):
    """The WebM export: every frame, its time, the first picture close to flicdump's."""
    how, page = bar.how, bar.page
    count, seconds, first = webm_frames(await bar.saved("stripes.webm"))
    # Lossy (VP8, its colours at half resolution): the first frame is nearest to
    # flicdump's first of all twelve.
    errors = [sum(abs(a - b) for a, b in zip(first, doubled(png))) / len(first) for png in pngs]
    error = errors[0]
    check(count == 12 and error < 0.9 * min(errors[1:]),
          f"{how}: the WebM has {count} frames; its first is off by {[round(e, 1) for e in errors]} a byte "
          "from flicdump's frames")
    check(abs(seconds - 0.36) < 0.05, f"{how}: the WebM lasts {seconds} s, not 0.36 s")
    check(await page.evaluate(f"{VIEW}.frame") == frame, "the exports moved the viewer off its frame")
    said.append(f"PNG exact, GIF 12 frames exact, WebM {count} frames ({seconds:.2f} s, first frame "
                f"within {error:.1f} a byte)")


async def drive_bar(env, how):
    stripes = Stripes(env.host_bin)
    work = tempfile.mkdtemp(prefix="vga-png-")
    subprocess.run([os.path.join(env.host_bin, "flicdump"), "--png", work, stripes.path], check=True,
                   capture_output=True)
    pngs = [read_indexed_png(os.path.join(work, f"frame{n:04d}.png"))[2] for n in range(1, 13)]
    shutil.rmtree(work)
    folder = site(env.web_dir)
    said = []

    async def body(page):
        bar = Bar(page, how, stripes, pngs, env.chromium)
        await page.wait_for("vgaPage.runs >= 1", 30)
        check(await page.evaluate(f"{PART % '.play'}.disabled"), "the bar works with no file")
        await drop(page, [("stripes.flc", stripes.data)])
        await page.wait_for(f"{VIEW} && {VIEW}.name == 'stripes.flc'", 20)
        # Play and pause.
        await page.wait_for(f"{VIEW}.ended", 20)
        await bar.use(".play", "Space")
        await bar.settle("!v.ended && !v.paused")
        await bar.use(".play", "Space")
        await bar.settle("v.paused")
        check(await page.evaluate(f"{PART % '.play'}.getAttribute('aria-label')") == "Play",
              "the play button does not say Play while paused")
        # A frame forward and back.
        frame = (await bar.view())["frame"]
        await bar.use(".forward")
        forward = await bar.on_frame("forward")
        await bar.use(".back")
        back = await bar.on_frame("back")
        check(back == forward - 1 and forward >= frame, f"{how}: forward {frame} -> {forward}, back -> {back}")
        # The seek bar: to the end, to the start, then by one; by touch at three quarters.
        if how == "touch":
            x, y = await bar.centre(".seek", 0.75)
            await page.tap(x, y)
            target = await bar.settle("v.frame >= 7 && v.frame <= 11")
            await bar.on_frame("a tap on the seek bar")
            said.append(f"a tap at 3/4 of the seek bar went to frame {target['frame']}")
        else:
            await page.evaluate(f"{PART % '.seek'}.focus(), 1")
            await page.type_key("End")
            await bar.settle("v.frame == 12")
            await bar.on_frame("End on the seek bar")
            await page.type_key("Home")
            await bar.settle("v.frame == 1")
            await page.type_key("ArrowRight")
            await bar.settle("v.frame == 2")
            await bar.on_frame("Right on the seek bar")
            said.append("End, Home and Right on the seek bar went to frames 12, 1 and 2")
        text = await page.evaluate(f"{PART % '.time'}.textContent")
        view = await bar.view()
        at = (view["frame"] - 1) * view["frameMs"]
        check(text.startswith(f"frame {view['frame']} of 12 \u00b7 0:{at // 1000:02d}.{at % 1000 // 10:02d} / 0:00.36"),
              f"the time reads {text!r} at frame {view['frame']} (30 ms a frame)")
        # Speed down to a quarter and up to four times, each step shown.
        seen = []
        for part, count in ((".slower", 3), (".faster", 7)):
            for _ in range(count):
                before = (await bar.view())["speed"]
                await bar.use(part)
                view = await bar.settle(f"v.speed != {before}")
                seen.append(view["speed"])
        check(seen == [0.75, 0.5, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4], f"{how}: speeds {seen}")
        check(await page.evaluate(f"{PART % '.faster'}.disabled && {STATE}.includes('(4x)') &&"
                                  f" {PART % '.speed'}.textContent == '4x'"),
              "4x is not shown, or faster still works")
        await bar.use(".slower")
        await bar.settle("v.speed == 3")
        # Loop on and off.
        await bar.use(".loop")
        await bar.settle("v.loop")
        check(await page.evaluate(f"{PART % '.loop'}.getAttribute('aria-pressed') == 'true' && {STATE}.includes('(loop)')"),
              "looping is not shown on the button and in the state")
        await bar.use(".loop")
        await bar.settle("!v.loop")
        # The frame as a PNG: the screen's pixels, flicdump's frame.
        frame = await bar.on_frame("before the PNG")
        if await bar.use(".png"):
            png = await bar.saved(f"stripes-frame{frame:04d}.png")
            check(png_rgb(png) == (320, 200, pngs[frame - 1]), f"{how}: the PNG is not flicdump's frame {frame}")
            # The animation as a GIF: every frame, its colours exact, at 4:3, the player's time.
            await bar.use(".gif")
            frames = gif_frames(await bar.saved("stripes.gif"))
            check([d for _, d in frames] == [60] + [30] * 11, f"{how}: the GIF's times {[d for _, d in frames]}")
            bad = [n + 1 for n, (rgb, _) in enumerate(frames) if rgb != four_by_three(pngs[n])]
            check(not bad, f"{how}: GIF frames {bad} differ from flicdump's")
            await bar.use(".webm")
            await exported_webm(bar, pngs, frame, said)
        # Fullscreen on and off by the button, which stays. (Headless Firefox has no
        # fullscreen: there the element is seen to ask for it.)
        await bar.use(".fullscreen")
        if env.chromium:
            await page.wait_for("!!document.fullscreenElement && document.fullscreenElement.id == 'player'", 10)
            await asyncio.sleep(0.3)  # the page's answer to the change comes after it
            check(await page.evaluate(FULLSCREEN_BUTTON_SHOWN % (PART % ".fullscreen")), "fullscreen hides its button")
            await bar.use(".fullscreen")
            await page.wait_for("!document.fullscreenElement", 10)
        else:
            await page.wait_for("document.getElementById('player').fullscreenAsks == 1", 10)
        if how == "touch":
            # A tap on the picture pauses and plays.
            paused = (await bar.view())["paused"]
            x, y = await page.evaluate(f"(() => {{ const r = {PART % 'canvas'}.getBoundingClientRect();"
                                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            await page.tap(x, y)
            await bar.settle(f"v.paused != {str(paused).lower()} || v.ended")
        else:
            # The picture's keys: a number then Enter, Home, End, + and -.
            await page.evaluate(f"{PART % 'canvas'}.focus(), 1")
            for key in ("5", "Enter"):
                await page.type_key(key)
            await bar.settle("v.frame == 5")
            await bar.on_frame("5 then Enter")
            await page.type_key("End")
            await bar.settle("v.frame == 12")
            await page.type_key("Home")
            await bar.settle("v.frame == 1")
            await page.type_key("-")
            await bar.settle("v.speed == 2")
            said.append("5 Enter, End, Home and - on the picture")

    try:
        await run_page(env, folder, "viewer.html", body, touch=how == "touch", width=1280, height=800)
        print(f"{how}: every control of the bar worked: play/pause, frame forward and back with "
              f"flicdump's pictures, " + "; ".join(said) + "; speeds 1/4 to 4 shown; loop shown; "
              "fullscreen on and off with the button kept")
    finally:
        shutil.rmtree(folder)
        stripes.close()


async def case_controls(env):
    await drive_bar(env, "keyboard")


async def case_touch(env):
    await drive_bar(env, "touch")


# ---- files by address

class Origin:
    """Another site on 127.0.0.1 (another port: another origin) serving folder, with an
    Access-Control-Allow-Origin header for any page when cors."""

    def __init__(self, folder, cors):
        import functools
        import http.server
        import threading

        class Handler(http.server.SimpleHTTPRequestHandler):
            def end_headers(self):
                if cors:
                    self.send_header("Access-Control-Allow-Origin", "*")
                super().end_headers()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                     functools.partial(Handler, directory=folder))
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


async def case_src(env):
    from urllib.parse import quote
    stripes = Stripes(env.host_bin)
    folder = site(env.web_dir)
    shutil.copyfile(stripes.path, os.path.join(folder, "stripes.flc"))
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write("no animation here\n" * 20)
    others = tempfile.mkdtemp(prefix="vga-other-")
    shutil.copyfile(stripes.path, os.path.join(others, "stripes.flc"))
    open_site, closed_site = Origin(others, True), Origin(others, False)
    said = []

    async def one(src, line, plays):
        """viewer.html?src=src: the line about it, and for one that plays flicdump's pictures
        and the links to it; the share link plays it again."""
        async def body(page):
            got = await page.wait_for(f"{STATE}.includes('(end)') || {STATE}.includes('not played') ? {PROBLEM} : ''", 30)
            check("\n" not in got and got.startswith(line), f"?src={src}: {got!r}, not {line!r}")
            links = await page.evaluate("document.getElementById('links').hidden ? null :"
                                        " [document.getElementById('source').href, document.getElementById('share').href]")
            if not plays:
                check(links is None, f"?src={src}: links offered to what does not play: {links}")
                said.append(got)
                return
            check_pictures(await shown_lines(page), stripes.listing)
            check(links is not None, f"?src={src}: no link to what plays")
            await page.evaluate(f"window.before = 1, location.href = {links[1]!r}, 1")
            await page.wait_for(f"!window.before && {STATE}.includes('(end)')", 30)
            check_pictures(await shown_lines(page), stripes.listing)
            said.append(f"{src} played, and so did its link {links[1].split('/')[-1]}")
        expected = [r"stripes\.flc", r"nothing\.flc"] if not plays else []
        await run_page(env, folder, f"viewer.html?src={quote(src, safe='')}", body, expected_errors=expected)

    try:
        await one("stripes.flc", "stripes.flc plays: all 12", True)
        await one(open_site.url + "stripes.flc", "stripes.flc plays: all 12", True)
        await one("nothing.flc", "nothing.flc cannot be read: the server at 127.0.0.1", False)
        await one(closed_site.url + "stripes.flc", "stripes.flc cannot be read: the server at 127.0.0.1:"
                  f"{closed_site.httpd.server_address[1]} did not answer, or does not let this page read "
                  "the file (CORS", False)
        await one("notes.txt", "notes.txt is not an FLI/FLC file: its magic is 0x696E", False)
        await one("javascript:alert(1)", "javascript:alert(1) cannot be read: it is not an address", False)

        # The address field opens ?src= too: typed and Enter (Chromium's keys type; Firefox's
        # WebDriver keys press no control), or written and its Open button tapped.
        async def form(page):
            for how in (["keyboard", "touch"] if env.chromium else ["touch"]):
                await page.wait_for("vgaPage.runs >= 1", 30)
                if how == "keyboard":
                    await page.evaluate("document.getElementById('src').focus(), 1")
                    await page.send("Input.insertText", text=open_site.url + "stripes.flc")
                    await page.evaluate("window.before = 1")
                    await page.type_key("Enter")
                else:
                    await page.evaluate(f"document.getElementById('src').value = {open_site.url + 'stripes.flc'!r},"
                                        " window.before = 1")
                    x, y = await page.evaluate("(() => { const r = document.querySelector('#address button')"
                                               ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                    await page.tap(x, y)
                await page.wait_for(f"!window.before && {STATE}.includes('(end)')", 30)
                check_pictures(await shown_lines(page), stripes.listing)
                said.append(f"the address field by {how} played it")
                await page.evaluate("window.before = 1, location.href = 'viewer.html', 1")
                await page.wait_for("!window.before", 30)
        await run_page(env, folder, "viewer.html", form, touch=True)
        print("src: " + "; ".join(said))
    finally:
        open_site.close()
        closed_site.close()
        shutil.rmtree(folder)
        shutil.rmtree(others)
        stripes.close()


# ---- the element on a page that is not ours

async def case_element(env):
    """npm pack of the web build's package, installed into another site as a person installs
    it, and used there by a page of its own on Python's stock server: one element with
    controls and loop plays the file twice with flicdump's pictures, one without controls has
    no bar."""
    import functools
    import http.server
    import threading
    npm = shutil.which("npm")
    if npm is None:
        print("SKIP: npm is not installed")
        raise SystemExit(SKIP)
    stripes = Stripes(env.host_bin)
    work = tempfile.mkdtemp(prefix="vga-npm-")
    try:
        packed = subprocess.run([npm, "pack", "--pack-destination", work, "--loglevel=error"],
                                cwd=env.web_dir, check=True, capture_output=True, text=True).stdout.split()[-1]
        listing = subprocess.run(["tar", "tzf", os.path.join(work, packed)], check=True,
                                 capture_output=True, text=True).stdout.split()
        for needed in ("flic-player.js", "flic-player.wasm", "README.md", "gifenc.esm.js", "webm-muxer.esm.js"):
            check(f"package/{needed}" in listing, f"{packed} has no {needed}: {listing}")
        other = os.path.join(work, "site")
        os.makedirs(other)
        with open(os.path.join(other, "package.json"), "w") as f:
            f.write('{"name": "someone-else", "private": true}\n')
        subprocess.run([npm, "install", "--offline", "--no-audit", "--no-fund", "--loglevel=error",
                        os.path.join(work, packed)], cwd=other, check=True, capture_output=True)
        shutil.copyfile(stripes.path, os.path.join(other, "clip.flc"))
        with open(os.path.join(other, "index.html"), "w") as f:
            f.write('<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Someone else\'s page</title>'
                    '</head><body><main><h1>My animations</h1>'
                    '<script src="node_modules/vgaplayer-flic-player/flic-player.js"></script>'
                    '<flic-player id="a" src="clip.flc" controls loop style="width: 480px"></flic-player>'
                    '<flic-player id="b" src="clip.flc" style="width: 320px"></flic-player>'
                    '</main></body></html>\n')
        httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(
            type("Quiet", (http.server.SimpleHTTPRequestHandler,), {"log_message": lambda *a: None}),
            directory=other))
        threading.Thread(target=httpd.serve_forever, daemon=True).start()

        async def body(page):
            shows = "document.getElementById('%s').engine.lines.filter(l => l.includes(' show '))"
            one_pass = len(stripes.listing) + 1
            await page.wait_for(f"{shows % 'a'}.length >= {2 * one_pass} && {shows % 'b'}.length >= {one_pass}", 60)
            for player, passes in (("a", 2), ("b", 1)):
                lines = await page.evaluate(shows % player)
                for n in range(passes):
                    check_pictures(lines[n * one_pass:(n + 1) * one_pass], stripes.listing)
            bars = await page.evaluate("['a', 'b'].map(id => { const r = document.getElementById(id)"
                                       ".shadowRoot.querySelector('.bar').getBoundingClientRect(); return r.height; })")
            check(bars[0] > 20 and bars[1] == 0, f"the bars' heights: {bars}")
            size = await page.evaluate("(() => { const r = document.getElementById('a').getBoundingClientRect();"
                                       " return [r.width, r.height]; })()")
            check(size[0] == 480 and 360 < size[1] < 480, f"the element with controls is {size}")

        try:
            await run_page(env, None, "", body, url=f"http://127.0.0.1:{httpd.server_address[1]}/index.html",
                           expected_errors=[r"favicon\.ico"])
        finally:
            httpd.shutdown()
            httpd.server_close()
        print(f"element: {packed} ({len(listing)} files) installed by npm into another site; its page "
              "with <flic-player src controls loop> played the file twice with flicdump's pictures, "
              "the one without controls once, without a bar")
    finally:
        shutil.rmtree(work)
        stripes.close()


# ---- the layout

# Everything of the page that shows text or is a control, as rectangles of the viewport, the
# element's shadow root too; and the picture's.
LAYOUT = """(() => {
  const player = document.getElementById('player');
  const canvas = player ? player.shadowRoot.querySelector('canvas') : document.getElementById('screen');
  const c = canvas.getBoundingClientRect();
  const boxes = [];
  const seen = (el) => el.checkVisibility ? el.checkVisibility({opacityProperty: true, visibilityProperty: true})
    : el.getClientRects().length > 0;
  const walk = (root) => {
    const texts = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = texts.nextNode(); n; n = texts.nextNode()) {
      if (!n.textContent.trim() || !n.parentElement || !seen(n.parentElement)) continue;
      if (n.parentElement.closest('style, script')) continue;
      const range = document.createRange();
      range.selectNodeContents(n);
      for (const r of range.getClientRects()) boxes.push([n.textContent.trim().slice(0, 30), r.left, r.top, r.right, r.bottom]);
    }
    for (const el of root.querySelectorAll('button, input, progress, summary, svg')) {
      if (!seen(el)) continue;
      const r = el.getBoundingClientRect();
      if (r.width && r.height) boxes.push([el.tagName + '.' + (el.className.baseVal ?? el.className), r.left, r.top, r.right, r.bottom]);
    }
  };
  walk(document.body);
  if (player) walk(player.shadowRoot);
  const over = boxes.filter(([, l, t, r, b]) => l < c.right - 0.5 && r > c.left + 0.5 && t < c.bottom - 0.5 && b > c.top + 0.5);
  const outside = boxes.filter(([, l, t, r, b]) => l < -0.5 || r > innerWidth + 0.5);
  return {picture: [c.left, c.top, c.right, c.bottom], over, outside,
          wide: document.documentElement.scrollWidth > innerWidth};
})()"""


def flat_animation(host_bin, out, pad):
    """Two frames of 320 x 200 in one colour, index 1 = (63, 0, 63): magenta on the screen."""
    raw = bytearray()
    palette = bytearray(768)
    palette[3:6] = bytes((63, 0, 63))
    for _ in range(2):
        raw += bytes([1]) * (320 * 200) + palette
    work = tempfile.mkdtemp(prefix="vga-flat-")
    try:
        source = os.path.join(work, "frames.raw")
        with open(source, "wb") as f:
            f.write(raw)
        command = [os.path.join(host_bin, "flicmake"), "--raw", "320x200", "--speed", "70", "-o", out, source]
        if not pad:
            command.insert(1, "--no-pad")
        subprocess.run(command, check=True, capture_output=True)
    finally:
        shutil.rmtree(work)


# The three sizes: a laptop, a phone upright (touch), a phone on its side (touch); and a
# screen far wider than 4:3.
SIZES = [(1280, 800, False), (390, 844, True), (844, 390, True), (1600, 500, False)]


async def case_layout(env):
    """Each page at each size, with a picture of one colour on the screen: the screenshot
    shows nothing but that colour where the picture is (no text, no control over it), no
    text or control lies on the picture's rectangle or off the page, and the picture is as
    large as the space left to it allows at 4:3. The screenshots stay in build/web-shots/
    for a person to look at."""
    from PIL import Image
    work = tempfile.mkdtemp(prefix="vga-layout-")
    animation = os.path.join(work, "gameres", "vkr.lib")
    flat_animation(env.host_bin, animation, pad=True)
    folder = site(env.web_dir, animation)
    flat = os.path.join(folder, "flat.flc")
    flat_animation(env.host_bin, flat, pad=False)
    shots = os.path.join(os.path.dirname(os.path.abspath(env.web_dir)), "web-shots")
    os.makedirs(shots, exist_ok=True)
    said = []

    def body_for(name, width, height):
        async def body(page):
            if name == "viewer":
                await page.wait_for(f"{STATE}.includes('(end)')", 30)
            else:
                await page.wait_for("vgaPage.keyWaits > 0", 30)  # the hint shows below the picture
            await asyncio.sleep(0.3)  # the last layout settles
            layout = await page.evaluate(LAYOUT)
            shot = os.path.join(shots, f"{env.browser}-{name}-{width}x{height}.png")
            await page.screenshot(shot)
            image = Image.open(shot).convert("RGB")
            left, top, right, bottom = layout["picture"]
            inner = [int(left) + 1, int(top) + 1, int(right + 0.999) - 1, int(bottom + 0.999) - 1]
            colours = image.crop(inner).getcolors(1 << 20)
            others = sorted((n, c) for n, c in colours if c != (255, 0, 255))
            where = f"{name} at {width} x {height}"
            check(not others, f"{where}: the picture shows {others[-3:]} besides its magenta ({shot})")
            check(not layout["over"], f"{where}: on the picture: {layout['over'][:4]} ({shot})")
            check(not layout["outside"] and not layout["wide"], f"{where}: off the page: {layout['outside'][:4]}")
            w, h = right - left, bottom - top
            check(abs(w * 3 - h * 4) <= 4, f"{where}: the picture is {w} x {h}, not 4:3")
            # As large as it can be: it fills the width, or the height its box has.
            box = await page.evaluate(
                "(() => { const p = document.getElementById('player');"
                " const b = p ? p.shadowRoot.querySelector('.screen') : document.getElementById('stage');"
                " const r = b.getBoundingClientRect(); return [r.width, r.height]; })()")
            check(abs(w - box[0]) <= 1 or abs(h - box[1]) <= 1, f"{where}: the picture {w} x {h} in a box {box}")
            check(w >= 0.5 * min(width, height * 4 / 3), f"{where}: the picture is small: {w} x {h}")
            if name == "viewer":
                tall = await page.evaluate("document.getElementById('player').getBoundingClientRect().height")
                check(tall <= height + 0.5, f"{where}: the picture and its bar are {tall} px high, more than the screen")
            said.append(f"{where}: {w:.0f} x {h:.0f}")
        return body

    try:
        for width, height, touch in SIZES:
            await run_page(env, folder, "", body_for("player", width, height), width=width, height=height, touch=touch)
            await run_page(env, folder, "viewer.html?src=flat.flc", body_for("viewer", width, height),
                           width=width, height=height, touch=touch)
        print("layout: the picture alone where it is, nothing on it or off the page: " + "; ".join(said) +
              f" (screenshots in {shots})")
    finally:
        shutil.rmtree(folder)
        shutil.rmtree(work)


# ---- accessibility

AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "node_modules",
                   "axe-core", "axe.min.js")


async def case_axe(env):
    """axe-core (from npm, web/package.json) on the player's page and on the viewer playing a
    file: no violation of any rule it runs."""
    if not os.path.exists(AXE):
        print("SKIP: no axe-core in web/node_modules (npm ci in web/)")
        raise SystemExit(SKIP)
    with open(AXE) as f:
        axe = f.read()
    stripes = Stripes(env.host_bin)
    folder = site(env.web_dir, env.sample)
    shutil.copyfile(stripes.path, os.path.join(folder, "stripes.flc"))
    said = []

    def body_for(name, ready):
        async def body(page):
            await page.wait_for(ready, 30)
            await page.evaluate("(() => { const s = document.createElement('script'); s.textContent = %s;"
                                " document.head.append(s); return 1; })()" % json.dumps(axe))
            result = await page.evaluate("axe.run(document, {resultTypes: ['violations']}).then(r =>"
                                         " [r.violations.map(v => [v.id, v.impact, v.nodes.map(n => n.target.join(' ')).slice(0, 3)]),"
                                         " r.passes.length])")
            violations, passes = result
            check(not violations, f"{name}: axe-core: {violations}")
            said.append(f"{name}: 0 violations, {passes} rules passed")
        return body

    try:
        await run_page(env, folder, "", body_for("index.html", "vgaPage.stats.shows > 2"))
        await run_page(env, folder, "viewer.html", body_for("viewer.html before a file", "vgaPage.runs >= 1"))
        await run_page(env, folder, "viewer.html?src=stripes.flc",
                       body_for("viewer.html playing", f"{STATE}.includes('(end)')"))
        print(f"axe: axe-core {re.search(r'axe v([0-9.]+)', axe).group(1)}: " + "; ".join(said))
    finally:
        shutil.rmtree(folder)
        stripes.close()


# ---- speed

async def case_speed(env):
    """The viewer at 2, 1.5 and 1/4 times a file's speed (?speed=), on Chromium's virtual
    time: at 70 ms a frame the player's threshold is 7 hundredths; scaled it is 3.5, 4.67 and
    28, so a frame comes every 40, 50 and 290 ms, to the millisecond, with flicdump's
    pictures."""
    if not env.chromium:
        print("SKIP: exact times need Chromium's virtual time")
        raise SystemExit(SKIP)
    work = tempfile.mkdtemp(prefix="vga-speed-")
    clip = os.path.join(work, "clip.flc")
    generate_animation(env.host_bin, clip, 320, 200, 12, 70, pad=False)
    listing = flicdump_listing(env.host_bin, clip)
    folder = site(env.web_dir)
    shutil.copyfile(clip, os.path.join(folder, "clip.flc"))
    said = []

    def body_for(speed, period):
        async def body(page):
            await page.wait_event("Emulation.virtualTimeBudgetExpired", 120)
            capture = await page.evaluate("window.vgaCapture")
            check_pictures([l for l in capture if " show " in l], listing)
            times = [e[0] for e in shows(capture)]
            intervals = [b - a for a, b in zip(times[1:], times[2:])]
            check(all(abs(i - period) <= 1 for i in intervals), f"at {speed}x: intervals {intervals}, not {period} ms")
            check(f"({speed}x)" in await page.evaluate(STATE), f"the state does not show {speed}x")
            said.append(f"{speed}x: every {period} ms")
        return body

    try:
        for speed, period in ((2, 40), (1.5, 50), (0.25, 290)):
            await run_page(env, folder, f"viewer.html?src=clip.flc&speed={speed}", body_for(speed, period),
                           virtual_budget_ms=2000 + 14 * period)
        print("speed: " + "; ".join(said) + ", with flicdump's pictures")
    finally:
        shutil.rmtree(folder)
        shutil.rmtree(work)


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

    def reader(key, viewer):
        async def body(page):
            where = MESSAGE if viewer else "document.getElementById('message')"
            text = await page.wait_for(f"!{where}.hidden && {where}.className.includes('problem') && "
                                       f"{where}.textContent.trim()", 20)
            check("\n" not in text.strip(), f"{key}: {text!r}")
            # One line, once: nothing else on the page says it again.
            again = await page.evaluate("document.body.innerText")
            check(text.strip() not in again or not viewer, f"{key}: the line stands twice")
            lines[key] = text.strip()
        return body

    try:
        for page in ("", "viewer.html"):
            await run_page(env, folder, page, reader(f"no WebAssembly: {page or 'index.html'}", bool(page)),
                           no_wasm=True)
        for page in ("index.html", "viewer.html"):
            await run_page(env, folder, page, reader(f"file://: {page}", page == "viewer.html"),
                           url="file://" + os.path.join(folder, page))
        for key, text in lines.items():
            word = "WebAssembly" if key.startswith("no WebAssembly") else "serve.py"
            check(word in text, f"{key}: {text!r} does not say {word}")
        print("unsupported: " + "; ".join(f"{k}: {v!r}" for k, v in lines.items()))
    finally:
        shutil.rmtree(folder)


CASES = {"speed": case_speed, "layout": case_layout, "axe": case_axe, "controls": case_controls, "touch": case_touch, "src": case_src, "element": case_element, "sample": case_sample, "realtime": case_realtime, "longer": case_longer,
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
