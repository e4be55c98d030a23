// Lighthouse (the version of tests/web/package-lock.json) on the built site, served by
// scripts/serve-web.py, in Debian's Chromium with its mobile preset. With --check it fails below
// accessibility 0.95, best practices 1.00 and SEO 1.00, and on any reason Chromium gives why the
// page cannot be installed as an app; scores made of timings are printed, never tested.
// Usage: node lighthouse.mjs SITE_DIR [--check] [--json OUT.json]
// As a module: lighthouseScores(url) for the benchmark.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..", "..");
export const chromiumFlags = [
  "--headless=new", "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
  "--no-default-browser-check", "--disable-quic",
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
];
const limits = { accessibility: 0.95, "best-practices": 1.0, seo: 1.0 };

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter))
    for (const name of ["chromium", "chromium-browser", "google-chrome"])
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  throw new Error("no chromium on PATH (set CHROMIUM)");
}

// The site's server on a free port: { url, process, requests } (the request lines it logged so
// far, as "GET /path 200"). SK_SERVE_SCRIPT: another server script of the same command line.
export function serveSite(site) {
  const script = process.env.SK_SERVE_SCRIPT || path.join(root, "scripts", "serve-web.py");
  // The server always logs its requests: they are counted here (the figure of how often the
  // program was fetched), and kept from the console.
  const server = spawn("python3", [script, site, "--port", "0"], {
    env: { ...process.env, SK_SERVE_QUIET: "0" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const requests = [];
  let err = "";
  server.stderr.on("data", (d) => {
    err += d;
    const lines = err.split("\n");
    err = lines.pop();
    for (const l of lines) {
      const m = l.match(/"(GET|HEAD) (\S+) HTTP\/[\d.]+" (\d+)/);
      if (m) requests.push(`${m[1]} ${m[2]} ${m[3]}`);
      else if (l.trim()) process.stderr.write(l + "\n");
    }
  });
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ url: m[0], process: server, requests });
    });
    server.on("exit", (code) => reject(new Error("the server ended with " + code)));
  });
}

// Lighthouse's categories for `url` (mobile preset), and the installability errors Chromium
// reports for the page.
export async function lighthouseScores(url) {
  const { default: lighthouse } = await import("lighthouse");
  const chromeLauncher = await import("chrome-launcher");
  const puppeteer = (await import("puppeteer-core")).default;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sinkhole-lighthouse-"));
  const chrome = await chromeLauncher.launch({ chromePath: chromiumPath(), chromeFlags: chromiumFlags, userDataDir: profile });
  try {
    const result = await lighthouse(url, {
      port: chrome.port, output: "json", logLevel: "error",
      onlyCategories: ["performance", "accessibility", "best-practices", "seo"],
    });
    const lhr = result.lhr;
    const scores = {};
    for (const [id, c] of Object.entries(lhr.categories)) scores[id] = c.score;
    const failing = {};
    for (const id of Object.keys(limits)) {
      failing[id] = lhr.categories[id].auditRefs
        .filter((r) => r.weight > 0 && lhr.audits[r.id].score !== null && lhr.audits[r.id].score < 1)
        .map((r) => `${r.id} (${lhr.audits[r.id].title})`);
    }
    if (lhr.runtimeError) throw new Error("Lighthouse: " + lhr.runtimeError.message);
    // Installability, as Chromium judges it (the manifest, the icons, the worker).
    const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${chrome.port}` });
    const page = await browser.newPage();
    await page.goto(url, { waitUntil: "load" });
    await page.waitForFunction("navigator.serviceWorker && navigator.serviceWorker.controller", { timeout: 60000 }).catch(() => {});
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    await browser.disconnect();
    return { scores, failing, installability: installabilityErrors.map((e) => e.errorId), lhr };
  } finally {
    await chrome.kill();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

async function main() {
  const site = process.argv[2];
  const check = process.argv.includes("--check");
  const jsonAt = process.argv.indexOf("--json");
  if (!site || !fs.existsSync(path.join(site, "index.html"))) throw new Error("usage: lighthouse.mjs SITE_DIR [--check] [--json OUT]");
  const server = await serveSite(site);
  let failed = 0, passed = 0;
  try {
    const r = await lighthouseScores(server.url);
    if (jsonAt > 0) fs.writeFileSync(process.argv[jsonAt + 1], JSON.stringify(r.lhr));
    console.log(`lighthouse: performance ${r.scores.performance} (timings, not tested)`);
    for (const [id, min] of Object.entries(limits)) {
      const ok = r.scores[id] >= min;
      ok ? passed++ : failed++;
      console.log(`${ok ? "ok" : "FAIL"}: lighthouse ${id} ${r.scores[id]} (at least ${min})` +
        (r.failing[id].length ? `; audits not passed: ${r.failing[id].join(", ")}` : ""));
    }
    const ok = r.installability.length === 0;
    ok ? passed++ : failed++;
    console.log(`${ok ? "ok" : "FAIL"}: the page can be installed as an app${ok ? "" : " (" + r.installability.join(", ") + ")"}`);
  } finally {
    server.process.kill();
  }
  console.log(`lighthouse: ${passed} passed, ${failed} failed`);
  if (check && failed) process.exitCode = 1;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((e) => {
    console.log("FAIL: " + (e.stack || e));
    process.exitCode = 1;
  });
}
