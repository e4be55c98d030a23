// The DevTools-protocol plumbing the browser tests share: a headless Chromium with WebGL2 in
// software, the site's server on a free port, one connection with pages on flattened sessions,
// and a PNG reader for screenshots. No npm packages.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { cssPointExpression, storedInIndexedDbExpression } from "./page-conditions.mjs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const here = path.dirname(new URL(import.meta.url).pathname);
const root = path.resolve(here, "..", "..");
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Every process and browser profile started here, ended and removed by run().
export const children = [];
export const profiles = [];
const counts = { passed: 0, failed: 0 };

// One check's line; a failed one fails the test.
export function check(ok, what, detail = "") {
  if (ok) counts.passed++;
  else counts.failed++;
  console.log(`${ok ? "ok" : "FAIL"}: ${what}${detail ? " (" + detail + ")" : ""}`);
  return ok;
}

// Runs a test's main(), ends what it started, prints its count and sets the exit code.
export async function run(name, main) {
  try {
    await main();
  } catch (e) {
    counts.failed++;
    console.log("FAIL: " + (e.stack || e));
  } finally {
    for (const c of children) c.kill();
    // Chromium writes its profile until it has ended.
    await Promise.all(children.map((c) => (c.exitCode === null && c.signalCode === null ? new Promise((r) => c.once("exit", r)) : null)));
    for (const p of profiles) {
      try {
        fs.rmSync(p, { recursive: true, force: true, maxRetries: 10, retryDelay: 300 });
      } catch (e) {
        console.log(`(left the browser profile ${p}: ${e.code})`);
      }
    }
  }
  console.log(`${name}: ${counts.passed} passed, ${counts.failed} failed`);
  // Exiting at once could cut the output short on a pipe: give it a moment, then end whatever is left.
  process.exitCode = counts.failed ? 1 : 0;
  setTimeout(() => process.exit(), 2000);
}

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error("no chromium on PATH (set CHROMIUM)");
}

// Starts the server of the site in `site` on a free port; resolves to its address.
export function serve(site) {
  const server = spawn("python3", [path.join(root, "scripts", "serve-web.py"), site, "--port", "0"], {
    env: { ...process.env, SK_SERVE_QUIET: "1" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  children.push(server);
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ url: m[0], process: server });
    });
    server.on("exit", (code) => reject(new Error("the server ended with " + code)));
  });
}

// A new profile, or the given one (a browser restart).
export async function launchChromium(profile = fs.mkdtempSync(path.join(os.tmpdir(), "sinkhole-chromium-"))) {
  const args = [
    "--headless=new", "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--window-size=540,960", "--remote-debugging-port=0", `--user-data-dir=${profile}`,
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
    "--disable-quic", "--no-default-browser-check",
    "about:blank",
  ];
  // Chromium refuses to start as root with its sandbox on.
  if (process.getuid?.() === 0) args.unshift("--no-sandbox");
  const browser = spawn(findChromium(), args, { stdio: ["ignore", "ignore", "pipe"] });
  children.push(browser);
  browser.stderr.on("data", () => {});
  const portFile = path.join(profile, "DevToolsActivePort");
  fs.rmSync(portFile, { force: true });
  for (let i = 0; i < 200 && !fs.existsSync(portFile); i++) await sleep(100);
  const [port, wsPath] = fs.readFileSync(portFile, "utf8").split("\n");
  return { ws: `ws://127.0.0.1:${port}${wsPath}`, profile, browser };
}

