// The page's speed as a phone player meets it, in headless Chromium (WebGL2 in software) at a
// phone's size (360 x 640 CSS px, pixel ratio 3, touch), all in one run:
// - a first visit on "fast 3G" (1.6 Mbit/s down, 150 ms latency), fresh profile: the time from
//   navigation to the end of the first frame that shows the menu, the longest main-thread task
//   until then, and how often the server sent the program (.wasm) for it, offline copy included;
// - the repeat visit in the same profile and network (the offline copy and the browser's cache);
// - the game's frame callback with the CPU slowed 4x (a mid-range phone) on level 10, while a
//   finger drags the hole about: median and 95th percentile, long tasks, and GL calls per frame;
// - Lighthouse's mobile performance score.
// All of it SK_BENCH_RUNS times (3 by default), each with a fresh browser profile: each figure's
// line gives the median of the runs, the line under it every run's value and their minimum and
// maximum. GL calls are counted after the timed frames, so that counting them costs the timed
// frames nothing. Given two sites (a build before a change, then after it), the runs of the two
// take turns, so that the load of a shared machine falls on both alike, and each site's figures
// are printed under its name.
// Usage: node bench-web.mjs [BEFORE_SITE_DIR] SITE_DIR   (prints the figures' lines; exits 1
// when a run fails)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { chromiumFlags, chromiumPath, lighthouseScores, serveSite } from "./lighthouse.mjs";

const sites = process.argv.slice(2);
if (sites.length < 1 || sites.length > 2 || !sites.every((s) => fs.existsSync(path.join(s, "index.html"))))
  throw new Error("usage: bench-web.mjs [BEFORE_SITE_DIR] SITE_DIR");
const FRAME_SECONDS = Number(process.env.SK_BENCH_SECONDS || 10);
// The level of the frame figures (SK_BENCH_LEVEL: another, to hold against an older build).
const LEVEL = Number(process.env.SK_BENCH_LEVEL || 10);
const RUNS = Math.max(1, Number(process.env.SK_BENCH_RUNS || 3));
// SK_BENCH_MOUNTAIN_ONLY=1: only the showcase level's frames, SK_BENCH_RUNS times (each
// site's in turn), every run's lines.
const MOUNTAIN_ONLY = process.env.SK_BENCH_MOUNTAIN_ONLY === "1";

// Measured in the page from its first line: long tasks, every animation-frame callback's
// duration but the page's own frame counter, and the end of the first frame that showed the
// menu (the frame's last callback once the page says the game is ready). GL calls are counted
// per frame on the WebGL2 context's methods once window.__countGl() has been called.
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
  window.__countGl = () => {
    const proto = WebGL2RenderingContext.prototype;
    for (const name of Object.getOwnPropertyNames(proto)) {
      const d = Object.getOwnPropertyDescriptor(proto, name);
      if (typeof d.value !== "function" || name === "constructor") continue;
      const f = d.value;
      proto[name] = function (...args) { m.gl++; return f.apply(this, args); };
    }
  };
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

// Taps the menu's start control of the level on the page, and waits for the level to start.
async function tapStart(page, level) {
  const startAt = await page.evaluate(() => {
    const p = sinkhole.call("pointOf", "StartButton"), c = document.getElementById("canvas"), b = c.getBoundingClientRect();
    return p && [b.left + p[0] * b.width / c.width, b.top + b.height - p[1] * b.height / c.height];
  });
  if (!startAt) throw new Error("no start control on level " + level);
  await page.touchscreen.tap(startAt[0], startAt[1]);
  await page.waitForFunction("sinkhole.dump().gameStarted", { timeout: 20000 });
}

// Headless Chromium at a phone's window size, with its profile in `profile`.
function launchIn(profile) {
  return puppeteer.launch({
    executablePath: chromiumPath(), headless: true, userDataDir: profile, protocolTimeout: 300000,
    args: [...chromiumFlags.filter((f) => !f.startsWith("--headless")), "--window-size=360,640"],
  });
}

// One run of the browser's figures in a fresh profile: the first visit, the repeat visit, and
// the frames of the level with the CPU slowed 4x.
async function browserRun(server) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sinkhole-bench-"));
  const browser = await launchIn(profile);
  const r = {};
  try {
    // First visit on fast 3G, then everything it started (the offline copy) settled.
    const seen = server.requests.length;
    let { page, cdp } = await phonePage(browser);
    const first = await visit(page, cdp, server.url);
    await page.evaluate(() => navigator.serviceWorker && navigator.serviceWorker.ready).catch(() => {});
    await page.waitForFunction("navigator.serviceWorker && navigator.serviceWorker.controller", { timeout: 60000 }).catch(() => {});
    await new Promise((done) => setTimeout(done, 1000));
    r.wasm = server.requests.slice(seen).filter((l) => /^GET \S*\.wasm\S* 200$/.test(l)).length;
    r.firstFrame = first.firstFrame;
    r.longest = first.longest;
    r.longTasks = first.tasks;
    // The repeat visit: the same profile and network.
    await page.close();
    ({ page, cdp } = await phonePage(browser));
    const repeat = await visit(page, cdp, server.url);
    r.repeat = repeat.firstFrame;
    r.repeatLongest = repeat.longest;
    await page.close();

    // The level with the CPU slowed 4x, a finger dragging the hole in circles.
    ({ page, cdp } = await phonePage(browser));
    await page.goto(server.url + "?level=" + LEVEL, { waitUntil: "domcontentloaded" });
    await page.waitForFunction("window.sinkhole && sinkhole.ready", { timeout: 120000 });
    r.scene = await page.evaluate(() => sinkhole.dump().scene);
    await tapStart(page, LEVEL);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    const mark = await page.evaluate(() => [window.__bench.callbacks.length, performance.now()]);
    await page.touchscreen.touchStart(180, 420);
    const drag = async (seconds, from) => {
      const until = Date.now() + seconds * 1000;
      for (let i = from; Date.now() < until; i++) {
        const a = i / 12;
        await page.touchscreen.touchMove(180 + 70 * Math.cos(a), 420 + 90 * Math.sin(a));
        await new Promise((done) => setTimeout(done, 30));
      }
    };
    await drag(FRAME_SECONDS, 0);
    const m = await page.evaluate(() => window.__bench);
    // Then a second of the same play with its GL calls counted.
    const glMark = m.callbacks.length;
    await page.evaluate(() => window.__countGl());
    await drag(1, 0);
    const gl = (await page.evaluate(() => window.__bench.glFrames)).slice(glMark);
    await page.touchscreen.touchEnd();
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    const frames = m.callbacks.slice(mark[0]).map(([, d]) => d);
    const longDuring = m.longTasks.filter(([start]) => start >= mark[1]);
    r.median = median(frames);
    r.p95 = quantile(frames, 0.95);
    r.frames = frames.length;
    r.longDuring = longDuring.length;
    r.longestDuring = Math.max(0, ...longDuring.map(([, d]) => d));
    r.gl = median(gl);
    await page.close();
  } finally {
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
  return r;
}

