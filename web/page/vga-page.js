// The page around the program: the VGA's canvas, the keyboard queue, the clock's time
// base, the capture, fullscreen, and the runs of the player (index.html) or the viewer
// (viewer.html). The program reaches it through window.vgaPage (platform/web/*.cpp and
// web/viewer.cpp).
//
// Keys belong to the program only while the screen (the canvas) has focus or no control
// has it; a focused link, button or file picker keeps its own keys, and Tab always moves
// the focus. Alt+Enter switches fullscreen anywhere on the page.
//
// For tests and measurements the page keeps:
//   window.vgaCapture  the lines of the current run: "MS mode M", "MS show IDX PAL",
//                      "MS key", "MS exit N" (as the host's VGA_CAPTURE file)
//   vgaPage.runs       the runs of the program started so far
//   vgaPage.keyWaits   the times the current run waited for a key
//   vgaPage.renewals   the viewer's fresh runs after files that made its memory grow (and
//                      vgaPage.grownTo, the size the last of them had grown to)
//   window.vgaStats    showings, the time the page spent on each (conversion and draw:
//                      samples), when the first picture came (milliseconds since the page's
//                      load), and for each showing when it began (presentAt, milliseconds
//                      since the program started), how long after the program's last wake-up
//                      was due it began (delays; null where the program did not sleep before
//                      it) and how long after its beginning the program read the clock again
//                      (afterShow)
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
  // Where the viewer's program finds the file it is given (web/viewer.cpp).
  const ViewedPath = "/view/animation";
  const RenewAbove = 64 << 20;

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

  // Why this page cannot run here, in one line with what to do; null when it can.
  function unsupported() {
    if (location.protocol === "file:") {
      return "This page was opened as a file, and the browser fetches nothing for it from " +
        "there: serve it over HTTP (web/serve.sh) and open the address that prints.";
    }
    if (typeof WebAssembly !== "object") {
      return "This browser runs no WebAssembly (it may be switched off): open the page in a " +
        "browser that runs it.";
    }
    return null;
  }

  class VgaPage {
    constructor() {
      this.params = params();
      this.keys = [];
      this.keyWaiters = [];
      this.inputWaiters = [];
      this.lines = [];
      this.stats = {
        shows: 0, totalMs: 0, maxMs: 0, samples: [], presentAt: [], delays: [], afterShow: [],
        firstPictureMs: null,
      };
      this.scheduled = [];
      this.runStart = 0;
      this.localAtStart = 0;
      this.wakeDue = null;
      this.presentStart = null;
      this.ended = false;
      this.exitStatus = null;
      this.keyWaits = 0;
      this.compiled = {};
      this.errorLines = [];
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
      this.hint = stage.querySelector("#hint");
      this.clear();
      new ResizeObserver(() => this.fit()).observe(stage);
      this.fit();

      window.addEventListener("keydown", (e) => this.keyDown(e));
      // A click or tap on the screen is a key (a phone has no other); a double click
      // switches fullscreen and takes back the keys of its clicks that are still queued.
      this.clickKeys = [];
      stage.addEventListener("click", (e) => {
        if (e.target.closest("button, a")) return;
        if (this.ended) return this.playAgain();
        this.clickKeys = [...this.clickKeys.slice(-1), this.queueKey(...SpaceKey)];
      });
      stage.addEventListener("dblclick", (e) => {
        if (e.target.closest("button, a")) return;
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
      this.fullscreenRequests = (this.fullscreenRequests || 0) + 1;
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      } else if (this.stage.requestFullscreen) {
        this.stage.requestFullscreen().catch(() => {});
      }
    }

    // Whether a key goes to the program: while the screen has focus, or no control has it.
    programHasKeys() {
      const focused = document.activeElement;
      return focused === null || focused === document.body ||
        focused === document.documentElement || focused === this.canvas;
    }

    keyDown(e) {
      if (e.altKey && e.key === "Enter") {
        e.preventDefault();
        if (!e.repeat) this.toggleFullscreen();
        return;
      }
      // Tab moves the focus, as everywhere; a control keeps its keys.
      if (e.key === "Tab" || !this.programHasKeys()) return;
      // F11 stays the browser's own fullscreen in the viewer, whose F is the program's.
      if (this.viewer && e.key === "F11") return;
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
      const s = this.stats;
      if (s.delays.length < StatSamples) {
        s.presentAt.push(start - this.runStart);
        s.delays.push(this.wakeDue === null ? null : start - this.wakeDue);
      }
      this.wakeDue = null;
      this.presentStart = start;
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
      const now = performance.now();
      if (this.presentStart !== null) {
        if (this.stats.afterShow.length < StatSamples) this.stats.afterShow.push(now - this.presentStart);
        this.presentStart = null;
      }
      return this.localAtStart + (now - this.runStart);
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
      this.wakeDue = performance.now() + ms;
      return new Promise((resolve) => {
        this.sleeper = { ms, resolve };
        this.sleepChannel.port2.postMessage(0);
      });
    }

    takeKey() {
      const key = this.keys.shift();
      if (key !== undefined) this.showHint(false);
      return key === undefined ? -1 : key.ascii | (key.scan << 8);
    }

    keyWaiting() {
      return this.keys.length > 0;
    }

    // The key read waits: in the player that is the wait after the last frame.
    waitForKey() {
      if (this.keys.length > 0) return Promise.resolve();
      this.keyWaits += 1;
      if (!this.viewer) this.showHint(true);
      return new Promise((resolve) => this.keyWaiters.push(resolve));
    }

    end(status) {
      if (this.viewer) return this.onEnd(status);
      this.ended = true;
      this.exitStatus = status;
      this.showHint(false);
      this.canvas.classList.add("dimmed");
      let text = this.endText || "ended \u2014 press a key or tap to play again";
      if (status !== 0) text = `ended with status ${status} \u2014 press a key or tap to play again`;
      this.showMessage(text);
    }

    showMessage(text, kind = "") {
      if (!this.message) return;
      this.message.textContent = text;
      this.message.className = kind;
      this.message.hidden = text === "";
    }

    showHint(shown) {
      if (this.hint) this.hint.hidden = !shown;
    }

    // ---- runs of a program

    // A new run starts: its capture, its clock, its scheduled keys.
    beginRun(module) {
      for (const t of this.scheduled) clearTimeout(t);
      this.module = module;
      this.lines = [];
      window.vgaCapture = this.lines;
      this.keys = [];
      this.keyWaits = 0;
      this.ended = false;
      this.exitStatus = null;
      this.wakeDue = null;
      this.runs = (this.runs || 0) + 1;
      const wall = Date.now();
      this.runStart = performance.now();
      this.localAtStart = wall - new Date(wall).getTimezoneOffset() * 60000;
      this.scheduled = this.params.keys.map((t) => setTimeout(() => this.queueKey(...SpaceKey), t));
      if (this.params.xms !== null) module.ENV.VGA_XMS = this.params.xms;
      this.freshMemory = module.HEAPU8.length;
    }

    // The compiled module of name, compiled once: each run instantiates it anew.
    compile(name) {
      if (!this.compiled[name]) {
        const bytes = () => fetch(name).then((r) => {
          if (!r.ok) throw new Error(`${name}: ${r.status} ${r.statusText}`);
          return r.arrayBuffer();
        });
        this.compiled[name] = WebAssembly.compileStreaming
          ? WebAssembly.compileStreaming(fetch(name)).catch(() => bytes().then((b) => WebAssembly.compile(b)))
          : bytes().then((b) => WebAssembly.compile(b));
        this.compiled[name].catch(() => { delete this.compiled[name]; });
      }
      return this.compiled[name];
    }

    async instance(factory, compiled, preRun) {
      this.errorLines = [];
      return factory({
        preRun: [preRun],
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
          return {};
        },
        onAbort: (what) => this.fault(what),
        print: (text) => console.log(text),
        printErr: (text) => {
          this.errorLines.push(text);
          console.warn(text);
        },
      });
    }

    // A run that stopped without ending: the reason it gave, or the last line it wrote.
    fault(what) {
      let reason = what === undefined || what === null ? "" : String(what);
      if (reason === "" && this.errorLines.length > 0) reason = this.errorLines[this.errorLines.length - 1];
      if (reason === "") reason = "it gave no reason; perhaps the browser refused it memory";
      this.lines.push(`${Math.floor(performance.now() - this.runStart)} fault ${reason}`);
      if (this.onFault) this.onFault(reason);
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

    // One line on the stage when the page cannot run here or its program did not load.
    refuse(text) {
      this.ended = false;
      this.showMessage(text, "problem");
      if (this.ui) this.viewerProblem(text);
    }

    // The player: the program as DOS runs it, in /game with the animation at the name it
    // had beside the page (the program asks for gameres\vkr.lib in any case).
    async startPlayer(factory) {
      const why = unsupported() || (typeof factory === "function" ? null :
        "player.js did not load: the page is incomplete (web/build.sh builds it)");
      if (why) return this.refuse(why);
      this.playerFactory = factory;
      // A program that stops on a fault (it never should) ends the run like an exit.
      this.onFault = (what) => {
        this.ended = true;
        this.canvas.classList.add("dimmed");
        this.showMessage(`the program stopped (${what}) \u2014 press a key or tap to play again`);
      };
      this.showMessage("loading\u2026", "loading");
      // The program and the animation come at once.
      let file, compiled;
      try {
        [file, compiled] = await Promise.all([this.fetchAnimation(), this.compile("player.wasm")]);
      } catch (e) {
        this.ended = true;
        this.showMessage(`player.wasm did not load (${e.message || e}) \u2014 press a key or tap to try again`, "problem");
        return;
      }
      this.endText = file ? null : "gameres/vkr.lib was not found beside this page \u2014 " +
        "press a key or tap to try again";
      this.running = await this.instance(factory, compiled, (module) => {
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
      if (this.starting || !this.playerFactory) return;
      this.starting = true;
      this.running = null;
      this.startPlayer(this.playerFactory).finally(() => { this.starting = false; });
    }

    // ---- the viewer

    // ui: the page's #file input, #info, #problem, #state, #status (its changes for screen
    // readers) and #log (the losses as they are reached).
    async startViewer(factory, ui) {
      this.viewer = true;
      this.ui = ui;
      this.chosen = null; // { file, note }: the file chosen last, not yet taken by the program
      this.current = null;
      this.fileWaiter = null;
      this.lastStatus = "";
      this.viewerLoop = false; // kept from one file to the next, and from run to run
      this.wireChoosing();
      this.showMessage("Drop an FLI/FLC file here, or open one with the button above.", "drop");
      const why = unsupported() || (typeof factory === "function" ? null :
        "viewer.js did not load: the page is incomplete (web/build.sh builds it)");
      if (why) return this.refuse(why);
      this.viewerFactory = factory;
      // A program that stops on a fault starts again, for the next file.
      this.onFault = (what) => this.restartViewer(`the viewer stopped (${what}); drop or pick the next file`);
      this.onEnd = (status) => this.restartViewer(`the viewer ended with status ${status}; drop or pick the next file`);
      await this.runViewer();
    }

    async runViewer() {
      let compiled;
      try {
        compiled = await this.compile("viewer.wasm");
      } catch (e) {
        return this.refuse(`viewer.wasm did not load (${e.message || e}): reload the page to try again`);
      }
      this.running = await this.instance(this.viewerFactory, compiled, (module) => this.beginRun(module));
    }

    restartViewer(line) {
      this.viewerProblem(line);
      this.fileWaiter = null;
      this.ended = false;
      this.runViewer();
    }

    // The file input and drops on the page. The input is cleared after each pick, so that
    // picking the same file again plays it again; the screen then has the keys.
    wireChoosing() {
      const input = this.ui.input;
      if (input) {
        input.addEventListener("change", () => {
          const files = [...input.files];
          input.value = "";
          if (files.length > 0) {
            this.choose(files[0], "");
            this.canvas.focus();
          }
        });
      }
      let depth = 0; // dragenter and dragleave come for every element crossed
      const dragging = (on) => document.body.classList.toggle("dragging", on);
      document.addEventListener("dragenter", (e) => { e.preventDefault(); depth += 1; dragging(true); });
      document.addEventListener("dragleave", () => { depth = Math.max(0, depth - 1); if (depth === 0) dragging(false); });
      document.addEventListener("dragover", (e) => e.preventDefault());
      document.addEventListener("drop", (e) => {
        e.preventDefault();
        depth = 0;
        dragging(false);
        const files = [...(e.dataTransfer ? e.dataTransfer.files : [])];
        if (files.length === 0) return;
        this.choose(files[0], files.length > 1 ? `${files.length} files were dropped: only the first, ` +
          `${files[0].name}, is played` : "");
        this.canvas.focus();
      });
    }

    // A file chosen: the last one chosen is the one shown. The program takes it when it is
    // done with the one before; a file still being read for it is then dropped.
    choose(file, note) {
      this.chosen = { file, note };
      if (this.fileWaiter) {
        const wake = this.fileWaiter;
        this.fileWaiter = null;
        wake();
      }
      this.wakeInput();
    }

    // Keys and files wake a viewer that waits for either.
    wakeInput() {
      const waiters = this.inputWaiters;
      this.inputWaiters = [];
      for (const wake of waiters) wake();
    }

    // The program asks for the next file when it is done with one. When that one made its
    // memory grow by more than RenewAbove (a large file: the analysis holds all of it), a
    // fresh run takes the next file instead, and the memory goes with the old run, which
    // waits for ever.
    async nextFile() {
      if (this.module.HEAPU8.length > this.freshMemory + RenewAbove) {
        this.renewals = (this.renewals || 0) + 1;
        this.grownTo = this.module.HEAPU8.length;
        this.runViewer();
        return new Promise(() => {});
      }
      while (this.chosen === null) await new Promise((resolve) => { this.fileWaiter = resolve; });
      this.current = this.chosen;
      this.chosen = null;
      this.keys = [];
      this.showMessage("");
      this.ui.log.replaceChildren();
      if (this.current.note) this.viewerTell(this.current.note);
      return this.current.file.name;
    }

    filePending() { return this.chosen !== null; }
    fileSize() { return this.current.file.size; }

    // The first size bytes of the current file: { status, bytes }. status: the number of
    // bytes, -1 when they cannot be read (this.readError says why), -2 when another file
    // was chosen meanwhile.
    async readHead(size) {
      return this.read(this.current.file.slice(0, size));
    }

    // The whole current file into the program's file system at ViewedPath (the file
    // system keeps the bytes read, without a copy): 1, -1 or -2 as readHead.
    async loadFile() {
      const result = await this.read(this.current.file);
      if (result.status < 0) return result.status;
      const fs = this.module.FS;
      const stream = fs.open(ViewedPath, "w");
      fs.write(stream, result.bytes, 0, result.bytes.length, 0, true);
      fs.close(stream);
      return 1;
    }

    async read(blob) {
      this.readError = "";
      let bytes;
      try {
        bytes = new Uint8Array(await blob.arrayBuffer());
      } catch (e) {
        this.readError = `${e.name}: ${e.message}`;
        return { status: this.chosen !== null ? -2 : -1 };
      }
      if (this.chosen !== null) return { status: -2 };
      return { status: bytes.length, bytes };
    }

    // The program is done with the file: its bytes go.
    dropFile() {
      try { this.module.FS.unlink(ViewedPath); } catch (e) { /* none was loaded */ }
    }

    // The wasm memory's size in bytes (for tests).
    memoryBytes() { return this.module ? this.module.HEAPU8.length : 0; }

    waitForInput() {
      if (this.chosen !== null || this.keys.length > 0) return Promise.resolve();
      return new Promise((resolve) => this.inputWaiters.push(resolve));
    }

    viewerInfo(text) { this.ui.info.textContent = text; }
    // The one line about the file; kind "plays" for a file that plays whole.
    viewerProblem(text, kind = "") {
      this.ui.problem.textContent = text;
      this.ui.problem.className = kind;
      this.ui.problem.hidden = text === "";
    }
    // The state line changes with every frame; screen readers get it only when more than
    // the frame changed (a new file, paused, the end, looping, stopped).
    viewerState(text) {
      this.ui.state.textContent = text;
      const status = text.replace(/ - frame \d+ of/, " - frame of");
      if (status !== this.lastStatus) {
        this.lastStatus = status;
        this.ui.status.textContent = text;
      }
    }
    viewerTell(text) {
      const line = document.createElement("li");
      line.textContent = text;
      this.ui.log.append(line);
    }
  }

  window.vgaPage = new VgaPage();
})();