// One DevTools connection to the browser; pages are reached through flattened sessions.
export class Cdp {
  constructor(url) {
    this.socket = new WebSocket(url);
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.socket.onmessage = (e) => {
      const msg = JSON.parse(e.data);
      if (msg.id && this.pending.has(msg.id)) {
        const { resolve, reject } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.error) reject(new Error(JSON.stringify(msg.error)));
        else resolve(msg.result);
      } else if (msg.method) {
        for (const l of this.listeners) l(msg);
      }
    };
  }
  open() {
    return new Promise((resolve, reject) => {
      this.socket.onopen = resolve;
      this.socket.onerror = reject;
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    this.socket.send(JSON.stringify(msg));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
  on(fn) {
    this.listeners.push(fn);
  }
}

export class Page {
  constructor(cdp, sessionId) {
    this.cdp = cdp;
    this.session = sessionId;
    this.console = [];
    this.levels = [];  // [level, text] of console calls and the browser's own log entries
    cdp.on((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === "Runtime.consoleAPICalled") {
        const text = msg.params.args.map((a) => a.value ?? a.description).join(" ");
        this.console.push(text);
        this.levels.push([msg.params.type, text]);
      }
      if (msg.method === "Log.entryAdded") this.levels.push([msg.params.entry.level, msg.params.entry.text]);
      if (msg.method === "Runtime.exceptionThrown") this.console.push("exception: " + msg.params.exceptionDetails.text +
        " " + (msg.params.exceptionDetails.exception?.description || ""));
    });
  }
  // `metrics`: the phone's screen (CSS pixels and device pixel ratio); a phone held upright by default.
  static async open(cdp, url, metrics = { width: 360, height: 640, deviceScaleFactor: 3 }) {
    const { targetId } = await cdp.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await cdp.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(cdp, sessionId);
    page.targetId = targetId;
    await page.send("Runtime.enable");
    await page.send("Page.enable");
    await page.send("Log.enable");
    // A phone held upright: 360 x 640 CSS pixels at 3 device pixels each, touch only.
    await page.send("Emulation.setDeviceMetricsOverride", { ...metrics, mobile: true });
    await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
    if (url) await page.send("Page.navigate", { url });
    return page;
  }
  send(method, params) {
    return this.cdp.send(method, params, this.session);
  }
  async eval(expression) {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(expression + ": " + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
    return r.result.value;
  }
  async waitFor(expression, ms, what, every = 200) {
    const until = Date.now() + ms;
    for (;;) {
      const v = await this.eval(expression).catch(() => undefined);
      if (v) return v;
      if (Date.now() > until) throw new Error(`timed out waiting for ${what}; page console:\n  ${this.console.slice(-10).join("\n  ")}`);
      await sleep(every);
    }
  }
  // Until the game has run `n` more frames (counted by the page, which costs the game nothing).
  async frames(n) {
    const f = await this.eval("sinkhole.drawn()");
    return this.waitFor(`sinkhole.drawn() >= ${f + n}`, 20000, `${n} frames`, 5);
  }
  // Until `n` animation frames have been shown (the page's own, whether or not a game runs).
  shown(n) {
    return this.eval(`new Promise((r) => { let k = 0; const f = () => (++k >= ${n} ? r(true) : requestAnimationFrame(f)); requestAnimationFrame(f); })`);
  }
  // A reload, and the game started again in the new document.
  async reload(ms, what) {
    const origin = await this.eval("performance.timeOrigin");
    await this.send("Page.reload", {});
    return this.waitFor(`performance.timeOrigin !== ${origin} && window.sinkhole && sinkhole.ready`, ms, what).catch(() => false);
  }
  // Until the data folder's files, as they are now, are in IndexedDB.
  storedInIndexedDb(ms) {
    return this.waitFor(storedInIndexedDbExpression, ms, "the data folder to reach IndexedDB", 50);
  }
  dump() {
    return this.eval("sinkhole.dump()");
  }
  touch(type, points) {
    return this.send("Input.dispatchTouchEvent", {
      type,
      touchPoints: points.map(([x, y]) => ({ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }
  // A game screen point (pixels from the lower left of the drawing buffer) in page CSS pixels.
  async cssPoint(point) {
    return this.eval(cssPointExpression(point));
  }
}

// PNG (8-bit RGB or RGBA, as Chromium writes them) to pixels.
export function decodePng(buf) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), type = buf.toString("latin1", pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[data[9]];
    } else if (type === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, out = Buffer.alloc(width * height * channels);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, channels, pixels: out };
}

