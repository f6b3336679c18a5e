// The page's service worker (a template: tools/web_worker.py fills in the cache's name, taken from
// the build's content hash, and the game's files, and writes it beside index.html as sw.js).
// Installed, it keeps every file of the game in a cache of its own build, so that the game starts
// and plays with no network (on a plane); online every file still comes from the network, so a
// page never mixes two builds, and a new build served later installs its own cache, which takes
// over, and removes the older ones. It touches nothing else the site keeps: the progress in
// IndexedDB stays as it is.
'use strict';

const CACHE = '@CACHE@';
const FILES = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((n) => n.startsWith('planecare-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The network first; the build's own cache when there is none (the page's parameters do not
// change which file it is).
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).catch(() => caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || Response.error())));
});
