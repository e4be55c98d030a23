// The interface as a phone shows it, in headless Chromium: every screen of a level (menu,
// collecting with the joystick out, the fight, the end screen) at 360 x 640 CSS pixels, with no
// insets and with a notch's insets set through the page's CSS variables, checked against the
// game's own list of what it shows (the page's "layout" hook): every label's capitals at least
// 12 CSS px tall, every button at least 44 CSS px each way, all of it inside the canvas and the
// safe area, and each label's contrast against what is drawn around its glyphs (measured on a
// screenshot) at least 4.5:1. Then the phone on its side (740 x 360): the "turn your phone"
// overlay over a paused game, inside the insets, and the game going on once turned back.
// Usage: node --experimental-websocket layout-test.mjs SITE_DIR [PICTURES_DIR]
// With PICTURES_DIR, pictures of the menu, collecting and the phone on its side go there.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { Cdp, Page, check, decodePng, launchChromium, profiles, run, serve, sleep } from "./cdp.mjs";

const site = process.argv[2];
const pictures = process.argv[3];

const kMinCap = 12, kMinTap = 44, kMinContrast = 4.5;

// WCAG relative luminance of an sRGB colour (0..255 channels).
function luminance(r, g, b) {
  const lin = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
const median = (a) => a.sort((x, y) => x - y)[Math.floor(a.length / 2)];

// A label's contrast in a screenshot: its glyphs (the pixels of its drawn colour inside its
// rectangle) against the pixels just around them (2 to 3 pixels out), the median of each.
function contrastOf(img, rect, color) {
  const [x0, y0, w, h] = rect.map((v) => Math.round(v));
  const at = (x, y) => (y * img.width + x) * img.channels;
  const want = color.slice(0, 3).map((c) => c * 255);
  const ink = new Uint8Array(w * h);
  const inkL = [];
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const px = x0 + x, py = y0 + y;
      if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
      const i = at(px, py), p = img.pixels;
      if (Math.hypot(p[i] - want[0], p[i + 1] - want[1], p[i + 2] - want[2]) < 40) {
        ink[y * w + x] = 1;
        inkL.push(luminance(p[i], p[i + 1], p[i + 2]));
      }
    }
  if (inkL.length < 12) return null;
  // Two to three pixels out from the glyphs: past the blend of their own edge.
  const within = (x, y, d) => {
    for (let dy = -d; dy <= d; dy++)
      for (let dx = -d; dx <= d; dx++) {
        const u = x + dx, v = y + dy;
        if (u >= 0 && v >= 0 && u < w && v < h && ink[v * w + u] === 1) return true;
      }
    return false;
  };
  const around = [];
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      if (ink[y * w + x]) continue;
      const near = within(x, y, 3) && !within(x, y, 1);
      const px = x0 + x, py = y0 + y;
      if (!near || px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
      const i = at(px, py);
      around.push(luminance(img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]));
    }
  if (around.length < 12) return null;
  const a = median(inkL), b = median(around);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

// The game's layout now, with every rectangle in page CSS pixels (top-left origin).
async function layout(page) {
  return page.eval(`(() => {
    const l = sinkhole.call("layout"), c = document.getElementById("canvas"), r = c.getBoundingClientRect();
    const k = r.width / c.width;
    const css = ([x, y, w, h]) => [r.left + x * k, r.top + r.height - (y + h) * k, w * k, h * k];
    return { k, canvas: [r.left, r.top, r.width, r.height], safe: l.safe.map((v) => v * k),
             texts: l.texts.map((t) => ({ ...t, rect: css(t.rect), cap: t.cap * k, outline: t.outline * k })),
             buttons: l.buttons.map((b) => ({ ...b, rect: css(b.rect) })) };
  })()`);
}

