// The page's speed as a phone player meets it, in headless Chromium (WebGL2 in software) at a
// phone's size (360 x 640 CSS px, pixel ratio 3, touch), all in one run:
// - a first visit on "fast 3G" (1.6 Mbit/s down, 150 ms latency), fresh profile: the time from
//   navigation to the end of the first frame that shows the menu, the longest main-thread task
//   until then, and how often the server sent the program (.wasm) for it, offline copy included;
// - the repeat visit in the same profile and network (the offline copy and the browser's cache);
// - the game's frame callback with the CPU slowed 4x (a mid-range phone) on level 10, while a
//   finger drags the hole about: median and 95th percentile, long tasks, and GL calls per frame;
// - Lighthouse's mobile performance score.
// Usage: node bench-web.mjs SITE_DIR   (prints the figures' lines; exits 1 when a run fails)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { chromiumFlags, chromiumPath, lighthouseScores, serveSite } from "./lighthouse.mjs";

const site = process.argv[2];
if (!site || !fs.existsSync(path.join(site, "index.html"))) throw new Error("usage: bench-web.mjs SITE_DIR");
const FRAME_SECONDS = Number(process.env.SK_BENCH_SECONDS || 10);
// The level of the frame figures (SK_BENCH_LEVEL: another, to hold against an older build).
const LEVEL = Number(process.env.SK_BENCH_LEVEL || 10);

// Measured in the page from its first line: long tasks, every animation-frame callback's
// duration but the page's own frame counter, and the end of the first frame that showed the
// menu (the frame's last callback once the page says the game is ready). GL calls are counted
// per frame on the WebGL2 context's methods.
const probe = `(() => {
  const m = (window.__bench = { longTasks: [], callbacks: [], firstFrame: 0, gl: 0, glFrames: [] });
  try {
    new PerformanceObserver((list) => { for (const e of list.getEntries()) m.longTasks.push([e.startTime, e.duration]); })
      .observe({ type: "longtask", buffered: true });
  } catch (e) {}
  const raf = window.requestAnimationFrame.bind(window);
  let readyFrame = -1;
  window.requestAnimationFrame = (cb) => raf((ts) => {
    const t0 = performance.now();
    const gl0 = m.gl;
    try { cb(ts); } finally {
      const t1 = performance.now();
      if (cb.name !== "countFrames") { m.callbacks.push([t0, t1 - t0]); m.glFrames.push(m.gl - gl0); }
      const ready = window.sinkhole && window.sinkhole.ready;
      if (ready && readyFrame < 0) readyFrame = ts;
      if (ts === readyFrame) m.firstFrame = t1;
    }
  });
  const proto = WebGL2RenderingContext.prototype;
  for (const name of Object.getOwnPropertyNames(proto)) {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    if (typeof d.value !== "function" || name === "constructor") continue;
    const f = d.value;
    proto[name] = function (...args) { m.gl++; return f.apply(this, args); };
  }
})();`;

const fast3g = { offline: false, latency: 150, downloadThroughput: (1.6e6 / 8), uploadThroughput: (0.75e6 / 8) };

async function phonePage(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 360, height: 640, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.evaluateOnNewDocument(probe);
  const cdp = await page.createCDPSession();
  return { page, cdp };
}

const median = (a) => quantile(a, 0.5);
function quantile(values, q) {
  const a = [...values].sort((x, y) => x - y);
  if (!a.length) return NaN;
  const i = (a.length - 1) * q, lo = Math.floor(i), hi = Math.ceil(i);
  return a[lo] + (a[hi] - a[lo]) * (i - lo);
}

// Navigates and waits for the first menu frame; the figures of that load.
async function visit(page, cdp, url) {
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", fast3g);
  await page.goto(url, { waitUntil: "domcontentloaded", timeout: 120000 });
  await page.waitForFunction("window.__bench.firstFrame > 0", { timeout: 120000, polling: 50 });
  const m = await page.evaluate(() => window.__bench);
  const before = m.longTasks.filter(([start]) => start < m.firstFrame);
  return { firstFrame: m.firstFrame, longest: Math.max(0, ...before.map(([, d]) => d)), tasks: before.length };
}

