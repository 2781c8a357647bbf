#!/usr/bin/python3
"""The web page in a real headless Chromium, held against the host's own tools.

usage: browser_tests.py CASE WEB_DIR HOST_BIN SAMPLE

  sample    the sample plays on virtual time to its last frame: every picture shown has
            flicdump's hashes, in order (the first twice); the showings keep exactly to
            the period (to the capture's millisecond); the canvas holds flicdump --png's last frame pixel for pixel;
            a key press then ends it: key, mode 3, exit 0
  realtime  a short generated animation, served as GAMERES/VKR.LIB (another letter case),
            on the real clock with ?keys=1000: flicdump's hashes, 99% of the intervals
            within 10 ms of the period, the key pressed during playback ends the wait at
            once
  longer    the sample one byte longer: mode 13, mode 3, exit 0 and no key wait; a key
            then plays again without a reload, with the same result
  missing   no animation beside the page: the same
  viewer    viewer.html: a small generated file dropped on it plays with flicdump's hashes
            and shows flicdump --info's summary; Space pauses and Right steps; a garbled
            file plays as far as the reader goes; a file that is no FLIC, and a truncated
            one, get one line each; the page then plays the next file

WEB_DIR is the web build (index.html, viewer.html, their .js and .wasm); HOST_BIN holds
the host's flicdump and flicmake. Status 0 passed, 1 failed, 77 skipped (no chromium or no
web build).
"""
import asyncio
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import devtools  # noqa: E402
except ImportError as missing:  # python3-websockets
    print(f"SKIP: {missing}")
    sys.exit(77)

SKIP = 77
PERIOD_MS = 80  # speed 70 ms: a frame is due when 8 hundredths have passed
WEB_FILES = ["index.html", "viewer.html", "vga-page.js", "vga-page.css", "player.js",
             "player.wasm", "viewer.js", "viewer.wasm"]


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


# ---- the page

def site(web_dir, animation=None, name="gameres/vkr.lib", extra=b""):
    """A folder like build-web/ with the given animation (or none) at name."""
    folder = tempfile.mkdtemp(prefix="vga-site-")
    for f in WEB_FILES:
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


async def run_page(web_folder, path, body, virtual_budget_ms=None, width=960, height=720):
    server = devtools.Server(web_folder)
    browser = devtools.Browser()
    page = None
    try:
        page = await browser.page()
        await page.open(server.url + path, width, height, virtual_budget_ms,
                        minute_start_ms() if virtual_budget_ms else None)
        await body(page)
    except Exception:
        if page is not None and page.console:
            print("console of the page:\n  " + "\n  ".join(page.console[-20:]))
        raise
    finally:
        if page is not None:
            page.reader.cancel()
            await page.socket.close()
        browser.close()
        server.close()


# ---- the cases

async def case_sample(web_dir, host_bin, sample):
    listing = flicdump_listing(host_bin, sample)
    work = tempfile.mkdtemp(prefix="vga-png-")
    subprocess.run([os.path.join(host_bin, "flicdump"), "--png", work, sample], check=True,
                   capture_output=True)
    last_png = read_indexed_png(os.path.join(work, f"frame{len(listing):04d}.png"))
    shutil.rmtree(work)
    folder = site(web_dir, sample)

    async def body(page):
        # 344 showings 80 ms apart take 27.5 s of virtual time.
        await page.wait_event("Emulation.virtualTimeBudgetExpired", 120)
        capture = await page.evaluate("window.vgaCapture")
        check(events(capture)[0][1:] == ("mode", "13"), f"first line {capture[0]}")
        check_pictures(capture, listing)
        times = [e[0] for e in shows(capture)]
        intervals = [b - a for a, b in zip(times, times[1:])]
        # The first showing comes at any point of a hundredth; from then on each one falls
        # due on a hundredth's boundary, exactly a period after the one before: to the
        # millisecond that the capture rounds to, and without drift.
        check(PERIOD_MS - 10 < intervals[0] <= PERIOD_MS + 1, f"first interval {intervals[0]} ms")
        off = [(i + 2, t - times[1]) for i, t in enumerate(times[2:])
               if abs(t - times[1] - PERIOD_MS * (i + 1)) > 1]
        check(not off, f"showings off the {PERIOD_MS} ms schedule on virtual time: {off[:5]}")
        check(events(capture)[-1][1] == "show", f"the player did not wait for a key: {capture[-3:]}")
        width, height, rgb = await canvas_rgb(page)
        check((width, height) == (320, 200), f"canvas {width} x {height}")
        check(rgb == last_png[2], "the canvas differs from flicdump --png's last frame")
        await page.key(" ", "Space", " ", 32)
        await page.wait_for("window.vgaCapture.some(l => l.endsWith(' exit 0'))", 20)
        capture = await page.evaluate("window.vgaCapture")
        tail = [e[1:] for e in events(capture)[-3:]]
        check(tail == [("key",), ("mode", "3"), ("exit", "0")], f"after the key: {capture[-3:]}")
        print(f"sample: {len(times)} showings, {PERIOD_MS} ms apart; the last picture equals "
              f"flicdump --png's; a key ended it with status 0")

    try:
        await run_page(folder, "", body, virtual_budget_ms=40000)
    finally:
        shutil.rmtree(folder)