// The checks of one screen; `insets` the CSS insets set on the page ([left, right, top, bottom]).
async function checkScreen(page, name, insets) {
  const l = await layout(page);
  const [cx, cy, cw, ch] = l.canvas;
  const inside = ([x, y, w, h], [left, right, top, bottom]) =>
    x >= cx + left - 1 && y >= cy + top - 1 && x + w <= cx + cw - right + 1 && y + h <= cy + ch - bottom + 1;
  const small = l.texts.filter((t) => t.cap < kMinCap - 0.05);
  check(small.length === 0, `${name}: every label's capitals at least ${kMinCap} CSS px`,
    small.length ? small.map((t) => `${t.name} ${t.cap.toFixed(1)}`).join(", ")
      : `smallest ${Math.min(...l.texts.map((t) => t.cap)).toFixed(1)} px of ${l.texts.length} labels`);
  const tiny = l.buttons.filter((b) => b.rect[2] < kMinTap || b.rect[3] < kMinTap);
  check(tiny.length === 0, `${name}: every button at least ${kMinTap} CSS px each way`,
    (tiny.length ? tiny : l.buttons).map((b) => `${b.name} ${b.rect[2].toFixed(0)}x${b.rect[3].toFixed(0)}`).join(", ") || "no buttons");
  const shown = [...l.texts, ...l.buttons];
  const out = shown.filter((e) => !inside(e.rect, [0, 0, 0, 0]));
  check(out.length === 0, `${name}: nothing leaves the canvas`, out.map((e) => `${e.name} [${e.rect.map((v) => v.toFixed(0))}]`).join(", "));
  // Labels lying in the scene go where the field takes them; the interface keeps clear.
  const flat = shown.filter((e) => !e.world);
  const unsafe = flat.filter((e) => !inside(e.rect, insets));
  check(unsafe.length === 0, `${name}: every control and label inside the safe area [${insets}]`,
    unsafe.map((e) => `${e.name} [${e.rect.map((v) => v.toFixed(0))}]`).join(", "));
  check(l.safe.every((v, i) => Math.abs(v - insets[i]) < 1), `${name}: the game has the page's insets`, `[${l.safe.map((v) => v.toFixed(1))}]`);

  // Contrast, on a screenshot at the device's pixels. Aside: labels mid-fade, soft shadows (a
  // darker copy under a label) and labels of disabled buttons, which need none (inactive
  // controls are exempt from the contrast rule); and interface labels that moved or faded
  // between the layout read before the screenshot and one after (a pop-up rising from the
  // hole), whose place in the picture is not known. Labels lying in the scene glide with the
  // hole and the camera, a little, and are measured where they were read.
  const shot = await page.send("Page.captureScreenshot", { format: "png" });
  const after = await layout(page);
  const still = (t) => t.world || after.texts.some((u) => u.name === t.name && u.text === t.text &&
    u.rect.every((v, i) => Math.abs(v - t.rect[i]) < 0.5) && Math.abs(u.color[3] - t.color[3]) < 0.02);
  const img = decodePng(Buffer.from(shot.data, "base64"));
  const dpr = img.width / (await page.eval("innerWidth"));
  const low = [];
  let worst = Infinity, measured = 0, moving = 0;
  for (const t of l.texts) {
    if (t.disabled || t.color[3] < 0.95) continue;
    if (!still(t)) {
      moving++;
      continue;
    }
    const c = contrastOf(img, t.rect.map((v) => v * dpr), t.color);
    if (c === null) continue;
    measured++;
    worst = Math.min(worst, c);
    if (c < kMinContrast) low.push(`${t.name} "${t.text}" ${c.toFixed(2)}`);
  }
  check(low.length === 0 && measured > 0, `${name}: every label's contrast at least ${kMinContrast}:1`,
    (low.length ? low.join(", ") : `lowest ${worst.toFixed(2)}:1 of ${measured} labels measured`) +
      (moving ? `, ${moving} moving` : ""));
  return { layout: l };
}

async function setInsets(page, [left, right, top, bottom]) {
  await page.eval(`(() => { const s = document.documentElement.style;
    s.setProperty("--sk-safe-left", "${left}px"); s.setProperty("--sk-safe-right", "${right}px");
    s.setProperty("--sk-safe-top", "${top}px"); s.setProperty("--sk-safe-bottom", "${bottom}px"); })()`);
  await sleep(1200);  // read at the next frame once the page sees its style change
}

async function tap(page, name) {
  const at = await page.eval(`sinkhole.call("pointOf", ${JSON.stringify(name)})`);
  if (!at) throw new Error(`no ${name} on the screen`);
  const [x, y] = await page.cssPoint(at);
  await page.touch("touchStart", [[x, y]]);
  await sleep(120);
  await page.touch("touchEnd", []);
}

// A picture for the README at half the device's pixels, into PICTURES_DIR when given.
async function picture(page, name, width, height, scale) {
  if (!pictures) return;
  const shot = await page.send("Page.captureScreenshot", { format: "png", clip: { x: 0, y: 0, width, height, scale } });
  fs.writeFileSync(path.join(pictures, name), Buffer.from(shot.data, "base64"));
}

// A game page, started. Each page here opens right after the one before was closed, whose lock
// on the saved data can outlast it a moment: the new page then waits for it and starts by itself.
async function openGame(cdp, url, metrics) {
  const page = await Page.open(cdp, url, metrics);
  await page.waitFor("window.sinkhole && sinkhole.ready", 60000, "the game to start");
  return page;
}

