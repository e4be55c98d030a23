// The web build in a real browser: headless Chromium (WebGL2 on SwiftShader) loads the served
// page, is played with touch events through the DevTools protocol, and is checked through the
// page's hook, which returns the headless runner's dump. Also: the drawing-buffer cap, a
// screenshot showing the ground and the interface, the sound made at the first tap, the game's
// log as information on the console, a finger let go when the page loses focus, the money kept
// across a reload and a browser restart, a second tab refused, the game paused while hidden
// (and the hidden time no frame's), a message without WebGL2, a desktop window where the canvas
// is a column in the middle played with the mouse (a drag past the canvas's edge goes on until
// the button is released), and a start with the server gone (the offline copy).
// Every wait is on a condition (frames drawn, the data in IndexedDB), never a fixed time. With
// the desktop program at hand, the page's replays (fetched through the hook, and saved with F9)
// play back on it to the page's own dumps.
// Usage: node --experimental-websocket browser-test.mjs SITE_DIR [SCREENSHOT.png]
// With SK_NATIVE=path of the desktop program, the page's dump is held against its fields.
// Needs python3 and chromium (or $CHROMIUM) on PATH; no npm packages (tests/web/cdp.mjs).
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

import { Cdp, Page, check, decodePng, launchChromium, profiles, run, serve, sleep } from "./cdp.mjs";

const site = process.argv[2];
const shotPath = process.argv[3] || path.join(os.tmpdir(), "sinkhole-web-test.png");

// Plays a replay's text with the desktop program; its last dump, and its warnings.
function playNatively(text, name) {
  const file = path.join(os.tmpdir(), `sinkhole-${name.replace(/\W/g, "")}-${process.pid}.replay`);
  fs.writeFileSync(file, text);
  // The page is another build of the same sources: played anyway, with the warning.
  const r = spawnSync(process.env.SK_NATIVE, ["--headless", "--replay", file, "--replay-anyway"], { encoding: "utf8" });
  fs.rmSync(file, { force: true });
  if (r.status !== 0) throw new Error(`the desktop program refused the ${name} replay (${r.status}): ${r.stderr}`);
  const lines = r.stdout.trim().split("\n");
  return { end: JSON.parse(lines[lines.length - 1]), warnings: r.stderr.split("\n").filter((l) => /warning/.test(l)) };
}

// The dump's fields that differ between two dumps, each with both values.
function differences(a, b) {
  const out = [];
  for (const k of new Set([...Object.keys(a), ...Object.keys(b)]))
    if (JSON.stringify(a[k]) !== JSON.stringify(b[k])) out.push(`${k}: ${JSON.stringify(a[k])} vs ${JSON.stringify(b[k])}`.slice(0, 200));
  return out;
}

// A page's replay against the page's dump of the same moment: the outcome's fields one by one,
// then every other field.
function checkReplay(text, pageEnd, name) {
  const frameTimes = new Set(text.split("\n").filter((l) => l.startsWith("f ")).map((l) => l.slice(2)));
  const { end, warnings } = playNatively(text, name);
  const fight = end.fight.landed ? `, fight ${end.fight.share.toFixed(3)} against ${end.fight.threshold.toFixed(3)}` : "";
  check(warnings.length === 1 && /another build/.test(warnings[0]), `the ${name} replay differs from the desktop program in its build only`,
    warnings.join(" | ").slice(0, 160));
  const same = (f) => JSON.stringify(f(end)) === JSON.stringify(f(pageEnd));
  const fields = {
    money: (x) => x.money, units: (x) => x.units, "hole position": (x) => x.hole?.position,
    "fight decision": (x) => x.fight, screen: (x) => x.screen, frame: (x) => x.frame, time: (x) => x.time,
  };
  const wrong = Object.keys(fields).filter((k) => !same(fields[k]));
  check(wrong.length === 0, `the ${name} replay played by the desktop program ends on the page's state`,
    wrong.length ? "differs in " + wrong.join(", ") : `frame ${end.frame}, ${frameTimes.size} different frame times, ` +
    `money ${end.money}, ${end.units.swallowed} swallowed, hole at [${end.hole.position.map((v) => v.toFixed(2))}]${fight}`);
  const rest = differences(end, pageEnd);
  check(rest.length === 0, `the ${name} replay's last dump is the page's in every field`, rest.slice(0, 3).join(" | "));
}

