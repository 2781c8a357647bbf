// The page side of the program: the VGA's canvas, the keyboard queue, the clock's time base,
// the capture, and the runs of the player (index.html) or the viewer (the <flic-player>
// element of flic-player.js, which viewer.html shows). The program reaches its VgaPage
// through the name vgaPage (platform/web/*.cpp and web/viewer.cpp): the player's page makes
// window.vgaPage; each element hands its own to its module as Module.vgaPage.
//
// What the page shows around the picture (messages, the loading bar, the viewer's state and
// lines) goes to the callbacks of this.ui, which the page or the element sets.
//
// For tests and measurements a VgaPage keeps (the player's page also as window.vgaCapture
// and window.vgaStats):
//   lines              the capture of the current run: "MS mode M", "MS show IDX PAL",
//                      "MS key", "MS exit N" (as the host's VGA_CAPTURE file)
//   runs               the runs of the program started so far
//   keyWaits           the times the current run waited for a key
//   renewals           the viewer's fresh runs after files that made its memory grow (and
//                      grownTo, the size the last of them had grown to)
//   stats              showings, the time the page spent on each (conversion and draw:
//                      samples), when the first picture came (milliseconds since the page's
//                      load), and for each showing when it began (presentAt, milliseconds
//                      since the program started), how long after the program's last wake-up
//                      was due it began (delays; null where the program did not sleep before
//                      it) and how long after its beginning the program read the clock again
//                      (afterShow)
// and the player takes ?keys=MS,MS (a Space at each of those times since the program
// started, as the host's VGA_KEYS) and ?xms=off or ?xms=KB[:HANDLES] (as VGA_XMS).
"use strict";

