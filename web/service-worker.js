// The page's service worker: keeps the page's own files, so that a visit
// without the server (or the network) still runs the show and the player.
// Every request goes to the server first, so a page built anew is taken as
// soon as it is there; the files kept answer only when it cannot be reached.
'use strict';

const kCache = 'hitakey';
const kFiles = [
  './', 'index.html', 'page.js', 'audio.js', 'chip.js', 'hitakey.js', 'hitakey.wasm',
  'sound.wasm', 'manifest.webmanifest', 'icon.svg',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)));
  self.skipWaiting();
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      // The page's address may carry ?keys=: the page is the same.
      const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
      if (kept) return kept;
      throw error;
    }
  })());
});