// "name: median" of the runs' values, then every run's value and the range.
function figure(out, name, values, digits) {
  const f = (v) => v.toFixed(digits);
  out.push(`${name}: ${f(median(values))}`);
  if (values.length > 1)
    out.push(`  (${values.length} runs: ${values.map(f).join(", ")}; min ${f(Math.min(...values))}, max ${f(Math.max(...values))})`);
}

// Each site's lines, under its name when there are two.
function printSites(blocks) {
  for (let k = 0; k < sites.length; k++) {
    if (sites.length > 1) console.log(`${k === 0 ? "before" : "after"}: ${sites[k]}`);
    for (const line of blocks[k]) console.log(line);
  }
}

// The mountain's frames in a browser of its own, with a profile made for it and removed after.
async function mountainInFreshProfile(server) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sinkhole-bench-"));
  try {
    return await mountainFrames(() => launchIn(profile), server.url);
  } finally {
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

async function main() {
  const servers = [];
  for (const site of sites) servers.push(await serveSite(site));
  const out = sites.map(() => []);
  try {
    if (MOUNTAIN_ONLY) {
      for (let i = 0; i < RUNS; i++)
        for (let k = 0; k < sites.length; k++) out[k].push(...(await mountainInFreshProfile(servers[k])));
      printSites(out);
      return;
    }
    // Turn about: a run of each site, then the next run of each.
    const runs = sites.map(() => []), lighthouse = sites.map(() => []);
    for (let i = 0; i < RUNS; i++) for (let k = 0; k < sites.length; k++) runs[k].push(await browserRun(servers[k]));
    for (let i = 0; i < RUNS; i++)
      for (let k = 0; k < sites.length; k++) lighthouse[k].push(await lighthouseScores(servers[k].url));
    for (let k = 0; k < sites.length; k++) siteFigures(out[k], runs[k], lighthouse[k]);
    for (let k = 0; k < sites.length; k++) out[k].push(...(await mountainInFreshProfile(servers[k])));
  } finally {
    for (const server of servers) server.process.kill();
  }
  printSites(out);
}

// One site's figures from its runs and its Lighthouse reports.
function siteFigures(out, runs, lighthouse) {
  const of = (key) => runs.map((r) => r[key]);
  figure(out, "first menu frame fast 3G ms", of("firstFrame"), 0);
  figure(out, "first menu frame repeat visit ms", of("repeat"), 0);
  figure(out, "longest start-up task ms", of("longest"), 0);
  out.push(`  (tasks over 50 ms until the first frame on the first visit: ${of("longTasks").join(", ")}; ` +
    `the repeat visit's longest: ${of("repeatLongest").map((v) => v.toFixed(0)).join(", ")} ms)`);
  figure(out, "frame callback 4x cpu median ms", of("median"), 2);
  figure(out, "frame callback 4x cpu p95 ms", of("p95"), 2);
  out.push(`  (${runs[0].scene}; frames: ${of("frames").join(", ")}; long tasks during play: ${of("longDuring").join(", ")}` +
    `, the longest ${of("longestDuring").map((v) => v.toFixed(0)).join(", ")} ms; GL calls per frame, median: ${of("gl").join(", ")})`);
  figure(out, "lighthouse mobile performance", lighthouse.map((l) => l.scores.performance), 2);
  out.push(`  (accessibility ${lighthouse.map((l) => l.scores.accessibility).join(", ")}; best practices ` +
    `${lighthouse.map((l) => l.scores["best-practices"]).join(", ")}; SEO ${lighthouse.map((l) => l.scores.seo).join(", ")}; ` +
    `total blocking time ${lighthouse.map((l) => l.lhr.audits["total-blocking-time"].numericValue.toFixed(0)).join(", ")} ms; ` +
    `largest contentful paint ${lighthouse.map((l) => l.lhr.audits["largest-contentful-paint"].numericValue.toFixed(0)).join(", ")} ms)`);
  figure(out, "wasm fetches on first visit", of("wasm"), 0);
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
    await tapStart(page, MOUNTAIN_LEVEL);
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