(function (root) {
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
  // The largest file the player's file table takes (signed 32-bit lengths, as DOS has them).
  const MaxFileBytes = 2147483647;

  // The viewer's actions, by the numbers web/viewer.cpp reads them with.
  const Actions = {
    pauseOrPlay: 1, stepForward: 2, stepBack: 3, first: 4, last: 5, goTo: 6, speed: 7,
    loop: 8, fullscreen: 9, eachFrame: 10, stop: 11,
  };
  // Asked for again before the program took it, only the last of these counts.
  const Replaced = new Set([Actions.goTo, Actions.speed, Actions.loop]);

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

  // Why the program cannot run here, in one line with what to do; null when it can.
  function unsupported() {
    if (location.protocol === "file:") {
      return "This page was opened as a file, and the browser fetches nothing for it from " +
        "there: serve its folder over HTTP (python3 serve.py in it) and open the address " +
        "that prints.";
    }
    if (typeof WebAssembly !== "object") {
      return "This browser runs no WebAssembly (it may be switched off): open the page in a " +
        "browser that runs it.";
    }
    return null;
  }

  function grouped(n) {
    return Math.round(n).toLocaleString("en-US");
  }

  // "612 KB", "1.4 MB": for the loading bar.
  function amount(bytes) {
    if (bytes < 1000) return `${bytes} bytes`;
    if (bytes < 1e6) return `${Math.round(bytes / 1000)} KB`;
    return `${(bytes / 1e6).toFixed(1)} MB`;
  }

  // The length a response's body will have once read, when the server says: its
  // Content-Length, unless it is compressed (then the length is the compressed one), or the
  // X-Decoded-Length that web/serve.py sends beside a compressed copy.
  function bodyLength(response) {
    const decoded = Number(response.headers.get("X-Decoded-Length"));
    if (decoded > 0) return decoded;
    if (response.headers.get("Content-Encoding")) return null;
    const length = Number(response.headers.get("Content-Length"));
    return length > 0 ? length : null;
  }

  // Counts what is read of each body, for one loading bar over several files.
  class Progress {
    constructor(report) {
      this.report = report;
      this.parts = new Map();
    }

    // A response whose body counts towards the bar as it is read.
    track(key, response) {
      const part = { got: 0, total: bodyLength(response) };
      this.parts.set(key, part);
      this.update();
      if (!response.body) return response;
      const reader = response.body.getReader();
      const progress = this;
      const body = new ReadableStream({
        async pull(controller) {
          const { done, value } = await reader.read();
          if (done) {
            if (part.total === null) part.total = part.got;
            progress.update();
            controller.close();
            return;
          }
          part.got += value.length;
          progress.update();
          controller.enqueue(value);
        },
        cancel(reason) { return reader.cancel(reason); },
      });
      return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
    }

    update() {
      let got = 0, total = 0, known = true;
      for (const part of this.parts.values()) {
        got += part.got;
        if (part.total === null) known = false;
        else total += Math.max(part.total, part.got);
      }
      this.report(got, known ? total : null);
    }
  }

  class VgaPage {
    // options.globals: window.vgaCapture and window.vgaStats are this page's.
    constructor(options = {}) {
      this.globals = Boolean(options.globals);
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
      this.runs = 0;
      this.compiled = {};
      this.errorLines = [];
      this.requests = [];
      this.ui = {};
      if (this.globals) {
        window.vgaCapture = this.lines;
        window.vgaStats = this.stats;
      }
    }

    // ---- the canvas: scaling, fullscreen

    // canvas: the 320 x 200 screen; box: the element whose size it fills at 4:3.
    attach(canvas, box) {
      this.canvas = canvas;
      this.box = box;
      canvas.width = ScreenWidth;
      canvas.height = ScreenHeight;
      this.context = canvas.getContext("2d", { alpha: false });
      this.image = this.context.createImageData(ScreenWidth, ScreenHeight);
      this.pixels = new Uint32Array(this.image.data.buffer);
      this.colours = new Uint32Array(256);
      this.clear();
      new ResizeObserver(() => this.fit()).observe(box);
      this.fit();
    }

    // The 320 x 200 picture at the 4:3 proportion of a VGA monitor, as large as its box
    // allows, centred (the box's black is the letterbox), in whole device pixels; the pixels
    // stay sharp blocks (image-rendering: pixelated).
    fit() {
      const box = this.box.getBoundingClientRect();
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

    // Fullscreen on or off for target (the page's or the element's own).
    toggleFullscreen() {
      this.fullscreenRequests = (this.fullscreenRequests || 0) + 1;
      if (this.ui.fullscreen) return this.ui.fullscreen();
      return null;
    }

    // ---- keys

    // A key press for the program, as the page or the element gives it (the caller decides
    // whether the program has the keys now). True when it was taken.
    keyDown(e) {
      const key = biosKey(e);
      if (key === null) return false;
      // The browser keeps its own shortcuts; the program still gets the key.
      if (!e.ctrlKey && !e.metaKey && !/^F\d+$/.test(e.key)) e.preventDefault();
      if (this.ended) {
        if (!e.repeat) this.playAgain();
        return true;
      }
      this.queueKey(...key);
      return true;
    }

    // A click or tap on the screen of the player: a key (a phone has no other), or at the
    // end, playing again.
    tap() {
      if (this.ended) return this.playAgain();
      return this.queueKey(...SpaceKey);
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
      if (this.ui.pictured) this.ui.pictured();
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
      return null;
    }

    showMessage(text, kind = "") {
      if (this.ui.message) this.ui.message(text, kind);
    }

    showHint(shown) {
      if (this.ui.hint) this.ui.hint(shown);
    }

    // ---- runs of a program

    // A new run starts: its capture, its clock, its scheduled keys.
    beginRun(module) {
      for (const t of this.scheduled) clearTimeout(t);
      this.module = module;
      this.lines = [];
      if (this.globals) window.vgaCapture = this.lines;
      this.keys = [];
      this.keyWaits = 0;
      this.ended = false;
      this.exitStatus = null;
      this.wakeDue = null;
      this.runs += 1;
      const wall = Date.now();
      this.runStart = performance.now();
      this.localAtStart = wall - new Date(wall).getTimezoneOffset() * 60000;
      if (!this.viewer) {
        this.scheduled = this.params.keys.map((t) => setTimeout(() => this.queueKey(...SpaceKey), t));
        if (this.params.xms !== null) module.ENV.VGA_XMS = this.params.xms;
      }
      this.freshMemory = module.HEAPU8.length;
    }

    // The compiled module at url, compiled once: each run instantiates it anew. progress,
    // when given, counts its bytes.
    compile(url, progress) {
      if (!this.compiled[url]) {
        this.compiled[url] = fetch(url).then((response) => {
          if (!response.ok) throw new Error(`${response.status} ${response.statusText}`.trim());
          const counted = progress ? progress.track(url, response) : response;
          if (!WebAssembly.compileStreaming) return counted.arrayBuffer().then((b) => WebAssembly.compile(b));
          // A server that gives .wasm another type than application/wasm: the bytes all the same.
          const typed = new Response(counted.body, { headers: { "Content-Type": "application/wasm" } });
          return WebAssembly.compileStreaming(typed);
        });
        this.compiled[url].catch(() => { delete this.compiled[url]; });
      }
      return this.compiled[url];
    }

    async instance(factory, compiled, preRun) {
      this.errorLines = [];
      return factory({
        vgaPage: this,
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
    async fetchAnimation(progress) {
      for (const name of AnimationNames) {
        try {
          const response = await fetch(name, { cache: "no-cache" });
          if (response.ok) {
            return { name, bytes: new Uint8Array(await progress.track(name, response).arrayBuffer()) };
          }
        } catch (e) {
          break; // no server: no other name will do better
        }
      }
      return null;
    }

    // One line when the page cannot run here or its program did not load.
    refuse(text) {
      this.ended = false;
      if (this.ui.refused) this.ui.refused(text);
      else this.showMessage(text, "problem");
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
      const progress = new Progress((got, total) => this.progressed(got, total));
      this.showMessage("loading\u2026", "loading");
      // The program and the animation come at once.
      let file, compiled;
      try {
        [file, compiled] = await Promise.all([this.fetchAnimation(progress), this.compile("player.wasm", progress)]);
      } catch (e) {
        this.ended = true;
        if (this.ui.progress) this.ui.progress(null);
        this.showMessage(`player.wasm did not load (${e.message || e}) \u2014 press a key or tap to try again`, "problem");
        return null;
      }
      if (this.ui.progress) this.ui.progress(null);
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
      return this.running;
    }

    playAgain() {
      if (this.starting || !this.playerFactory) return;
      this.starting = true;
      this.running = null;
      this.startPlayer(this.playerFactory).finally(() => { this.starting = false; });
    }

    // The loading bar: got of total bytes (total null while not known), of what; the
    // readings stay in this.loadings (for tests).
    progressed(got, total, what) {
      this.loaded = [got, total];
      if (!this.loadings) this.loadings = [];
      if (this.loadings.length < 10000) this.loadings.push([got, total]);
      if (this.ui.progress) this.ui.progress(got, total, what);
    }

    // ---- the viewer

    // wasmUrl: the viewer's program. ui: the element's callbacks: state(text, view),
    // info(text), problem(text, kind), tell(text), progress(got, total), exported(...).
    async startViewer(factory, wasmUrl) {
      this.viewer = true;
      this.wasmUrl = wasmUrl;
      this.chosen = null; // a source: the one chosen last, not yet taken by the program
      this.current = null;
      this.fileWaiter = null;
      this.viewerLoop = Boolean(this.startLoop); // kept from one file to the next, and from run to run
      this.viewerSpeed = this.startSpeed || 4;
      const why = unsupported() || (typeof factory === "function" ? null :
        "the viewer's program did not load: the page is incomplete (web/build.sh builds it)");
      if (why) return this.refuse(why);
      this.viewerFactory = factory;
      // A program that stops on a fault starts again, for the next file.
      this.onFault = (what) => this.restartViewer(`the viewer stopped (${what}); open the next file`);
      this.onEnd = (status) => this.restartViewer(`the viewer ended with status ${status}; open the next file`);
      return this.runViewer();
    }

    async runViewer() {
      let compiled;
      const progress = this.runs === 0 ?
        new Progress((got, total) => this.progressed(got, total, "the viewer")) : null;
      try {
        compiled = await this.compile(this.wasmUrl, progress);
      } catch (e) {
        return this.refuse(`the viewer's program (${this.wasmUrl}) did not load (${e.message || e}): reload the page to try again`);
      } finally {
        if (progress && this.ui.progress) this.ui.progress(null);
      }
      this.running = await this.instance(this.viewerFactory, compiled, (module) => this.beginRun(module));
      return this.running;
    }

    restartViewer(line) {
      this.viewerProblem(line);
      this.fileWaiter = null;
      this.ended = false;
      this.runViewer();
    }

    // A file of the page (a File or Blob) to view; note: a line told before it plays.
    openFile(file, note = "") {
      this.choose({
        name: file.name || "file",
        size: file.size,
        link: null,
        note,
        head: (n) => file.slice(0, n).arrayBuffer(),
        all: () => file.arrayBuffer(),
      });
    }

    // A file at an address (same origin, or a server that allows this page to read it). The
    // header is read first; the rest only when the program asks for it.
    openUrl(address, note = "") {
      let url;
      try {
        url = new URL(address, document.baseURI);
      } catch (e) {
        url = null;
      }
      const fetchable = url !== null && ["http:", "https:"].includes(url.protocol);
      let name = String(address);
      try {
        if (fetchable) name = decodeURIComponent(url.pathname.split("/").pop()) || url.host;
      } catch (e) { /* a name that is no URI component: the address as it is */ }
      const source = { name, size: null, link: fetchable ? url.href : null, note };
      if (!fetchable) source.fail = "it is not an address this page can fetch (http or https)";
      const abort = new AbortController();
      let response = null, reader = null, buffered = [], got = 0, done = false;
      const open = async () => {
        if (response) return;
        try {
          response = await fetch(url.href, { signal: abort.signal, credentials: "same-origin" });
        } catch (e) {
          if (e.name === "AbortError") throw e;
          throw new Error(url.origin === location.origin ? "the server did not answer" :
            `the server at ${url.host} did not answer, or does not let this page read the file ` +
            "(CORS: it sends no Access-Control-Allow-Origin that allows this page)");
        }
        if (!response.ok) {
          throw new Error(`the server at ${url.host} answered ${response.status}` +
            `${response.statusText ? " " + response.statusText : ""}`);
        }
        source.size = bodyLength(response);
        this.loading = { got: 0, total: source.size };
        reader = response.body.getReader();
      };
      const more = async () => {
        const { done: end, value } = await reader.read();
        if (end) {
          done = true;
          return;
        }
        buffered.push(value);
        got += value.length;
        if (got > MaxFileBytes) {
          abort.abort();
          throw new Error(`it is larger than the ${grouped(MaxFileBytes)} bytes the player's file table takes`);
        }
        this.progressed(got, source.size, name);
      };
      const joined = () => {
        const bytes = new Uint8Array(got);
        let at = 0;
        for (const part of buffered) {
          bytes.set(part, at);
          at += part.length;
        }
        buffered = [bytes];
        return bytes;
      };
      source.head = async (n) => {
        await open();
        while (!done && got < n) await more();
        return joined().slice(0, n).buffer;
      };
      source.all = async () => {
        await open();
        while (!done) await more();
        if (this.ui.progress) this.ui.progress(null);
        if (source.size === null) source.size = got;
        return joined().buffer;
      };
      source.cancel = () => abort.abort();
      this.choose(source);
    }

    // A source chosen: the last one chosen is the one shown. The program takes it when it is
    // done with the one before; a file still being read for it is then dropped.
    choose(source) {
      if (this.chosen && this.chosen.cancel) this.chosen.cancel();
      if (this.current && this.current.cancel && this.current !== source) this.current.cancel();
      this.chosen = source;
      if (this.fileWaiter) {
        const wake = this.fileWaiter;
        this.fileWaiter = null;
        wake();
      }
      this.wakeInput();
    }

    // Keys, files and requests wake a viewer that waits for any of them.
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
      this.requests = [];
      this.view = null;
      this.showMessage("");
      if (this.ui.file) this.ui.file(this.current);
      if (this.current.note) this.viewerTell(this.current.note);
      return this.current.name;
    }

    filePending() { return this.chosen !== null; }
    // The current file's size in bytes; -1 while it is not known (an address whose server
    // gave none, before it is read).
    fileSize() { return this.current.size === null ? -1 : this.current.size; }

    // The first size bytes of the current file: { status, bytes }. status: the number of
    // bytes, -1 when they cannot be read (this.readError says why), -2 when another file
    // was chosen meanwhile.
    async readHead(size) {
      return this.read(() => this.current.head(size));
    }

    // The whole current file into the program's file system at ViewedPath (the file
    // system keeps the bytes read, without a copy): 1, -1 or -2 as readHead.
    async loadFile() {
      const result = await this.read(() => this.current.all());
      if (result.status < 0) return result.status;
      const fs = this.module.FS;
      const stream = fs.open(ViewedPath, "w");
      fs.write(stream, result.bytes, 0, result.bytes.length, 0, true);
      fs.close(stream);
      return 1;
    }

    async read(how) {
      this.readError = "";
      let bytes;
      try {
        if (this.current.fail) throw new Error(this.current.fail);
        bytes = new Uint8Array(await how());
      } catch (e) {
        if (this.ui.progress) this.ui.progress(null);
        this.readError = e.name === "Error" || e.name === "TypeError" ? e.message : `${e.name}: ${e.message}`;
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
      if (this.chosen !== null || this.keys.length > 0 || this.requests.length > 0) return Promise.resolve();
      return new Promise((resolve) => this.inputWaiters.push(resolve));
    }

    // An action of the control bar for the program (Actions' names); value for goTo, speed
    // and loop.
    request(name, value = 0) {
      const action = Actions[name];
      if (!action) throw new Error(`no action ${name}`);
      if (Replaced.has(action)) this.requests = this.requests.filter((r) => r.action !== action);
      this.requests.push({ action, value });
      this.wakeInput();
    }

    // The next request for the program: its action (0: none), its value into HEAP32[at].
    takeRequest(at, peek) {
      const next = this.requests[0];
      if (!next) return 0;
      if (!peek) this.requests.shift();
      this.module.HEAP32[at >> 2] = next.value;
      return next.action;
    }

    viewerInfo(text) { if (this.ui.info) this.ui.info(text); }
    // The one line about the file; kind "plays" for a file that plays whole, "losses" for one
    // that plays with losses, "" for one that is not played.
    viewerProblem(text, kind = "") { if (this.ui.problem) this.ui.problem(text, kind); }
    // The state line; view: the session's state (null outside a session).
    viewerState(text, view) {
      this.state = text;
      if (view) this.view = view;
      if (this.ui.state) this.ui.state(text, view);
    }
    viewerTell(text) { if (this.ui.tell) this.ui.tell(text); }

    // ---- export: every frame of the file, from the program (web/viewer.cpp's sink)

    exportBegin() { return this.exporter ? 1 : 0; }
    exportFrame(screen, palette, number) { return this.exporter.frame(screen, palette, number); }
    exportDone(complete) {
      const exporter = this.exporter;
      this.exporter = null;
      exporter.done(complete);
    }
  }

  // The player's page (index.html): its canvas in #stage, #message with its #progress bar
  // and #hint below the picture, the #fullscreen button; keys go to the program while the
  // screen has the focus or no control has it (a focused link or button keeps its own keys,
  // Tab always moves the focus); Alt+Enter switches fullscreen anywhere on the page.
  VgaPage.playerPage = function (factory) {
    const page = new VgaPage({ globals: true });
    window.vgaPage = page;
    const $ = (id) => document.getElementById(id);
    const canvas = $("screen"), message = $("message"), hint = $("hint"), bar = $("progress");
    const button = $("fullscreen");
    page.attach(canvas, $("stage"));
    page.ui = {
      message: (text, kind) => {
        message.textContent = text;
        message.className = kind;
        message.hidden = text === "";
      },
      hint: (shown) => { hint.hidden = !shown; },
      progress: (got, total) => {
        bar.hidden = got === null;
        if (got === null) return;
        if (total) {
          bar.max = total;
          bar.value = got;
        } else {
          bar.removeAttribute("value");
        }
        page.ui.message(`loading: ${amount(got)}${total ? ` of ${amount(total)}` : ""}`, "loading");
      },
      fullscreen: () => {
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        else document.documentElement.requestFullscreen().catch(() => {});
      },
    };
    document.addEventListener("fullscreenchange", () => {
      const on = Boolean(document.fullscreenElement);
      document.body.classList.toggle("fullscreen", on);
      button.textContent = on ? "Leave fullscreen" : "Fullscreen";
    });
    const programHasKeys = () => {
      const focused = document.activeElement;
      return focused === null || focused === document.body ||
        focused === document.documentElement || focused === canvas;
    };
    window.addEventListener("keydown", (e) => {
      if (e.altKey && e.key === "Enter") {
        e.preventDefault();
        if (!e.repeat) page.toggleFullscreen();
        return;
      }
      if (e.key === "Tab" || !programHasKeys()) return;
      page.keyDown(e);
    });
    // A click or tap on the picture is a key (a phone has no other); a double one switches
    // fullscreen and takes back the keys of its clicks that are still queued.
    let clickKeys = [];
    $("stage").addEventListener("click", () => {
      const key = page.tap();
      if (key) clickKeys = [...clickKeys.slice(-1), key];
    });
    $("stage").addEventListener("dblclick", () => {
      page.keys = page.keys.filter((k) => !clickKeys.includes(k));
      clickKeys = [];
      page.toggleFullscreen();
    });
    button.addEventListener("click", () => page.toggleFullscreen());
    page.startPlayer(factory);
    return page;
  };

  root.VgaPage = VgaPage;
  root.VgaPage.amount = amount;
  root.VgaPage.unsupported = unsupported;
})(typeof vgaParts === "object" ? vgaParts : window);
