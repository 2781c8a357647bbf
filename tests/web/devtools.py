"""A headless Chromium driven over the DevTools protocol, and a folder served beside it.

Chromium is Debian's (the binary in the package's lib folder, started and ended by its
process id, so that a test ends the browser it started however it ends); the protocol goes
over python3-websockets. Everything listens on 127.0.0.1 only.
"""
import base64
import json
import os
import shutil
import sys
import tempfile
import threading
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "web"))
import serve  # noqa: E402  (web/serve.py)

import websockets  # noqa: E402  (python3-websockets)

from browser_base import Connection, Process  # noqa: E402

CHROMIUM_CANDIDATES = ["/usr/lib/chromium/chromium", "chromium", "chromium-browser"]

# Keys by name: (key, code, text, Windows key code) as Chromium's input takes them.
KEYS = {
    "Tab": ("Tab", "Tab", "", 9),
    "Enter": ("Enter", "Enter", "\r", 13),
    "Space": (" ", "Space", " ", 32),
    "Escape": ("Escape", "Escape", "", 27),
    "ArrowLeft": ("ArrowLeft", "ArrowLeft", "", 37),
    "ArrowRight": ("ArrowRight", "ArrowRight", "", 39),
    "Home": ("Home", "Home", "", 36),
    "End": ("End", "End", "", 35),
    ".": (".", "Period", ".", 190),
    "+": ("+", "Equal", "+", 187),
    "-": ("-", "Minus", "-", 189),
}


def find_chromium():
    for name in CHROMIUM_CANDIDATES:
        path = name if os.path.isabs(name) else shutil.which(name)
        if path and os.access(path, os.X_OK):
            return path
    return None


class Server:
    """Serves folder on 127.0.0.1 at a free port, in a thread, until closed."""

    def __init__(self, folder):
        self.httpd = serve.make_server(folder, 0, quiet=True)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Page(Connection):
    """One page of the browser, over its DevTools websocket."""

    def note(self, message):
        method = message.get("method")
        if method == "Runtime.consoleAPICalled":
            args = message["params"].get("args", [])
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in args)
            self.console.append(text)
            if message["params"].get("type") in ("error", "assert"):
                self.errors.append((text, ""))
        elif method == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            text = "exception: " + details.get("exception", {}).get("description", details.get("text", ""))
            self.console.append(text)
            self.errors.append((text, details.get("url", "")))
        elif method == "Log.entryAdded":
            entry = message["params"]["entry"]
            if entry.get("level") == "error":
                text = f"{entry.get('source')}: {entry.get('text')}"
                self.console.append(text)
                self.errors.append((text, entry.get("url", "")))

    async def evaluate(self, expression):
        result = await self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                                 awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    async def open(self, url, width=960, height=720, virtual_budget_ms=None, initial_time=None,
                   touch=False):
        """Loads url; with virtual_budget_ms the page runs on virtual time (timers fire at
        once when nothing else is to be done) until that much has passed; with touch as a
        phone's screen (a touch screen, no mouse to hover with)."""
        await self.send("Runtime.enable")
        await self.send("Log.enable")
        await self.send("Page.enable")
        await self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                        deviceScaleFactor=1, mobile=touch)
        if touch:
            await self.send("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
            await self.send("Emulation.setEmitTouchEventsForMouse", enabled=True, configuration="mobile")
        # The policy is set once the navigation has begun (set before, it runs out on the
        # blank page); the page's scripts have not run by then.
        await self.send("Page.navigate", url=url)
        if virtual_budget_ms is not None:
            params = {"policy": "pauseIfNetworkFetchesPending", "budget": virtual_budget_ms}
            if initial_time is not None:
                params["initialVirtualTime"] = initial_time
            await self.send("Emulation.setVirtualTimePolicy", **params)

    async def key(self, key, code, text="", key_code=0, modifiers=0):
        """One key press as the keyboard gives it: down (with its text) and up. modifiers:
        1 Alt, 2 Ctrl, 4 Meta, 8 Shift."""
        down = {"type": "keyDown", "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                "modifiers": modifiers}
        if text:
            down["text"] = text
        await self.send("Input.dispatchKeyEvent", **down)
        await self.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                        windowsVirtualKeyCode=key_code, modifiers=modifiers)

    async def type_key(self, name, alt=False):
        """A key by name as a person presses it: Tab, Enter, Space, Escape, ArrowLeft, ArrowRight,
        or one character; with Alt held when alt."""
        if name in KEYS:
            key, code, text, key_code = KEYS[name]
        else:
            key, code, text, key_code = name, f"Key{name.upper()}", name, ord(name.upper())
        await self.key(key, code, "" if alt else text, key_code, 1 if alt else 0)

    async def tap(self, x, y):
        """A finger's tap at (x, y) of the viewport, as the touch screen gives it."""
        point = {"x": x, "y": y, "radiusX": 1, "radiusY": 1, "force": 1, "id": 0}
        await self.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[point])
        await self.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    async def intercept_file_chooser(self):
        """From now on a file chooser that would open raises Page.fileChooserOpened instead."""
        await self.send("Page.setInterceptFileChooserDialog", enabled=True)

    async def set_files(self, backend_node_id, paths):
        """Gives a file input these files, as a person choosing them (its change event fires)."""
        await self.send("DOM.setFileInputFiles", files=paths, backendNodeId=backend_node_id)

    async def set_files_of(self, selector, paths):
        document = await self.send("DOM.getDocument")
        node = await self.send("DOM.querySelector", nodeId=document["root"]["nodeId"], selector=selector)
        await self.send("DOM.setFileInputFiles", files=paths, nodeId=node["nodeId"])

    async def screenshot(self, path):
        """The viewport as a PNG file at path."""
        result = await self.send("Page.captureScreenshot", format="png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(result["data"]))


class Browser(Process):
    """A headless Chromium of its own (own profile folder), ended by its process id."""

    name = "chromium"

    def __init__(self, no_wasm=False):
        """no_wasm: with WebAssembly switched off (the JavaScript engine without its compilers)."""
        self.executable = find_chromium()
        if self.executable is None:
            raise FileNotFoundError("chromium is not installed")
        profile = tempfile.mkdtemp(prefix="vga-chromium-")
        super().__init__(
            [self.executable, "--headless=new", "--no-sandbox", "--disable-gpu",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
             f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
             "--disable-background-networking", "--disable-dev-shm-usage", "--disable-extensions", "--mute-audio",
             *(["--js-flags=--jitless"] if no_wasm else []), "about:blank"], profile)
        self.port = self.wait_for_port("DevToolsActivePort", lambda f: int(f.readline()), "chromium", 30)

    async def page(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list") as response:
            targets = json.load(response)
        target = next(t for t in targets if t["type"] == "page")
        socket = await websockets.connect(target["webSocketDebuggerUrl"], max_size=None)
        return Page(socket)
