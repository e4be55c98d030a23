// Keeps the game's files so that it starts with no network after the first visit. The list (the
// page, "./", and the files with a content hash in their names) and the version are filled in
// when the site is made; a new version replaces the old copy. The page registers the worker once
// the game has drawn its first frame, so the hashed files come from the browser's HTTP cache
// (served immutable for a year) instead of a second download.
"use strict";
const VERSION = "@VERSION@";
const FILES = @FILES@;
const CACHE = "sinkhole-siege-" + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("sinkhole-siege-") && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

// The game's own files from the copy, falling back to the network; the network first for the
// page itself, so that a new version is picked up when there is one.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  const isPage = request.mode === "navigate";
  if (isPage) {
    event.respondWith(fetch(request).catch(() => caches.match("./", { cacheName: CACHE, ignoreSearch: true })));
    return;
  }
  event.respondWith(caches.match(request, { cacheName: CACHE }).then((hit) => hit || fetch(request)));
});
