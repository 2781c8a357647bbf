// <flic-player>: an FLI/FLC animation on any page, played by the viewer's program (the
// player's reader and pacing, in WebAssembly), with a control bar.
//
//   <script src="flic-player.js"></script>
//   <flic-player src="clip.flc" controls loop></flic-player>
//
// Attributes: src (an address of this site, or of a server that allows this page to read it),
// controls (the control bar), loop (start with looping on), speed (0.25 to 4 times the file's
// own: 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4). The element is as wide as its
// box; without a height of its own it is as high as a 4:3 picture and its bar.
// Methods: open(file) plays a File or Blob; toggleFullscreen(); keyDown(event) hands a key to
// the program (the element takes keys itself while its picture has the focus); focusPicture();
// message(text) shows a line where the picture is until the first picture comes. Events, which
// bubble out of the element: flic-state ({text, view}: the state line and the session's state),
// flic-file ({name, link}), flic-verdict ({text, plays, whole}: the line about the file before
// it plays; cancelled, the element does not show it itself), flic-info ({text}: flicdump --info's summary of it), flic-loss ({text}: what the
// reader loses, as playing reaches it), flic-saved ({name, type, size}).
//
// This script finds flic-player.wasm (the program) and, when a person exports, gifenc.esm.js
// and webm-muxer.esm.js beside itself.
(function (VgaPage, createViewer) {
  "use strict";

  const here = document.currentScript && document.currentScript.src ?
    document.currentScript.src : document.baseURI;
  const beside = (name) => new URL(name, here).href;
  const ScreenWidth = 320;
  const ScreenHeight = 200;
  const SpeedSteps = [0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4];

  const icon = (path) => `<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false"><path d="${path}"/></svg>`;
  const Icons = {
    play: icon("M8 5v14l11-7z"),
    pause: icon("M6 5h4v14H6zm8 0h4v14h-4z"),
    back: icon("M6 6h2v12H6zm3.5 6L18 18V6z"),
    forward: icon("M16 6h2v12h-2zM6 18l8.5-6L6 6z"),
    loop: icon("M7 7h10v3l4-4-4-4v3H5v6h2zm10 10H7v-3l-4 4 4 4v-3h12v-6h-2z"),
    slower: icon("M5 11h14v2H5z"),
    faster: icon("M11 5h2v6h6v2h-6v6h-2v-6H5v-2h6z"),
    fullscreen: icon("M5 5h5v2H7v3H5zm9 0h5v5h-2V7h-3zM5 14h2v3h3v2H5zm12 0h2v5h-5v-2h3z"),
    leave: icon("M8 5h2v5H5V8h3zm6 0h2v3h3v2h-5zM5 14h5v5H8v-3H5zm9 0h5v2h-3v3h-2z"),
    save: icon("M12 16l-5-5h3V4h4v7h3zm-7 2h14v2H5z"),
  };

  const Style = `
    :host { display: flex; flex-direction: column; position: relative; background: #000;
      color: #ddd; font: 14px/1.3 system-ui, sans-serif; min-width: 200px; }
    :host([hidden]) { display: none; }
    .screen { position: relative; flex: 1 1 auto; min-height: 90px; aspect-ratio: 4 / 3;
      overflow: hidden; background: #000; }
    canvas { position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%);
      display: block; image-rendering: crisp-edges; image-rendering: pixelated;
      touch-action: manipulation; cursor: pointer; }
    canvas:focus { outline: none; }
    canvas:focus-visible { outline: 2px solid #9cf; outline-offset: -2px; }
    canvas.away { opacity: 0; }
    .message { position: absolute; inset: 0; display: flex; flex-direction: column;
      align-items: center; justify-content: center; gap: 0.6em; padding: 1em;
      text-align: center; font-size: 1.05em; color: #eee; pointer-events: none; }
    .message[hidden] { display: none; }
    .message.problem { color: #fb8; font-weight: bold; }
    .message progress { width: min(70%, 24em); height: 0.7em; accent-color: #9cf; }
    .bar { display: flex; flex-direction: column; gap: 2px; padding: 4px 6px 6px;
      background: #181818; border-top: 1px solid #333; }
    .bar[hidden] { display: none; }
    .row { display: flex; align-items: center; gap: 4px; flex-wrap: wrap; }
    .seek { width: 100%; margin: 4px 0; accent-color: #9cf; height: 20px; }
    button { display: inline-flex; align-items: center; justify-content: center; gap: 3px;
      min-width: 36px; height: 36px; padding: 0 6px; border: 1px solid #444; border-radius: 6px;
      background: #262626; color: #eee; font: inherit; cursor: pointer; }
    button:hover { background: #333; }
    button:focus-visible, .seek:focus-visible { outline: 2px solid #9cf; outline-offset: 1px; }
    button[aria-pressed="true"] { background: #234; border-color: #9cf; color: #fff; }
    button:disabled { opacity: 0.45; cursor: default; }
    svg { width: 20px; height: 20px; fill: currentColor; }
    .time { font-variant-numeric: tabular-nums; padding: 0 6px; white-space: nowrap; }
    .speed { font-variant-numeric: tabular-nums; min-width: 3.2em; text-align: center; }
    .grow { flex: 1 1 0; }
    .group { display: inline-flex; align-items: center; gap: 2px; }
    .save button { font-size: 0.85em; }
    .note { min-height: 1.3em; font-size: 0.85em; color: #aaa; padding: 0 4px; }
    .note:empty { display: none; }
    @media (pointer: coarse) {
      button { min-width: 44px; height: 44px; }
      .seek { height: 32px; }
    }
    :host(:fullscreen) { width: 100%; height: 100%; }
    :host(:fullscreen) .screen { aspect-ratio: auto; }
  `;

  const Template = `
    <div class="screen" part="screen">
      <canvas width="${ScreenWidth}" height="${ScreenHeight}" tabindex="0" role="img"
        aria-label="The animation: 320 by 200 pixels. Its keys work while it has the focus."></canvas>
      <div class="message" role="status" aria-live="polite" hidden><span class="text"></span>
        <progress hidden></progress></div>
    </div>
    <div class="bar" part="controls" role="group" aria-label="Playback" hidden>
      <input class="seek" type="range" min="1" max="1" value="1" step="1" aria-label="Frame">
      <div class="row">
        <button class="play" type="button" aria-label="Play" title="Play or pause (Space)">${Icons.play}</button>
        <button class="back" type="button" aria-label="Frame before" title="The frame before (Left)">${Icons.back}</button>
        <button class="forward" type="button" aria-label="Next frame" title="The next frame (Right)">${Icons.forward}</button>
        <span class="time" aria-live="off">frame 0 of 0</span>
        <span class="grow"></span>
        <span class="group" role="group" aria-label="Speed">
          <button class="slower" type="button" aria-label="Slower" title="Slower (-)">${Icons.slower}</button>
          <output class="speed" aria-label="Speed">1x</output>
          <button class="faster" type="button" aria-label="Faster" title="Faster (+)">${Icons.faster}</button>
        </span>
        <button class="loop" type="button" aria-pressed="false" aria-label="Loop" title="Loop (L)">${Icons.loop}</button>
        <span class="group save" role="group" aria-label="Save">
          <button class="png" type="button" aria-label="Save the frame as PNG" title="Save this frame as a PNG picture">${Icons.save}PNG</button>
          <button class="gif" type="button" aria-label="Export as GIF" title="Export the animation as an animated GIF">${Icons.save}GIF</button>
          <button class="webm" type="button" aria-label="Export as WebM" title="Export the animation as a WebM video">${Icons.save}WebM</button>
        </span>
        <button class="fullscreen" type="button" aria-label="Fullscreen" title="Fullscreen (F)">${Icons.fullscreen}</button>
      </div>
      <div class="note" role="status" aria-live="polite"></div>
    </div>`;

  // m:ss.cc
  function clock(ms) {
    const hundredths = Math.round(ms / 10);
    const minutes = Math.floor(hundredths / 6000);
    const seconds = ((hundredths % 6000) / 100).toFixed(2).padStart(5, "0");
    return `${minutes}:${seconds}`;
  }

  function speedText(speed) {
    return `${speed}x`;
  }

  function baseName(name) {
    return (name || "animation").replace(/\.[^.]*$/, "") || "animation";
  }

  // The 8-bit colours of a 6-bit palette, as the screen shows them: v -> (v << 2) | (v >> 4).
  function colours(palette) {
    const out = [];
    for (let i = 0; i < 256; ++i) {
      const c = [];
      for (let k = 0; k < 3; ++k) {
        const v = palette[3 * i + k];
        c.push((v << 2) | (v >> 4));
      }
      out.push(c);
    }
    return out;
  }

  // Gives the browser its thread back now and then during a long export, so that the page
  // stays alive and shows how far it got.
  function breather() {
    let last = performance.now();
    return async () => {
      if (performance.now() - last < 30) return;
      await new Promise((resolve) => setTimeout(resolve, 0));
      last = performance.now();
    };
  }

  // The export of every frame as an animated GIF of 320 x 240 (the 4:3 of the screen: every
  // fifth row twice), each frame with its palette and the player's time (the first picture
  // for two periods), looping. The colours are the frames' own: nothing is quantised.
  async function gifExporter(view, report) {
    const { GIFEncoder } = await import(beside("gifenc.esm.js"));
    const width = 320, height = 240;
    const gif = GIFEncoder();
    const index = new Uint8Array(width * height);
    let previous = null, count = 0;
    const pause = breather();
    return {
      extension: "gif",
      type: "image/gif",
      async frame(screen, palette, number) {
        for (let y = 0; y < height; ++y) {
          const from = Math.floor((y * ScreenHeight) / height) * ScreenWidth;
          index.set(screen.subarray(from, from + ScreenWidth), y * width);
        }
        const changed = previous === null || palette.some((v, i) => v !== previous[i]);
        previous = Uint8Array.from(palette);
        const periods = number === view.first ? 2 : 1;
        gif.writeFrame(index, width, height, {
          palette: changed ? colours(palette) : null, delay: periods * view.frameMs, repeat: 0,
        });
        report(++count);
        await pause();
      },
      async finish() {
        gif.finish();
        return new Blob([gif.bytes()], { type: "image/gif" });
      },
    };
  }

  // The export as a WebM video (VP8, 640 x 480: each pixel twice across, the rows at 4:3),
  // through the browser's own encoder (WebCodecs), at the player's time.
  async function webmExporter(view, report) {
    if (typeof VideoEncoder !== "function" || typeof VideoFrame !== "function") {
      throw new Error("this browser has no video encoder (WebCodecs): export as GIF instead");
    }
    const width = 640, height = 480;
    const config = { codec: "vp8", width, height, bitrate: 6e6, framerate: 1000 / view.frameMs };
    const support = await VideoEncoder.isConfigSupported(config);
    if (!support.supported) throw new Error("this browser's video encoder takes no VP8: export as GIF instead");
    const { Muxer, ArrayBufferTarget } = await import(beside("webm-muxer.esm.js"));
    const muxer = new Muxer({
      target: new ArrayBufferTarget(),
      video: { codec: "V_VP8", width, height, frameRate: 1000 / view.frameMs },
    });
    let failure = null;
    const encoder = new VideoEncoder({
      output: (chunk, meta) => muxer.addVideoChunk(chunk, meta),
      error: (e) => { failure = e; },
    });
    encoder.configure(config);
    const rgba = new Uint8Array(width * height * 4);
    const row = new Uint32Array(width);
    const rows = new Uint32Array(rgba.buffer);
    let count = 0, at = 0;
    const keyEvery = Math.max(1, Math.round(2000 / view.frameMs));
    const pause = breather();
    return {
      extension: "webm",
      type: "video/webm",
      async frame(screen, palette, number) {
        if (failure) return;
        const table = new Uint32Array(256);
        colours(palette).forEach(([r, g, b], i) => { table[i] = 0xff000000 | (b << 16) | (g << 8) | r; });
        for (let y = 0; y < height; ++y) {
          const from = Math.floor((y * ScreenHeight) / height) * ScreenWidth;
          for (let x = 0; x < width; ++x) row[x] = table[screen[from + (x >> 1)]];
          rows.set(row, y * width);
        }
        const periods = number === view.first ? 2 : 1;
        const duration = periods * view.frameMs * 1000;
        const frame = new VideoFrame(rgba, {
          format: "RGBA", codedWidth: width, codedHeight: height, timestamp: at, duration,
        });
        encoder.encode(frame, { keyFrame: count % keyEvery === 0 });
        frame.close();
        at += duration;
        report(++count);
        while (encoder.encodeQueueSize > 4 && !failure) await new Promise((resolve) => setTimeout(resolve, 2));
        await pause();
      },
      async finish() {
        await encoder.flush();
        encoder.close();
        if (failure) throw failure;
        muxer.finalize();
        return new Blob([muxer.target.buffer], { type: "video/webm" });
      },
    };
  }

  class FlicPlayer extends HTMLElement {
    static get observedAttributes() { return ["src", "controls", "loop", "speed"]; }

    constructor() {
      super();
      const root = this.attachShadow({ mode: "open" });
      root.innerHTML = `<style>${Style}</style>${Template}`;
      const q = (selector) => root.querySelector(selector);
      this.parts = {
        screen: q(".screen"), canvas: q("canvas"), message: q(".message"),
        messageText: q(".message .text"), progress: q(".message progress"), bar: q(".bar"),
        seek: q(".seek"), play: q(".play"), back: q(".back"), forward: q(".forward"),
        time: q(".time"), slower: q(".slower"), faster: q(".faster"), speed: q(".speed"),
        loop: q(".loop"), png: q(".png"), gif: q(".gif"), webm: q(".webm"),
        fullscreen: q(".fullscreen"), note: q(".note"),
      };
      this.engine = new VgaPage();
      this.view = null;
      this.lastSaved = null;
      this.wire();
    }

    connectedCallback() {
      if (this.started) return;
      this.started = true;
      const p = this.parts;
      this.engine.attach(p.canvas, p.screen);
      this.engine.startLoop = this.hasAttribute("loop");
      this.engine.startSpeed = this.speedQuarters();
      this.engine.ui = this.engineUi();
      p.bar.hidden = !this.hasAttribute("controls");
      this.setControls(null);
      this.engine.startViewer(createViewer, beside("flic-player.wasm"));
      if (this.getAttribute("src")) this.engine.openUrl(this.getAttribute("src"));
    }

    attributeChangedCallback(name, before, after) {
      if (!this.started || before === after) return;
      if (name === "src" && after) this.engine.openUrl(after);
      if (name === "controls") this.parts.bar.hidden = after === null;
      if (name === "loop" && this.view) this.engine.request("loop", after === null ? 0 : 1);
      if (name === "speed") {
        this.engine.viewerSpeed = this.speedQuarters(); // for the next file
        if (this.view) this.engine.request("speed", this.speedQuarters());
      }
    }

    // The speed attribute in quarters of the file's own (the nearest step from 1/4 to 4).
    speedQuarters() {
      const speed = Number(this.getAttribute("speed"));
      return speed > 0 ? Math.max(1, Math.min(16, Math.round(speed * 4))) : 4;
    }

    get src() { return this.getAttribute("src") || ""; }
    set src(value) { this.setAttribute("src", value); }

    open(file, note = "") { this.engine.openFile(file, note); }

    keyDown(e) { return this.engine.keyDown(e); }

    // The picture takes the keys (after a file is picked, say).
    focusPicture() { this.parts.canvas.focus(); }

    toggleFullscreen() {
      this.fullscreenAsks = (this.fullscreenAsks || 0) + 1; // for tests
      if (document.fullscreenElement === this) {
        document.exitFullscreen().catch(() => {});
      } else if (this.requestFullscreen) {
        this.requestFullscreen().catch(() => {});
      }
    }

    emit(type, detail) {
      this.dispatchEvent(new CustomEvent(type, { detail, bubbles: true, composed: true }));
    }

    // What the engine shows goes to the element's parts and out as events.
    engineUi() {
      const p = this.parts;
      return {
        message: (text, kind) => this.message(text, kind),
        refused: (text) => {
          this.refused = true; // the program cannot run here: that line stays
          this.message(text, "problem");
        },
        progress: (got, total, what) => this.progress(got, total, what),
        pictured: () => { if (!p.message.hidden) this.message(""); },
        fullscreen: () => this.toggleFullscreen(),
        file: (source) => {
          this.view = null;
          this.setControls(null);
          this.emit("flic-file", { name: source.name, link: source.link });
        },
        state: (text, view) => {
          if (view) this.view = view;
          this.setControls(view ? view : this.view, text);
          this.emit("flic-state", { text, view: view || null });
        },
        info: (text) => this.emit("flic-info", { text }),
        problem: (text, kind) => {
          // A file that is not played has nothing on the screen: the line stands there, unless
          // the page shows it itself (it cancels the event).
          const event = new CustomEvent("flic-verdict", {
            detail: { text, plays: kind !== "", whole: kind === "plays" },
            bubbles: true, composed: true, cancelable: true,
          });
          if (this.dispatchEvent(event) && text && kind === "") this.message(text, "problem");
        },
        tell: (text) => this.emit("flic-loss", { text }),
      };
    }

    message(text, kind = "") {
      const p = this.parts;
      if (kind === "drop") this.resting = [text, kind];
      if (this.refused && kind !== "problem") return;
      p.messageText.textContent = text;
      p.message.className = `message ${kind}`;
      p.message.hidden = text === "";
      // Text and picture never share the screen: the picture goes while a line stands there.
      p.canvas.classList.toggle("away", text !== "");
      if (text === "") p.progress.hidden = true;
    }

    // The loading bar: got of total bytes (total null: not known); null when done.
    progress(got, total, what) {
      const p = this.parts;
      if (got === null) {
        p.progress.hidden = true;
        // Done loading: the line that stood before, while no file has come.
        if (p.message.classList.contains("loading")) {
          if (this.resting && !this.engine.current) this.message(...this.resting);
          else this.message("");
        }
        return;
      }
      p.progress.hidden = false;
      if (total) {
        p.progress.max = total;
        p.progress.value = got;
      } else {
        p.progress.removeAttribute("value");
      }
      const of = total ? ` of ${VgaPage.amount(total)}` : "";
      this.message(`loading ${what || ""}: ${VgaPage.amount(got)}${of}`.replace("loading :", "loading:"), "loading");
      p.progress.hidden = false;
    }

    // The bar as the session stands: view null while no file plays.
    setControls(view, text = "") {
      const p = this.parts;
      const live = Boolean(view);
      for (const b of [p.play, p.back, p.forward, p.seek, p.slower, p.faster, p.loop, p.png, p.gif, p.webm]) {
        b.disabled = !live || (this.exporting && b !== p.seek && b !== p.play);
      }
      if (!live) {
        p.time.textContent = "no file";
        return;
      }
      const stopped = /\(stopped/.test(text);
      const playing = !view.paused && !view.ended && !stopped;
      p.play.innerHTML = playing ? Icons.pause : Icons.play;
      p.play.setAttribute("aria-label", playing ? "Pause" : "Play");
      p.seek.min = String(Math.max(1, view.first));
      p.seek.max = String(Math.max(1, view.frames));
      if (!this.dragging) p.seek.value = String(view.frame);
      const at = clock((view.frame - 1) * view.frameMs);
      const length = clock(view.frames * view.frameMs);
      const typed = view.entry ? ` \u2192 ${view.entry}_` : "";
      p.time.textContent = `frame ${view.frame} of ${view.frames} \u00b7 ${at} / ${length}${typed}`;
      p.seek.setAttribute("aria-valuetext", `frame ${view.frame} of ${view.frames}, ${at}`);
      p.speed.textContent = speedText(view.speed);
      p.slower.disabled = view.speed <= SpeedSteps[0];
      p.faster.disabled = view.speed >= SpeedSteps[SpeedSteps.length - 1];
      p.loop.setAttribute("aria-pressed", String(view.loop));
    }

    wire() {
      const p = this.parts;
      const engine = this.engine;
      const ask = (name, value) => () => engine.request(name, value);
      p.play.addEventListener("click", ask("pauseOrPlay"));
      p.back.addEventListener("click", ask("stepBack"));
      p.forward.addEventListener("click", ask("stepForward"));
      p.slower.addEventListener("click", () => this.stepSpeed(-1));
      p.faster.addEventListener("click", () => this.stepSpeed(1));
      p.loop.addEventListener("click", () => engine.request("loop", this.view && this.view.loop ? 0 : 1));
      p.fullscreen.addEventListener("click", () => this.toggleFullscreen());
      p.png.addEventListener("click", () => this.savePicture());
      p.gif.addEventListener("click", () => this.exportAs(gifExporter));
      p.webm.addEventListener("click", () => this.exportAs(webmExporter));
      p.seek.addEventListener("input", () => engine.request("goTo", Number(p.seek.value)));
      p.seek.addEventListener("pointerdown", () => { this.dragging = true; });
      const dropped = () => { this.dragging = false; };
      p.seek.addEventListener("pointerup", dropped);
      p.seek.addEventListener("pointercancel", dropped);
      p.seek.addEventListener("change", dropped);
      document.addEventListener("fullscreenchange", () => {
        const on = document.fullscreenElement === this;
        p.fullscreen.innerHTML = on ? Icons.leave : Icons.fullscreen;
        p.fullscreen.setAttribute("aria-label", on ? "Leave fullscreen" : "Fullscreen");
      });
      // The picture: its keys while it has the focus; a tap or click pauses and goes on (a
      // phone has no keys), a double one switches fullscreen and takes back the taps' keys.
      p.canvas.addEventListener("keydown", (e) => {
        if (e.key === "Tab") return;
        if (e.altKey && e.key === "Enter") {
          e.preventDefault();
          if (!e.repeat) this.toggleFullscreen();
          return;
        }
        if (e.key === "F11") return; // the browser's own fullscreen
        engine.keyDown(e);
      });
      this.tapKeys = [];
      p.canvas.addEventListener("click", () => {
        if (!this.view) return;
        this.tapKeys = [...this.tapKeys.slice(-1), engine.queueKey(32, 0x39)];
      });
      p.canvas.addEventListener("dblclick", () => {
        engine.keys = engine.keys.filter((k) => !this.tapKeys.includes(k));
        this.tapKeys = [];
        this.toggleFullscreen();
      });
    }

    stepSpeed(direction) {
      const speed = this.view ? this.view.speed : 1;
      const i = SpeedSteps.indexOf(speed);
      const next = SpeedSteps[Math.min(SpeedSteps.length - 1, Math.max(0, (i < 0 ? 3 : i) + direction))];
      this.engine.request("speed", Math.round(next * 4));
    }

    note(text) { this.parts.note.textContent = text; }

    // The screen as it shows now: 320 x 200 pixels, each the colour on the screen.
    savePicture() {
      if (!this.view) return;
      const name = `${baseName(this.view.name)}-frame${String(this.view.frame).padStart(4, "0")}.png`;
      this.parts.canvas.toBlob((blob) => {
        if (blob) this.deliver(name, blob);
      }, "image/png");
    }

    deliver(name, blob) {
      this.lastSaved = { name, type: blob.type, blob };
      const url = URL.createObjectURL(blob);
      const a = document.createElement("a");
      a.href = url;
      a.download = name;
      a.hidden = true;
      this.shadowRoot.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      this.note(`saved ${name} (${VgaPage.amount(blob.size)})`);
      this.emit("flic-saved", { name, type: blob.type, size: blob.size });
    }

    // Every frame from the program, through the exporter, into a file to save.
    async exportAs(make) {
      const view = this.view;
      if (!view || this.exporting) return;
      this.exporting = true;
      this.setControls(view);
      const kind = make === gifExporter ? "GIF" : "WebM";
      this.note(`${kind}: preparing\u2026`);
      let exporter;
      try {
        exporter = await make(view, (n) => this.note(`${kind}: frame ${n} of ${view.frames}`));
      } catch (e) {
        this.exporting = false;
        this.setControls(this.view);
        this.note(`${kind}: ${e.message || e}`);
        return;
      }
      const queue = [];
      let complete = true;
      let finished;
      const done = new Promise((resolve) => { finished = resolve; });
      // Frames come from the program one at a time; each waits for the one before.
      let chain = Promise.resolve();
      this.engine.exporter = {
        frame: (screen, palette, number) => {
          const s = Uint8Array.from(screen), pal = Uint8Array.from(palette);
          chain = chain.then(() => exporter.frame(s, pal, number));
          queue.push(number);
          return chain;
        },
        done: (whole) => { complete = Boolean(whole); finished(); },
      };
      this.engine.request("eachFrame");
      await done;
      try {
        await chain;
        const blob = await exporter.finish();
        this.deliver(`${baseName(view.name)}.${exporter.extension}`, blob);
        if (!complete) this.note(`${this.parts.note.textContent}; the frames the reader loses are left out`);
      } catch (e) {
        this.note(`${kind}: ${e.message || e}`);
      } finally {
        this.exporting = false;
        this.setControls(this.view);
      }
    }
  }

  if (!customElements.get("flic-player")) customElements.define("flic-player", FlicPlayer);
})(vgaParts.VgaPage, createViewer);
