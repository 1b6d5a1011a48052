// Keeps the game playable offline: every file of the build is cached on install, and
// requests are answered from the cache first, so a second visit needs no network.
// The build writes this file (service_worker.cmake): the cache is named by a hash of the
// files in it, so a new build means a new worker, a new cache and the old cache deleted.
'use strict';
const CACHE = 'pieces-@PIECES_CACHE_HASH@';
const FILES = [@PIECES_CACHED_FILES@];

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache: it may still hold the previous build's files, which would
  // then be kept under the new build's name.
  const requests = FILES.map((file) => new Request(file, {cache: 'reload'}));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(requests))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  // Only this build's cache answers: files of one build never mix with another's.
  event.respondWith(caches.open(CACHE).then((cache) =>
      cache.match(event.request, {ignoreSearch: true}).then((hit) => hit ||
          fetch(event.request).then((response) => {
            if (response.ok && new URL(event.request.url).origin === self.location.origin) {
              cache.put(event.request, response.clone());
            }
            return response;
          }))));
});