// Menu, collecting with the joystick out, the fight, the end screen.
async function walkScreens(cdp, url, insets, label) {
  const page = await openGame(cdp, url);
  await setInsets(page, insets);
  await sleep(500);
  await checkScreen(page, `${label} menu`, insets);
  if (!insets[2]) await picture(page, "web-menu.png", 360, 640, 0.5);
  await tap(page, "StartButton");
  await page.waitFor("sinkhole.dump().gameStarted", 10000, "the level to start");
  await sleep(600);
  // A thumb resting below the hole, pulled down and to the right: the joystick shows under the
  // hole's ring and countdown.
  const hole = await page.cssPoint(await page.eval(`sinkhole.call("pointOf", "Hole")`));
  const from = [hole[0], hole[1] + 40];
  await page.touch("touchStart", [from]);
  for (let i = 1; i <= 6; i++) {
    await page.touch("touchMove", [[from[0] + 4 * i, from[1] + 3 * i]]);
    await sleep(40);
  }
  await sleep(300);
  await checkScreen(page, `${label} collecting`, insets);
  if (insets[2]) await picture(page, "web-collecting-notched.png", 360, 640, 0.5);
  await page.touch("touchEnd", []);
  // The army into the fight at once (the developer key), then its end.
  await page.send("Input.dispatchKeyEvent", { type: "rawKeyDown", windowsVirtualKeyCode: 80, key: "p", code: "KeyP" });
  await page.send("Input.dispatchKeyEvent", { type: "keyUp", windowsVirtualKeyCode: 80, key: "p", code: "KeyP" });
  await page.waitFor(`(() => { const l = sinkhole.call("layout"); return l.texts.some((t) => t.name === "BossLabel"); })()`,
    60000, "the boss's bar");
  await checkScreen(page, `${label} fight`, insets);
  await page.waitFor(`(() => { const l = sinkhole.call("layout");
    return l.buttons.some((b) => b.name === "NextLevelButton" || b.name === "TryAgainButton"); })()`, 120000, "the end screen");
  await sleep(500);
  const end = await checkScreen(page, `${label} end screen`, insets);
  const boss = end.layout.texts.filter((t) => t.name === "BossLabel");
  check(boss.length === 0, `${label} end screen: the boss's label went with the boss`, boss.length ? "still shown" : "");
  await page.send("Target.closeTarget", { targetId: page.targetId });
}

async function sideways(cdp, url) {
  const insets = [44, 44, 0, 21];  // a notch on the left, a home bar at the bottom
  const page = await openGame(cdp, url, { width: 740, height: 360, deviceScaleFactor: 3 });
  await setInsets(page, insets);
  const turn = await page.eval(`(() => { const t = document.getElementById("turn"), r = t.getBoundingClientRect();
    const texts = [...t.querySelectorAll("div")].filter((d) => d.textContent.trim());
    return { shown: getComputedStyle(t).display !== "none", full: r.width >= innerWidth && r.height >= innerHeight,
             sizes: texts.map((d) => parseFloat(getComputedStyle(d).fontSize)),
             rects: [...t.children].map((d) => { const q = d.getBoundingClientRect(); return [q.left, q.top, q.right, q.bottom]; }),
             text: t.textContent.replace(/\\s+/g, " ").trim() }; })()`);
  check(turn.shown && turn.full, "on its side: the turn-your-phone overlay covers the page", turn.text);
  check(turn.sizes.every((s) => s >= kMinCap), `on its side: its text at least ${kMinCap} CSS px`, turn.sizes.join(", "));
  const [l, r, t, b] = insets;
  check(turn.rects.every(([x0, y0, x1, y1]) => x0 >= l && y0 >= t && x1 <= 740 - r && y1 <= 360 - b),
    "on its side: the overlay's content inside the safe area", JSON.stringify(turn.rects.map((q) => q.map(Math.round))));
  // Frames that took no time (the first of the level's, the first after each pause) so far.
  const zeroFrames = async () => (await page.eval("sinkhole.replay()")).split("\n").filter((l) => l === "f 0").length;
  const zeros0 = await zeroFrames();
  const f0 = (await page.dump()).frame;
  await sleep(1000);
  const f1 = (await page.dump()).frame;
  check(f1 === f0 && (await page.eval("sinkhole.paused()")), "on its side: the game is paused", `frame ${f0} then ${f1}`);
  await picture(page, "web-landscape.png", 740, 360, 0.5);
  // Turned upright again: the overlay goes and the game goes on.
  await page.send("Emulation.setDeviceMetricsOverride", { width: 360, height: 640, deviceScaleFactor: 3, mobile: true });
  await sleep(1000);
  const f2 = (await page.dump()).frame;
  const hidden = await page.eval(`getComputedStyle(document.getElementById("turn")).display === "none"`);
  check(hidden && f2 > f1 && !(await page.eval("sinkhole.paused()")), "turned upright: the overlay goes and the game goes on", `frame ${f2}`);
  const zeros1 = await zeroFrames();
  check(zeros1 === zeros0 + 1, "turned upright: the time on its side is no frame's (the first frame after it takes no time)",
    `frames of no time in the level's replay: ${zeros0} before, ${zeros1} after`);
  await page.send("Target.closeTarget", { targetId: page.targetId });
}

async function main() {
  if (!site || !fs.existsSync(path.join(site, "index.html"))) throw new Error("usage: layout-test.mjs SITE_DIR [PICTURES_DIR]");
  const server = await serve(site);
  const { ws, profile } = await launchChromium();
  profiles.push(profile);
  const cdp = new Cdp(ws);
  await cdp.open();
  await walkScreens(cdp, server.url, [0, 0, 0, 0], "360x640");
  // A phone with a notch: the status bar's 47 px at the top, the home bar's 34 at the bottom.
  await walkScreens(cdp, server.url, [0, 0, 47, 34], "360x640 notched");
  await sideways(cdp, server.url);
  cdp.socket.close();
}

await run("layout", main);
