// The page around the program: the VGA's canvas, the keyboard queue, the clock's time
// base, the capture, fullscreen, and the runs of the player (index.html) or the viewer
// (viewer.html). The program reaches it through window.vgaPage (platform/web/*.cpp).
//
// For tests and measurements the page keeps:
//   window.vgaCapture  the lines of the current run: "MS mode M", "MS show IDX PAL",
//                      "MS key", "MS exit N" (as the host's VGA_CAPTURE file)
//   vgaPage.runs       the runs of the program started so far
//   window.vgaStats    showings, the time the page spent on each (conversion and draw),
//                      and when the first picture came (milliseconds since the page's load)
// and takes ?keys=MS,MS (a Space at each of those times since the program started, as
// the host's VGA_KEYS) and ?xms=off or ?xms=KB[:HANDLES] (as VGA_XMS).
"use strict";

(function () {
  const ScreenWidth = 320;
  const ScreenHeight = 200;
  const ScreenBytes = ScreenWidth * ScreenHeight;
  const KeyQueueSize = 15; // the BIOS ring of 16 words always keeps one free
  const ModeVga256 = 0x13;
  const SpaceKey = [32, 0x39];
  // The animation beside the page, in the letter cases a copy from a DOS disk may have.
  const AnimationNames = ["gameres/vkr.lib", "GAMERES/VKR.LIB", "GAMERES/vkr.lib", "gameres/VKR.LIB"];
  const StatSamples = 100000;

  // Keys without a character: their BIOS scan codes, by KeyboardEvent.key (the keypad
  // without Num Lock gives the same names).
  const ExtendedKeys = {
    F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42,
    F9: 0x43, F10: 0x44, F11: 0x85, F12: 0x86, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49,
    ArrowLeft: 0x4b, ArrowRight: 0x4d, End: 0x4f, ArrowDown: 0x50, PageDown: 0x51,
    Insert: 0x52, Delete: 0x53,
  };
  // Scan codes of the letters a to z, by keyboard row.
  const LetterScan = [0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26,
    0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c];

  // A key press as the BIOS queues it: [character, scan code], or null for a key that
  // queues nothing (modifiers alone, dead keys). Printable characters come with scan code
  // 0 and characters outside ASCII as '?', as the host's text input gives them.
  function biosKey(e) {
    switch (e.key) {
      case "Enter": return [13, 0x1c];
      case "Escape": return [27, 0x01];
      case "Backspace": return [8, 0x0e];
      case "Tab": return e.shiftKey ? [0, 0x0f] : [9, 0x0f];
    }
    if (e.ctrlKey && !e.altKey && /^[a-zA-Z]$/.test(e.key)) {
      const n = e.key.toLowerCase().charCodeAt(0) - 97;
      return [n + 1, LetterScan[n]];
    }
    if (e.key in ExtendedKeys) return [0, ExtendedKeys[e.key]];
    if ([...e.key].length === 1) {
      const c = e.key.codePointAt(0);
      return [c < 0x80 ? c : 63, 0];
    }
    return null;
  }

  function params() {
    const p = new URLSearchParams(location.search);
    const keys = (p.get("keys") || "").split(",").map(Number)
      .filter((t) => p.get("keys") && Number.isFinite(t) && t >= 0).sort((a, b) => a - b);
    return { keys, xms: p.get("xms") };
  }

  class VgaPage {
    constructor() {
      this.params = params();
      this.keys = [];
      this.keyWaiters = [];
      this.lines = [];
      this.stats = { shows: 0, totalMs: 0, maxMs: 0, samples: [], firstPictureMs: null };
      this.scheduled = [];
      this.runStart = 0;
      this.localAtStart = 0;
      this.ended = false;
      this.exitStatus = null;
      this.compiled = {};
      window.vgaCapture = this.lines;
      window.vgaStats = this.stats;
    }

    // ---- the stage: canvas, scaling, fullscreen, input

    attach(stage) {
      this.stage = stage;
      this.canvas = stage.querySelector("#screen");
      this.canvas.width = ScreenWidth;
      this.canvas.height = ScreenHeight;
      this.context = this.canvas.getContext("2d", { alpha: false });
      this.image = this.context.createImageData(ScreenWidth, ScreenHeight);
      this.pixels = new Uint32Array(this.image.data.buffer);
      this.colours = new Uint32Array(256);
      this.message = stage.querySelector("#message");
      this.clear();
      new ResizeObserver(() => this.fit()).observe(stage);
      this.fit();

      window.addEventListener("keydown", (e) => this.keyDown(e));
      // A click or tap on the screen is a key (a phone has no other); a double click
      // switches fullscreen and takes back the keys of its clicks that are still queued.
      this.clickKeys = [];
      stage.addEventListener("click", (e) => {
        if (e.target.closest("button")) return;
        if (this.ended) return this.playAgain();
        this.clickKeys = [...this.clickKeys.slice(-1), this.queueKey(...SpaceKey)];
      });
      stage.addEventListener("dblclick", (e) => {
        if (e.target.closest("button")) return;
        this.keys = this.keys.filter((k) => !this.clickKeys.includes(k));
        this.clickKeys = [];
        this.toggleFullscreen();
      });
      const button = stage.querySelector("#fullscreen");
      if (button) button.addEventListener("click", () => this.toggleFullscreen());
    }

    // The 320 x 200 picture at the 4:3 proportion of a VGA monitor, as large as the stage
    // allows, centred (the stage's black is the letterbox), in whole device pixels; the
    // pixels stay sharp blocks (image-rendering: pixelated).
    fit() {
      const box = this.stage.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      let width = box.width;
      let height = (width * 3) / 4;
      if (height > box.height) {
        height = box.height;
        width = (height * 4) / 3;
      }
      this.canvas.style.width = `${Math.max(1, Math.floor(width * ratio)) / ratio}px`;
      this.canvas.style.height = `${Math.max(1, Math.floor(height * ratio)) / ratio}px`;
    }

    toggleFullscreen() {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      } else if (this.stage.requestFullscreen) {
        this.stage.requestFullscreen().catch(() => {});
      }
    }

    keyDown(e) {
      if (e.altKey && e.key === "Enter") {
        e.preventDefault();
        if (!e.repeat) this.toggleFullscreen();
        return;
      }
      const key = biosKey(e);
      if (key === null) return;
      // The browser keeps its own shortcuts; the program still gets the key.
      if (!e.ctrlKey && !e.metaKey && !/^F\d+$/.test(e.key)) e.preventDefault();
      if (this.ended) {
        if (!e.repeat) this.playAgain();
        return;
      }
      this.queueKey(...key);
    }

    queueKey(ascii, scan) {
      if (this.keys.length === KeyQueueSize) return null;
      const entry = { ascii, scan };
      this.keys.push(entry);
      const waiters = this.keyWaiters;
      this.keyWaiters = [];
      for (const wake of waiters) wake();
      this.wakeInput();
      return entry;
    }

    // ---- the services of platform/web/*.cpp

    setMode(mode) {
      if (mode === ModeVga256) {
        this.clear();
        this.canvas.classList.remove("dimmed");
        this.showMessage("");
      } else {
        // Text mode: the player is done; the last picture stays, dimmed.
        this.canvas.classList.add("dimmed");
      }
    }

    clear() {
      this.colours.fill(0xff000000);
      this.pixels.fill(0xff000000);
      this.context.putImageData(this.image, 0, 0);
    }

    // picture: the 64,000 bytes of video memory; dac: the 768 bytes of the DAC when they
    // changed since the last showing, else null.
    present(picture, dac) {
      const start = performance.now();
      if (dac !== null) {
        for (let i = 0; i < 256; ++i) {
          const r = dac[3 * i], g = dac[3 * i + 1], b = dac[3 * i + 2];
          // 6-bit v shows as (v << 2) | (v >> 4); the canvas's bytes are R, G, B, A.
          this.colours[i] = 0xff000000 | (((b << 2) | (b >> 4)) << 16) |
            (((g << 2) | (g >> 4)) << 8) | ((r << 2) | (r >> 4));
        }
      }
      const pixels = this.pixels, colours = this.colours;
      for (let i = 0; i < ScreenBytes; ++i) pixels[i] = colours[picture[i]];
      this.context.putImageData(this.image, 0, 0);
      const end = performance.now();
      const s = this.stats;
      if (s.firstPictureMs === null) s.firstPictureMs = end;
      s.shows += 1;
      s.totalMs += end - start;
      s.maxMs = Math.max(s.maxMs, end - start);
      if (s.samples.length < StatSamples) s.samples.push(end - start);
    }

    capture(text) {
      this.lines.push(`${Math.floor(performance.now() - this.runStart)} ${text}`);
    }

    // Local time in milliseconds: the wall clock at the program's start, carried on by the
    // monotonic clock.
    localMillis() {
      return this.localAtStart + (performance.now() - this.runStart);
    }

    // A promise resolved after ms. A timer set from a timer's callback counts as nested,
    // and from the fifth level on browsers hold it to 4 ms at the least: the program's
    // sleeps follow one another, so the timer is set from a message task instead, which
    // starts a new level.
    sleep(ms) {
      if (!this.sleepChannel) {
        this.sleepChannel = new MessageChannel();
        this.sleepChannel.port1.onmessage = () => {
          const { ms: delay, resolve } = this.sleeper;
          setTimeout(resolve, delay);
        };
      }
      return new Promise((resolve) => {
        this.sleeper = { ms, resolve };
        this.sleepChannel.port2.postMessage(0);
      });
    }

    takeKey() {
      const key = this.keys.shift();
      return key === undefined ? -1 : key.ascii | (key.scan << 8);
    }

    keyWaiting() {
      return this.keys.length > 0;
    }

    waitForKey() {
      if (this.keys.length > 0) return Promise.resolve();
      return new Promise((resolve) => this.keyWaiters.push(resolve));
    }

    end(status) {
      this.ended = true;
      this.exitStatus = status;
      this.canvas.classList.add("dimmed");
      let text = this.endText || "ended \u2014 press a key or tap to play again";
      if (status !== 0) text = `ended with status ${status} \u2014 press a key or tap to play again`;
      this.showMessage(text);
    }

    showMessage(text) {
      if (!this.message) return;
      this.message.textContent = text;
      this.message.hidden = text === "";
    }

    // ---- runs of a program

    // A new run starts: its capture, its clock, its scheduled keys.
    beginRun(module) {
      for (const t of this.scheduled) clearTimeout(t);
      this.lines = [];
      window.vgaCapture = this.lines;
      this.keys = [];
      this.ended = false;
      this.exitStatus = null;
      this.runs = (this.runs || 0) + 1;
      const wall = Date.now();
      this.runStart = performance.now();
      this.localAtStart = wall - new Date(wall).getTimezoneOffset() * 60000;
      this.scheduled = this.params.keys.map((t) => setTimeout(() => this.queueKey(...SpaceKey), t));
      if (this.params.xms !== null) module.ENV.VGA_XMS = this.params.xms;
    }

    // The compiled module of name, compiled once: each run instantiates it anew.
    compile(name) {
      if (!this.compiled[name]) {
        this.compiled[name] = WebAssembly.compileStreaming
          ? WebAssembly.compileStreaming(fetch(name)).catch(() =>
            fetch(name).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)))
          : fetch(name).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
      }
      return this.compiled[name];
    }

    async instance(factory, wasmName, preRun) {
      const compiled = await this.compile(wasmName);
      return factory({
        preRun: [preRun],
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
          return {};
        },
        onAbort: (what) => this.fault(String(what)),
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
      });
    }

    fault(what) {
      console.error(`program stopped: ${what}`);
      this.lines.push(`${Math.floor(performance.now() - this.runStart)} fault ${what}`);
      if (this.onFault) this.onFault(what);
    }

    // The animation beside the page: { name, bytes }, or null when none is there.
    async fetchAnimation() {
      for (const name of AnimationNames) {
        try {
          const response = await fetch(name, { cache: "no-cache" });
          if (response.ok) return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
        } catch (e) {
          break; // no server: no other name will do better
        }
      }
      return null;
    }

    // The player: the program as DOS runs it, in /game with the animation at the name it
    // had beside the page (the program asks for gameres\vkr.lib in any case).
    async startPlayer(factory) {
      this.playerFactory = factory;
      // A program that stops on a fault (it never should) ends the run like an exit.
      this.onFault = (what) => {
        this.ended = true;
        this.canvas.classList.add("dimmed");
        this.showMessage(`the program stopped (${what}) \u2014 press a key or tap to play again`);
      };
      this.showMessage("");
      const file = await this.fetchAnimation();
      this.endText = file ? null : "gameres/vkr.lib was not found beside this page \u2014 " +
        "press a key or tap to try again";
      this.running = await this.instance(factory, "player.wasm", (module) => {
        module.FS.mkdir("/game");
        if (file) {
          const parts = file.name.split("/");
          module.FS.mkdir(`/game/${parts[0]}`);
          module.FS.writeFile(`/game/${file.name}`, file.bytes);
        }
        module.FS.chdir("/game");
        this.beginRun(module);
      });
    }

    playAgain() {
      if (this.starting) return;
      this.starting = true;
      this.running = null;
      this.startPlayer(this.playerFactory).finally(() => { this.starting = false; });
    }

    // ---- the viewer

    async startViewer(factory, ui) {
      this.ui = ui;
      this.pending = null;
      this.fileWaiter = null;
      this.inputWaiters = [];
      this.currentName = "";
      this.onFault = (what) => {
        this.viewerProblem(`the viewer stopped (${what}); drop or pick the next file`);
        this.fileWaiter = null;
        this.startViewer(factory, ui);
      };
      this.running = await this.instance(factory, "viewer.wasm", (module) => this.beginRun(module));
    }

    // A file given to the viewer: played at once, whatever is playing.
    giveFile(name, bytes) {
      this.pending = { name, bytes };
      if (this.fileWaiter) {
        const wake = this.fileWaiter;
        this.fileWaiter = null;
        wake();
      }
      this.wakeInput();
    }

    // Keys and files wake a viewer that waits for either.
    wakeInput() {
      const waiters = this.inputWaiters || [];
      this.inputWaiters = [];
      for (const wake of waiters) wake();
    }

    async nextFile() {
      if (this.pending === null) await new Promise((resolve) => { this.fileWaiter = resolve; });
      const file = this.pending;
      this.pending = null;
      this.keys = [];
      this.currentName = file.name;
      return file;
    }

    fileName() { return this.currentName; }
    filePending() { return this.pending !== null; }

    waitForInput() {
      if (this.pending !== null || this.keys.length > 0) return Promise.resolve();
      return new Promise((resolve) => this.inputWaiters.push(resolve));
    }

    viewerInfo(text) { this.ui.info.textContent = text; }
    viewerProblem(text) {
      this.ui.problem.textContent = text;
      this.ui.problem.hidden = text === "";
    }
    viewerState(text) { this.ui.state.textContent = text; }
  }

  window.vgaPage = new VgaPage();
})();