async def case_realtime(web_dir, host_bin, sample):
    del sample
    work = tempfile.mkdtemp(prefix="vga-rt-")
    animation = os.path.join(work, "gameres", "vkr.lib")
    generate_animation(host_bin, animation, 320, 200, 50, 70, pad=True)
    listing = flicdump_listing(host_bin, animation)
    folder = site(web_dir, animation, name="GAMERES/VKR.LIB")

    async def body(page):
        await page.wait_for("window.vgaCapture.some(l => l.includes(' exit '))", 30, poll=0.25)
        capture = await page.evaluate("window.vgaCapture")
        check_pictures(capture, listing)
        times = [e[0] for e in shows(capture)]
        intervals = sorted(abs(b - a - PERIOD_MS) for a, b in zip(times[1:], times[2:]))
        p99 = intervals[min(len(intervals) - 1, round(0.99 * (len(intervals) - 1)))]
        check(p99 <= 10, f"p99 of the distance from {PERIOD_MS} ms is {p99} ms: {intervals[-5:]}")
        tail = [e[1:] for e in events(capture)[-3:]]
        check(tail == [("key",), ("mode", "3"), ("exit", "0")], f"the end: {capture[-4:]}")
        check(events(capture)[-3][0] - times[-1] < 50, "the kept key did not end the wait at once")
        print(f"realtime: {len(times)} showings; distance from {PERIOD_MS} ms: p99 {p99} ms, "
              f"largest {intervals[-1]} ms; the key of 1,000 ms ended the wait at once")

    try:
        await run_page(folder, "?keys=1000", body)
    finally:
        shutil.rmtree(folder)
        shutil.rmtree(work)


async def refused(web_dir, animation, extra, what):
    folder = site(web_dir, animation, extra=extra) if animation else site(web_dir)

    async def body(page):
        expected = [("mode", "13"), ("mode", "3"), ("exit", "0")]
        for run in (1, 2):
            await page.wait_for(f"vgaPage.runs == {run} && "
                                "window.vgaCapture.some(l => l.includes(' exit '))", 30)
            capture = await page.evaluate("window.vgaCapture")
            check([e[1:] for e in events(capture)] == expected, f"run {run}: {capture}")
            if run == 1:
                check(await page.evaluate("vgaPage.ended"), "no end state")
                await page.key("Enter", "Enter", "\r", 13)
        print(f"{what}: mode 13, mode 3, exit 0 without a key; played again without a reload")

    try:
        await run_page(folder, "", body)
    finally:
        shutil.rmtree(folder)


async def case_longer(web_dir, host_bin, sample):
    del host_bin
    await refused(web_dir, sample, b"\0", "longer")


async def case_missing(web_dir, host_bin, sample):
    del host_bin, sample
    await refused(web_dir, None, b"", "missing")


async def drop(page, name, data):
    await page.evaluate(
        "(() => { const bytes = Uint8Array.from(atob('%s'), c => c.charCodeAt(0));"
        " const t = new DataTransfer(); t.items.add(new File([bytes], '%s'));"
        " document.dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true}));"
        " })()" % (base64.b64encode(data).decode(), name))


