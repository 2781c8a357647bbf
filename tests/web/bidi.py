"""A headless Firefox driven over WebDriver BiDi, with the same page methods as devtools.py.

Firefox is Debian's firefox-esr, started with a profile of its own and ended by its process
id, so that a test ends the browser it started however it ends; the protocol goes over
python3-websockets. Everything listens on 127.0.0.1 only.
"""
import base64
import json
import os
import shutil
import tempfile

import websockets  # noqa: E402  (python3-websockets)

from browser_base import Connection, Process  # noqa: E402

FIREFOX_CANDIDATES = ["firefox-esr", "firefox"]

# Keys by name, as WebDriver's key actions take them.
KEYS = {
    "Tab": "\ue004",
    "Enter": "\ue007",
    "Space": " ",
    "Escape": "\ue00c",
    "ArrowLeft": "\ue012",
    "ArrowRight": "\ue014",
    "Home": "\ue011",
    "End": "\ue010",
}

ALT = "\ue00a"

# Quiet and offline: no first-run pages, updates, reports or remote settings.
PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "extensions.update.enabled": False,
    "media.autoplay.default": 0,
    "full-screen-api.allow-trusted-requests-only": False,
    "full-screen-api.warning.timeout": 0,
}


def find_firefox():
    for name in FIREFOX_CANDIDATES:
        path = shutil.which(name)
        if path and os.access(path, os.X_OK):
            return path
    return None


class Page(Connection):
    """The browser's first tab, over the BiDi session's websocket."""

    def __init__(self, socket, context):
        super().__init__(socket)
        self.context = context

    def reply_id(self, message):
        return None if message.get("type") == "event" else message.get("id")

    def error_of(self, message):
        if message.get("type") == "error" or "error" in message:
            return f"{message.get('error')}: {message.get('message')}"
        return None

    def note(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "log.entryAdded":
            line = params.get("text") or ""
            self.console.append(line)
            if params.get("level") == "error":
                source = params.get("source", {})
                self.errors.append((f"{params.get('type')}: {line}", source.get("url", "")))
        elif method == "network.responseCompleted":
            response = params.get("response", {})
            if response.get("status", 0) >= 400:
                url = params.get("request", {}).get("url", "")
                self.errors.append((f"network: {response.get('status')} {url}", url))

    async def evaluate(self, expression):
        """The value of expression (awaited when a promise), through JSON."""
        wrapped = f"(async () => JSON.stringify(await ({expression})))()"
        result = await self.send("script.evaluate", expression=wrapped,
                                 target={"context": self.context}, awaitPromise=True,
                                 resultOwnership="none")
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise RuntimeError(f"{expression}: {details.get('text')}")
        value = result["result"]
        if value.get("type") != "string":
            return None
        return json.loads(value["value"])

    async def open(self, url, width=960, height=720, virtual_budget_ms=None, initial_time=None,
                   touch=False):
        if virtual_budget_ms is not None:
            raise NotImplementedError("Firefox has no virtual time")
        del initial_time, touch  # taps come as touch actions all the same
        await self.send("session.subscribe", events=["log.entryAdded", "network.responseCompleted"])
        await self.send("browsingContext.setViewport", context=self.context,
                        viewport={"width": width, "height": height})
        await self.send("browsingContext.navigate", context=self.context, url=url, wait="complete")

    async def set_files_of(self, selector, paths):
        """Gives the file input of selector these files, as a person choosing them."""
        result = await self.send("script.evaluate", expression=f"document.querySelector({json.dumps(selector)})",
                                 target={"context": self.context}, awaitPromise=False,
                                 resultOwnership="root")
        await self.send("input.setFiles", context=self.context,
                        element={"sharedId": result["result"]["sharedId"]}, files=paths)

    async def tap(self, x, y):
        """A finger's tap at (x, y) of the viewport (WebDriver's touch pointer)."""
        await self.send("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)},
                        {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 50},
                        {"type": "pointerUp", "button": 0}]}])
        await self.send("input.releaseActions", context=self.context)

    async def screenshot(self, path):
        """The viewport as a PNG file at path."""
        result = await self.send("browsingContext.captureScreenshot", context=self.context)
        with open(path, "wb") as f:
            f.write(base64.b64decode(result["data"]))

    async def type_key(self, name, alt=False):
        """A key by name as a person presses it: Tab, Enter, Space, Escape, ArrowLeft,
        ArrowRight, or one character; with Alt held when alt."""
        value = KEYS.get(name, name)
        actions = [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
        if alt:
            actions = [{"type": "keyDown", "value": ALT}, *actions, {"type": "keyUp", "value": ALT}]
        await self.send("input.performActions", context=self.context,
                        actions=[{"type": "key", "id": "keyboard", "actions": actions}])


class Browser(Process):
    """A headless Firefox of its own (own profile folder), ended by its process id."""

    name = "firefox"

    def __init__(self, no_wasm=False):
        """no_wasm: with WebAssembly switched off."""
        self.executable = find_firefox()
        if self.executable is None:
            raise FileNotFoundError("firefox-esr is not installed")
        profile = tempfile.mkdtemp(prefix="vga-firefox-")
        preferences = {**PREFERENCES, **({"javascript.options.wasm": False} if no_wasm else {})}
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in preferences.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        super().__init__(
            [self.executable, "--headless", "--no-remote", "--profile", profile,
             "--remote-debugging-port=0", "about:blank"], profile,
            env={**os.environ, "MOZ_CRASHREPORTER_DISABLE": "1"})
        self.port = self.wait_for_port("WebDriverBiDiServer.json", lambda f: int(json.load(f)["ws_port"]),
                                       "firefox", 60)

    async def page(self):
        socket = await websockets.connect(f"ws://127.0.0.1:{self.port}/session", max_size=None,
                                          open_timeout=60)
        page = Page(socket, None)
        await page.send("session.new", capabilities={})
        tree = await page.send("browsingContext.getTree", maxDepth=0)
        page.context = tree["contexts"][0]["context"]
        return page