async function main() {
  const server = await serveSite(site);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sinkhole-bench-"));
  const launch = () => puppeteer.launch({
    executablePath: chromiumPath(), headless: true, userDataDir: profile, protocolTimeout: 300000,
    args: [...chromiumFlags.filter((f) => !f.startsWith("--headless")), "--window-size=360,640"],
  });
  let browser = await launch();
  const out = [];
  try {
    // First visit on fast 3G, then everything it started (the offline copy) settled.
    let { page, cdp } = await phonePage(browser);
    const first = await visit(page, cdp, server.url);
    await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.ready).catch(() => {});
    await page.waitForFunction("navigator.serviceWorker && navigator.serviceWorker.controller", { timeout: 60000 }).catch(() => {});
    await new Promise((r) => setTimeout(r, 1000));
    const wasm = server.requests.filter((l) => /^GET \S*\.wasm\S* 200$/.test(l)).length;
    out.push(`first menu frame fast 3G ms: ${first.firstFrame.toFixed(0)}`);
    // The repeat visit: the same profile and network.
    await page.close();
    ({ page, cdp } = await phonePage(browser));
    const repeat = await visit(page, cdp, server.url);
    out.push(`first menu frame repeat visit ms: ${repeat.firstFrame.toFixed(0)}`);
    out.push(`longest start-up task ms: ${first.longest.toFixed(0)}`);
    out.push(`  (tasks over 50 ms until the first frame: ${first.tasks} on the first visit; the repeat visit's longest ${repeat.longest.toFixed(0)} ms)`);
    await page.close();

    // Level 10 with the CPU slowed 4x, a finger dragging the hole in circles.
    ({ page, cdp } = await phonePage(browser));
    await page.goto(server.url + "?level=" + LEVEL, { waitUntil: "domcontentloaded" });
    await page.waitForFunction("window.sinkhole && sinkhole.ready", { timeout: 120000 });
    const scene = await page.evaluate(() => sinkhole.dump().scene);
    const startAt = await page.evaluate(() => {
      const p = sinkhole.call("pointOf", "StartButton"), c = document.getElementById("canvas"), r = c.getBoundingClientRect();
      return p && [r.left + p[0] * r.width / c.width, r.top + r.height - p[1] * r.height / c.height];
    });
    if (!startAt) throw new Error("no start control on level " + LEVEL);
    await page.touchscreen.tap(startAt[0], startAt[1]);
    await page.waitForFunction("sinkhole.dump().gameStarted", { timeout: 20000 });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    const mark = await page.evaluate(() => [window.__bench.callbacks.length, window.__bench.longTasks.length, performance.now()]);
    await page.touchscreen.touchStart(180, 420);
    const until = Date.now() + FRAME_SECONDS * 1000;
    for (let i = 0; Date.now() < until; i++) {
      const a = i / 12;
      await page.touchscreen.touchMove(180 + 70 * Math.cos(a), 420 + 90 * Math.sin(a));
      await new Promise((r) => setTimeout(r, 30));
    }
    await page.touchscreen.touchEnd();
    const m = await page.evaluate(() => window.__bench);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    const frames = m.callbacks.slice(mark[0]).map(([, d]) => d);
    const gl = m.glFrames.slice(mark[0]);
    const longDuring = m.longTasks.filter(([start]) => start >= mark[2]);
    out.push(`frame callback 4x cpu median ms: ${median(frames).toFixed(2)}`);
    out.push(`frame callback 4x cpu p95 ms: ${quantile(frames, 0.95).toFixed(2)}`);
    out.push(`  (${scene}, ${frames.length} frames, long tasks during play: ${longDuring.length}` +
      `${longDuring.length ? ", longest " + Math.max(...longDuring.map(([, d]) => d)).toFixed(0) + " ms" : ""}` +
      `, GL calls per frame: median ${median(gl)})`);
    await page.close();
    await browser.close();
    browser = null;

    const lh = await lighthouseScores(server.url);
    out.push(`lighthouse mobile performance: ${lh.scores.performance}`);
    out.push(`  (accessibility ${lh.scores.accessibility}, best practices ${lh.scores["best-practices"]}, SEO ${lh.scores.seo}; ` +
      `total blocking time ${lh.lhr.audits["total-blocking-time"].numericValue.toFixed(0)} ms)`);
    out.push(`wasm fetches on first visit: ${wasm}`);
    out.push(...(await mountainFrames(launch, server.url)));
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.process.kill();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
  for (const line of out) console.log(line);
}

// The showcase level, the mountain of gold (10,000 piles), with the CPU slowed 4x while a finger
// sweeps the hole through the piles: its frame callback's median and 95th percentile, in a
// browser of its own so that it runs on a page with nothing before it.
const MOUNTAIN_LEVEL = 30;
async function mountainFrames(launch, url) {
  const browser = await launch();
  try {
    const { page, cdp } = await phonePage(browser);
    await page.goto(url + "?level=" + MOUNTAIN_LEVEL, { waitUntil: "domcontentloaded" });
    await page.waitForFunction("window.sinkhole && sinkhole.ready", { timeout: 180000 });
    const scene = await page.evaluate(() => sinkhole.dump().scene);
    const startAt = await page.evaluate(() => {
      const p = sinkhole.call("pointOf", "StartButton"), c = document.getElementById("canvas"), r = c.getBoundingClientRect();
      return p && [r.left + p[0] * r.width / c.width, r.top + r.height - p[1] * r.height / c.height];
    });
    if (!startAt) throw new Error("no start control on level " + MOUNTAIN_LEVEL);
    await page.touchscreen.tap(startAt[0], startAt[1]);
    await page.waitForFunction("sinkhole.dump().gameStarted", { timeout: 20000 });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    const mark = await page.evaluate(() => window.__bench.callbacks.length);
    // Up the screen and back in a widening zigzag: the hole keeps meeting piles it has not eaten.
    await page.touchscreen.touchStart(180, 480);
    const until = Date.now() + FRAME_SECONDS * 1000;
    for (let i = 0; Date.now() < until; i++) {
      const a = i / 10;
      await page.touchscreen.touchMove(180 + 110 * Math.sin(a), 480 - 160 * Math.abs(Math.sin(a / 7)));
      await new Promise((r) => setTimeout(r, 30));
    }
    await page.touchscreen.touchEnd();
    const m = await page.evaluate(() => window.__bench);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    const frames = m.callbacks.slice(mark).map(([, d]) => d);
    const units = await page.evaluate(() => sinkhole.dump().units);
    await page.close();
    return [
      `mountain frame callback 4x cpu median ms: ${median(frames).toFixed(2)}`,
      `mountain frame callback 4x cpu p95 ms: ${quantile(frames, 0.95).toFixed(2)}`,
      `  (${scene}, ${frames.length} frames, ${units.swallowed} of ${units.total} piles swallowed)`,
    ];
  } finally {
    await browser.close().catch(() => {});
  }
}

main().catch((e) => {
  console.log("bench-web failed: " + (e.stack || e));
  process.exitCode = 1;
});