async def case_viewer(web_dir, host_bin, sample):
    del sample
    work = tempfile.mkdtemp(prefix="vga-view-")
    path = os.path.join(work, "stripes.flc")
    generate_animation(host_bin, path, 320, 200, 12, 20, pad=False)
    listing = flicdump_listing(host_bin, path)
    info = flicdump_info(host_bin, path).replace(path, "stripes.flc")
    with open(path, "rb") as f:
        data = f.read()
    folder = site(web_dir)
    state = "document.getElementById('state').textContent"
    problem = "document.getElementById('problem').textContent"

    async def body(page):
        await page.wait_for("vgaPage.runs >= 1", 30)
        await drop(page, "stripes.flc", data)
        await page.wait_for(f"{state}.includes('(end)')", 30)
        capture = await page.evaluate("window.vgaCapture")
        check_pictures([l for l in capture if " show " in l], listing)
        shown_info = await page.evaluate("document.getElementById('info').textContent")
        check(shown_info == info, f"the summary differs from flicdump --info:\n{shown_info}")
        check(await page.evaluate(problem) == "", "a problem line for a good file")

        # Space at the end plays again; Space pauses; Right shows one more frame.
        await page.key(" ", "Space", " ", 32)
        await page.wait_for(f"!{state}.includes('(end)')", 10)
        await page.key(" ", "Space", " ", 32)
        await page.wait_for(f"{state}.includes('(paused)')", 10)
        before = await page.evaluate(f"{state}")
        count = await page.evaluate("window.vgaCapture.filter(l => l.includes(' show ')).length")
        # Two steps: the first may show the primed picture its second time, as the player does.
        for _ in range(2):
            await page.key("ArrowRight", "ArrowRight", "", 39)
        await page.wait_for(f"window.vgaCapture.filter(l => l.includes(' show ')).length == {count + 2}", 10)
        after = await page.evaluate(f"{state}")
        frame = lambda text: int(text.split(" frame ")[1].split()[0])  # noqa: E731
        check(frame(after) > frame(before) and "(paused)" in after, f"steps: {before!r} then {after!r}")
        await asyncio.sleep(0.3)  # paused: nothing more is shown
        check(await page.evaluate("window.vgaCapture.filter(l => l.includes(' show ')).length")
              == count + 2, "pictures shown while paused")

        # Garbage in every frame after the first: the decoders' bounds hold (no trap, no
        # hang), whatever the reader makes of it.
        garbled = bytearray(data)
        for i in range(len(data) // 4, len(data), 7):
            garbled[i] ^= 0x5A
        await drop(page, "garbled.flc", bytes(garbled))
        await page.wait_for(f"{state}.startsWith('garbled.flc') && "
                            f"({state}.includes('(end)') || {state}.includes('not played'))", 10)
        for name, bad, words in (("notes.txt", b"no animation here " * 20, "is not an FLI/FLC file"),
                                 ("cut.flc", data[:len(data) // 2], "is damaged")):
            await drop(page, name, bad)
            line = await page.wait_for(f"{problem}.startsWith('{name}') && {problem}", 10)
            check(words in line and "\n" not in line, f"{name}: {line!r}")
        await page.wait_for(f"{state}.startsWith('cut.flc') && {state}.includes('(end)')", 10)
        await page.evaluate("window.vgaCapture.length = 0")
        await drop(page, "stripes.flc", data)
        await page.wait_for(f"{state}.includes('stripes.flc') && {state}.includes('(end)')", 30)
        capture = await page.evaluate("window.vgaCapture")
        check_pictures([l for l in capture if " show " in l], listing)
        print("viewer: the dropped file played with flicdump's hashes and summary; pause, step, "
              "a file that is no FLIC and a truncated one each got one line; the next file played")

    try:
        await run_page(folder, "viewer.html", body)
    finally:
        shutil.rmtree(folder)
        shutil.rmtree(work)


CASES = {"sample": case_sample, "realtime": case_realtime, "longer": case_longer,
         "missing": case_missing, "viewer": case_viewer}


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    case, web_dir, host_bin, sample = sys.argv[1:]
    if devtools.find_chromium() is None:
        print("SKIP: chromium is not installed")
        return SKIP
    if not all(os.path.exists(os.path.join(web_dir, f)) for f in WEB_FILES):
        print(f"SKIP: no web build in {web_dir} (emscripten missing?)")
        return SKIP
    try:
        asyncio.run(CASES[case](os.path.abspath(web_dir), host_bin, os.path.abspath(sample)))
    except Failure as e:
        print(f"FAIL: {case}: {e}")
        return 1
    print(f"PASS: {case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
