// The page's service worker: it keeps the files of one build of the page in
// a cache of that build's version, so that after one visit the quiz loads
// and plays without the network.  The build writes the version and the
// list of files into kSite; a new build is a new worker, which fetches its
// own files and then drops the caches of the old ones.
'use strict';
const kSite = { version: 'unbuilt', files: [] };
const kPrefix = 'bookquiz-';
const kCache = kPrefix + kSite.version;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches.open(kCache)
      // A file named by its content may come from the browser's own cache;
      // the others are asked of the server again.
      .then((cache) => cache.addAll(kSite.files.map((file) =>
        new Request(file, { cache: /\.[0-9a-f]{12}\./.test(file) ? 'default' : 'no-cache' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith(kPrefix) && name !== kCache)
                                        .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

// The page itself from the network while there is one, so that a new build
// is seen at once; its files, whose names change with their content, from
// the cache.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(
      fetch(request).catch(() => caches.open(kCache).then((cache) => cache.match('./'))
        .then((response) => response || Response.error())));
    return;
  }
  event.respondWith(
    caches.open(kCache).then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((response) => response || fetch(request)));
});
