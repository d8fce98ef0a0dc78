// Keeps the page working offline once it has been visited: every file of one build is cached
// under that build's name and served from there. A new build has a new name, so the browser
// installs this worker again, which fetches the new files and then drops the old build's cache.
"use strict";
const build = "@build@";
const files = [@files@];
const prefix = "danglewick " + self.registration.scope + " ";
const cachename = prefix + build;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(cachename)
                    .then((cache) => cache.addAll(files.map((f) => new Request(f, {cache: "reload"}))))
                    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
                    .then((names) => Promise.all(names.filter((n) => n.startsWith(prefix) && n !== cachename)
                                                    .map((n) => caches.delete(n))))
                    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(cachename).then(async (cache) => {
    const hit = await cache.match(event.request, {ignoreSearch: true});
    if (hit) return hit;
    // The folder's own address (the app's start) is the page.
    const url = new URL(event.request.url);
    if (event.request.mode === "navigate" && url.origin + url.pathname === self.registration.scope)
      return (await cache.match("index.html")) || fetch(event.request);
    return fetch(event.request);
  }));
});
