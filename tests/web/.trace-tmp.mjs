import puppeteer from "/work/wt/webload/tests/web/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js";
import { chromiumFlags, chromiumPath, serveSite } from "/work/wt/webload/tests/web/lighthouse.mjs";
import fs from "node:fs";
const server = await serveSite(process.argv[2]);
const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args: chromiumFlags.filter(f=>!f.startsWith("--headless")) });
const page = await browser.newPage();
await page.setViewport({ width: 360, height: 640, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
page.on("console", (m) => { if (process.env.CONSOLE) console.log("console", m.type(), m.text().slice(0,150)); });
await page.tracing.start({ path: "/tmp/wl/trace.json", categories: ["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "v8.execute", "blink.user_timing"] });
await page.goto(server.url + (process.argv[3]||""));
await page.waitForFunction("window.sinkhole && sinkhole.ready", { timeout: 60000 });
await new Promise(r=>setTimeout(r, 1500));
await page.tracing.stop();
await browser.close(); server.process.kill();
const ev = JSON.parse(fs.readFileSync("/tmp/wl/trace.json")).traceEvents;
const names = {};
for (const e of ev) if (e.ph === "M" && e.name === "thread_name") names[e.pid + ":" + e.tid] = e.args.name;
const tasks = ev.filter((e) => e.name === "RunTask" && e.dur > 50000 && names[e.pid+":"+e.tid] === "CrRendererMain");
for (const t of tasks) {
  console.log(`task ${(t.dur/1000).toFixed(0)} ms at ${t.ts}`);
  const inner = ev.filter((e) => e.pid === t.pid && e.tid === t.tid && e.ts >= t.ts && e.ts + (e.dur||0) <= t.ts + t.dur && e.dur > 10000 && e !== t);
  for (const i of inner.slice(0, 12)) console.log(`   ${i.name} ${(i.dur/1000).toFixed(0)} ms ${JSON.stringify(i.args?.data?.functionName || i.args?.data?.url || i.args?.data?.type || "").slice(0,80)}`);
}
