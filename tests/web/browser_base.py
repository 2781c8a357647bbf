"""What the two browser drivers share (devtools.py for Chromium, bidi.py for Firefox): a
protocol connection over python3-websockets that pairs commands with their replies and keeps
the events, the page's console and its errors; and a browser process with a profile folder
of its own, ended by its process id however a test ends.
"""
import asyncio
import json
import os
import shutil
import signal
import subprocess
import time


class Connection:
    """Commands and replies over one websocket; the events in a queue. A subclass tells a
    reply from an event (reply_id), notes what an event says of the console (note), and
    finds the error in a reply (error_of)."""

    def __init__(self, socket):
        self.socket = socket
        self.next_id = 0
        self.pending = {}
        self.events = asyncio.Queue()
        self.console = []  # every line of the console, errors too
        self.errors = []   # console errors, uncaught exceptions, failed loads: (text, url)
        self.reader = asyncio.ensure_future(self._read())

    def reply_id(self, message):
        return message.get("id")

    def note(self, message):
        pass

    def error_of(self, message):
        return message.get("error")

    async def _read(self):
        async for text in self.socket:
            message = json.loads(text)
            reply = self.reply_id(message)
            if reply is not None:
                future = self.pending.pop(reply, None)
                if future is not None and not future.done():
                    future.set_result(message)
                continue
            self.note(message)
            await self.events.put(message)

    async def send(self, method, **params):
        self.next_id += 1
        future = asyncio.get_running_loop().create_future()
        self.pending[self.next_id] = future
        await self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        message = await asyncio.wait_for(future, 60)
        error = self.error_of(message)
        if error:
            raise RuntimeError(f"{method}: {error}")
        return message["result"]

    async def wait_event(self, method, timeout):
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError(f"no {method} within {timeout} s")
            message = await asyncio.wait_for(self.events.get(), remaining)
            if message.get("method") == method:
                return message["params"]

    async def wait_for(self, expression, timeout, poll=0.05):
        """Polls expression (in real time) until it is truthy (an exception counts as false,
        as before the page has loaded); returns its value."""
        deadline = time.monotonic() + timeout
        guarded = f"(() => {{ try {{ return ({expression}); }} catch (e) {{ return false; }} }})()"
        while True:
            value = await self.evaluate(guarded)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"not true within {timeout} s: {expression}")
            await asyncio.sleep(poll)

    async def close(self):
        self.reader.cancel()
        await self.socket.close()


class Process:
    """A browser started in a session of its own, with the profile folder given."""

    def __init__(self, command, profile, env=None):
        self.profile = profile
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True, env=env)

    def wait_for_port(self, path, read, what, timeout):
        """The port read(file) gives once the browser has written path into its profile."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"{what} ended at once (status {self.process.returncode})")
            try:
                with open(os.path.join(self.profile, path)) as f:
                    return read(f)
            except (OSError, ValueError, KeyError):
                time.sleep(0.05)
        raise TimeoutError(f"{what} did not open its port")

    def close(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
