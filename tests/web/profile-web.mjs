// Where the page's main thread spends its time, per function, from Chromium's sampling profiler:
// the first visit's start (navigation to the first menu frame), or a level played with the CPU
// slowed 4x while a finger drags the hole about, at a phone's size. Functions are named when the
// program was linked with --profiling-funcs. Prints the heaviest functions by self time and by
// total time (a function's own and its callees'), as shares of the samples.
// Usage: node profile-web.mjs SITE_DIR [start|play] [LEVEL] [SECONDS] [TOP]
// SK_PROFILE_OUT=FILE also writes the whole profile there (.cpuprofile, for DevTools).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { chromiumFlags, chromiumPath, serveSite } from "./lighthouse.mjs";

const [site, mode = "play", level = "10", seconds = "8", top = "40"] = process.argv.slice(2);
if (!site || !fs.existsSync(path.join(site, "index.html")) || !["start", "play"].includes(mode))
  throw new Error("usage: profile-web.mjs SITE_DIR [start|play] [LEVEL] [SECONDS] [TOP]");

// Self and total sample counts per function name (a function counted once per sample however
// deep it recurses).
function summarise(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const label = (n) => {
    const f = n.callFrame;
    return f.functionName || (f.url ? `(anonymous ${path.basename(f.url)}:${f.lineNumber})` : "(" + f.url + ")");
  };
  const self = new Map(), total = new Map();
  let counted = 0;
  for (const id of profile.samples) {
    const n = byId.get(id);
    const name = label(n);
    if (name === "(idle)" || name === "(program)" || name === "(garbage collector)") {
      self.set(name, (self.get(name) || 0) + 1);
      continue;
    }
    counted++;
    self.set(name, (self.get(name) || 0) + 1);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const l = label(byId.get(at));
      if (seen.has(l)) continue;
      seen.add(l);
      total.set(l, (total.get(l) || 0) + 1);
    }
  }
  return { self, total, counted, samples: profile.samples.length };
}

function print(title, map, of, n) {
  console.log(title);
  for (const [name, c] of [...map.entries()].sort((a, b) => b[1] - a[1]).slice(0, n))
    console.log(`  ${((100 * c) / of).toFixed(1).padStart(5)}%  ${name.slice(0, 110)}`);
}

async function main() {
  const server = await serveSite(site);
  const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), "sinkhole-profile-"));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, userDataDir: profileDir, protocolTimeout: 300000,
    args: [...chromiumFlags.filter((f) => !f.startsWith("--headless")), "--window-size=360,640"],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 360, height: 640, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const cdp = await page.createCDPSession();
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    let profile;
    if (mode === "start") {
      await cdp.send("Profiler.start");
      await page.goto(server.url, { waitUntil: "domcontentloaded" });
      await page.waitForFunction("window.sinkhole && sinkhole.ready", { timeout: 120000, polling: 50 });
      ({ profile } = await cdp.send("Profiler.stop"));
    } else {
      await page.goto(server.url + "?level=" + level, { waitUntil: "domcontentloaded" });
      await page.waitForFunction("window.sinkhole && sinkhole.ready", { timeout: 120000 });
      const at = await page.evaluate(() => {
        const p = sinkhole.call("pointOf", "StartButton"), c = document.getElementById("canvas"), r = c.getBoundingClientRect();
        return p && [r.left + (p[0] * r.width) / c.width, r.top + r.height - (p[1] * r.height) / c.height];
      });
      if (!at) throw new Error("no start control on level " + level);
      await page.touchscreen.tap(at[0], at[1]);
      await page.waitForFunction("sinkhole.dump().gameStarted", { timeout: 20000 });
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
      await page.touchscreen.touchStart(180, 420);
      await cdp.send("Profiler.start");
      const until = Date.now() + Number(seconds) * 1000;
      for (let i = 0; Date.now() < until; i++) {
        const a = i / 12;
        await page.touchscreen.touchMove(180 + 70 * Math.cos(a), 420 + 90 * Math.sin(a));
        await new Promise((r) => setTimeout(r, 30));
      }
      ({ profile } = await cdp.send("Profiler.stop"));
      await page.touchscreen.touchEnd();
    }
    if (process.env.SK_PROFILE_OUT) fs.writeFileSync(process.env.SK_PROFILE_OUT, JSON.stringify(profile));
    const s = summarise(profile);
    console.log(`${mode}: ${s.samples} samples, ${s.counted} busy`);
    print("self (share of busy samples):", s.self, s.counted, Number(top));
    print("total (share of busy samples):", s.total, s.counted, Number(top));
  } finally {
    await browser.close().catch(() => {});
    server.process.kill();
    fs.rmSync(profileDir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

main().catch((e) => {
  console.log("profile-web failed: " + (e.stack || e));
  process.exitCode = 1;
});
