// The browser test's core in the two other engines phones' browsers are made of: WebKit
// (WebKitGTK's MiniBrowser through Debian's WebKitWebDriver, W3C WebDriver over HTTP) and Gecko
// (Firefox ESR through its WebDriver BiDi, driven by puppeteer-core), both with real windows,
// so run it under Xvfb (`xvfb-run -a`). In each: the page loads and draws the menu (WebGL2,
// IndexedDB, the service worker), a tap starts the level, a drag earns money, a reload keeps
// it, and a mouse click starts the next level. Where the driver's touch actions reach the page
// as touch events they are used; otherwise (a desktop without a touch screen, as WebKitGTK's)
// the test sends the page TouchEvents from script and says so.
// Usage: xvfb-run -a node engines-test.mjs SITE_DIR [webkit|firefox ...]
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { serveSite } from "./lighthouse.mjs";
import { cssPointExpression, storedInIndexedDbExpression } from "./page-conditions.mjs";

const site = process.argv[2];
const engines = process.argv.slice(3).length ? process.argv.slice(3) : ["webkit", "firefox"];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let passed = 0, failed = 0;
function check(ok, what, detail = "") {
  ok ? passed++ : failed++;
  console.log(`${ok ? "ok" : "FAIL"}: ${what}${detail ? " (" + detail + ")" : ""}`);
  return ok;
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// WebKitGTK through WebKitWebDriver: W3C WebDriver over HTTP.
class WebKit {
  static async open() {
    const w = new WebKit();
    w.port = await freePort();
    w.driver = spawn("WebKitWebDriver", [`--port=${w.port}`], { stdio: ["ignore", "ignore", "pipe"] });
    w.driver.stderr.on("data", () => {});
    for (let i = 0; i < 100; i++) {
      if (await fetch(`http://127.0.0.1:${w.port}/status`).then((r) => r.ok, () => false)) break;
      await sleep(100);
    }
    const binary = ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser"]
      .find((p) => fs.existsSync(p));
    const s = await w.req("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } } });
    w.session = s.sessionId;
    w.name = `WebKitGTK ${s.capabilities.browserVersion}`;
    await w.req("POST", `/session/${w.session}/window/rect`, { width: 400, height: 760 });
    return w;
  }
  async req(method, p, body) {
    const r = await fetch(`http://127.0.0.1:${this.port}${p}`, { method, headers: { "Content-Type": "application/json" }, body: body ? JSON.stringify(body) : undefined });
    const j = await r.json();
    if (j.value && j.value.error) throw new Error(`${p}: ${j.value.error}: ${j.value.message}`);
    return j.value;
  }
  goto(url) {
    return this.req("POST", `/session/${this.session}/url`, { url });
  }
  async eval(expression) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${expression})).then((v) => done({ v: v === undefined ? null : v }), (e) => done({ e: String(e) }));`;
    const r = await this.req("POST", `/session/${this.session}/execute/async`, { script, args: [] });
    if (r && r.e) throw new Error(r.e);
    return r.v;
  }
  // One pointer's actions: [["down"|"move"|"up", x, y]].
  pointer(kind, steps) {
    const actions = [];
    for (const [what, x, y] of steps) {
      if (what !== "up") actions.push({ type: "pointerMove", duration: 0, origin: "viewport", x: Math.round(x), y: Math.round(y) });
      if (what === "down") actions.push({ type: "pointerDown", button: 0 });
      if (what === "up") actions.push({ type: "pointerUp", button: 0 });
    }
    return this.actions({ actions: [{ type: "pointer", id: kind, parameters: { pointerType: kind }, actions }] });
  }
  // WebKitWebDriver now and then answers an action sequence with an "unknown error" and no
  // message, mostly just after a navigation on a loaded machine, having dispatched nothing.
  // Such a sequence is sent again after a pause; any other error is the test's.
  async actions(body) {
    for (let attempt = 1; ; attempt++) {
      try {
        return await this.req("POST", `/session/${this.session}/actions`, body);
      } catch (e) {
        if (attempt >= 4 || !/: unknown error: *$/.test(e.message)) throw e;
        await this.req("DELETE", `/session/${this.session}/actions`).catch(() => {});
        await sleep(250 * attempt);
      }
    }
  }
  async close() {
    await this.req("DELETE", `/session/${this.session}`).catch(() => {});
    this.driver.kill();
  }
}

// Firefox ESR through WebDriver BiDi (puppeteer-core).
class Firefox {
  static async open() {
    const f = new Firefox();
    f.profile = fs.mkdtempSync(path.join(os.tmpdir(), "sinkhole-firefox-"));
    f.browser = await puppeteer.launch({
      browser: "firefox", executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr", headless: false,
      userDataDir: f.profile, protocol: "webDriverBiDi", args: ["--width=400", "--height=760"],
      extraPrefsFirefox: { "dom.w3c_touch_events.enabled": 1, "media.autoplay.default": 0, "webgl.force-enabled": true },
    });
    f.page = (await f.browser.pages())[0] || (await f.browser.newPage());
    f.name = `Firefox ${(await f.browser.version()).replace(/^firefox\//i, "")}`;
    return f;
  }
  goto(url) {
    return this.page.goto(url, { waitUntil: "load" });
  }
  eval(expression) {
    return this.page.evaluate(`(${expression})`);
  }
  async pointer(kind, steps) {
    for (const [what, x, y] of steps) {
      if (kind === "touch") {
        if (what === "down") await this.page.touchscreen.touchStart(x, y);
        else if (what === "move") await this.page.touchscreen.touchMove(x, y);
        else await this.page.touchscreen.touchEnd();
      } else {
        if (what !== "up") await this.page.mouse.move(x, y);
        if (what === "down") await this.page.mouse.down();
        if (what === "up") await this.page.mouse.up();
      }
    }
  }
  async close() {
    await this.browser.close().catch(() => {});
    fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

async function waitFor(b, expression, ms, what, every = 100) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await b.eval(expression).catch(() => undefined);
    if (v) return v;
    if (Date.now() > until) throw new Error(`${b.name}: timed out waiting for ${what}`);
    await sleep(every);
  }
}
const frames = async (b, n) => {
  const f = await b.eval("sinkhole.drawn()");
  return waitFor(b, `sinkhole.drawn() >= ${f + n}`, 20000, `${n} frames`, 5);
};

// Touches: the driver's, or TouchEvents sent from script where the driver's do not reach the
// page.
async function touch(b, steps) {
  if (!b.scriptTouches) return b.pointer("touch", steps);
  for (const [what, x, y] of steps) {
    const type = { down: "touchstart", move: "touchmove", up: "touchend" }[what];
    await b.eval(`(() => { const c = document.getElementById("canvas");
      const at = window.__lastTouch = ${what === "up" ? "window.__lastTouch" : `[${x}, ${y}]`};
      const t = { identifier: 7, target: c, clientX: at[0], clientY: at[1], pageX: at[0] + scrollX, pageY: at[1] + scrollY,
        screenX: at[0], screenY: at[1], radiusX: 4, radiusY: 4, force: 1 };
      const list = ${what === "up" ? "[]" : "[t]"};
      // A touch screen's event as the page's handlers read it (an engine without one has no
      // Touch objects to build it from).
      const e = new Event("${type}", { bubbles: true, cancelable: true });
      for (const [k, v] of [["touches", list], ["targetTouches", list], ["changedTouches", [t]]])
        Object.defineProperty(e, k, { value: v });
      c.dispatchEvent(e);
      return true; })()`);
  }
}

async function core(b, url) {
  const started = Date.now();
  await b.goto(url);
  await waitFor(b, "window.sinkhole && sinkhole.ready", 120000, "the game to start");
  const gl = await b.eval(`(() => { const c = document.getElementById("canvas"); return c.width + " x " + c.height; })()`);
  const worker = await b.eval(`!!(navigator.serviceWorker && window.isSecureContext)`);
  let d = await b.eval("sinkhole.dump()");
  check(d.screen === "MENU", `${b.name}: the page loads and draws the menu`, `${((Date.now() - started) / 1000).toFixed(1)} s, drawing buffer ${gl}, offline worker ${worker ? "registered" : "not available"}`);
  const money0 = d.money;

  // A tap on the start control.
  const start = await b.eval(cssPointExpression(await b.eval(`sinkhole.call("pointOf", "StartButton")`)));
  await b.eval(`(window.__touches = 0, addEventListener("touchstart", () => window.__touches++, true), true)`);
  await touch(b, [["down", ...start]]);
  await sleep(0);
  if ((await b.eval("window.__touches")) === 0) {
    await touch(b, [["up"]]);
    b.scriptTouches = true;
    await touch(b, [["down", ...start]]);
  }
  await waitFor(b, `sinkhole.call("fingers") === 1`, 5000, "the finger to be down", 10).catch(() => {});
  await touch(b, [["up"]]);
  const tapped = await waitFor(b, "sinkhole.dump().gameStarted", 10000, "the level to start").catch(() => false);
  check(tapped === true, `${b.name}: a tap starts the level`, b.scriptTouches ? "touches sent from script: the driver's touch actions do not reach this page" : "the driver's touch actions");

  // A drag that swallows units and earns money.
  // The phone test's drag (on a 720 x 1280 drawing buffer), scaled to this window's.
  const [bw, bh] = await b.eval(`[document.getElementById("canvas").width, document.getElementById("canvas").height]`);
  const from = await b.eval(cssPointExpression([bw * 270 / 720, bh * 400 / 1280]));
  const to = await b.eval(cssPointExpression([bw * 400 / 720, bh * 700 / 1280]));
  await touch(b, [["down", ...from]]);
  for (let i = 1; i <= 200; i++) {
    const t = Math.min(1, i / 40);
    await touch(b, [["move", from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t]]);
    await frames(b, 1);
    if (i >= 40 && i % 10 === 0) {
      const now = await b.eval("sinkhole.dump()");
      if (now.units.swallowed > 0 || !now.collecting) break;
    }
  }
  await touch(b, [["up"]]);
  await waitFor(b, "sinkhole.dump().units.swallowed > 0", 10000, "units to fall in").catch(() => {});
  d = await b.eval("sinkhole.dump()");
  check(d.units.swallowed > 0 && d.money > money0, `${b.name}: a drag swallows units and earns money`, `${d.units.swallowed} swallowed, money ${money0} -> ${d.money}`);

  // The money kept across a reload, once the page has saved the data in IndexedDB by itself.
  await waitFor(b, storedInIndexedDbExpression, 10000, "the data to reach IndexedDB", 50).catch(() => {});
  const money = d.money;
  const origin = await b.eval("performance.timeOrigin");
  await b.goto(url);
  await waitFor(b, `performance.timeOrigin !== ${origin} && window.sinkhole && sinkhole.ready`, 120000, "the game to start again");
  d = await b.eval("sinkhole.dump()");
  check(d.money === money, `${b.name}: the money is kept across a reload`, `${d.money}`);

  // A mouse click on the start control.
  const again = await b.eval(cssPointExpression(await b.eval(`sinkhole.call("pointOf", "StartButton")`)));
  await b.pointer("mouse", [["down", ...again]]);
  await waitFor(b, `sinkhole.call("fingers") === 1`, 5000, "the mouse to be down", 10).catch(() => {});
  await b.pointer("mouse", [["up"]]);
  const clicked = await waitFor(b, "sinkhole.dump().gameStarted", 10000, "the level to start by mouse").catch(() => false);
  check(clicked === true, `${b.name}: a mouse click starts the level`);
}

async function main() {
  if (!site || !fs.existsSync(path.join(site, "index.html"))) throw new Error("usage: engines-test.mjs SITE_DIR [webkit|firefox ...]");
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under Xvfb (xvfb-run -a node engines-test.mjs ...)");
  const server = await serveSite(site);
  try {
    for (const engine of engines) {
      let b = null;
      try {
        b = engine === "webkit" ? await WebKit.open() : engine === "firefox" ? await Firefox.open() : null;
        if (!b) throw new Error("unknown engine " + engine);
        await core(b, server.url);
      } catch (e) {
        check(false, `${b ? b.name : engine}: the core runs`, String(e.stack || e).slice(0, 400));
      } finally {
        if (b) await b.close();
      }
    }
  } finally {
    server.process.kill();
  }
}

try {
  await main();
} catch (e) {
  failed++;
  console.log("FAIL: " + (e.stack || e));
}
console.log(`engines: ${passed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
setTimeout(() => process.exit(), 2000);