async function main() {
  if (!site || !fs.existsSync(path.join(site, "index.html"))) throw new Error("usage: browser-test.mjs SITE_DIR [SCREENSHOT.png]");
  // What a phone downloads: every file of the site as the server sends it to a browser that takes
  // brotli (its precompressed twin where it has one), and the same with gzip.
  let brotli = 0, gzipped = 0;
  const files = fs.readdirSync(site);
  for (const name of files.filter((n) => !/\.(br|gz)$/.test(n))) {
    const size = (n) => (files.includes(n) ? fs.statSync(path.join(site, n)).size : fs.statSync(path.join(site, name)).size);
    brotli += size(name + ".br");
    gzipped += size(name + ".gz");
  }
  check(gzipped <= 2.5e6 && brotli < gzipped, "the site is at most 2.5 MB as served, less with brotli than with gzip",
    `${(brotli / 1e6).toFixed(2)} MB brotli, ${(gzipped / 1e6).toFixed(2)} MB gzip`);

  const server = await serve(site);
  const { ws, profile, browser } = await launchChromium();
  profiles.push(profile);
  let cdp = new Cdp(ws);
  await cdp.open();
  const started = Date.now();
  let page = await Page.open(cdp, server.url);
  await page.waitFor("window.sinkhole && sinkhole.ready", 60000, "the game to start");
  check(true, "the page loads and the game starts", `${((Date.now() - started) / 1000).toFixed(1)} s`);

  const canvas = await page.eval(`(() => { const c = document.getElementById("canvas");
    return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight, dpr: devicePixelRatio }; })()`);
  check(canvas.cssW === 360 && canvas.cssH === 640, "the canvas fills the portrait window", `${canvas.cssW} x ${canvas.cssH} CSS px`);
  check(canvas.w === 720 && canvas.h === 1280, "the drawing buffer is capped at twice the CSS size", `${canvas.w} x ${canvas.h} at ratio ${canvas.dpr}`);

  let d = await page.dump();
  check(d.screen === "MENU" && !d.gameStarted, "the menu shows first", `screen ${d.screen}`);
  const money0 = d.money;
  const holeStart = d.hole.position;

  // What a player sees first: ground over most of the picture, and the interface's labels on it.
  // At half the device's pixels: 540 x 960, a phone's picture at a readable size.
  const shot = await page.send("Page.captureScreenshot", { format: "png", clip: { x: 0, y: 0, width: 360, height: 640, scale: 0.5 } });
  fs.writeFileSync(shotPath, Buffer.from(shot.data, "base64"));
  const img = decodePng(Buffer.from(shot.data, "base64"));
  let ground = 0, bright = 0;
  const colours = new Set();
  for (let i = 0; i < img.width * img.height; i++) {
    const r = img.pixels[i * img.channels], g = img.pixels[i * img.channels + 1], b = img.pixels[i * img.channels + 2];
    if (g > r + 10 && g > b + 10) ground++;
    if (r > 235 && g > 235 && b > 235) bright++;
    colours.add((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  }
  const n = img.width * img.height;
  check(ground / n > 0.3, "the screenshot shows the ground", `${(100 * ground / n).toFixed(0)} % green, ${shotPath}`);
  check(img.width === 540 && img.height === 960 && bright > 100 && colours.size > 200, "the screenshot shows the interface", `${bright} white pixels, ${colours.size} colours`);

  // Tap the start control with a finger.
  const start = await page.eval(`sinkhole.call("pointOf", "StartButton")`);
  if (!check(Array.isArray(start), "the start control is on screen")) throw new Error("no start control");
  const [sx, sy] = await page.cssPoint(start);
  const soundBefore = await page.eval("sinkhole.sound()");
  await page.eval(`window.mouseTwins = 0; ["mousedown", "mouseup", "click"].forEach((n) => addEventListener(n, () => mouseTwins++, true)); true`);
  await page.touch("touchStart", [[sx, sy]]);
  await page.waitFor(`sinkhole.call("fingers") === 1`, 5000, "the finger to be down", 10).catch(() => {});
  await page.touch("touchEnd", []);
  await page.waitFor(`sinkhole.dump().gameStarted`, 5000, "the level to start").catch(() => {});
  d = await page.dump();
  check(d.gameStarted && d.screen === "GAME", "a tap starts the level", `screen ${d.screen}, started ${d.gameStarted}`);
  const sound = await page.eval("sinkhole.sound()");
  check(soundBefore === "" && sound === "running", "the sound is made at the first tap and runs",
    `audio ${soundBefore || "none"} before the tap, ${sound || "none"} after`);
  const twins = await page.eval("mouseTwins");
  check(twins === 0, "a touch makes no mouse events", `${twins} mouse events`);
  // The hook's dump is the headless runner's: the same fields as the desktop program prints.
  if (process.env.SK_NATIVE) {
    const native = JSON.parse(execFileSync(process.env.SK_NATIVE, ["--headless", "--frames", "1"], { stdio: ["ignore", "pipe", "ignore"] }).toString());
    const keys = (o) => Object.keys(o).sort().join(",");
    check(keys(d) === keys(native), "the page's dump has the headless runner's fields", `${Object.keys(d).length} fields`);
  }

  // Drag the hole up and to the right, as the desktop test run does; it follows the finger
  // while collecting lasts.
  const from = await page.cssPoint([270, 400]);
  const to = await page.cssPoint([400, 700]);
  await page.touch("touchStart", [from]);
  // Up to the end point in 40 moves, then held there (a slow machine's game time runs slower)
  // until units are swallowed or collecting ends.
  const steps = 40;
  let during = null;
  for (let i = 1; i <= 200; i++) {
    const t = Math.min(1, i / steps);
    await page.touch("touchMove", [[from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t]]);
    await page.frames(1);
    // Taken as soon as the hole has left its start: on a loaded machine the frames are long, and
    // collecting's seconds may be over before the finger reaches the end point.
    if (!during && i <= steps && i % 2 === 0) {
      const d = await page.dump();
      if (Math.hypot(d.hole.position[0] - holeStart[0], d.hole.position[2] - holeStart[2]) > 3 || i === steps) during = d;
    }
    if (i >= steps && i % 10 === 0) {
      const now = await page.dump();
      if (now.units.swallowed > 0 || !now.collecting) break;
    }
  }
  await page.touch("touchEnd", []);
  const p = during.hole.position;
  const moved = Math.hypot(p[0] - holeStart[0], p[2] - holeStart[2]);
  check(during.collecting && moved > 3 && p[0] > holeStart[0] && p[2] > holeStart[2], "the drag moves the hole up and right",
    `moved ${moved.toFixed(1)} m to [${p.map((v) => v.toFixed(1))}] by ${during.time.toFixed(1)} s`);
  await page.waitFor(`sinkhole.dump().units.swallowed > 0`, 10000, "units to fall in").catch(() => {});
  d = await page.dump();
  check(d.units.swallowed > 0, "the hole swallows units", `${d.units.swallowed} of ${d.units.total}`);

  // A finger down when the page loses focus (a notification, another app) is let go.
  await page.touch("touchStart", [to]);
  const downBefore = await page.waitFor(`sinkhole.call("fingers") === 1`, 5000, "the finger to be down", 10).catch(() => false);
  await page.eval(`window.dispatchEvent(new FocusEvent("blur")); true`);
  await page.frames(2);
  const downAfter = await page.eval(`sinkhole.call("fingers")`);
  await page.touch("touchEnd", []);
  check(downBefore === true && downAfter === 0, "a finger is let go when the page loses focus", `fingers down after the blur: ${downAfter}`);

  // The page records the level being played. Its replay so far and the dump of that moment, in
  // one evaluation (no frame runs in between), with the hole halfway back from the field's edge
  // (where it is held); then, once the fight is decided, F9, which saves the level into the
  // data folder and prints the dump it ends on.
  if (process.env.SK_NATIVE) {
    const back = await page.cssPoint([270, 520]);
    await page.touch("touchStart", [to]);
    for (let i = 1; i <= 8; i++) {
      await page.touch("touchMove", [[to[0] + (back[0] - to[0]) * i / 8, to[1] + (back[1] - to[1]) * i / 8]]);
      await page.frames(2);
    }
    const now = await page.eval(`(() => ({ text: sinkhole.replay(), dump: sinkhole.dump() }))()`);
    await page.touch("touchEnd", []);
    if (check(/^sinkhole-replay 1\n/.test(now.text), "the page hands out the replay of the level being played", `${now.text.length} bytes`))
      checkReplay(now.text, now.dump, "page's");
    await page.waitFor(`(() => { const f = sinkhole.dump().fight; return f.landed > 0 && f.landed === f.released; })()`,
      30000, "the army to land and the fight to be decided").catch((e) => check(false, "the fight is decided", String(e).slice(0, 100)));
    const printed = page.console.length;
    const key = { key: "F9", code: "F9", windowsVirtualKeyCode: 120, nativeVirtualKeyCode: 120 };
    await page.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...key });
    await page.send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
    const saved = await page.waitFor(`(() => { try { return FS.readdir("/data/replays").filter((n) => n.endsWith(".replay")); } catch (e) { return null; } })()`,
      5000, "F9 to save a replay").catch(() => []);
    const atF9 = page.console.slice(printed).filter((l) => l.startsWith("{")).pop();
    if (check(saved.length === 1 && /^level01-\d{8}-\d{6}\.replay$/.test(saved[0]) && atF9, "F9 saves the level so far into the page's data folder",
      saved.join(", ")))
      checkReplay(await page.eval(`FS.readFile("/data/replays/${saved[0]}", { encoding: "utf8" })`), JSON.parse(atF9), "F9");
  }
  const fps = await page.eval("sinkhole.fps()");
  console.log(`  frames per second while playing: ${fps.toFixed(1)} (software rendering at ${canvas.w} x ${canvas.h})`);

  d = await page.dump();
  // Progress survives a reload. A player who leaves hides the page: the game stops and saves
  // (no explicit save here), so the money read while hidden is what must come back.
  let cover = await Page.open(cdp, "about:blank");
  await page.waitFor(`document.visibilityState === "hidden"`, 5000, "the game's tab to be hidden");
  const money = (await page.dump()).money;
  check(money !== money0, "swallowed units earn money", `${money0} -> ${money}`);
  await page.storedInIndexedDb(10000);
  await page.reload(60000, "the game to start again");
  d = await page.dump();
  check(d.money === money, "the money is kept across a reload", `${d.money}`);
  await cdp.send("Target.closeTarget", { targetId: cover.targetId });
  await cdp.send("Target.activateTarget", { targetId: page.targetId });
  await page.waitFor(`document.visibilityState === "visible"`, 5000, "the game's tab to be shown");
  await page.frames(30);  // the game runs a while before it is hidden
  // Frames that took no time: the first of the run's, and the first after each hidden stretch.
  const zeroFrames = async () => (await page.eval("sinkhole.replay()")).split("\n").filter((l) => l === "f 0").length;
  const zeros0 = await zeroFrames();

  // A second tab of the same site does not run a second copy on the same data.
  const second = await Page.open(cdp, server.url);
  const text = await second.waitFor(`document.getElementById("message").offsetParent && /another tab/.test(document.getElementById("message").textContent) && document.getElementById("message").textContent`, 20000, "the second tab's message").catch((e) => String(e));
  check(/already open/.test(text) && !(await second.eval("!!(window.sinkhole && sinkhole.ready)")), "a second tab says another copy has the data", text.slice(0, 60));
  // The first tab is hidden behind the second now: its game stands still until it is shown.
  const hidden = await page.eval("document.visibilityState");
  const t0 = (await page.dump()).time;
  const wall0 = Date.now();
  await second.shown(60);  // a second of frames of the tab in front
  const t1 = (await page.dump()).time;
  const hiddenFor = (Date.now() - wall0) / 1000;
  await cdp.send("Target.closeTarget", { targetId: second.targetId });
  await cdp.send("Target.activateTarget", { targetId: page.targetId });
  await page.waitFor(`document.visibilityState === "visible"`, 5000, "the first tab to be shown again");
  await page.frames(10);
  const t2 = (await page.dump()).time;
  check(hidden === "hidden" && t1 === t0 && t2 > t1, "the game pauses while its page is hidden",
    `game time ${t0.toFixed(2)} s, ${t1.toFixed(2)} s ${hiddenFor.toFixed(1)} s later hidden, ${t2.toFixed(2)} s when shown`);
  const zeros1 = await zeroFrames();
  check(zeros1 === zeros0 + 1, "the time hidden is no frame's: the first frame shown again takes no time",
    `frames of no time in the level's replay: ${zeros0} before, ${zeros1} after`);

  // A browser without WebGL2 gets a message, not a blank page.
  const plain = await Page.open(cdp);
  await plain.send("Page.addScriptToEvaluateOnNewDocument", { source: `{
    delete window.WebGL2RenderingContext;
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) { return kind === "webgl2" ? null : get.call(this, kind, ...rest); };
  }` });
  await plain.send("Page.navigate", { url: server.url });
  const noGl = await plain.waitFor(`/WebGL2/.test(document.getElementById("message").textContent) && document.getElementById("message").textContent`, 20000, "the WebGL2 message").catch((e) => String(e));
  check(/needs WebGL2/.test(noGl), "without WebGL2 the page says so", noGl.slice(0, 60));
  await cdp.send("Target.closeTarget", { targetId: plain.targetId });
  await cdp.send("Target.activateTarget", { targetId: page.targetId });
  // Nothing went wrong on the page's console.
  const problems = page.console.filter((l) => /exception|error|abort/i.test(l));
  check(problems.length === 0, "no errors on the page's console", problems.slice(0, 3).join(" | "));
  // The game's own log lines are information; nothing warns (the sound was not made too early).
  const warnings = page.levels.filter(([level]) => level === "warning").map(([, t]) => t);
  const infos = page.levels.filter(([level]) => level === "info").length;
  check(warnings.length === 0 && infos > 0, "the game's log reaches the console as information, with no warnings",
    `${infos} lines of information; ${warnings.slice(0, 3).join(" | ")}`);

  // A tab opened while the game runs in another waits its turn: once that one is closed, the game
  // starts here by itself, on the same data.
  const held = (await page.dump()).money;
  await page.storedInIndexedDb(10000);
  const next = await Page.open(cdp, server.url);
  const waited = await next.waitFor(`/already open/.test(document.getElementById("message").textContent)`, 20000, "the waiting tab's message").catch(() => false);
  await cdp.send("Target.closeTarget", { targetId: page.targetId });
  const took = await next.waitFor("window.sinkhole && sinkhole.ready", 60000, "the waiting tab to start").catch(() => false);
  const nextMoney = took ? (await next.dump()).money : null;
  check(waited === true && took === true && nextMoney === held,
    "a waiting tab starts by itself once the game's tab is closed, with the same data", `money ${held} -> ${nextMoney}`);
  page = next;

  // And across a browser restart: the same profile, a new browser.
  cover = await Page.open(cdp, "about:blank");
  await page.waitFor(`document.visibilityState === "hidden"`, 5000, "the game's tab to be hidden");
  const stored = (await page.dump()).money;
  await page.storedInIndexedDb(10000);
  const ended = new Promise((r) => browser.once("exit", r));
  await cdp.send("Browser.close").catch(() => {});
  await ended;
  cdp.socket.close();
  const again = await launchChromium(profile);
  cdp = new Cdp(again.ws);
  await cdp.open();
  page = await Page.open(cdp, server.url);
  await page.waitFor("window.sinkhole && sinkhole.ready", 60000, "the game to start in the restarted browser");
  d = await page.dump();
  check(d.money === stored, "the money is kept across a browser restart", `${d.money}`);

  // A desktop browser wider than the portrait column: the canvas stands in the middle of the
  // window, and the mouse is the finger, in the canvas's coordinates wherever it stands.
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: false });
  await page.send("Emulation.setDeviceMetricsOverride", { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false });
  await page.reload(60000, "the game to start in a desktop window");
  const rect = await page.eval(`(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.right]; })()`);
  const mouse = (type, [x, y], buttons = 1) =>
    page.send("Input.dispatchMouseEvent", { type, x, y, button: type === "mouseMoved" && !buttons ? "none" : "left", buttons, clickCount: 1 });
  const startAt = await page.cssPoint(await page.eval(`sinkhole.call("pointOf", "StartButton")`));
  await mouse("mousePressed", startAt);
  await page.waitFor(`sinkhole.call("fingers") === 1`, 5000, "the mouse to be down", 10).catch(() => {});
  await mouse("mouseReleased", startAt, 0);
  const byMouse = await page.waitFor(`sinkhole.dump().gameStarted`, 10000, "the level to start by mouse").catch(() => false);
  check(rect[0] > 300 && byMouse === true, "a mouse click starts the level with the canvas in the middle of a wide window",
    `canvas from ${rect[0].toFixed(0)} to ${rect[1].toFixed(0)} CSS px`);
  // A drag that leaves the canvas on the right goes on until the button is released.
  const holeAt = (await page.dump()).hole.position;
  const grab = await page.cssPoint([270, 400]);
  const past = [rect[1] + 150, grab[1]];
  await mouse("mousePressed", grab);
  for (let i = 1; i <= 12; i++) {
    await mouse("mouseMoved", [grab[0] + (past[0] - grab[0]) * i / 12, grab[1]]);
    await page.frames(2);
  }
  await page.frames(20);  // held there, outside the canvas
  const outside = await page.eval(`({ fingers: sinkhole.call("fingers"), hole: sinkhole.dump().hole.position })`);
  await mouse("mouseReleased", past, 0);
  await page.frames(2);
  const released = await page.eval(`sinkhole.call("fingers")`);
  check(outside.fingers === 1 && outside.hole[0] > holeAt[0] + 1 && released === 0,
    "a mouse drag past the canvas's edge moves the hole until the button is released",
    `hole x ${holeAt[0].toFixed(1)} -> ${outside.hole[0].toFixed(1)}, fingers outside ${outside.fingers}, after the release ${released}`);
  await page.send("Emulation.setDeviceMetricsOverride", { width: 360, height: 640, deviceScaleFactor: 3, mobile: true });
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });

  // Offline: with the server gone the worker's copy starts the game.
  const controlled = await page.eval("navigator.serviceWorker && navigator.serviceWorker.ready.then(() => true)");
  check(controlled === true, "the offline worker is installed");
  server.process.kill();
  await new Promise((r) => (server.process.exitCode !== null || server.process.signalCode !== null ? r() : server.process.once("exit", r)));
  const offline = await page.reload(60000, "the game to start offline");
  check(offline === true, "the game starts with no server, from the offline copy");

  cdp.socket.close();
}

await run("browser", main);
