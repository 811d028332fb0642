// How the page loads, in the browser: the module and the font asked for
// while the script is still on its way, plain words when a file cannot be
// had, the service worker's offline copy and its replacement by a new
// build, and what a shared link, an installed page and a browser without
// scripts get.  Each test has a server (an origin) of its own, so that no
// service worker of another test answers for it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync, brotliDecompressSync } from 'node:zlib';
import {
  engine, cannot, root, siteDir, serve, launchBrowser, openQuiz, collectErrors, loadFont, waitForScreen, textAt,
  fakeClockScript,
} from './support.mjs';


const font = loadFont();
// 13:45:27.38 draws book 36 from the generator's initial state.
const kClock = Date.UTC(2025, 0, 6, 13, 45, 27, 380);
const questionShown = (rows) =>
  textAt(rows, 8, 15, 33) === 'What is the 36 book of the Bible?' && rows[9].includes('Please enter answer:');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

/// The paths of the script, the module and the font, as index.html names
/// them (a page that does not name them has them under their plain names).
function siteFiles() {
  const html = readFileSync(join(siteDir, 'index.html'), 'utf8');
  const named = (pattern, plain) => '/' + (html.match(pattern)?.[1] ?? plain);
  return {
    script: named(/<script src="(bookquiz[^"]*\.js)"/, 'bookquiz.js'),
    module: named(/="(bookquiz[^"]*\.wasm)"/, 'bookquiz.wasm'),
    font: named(/="(cp437-8x16[^"]*\.bin)"/, 'cp437-8x16.bin'),
  };
}

/// Answers the first question (book 36 under the fixed clock) and waits
/// for the verdict; `anyBook`: whatever the question, any verdict.
async function playsFirstQuestion(page, { anyBook = false } = {}) {
  await waitForScreen(page, font, anyBook ? (r) => r[9].includes('Please enter answer:') : questionShown);
  await page.keyboard.type('zephaniah');
  await page.keyboard.press('Enter');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!' ||
                                         (anyBook && textAt(r, 20, 30, 15) === 'SORRY TRY AGAIN'));
}

test('the module and the font are asked for while the script is still on its way, once each', async () => {
  const files = siteFiles();
  // The script takes 600 ms to come: a page that asks for the module or
  // the font only once the script runs asks after it has come.
  const server = await serve(siteDir, { delay: (path) => (path === files.script ? 600 : 0) });
  try {
    const page = await openQuiz(browser, server.url, { clock: kClock });
    await waitForScreen(page, font, questionShown);
    const script = server.requests.find((r) => r.path === files.script);
    // Before the service worker, which fetches the files again for its cache.
    const worker = server.requests.find((r) => r.path === '/sw.js');
    const early = server.requests.filter((r) => !worker || r.arrived < worker.arrived);
    for (const name of ['module', 'font']) {
      const asked = early.filter((r) => r.path === files[name]);
      assert.equal(asked.length, 1, `the ${name} is asked for once (the page's early fetch is the one the script uses)`);
      assert.ok(asked[0].arrived < script.sent,
                `the ${name} is asked for ${(asked[0].arrived - script.sent).toFixed(0)} ms after the script came`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    await server.close();
  }
});

/// What the page shows in the screen's place and of its controls.
async function loadState(page) {
  return page.evaluate(() => {
    const shown = (id) => { const e = document.getElementById(id); return e !== null && e.getClientRects().length > 0; };
    const inside = (a, b) => a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    const message = document.getElementById('screen-message');
    return {
      failed: document.body.dataset.failed === 'yes',
      says: shown('screen-message') ? document.getElementById('screen-message-text').textContent : null,
      inScreen: shown('screen-message') ? inside(message.getBoundingClientRect(), document.getElementById('canvas').getBoundingClientRect()) : null,
      tryAgain: shown('try-again'),
      controls: ['key-labels', 'whole-pixels', 'nine-dot'].filter(shown),
      status: document.getElementById('status').textContent,
    };
  });
}

test('a file that cannot be had is said in the screen\'s place, the controls not offered; Try again loads it without reloading the page', async () => {
  const files = siteFiles();
  const plain = (path) => path.slice(1);
  const cut = (path) => { const bytes = readFileSync(join(siteDir, path)); return bytes.subarray(0, bytes.length >> 1); };
  const missing = (path) => `the site is missing one of its files (${plain(path)}).`;
  const damaged = (path) => `the site sent a damaged file (${plain(path)}).`;
  // The server drops the connection, answers with a status, or sends the
  // file cut short, until the test mends it.
  const cases = [
    { name: 'module missing', path: files.module, refuse: 404, says: missing(files.module) },
    { name: 'module unanswered', path: files.module, refuse: 'abort', says: 'the site did not answer.' },
    { name: 'module failing', path: files.module, refuse: 503, says: `the site answered HTTP 503 for ${plain(files.module)}.` },
    { name: 'module cut short', path: files.module, cut: true, says: damaged(files.module) },
    { name: 'font cut short', path: files.font, cut: true, says: damaged(files.font) },
    { name: 'font missing', path: files.font, refuse: 404, says: missing(files.font) },
    { name: 'script missing', path: files.script, refuse: 404, says: missing(files.script) },
    { name: 'script unanswered', path: files.script, refuse: 'abort', says: 'the site did not answer.' },
    { name: 'script cut short', path: files.script, cut: true, says: damaged(files.script), error: /SyntaxError/ },
  ];
  for (const { name, path, refuse, says, error } of cases) {
    let broken = true;
    const served = new Map();
    if (!refuse) served.set(path, cut(path));
    const server = await serve(siteDir, { files: served, refuse: (asked) => (broken && asked === path ? refuse : null) });
    try {
      const page = await openQuiz(browser, server.url, { clock: kClock });
      await page.waitForFunction(() => document.body.dataset.failed === 'yes', { timeout: 5000 })
        .catch(async () => assert.fail(`${name}: no failure told: ${JSON.stringify(await loadState(page))}`));
      assert.deepEqual(await loadState(page), {
        failed: true, says: 'The quiz could not be loaded: ' + says, inScreen: true, tryAgain: true, controls: [], status: '',
      }, name);
      const text = await page.evaluate(() => document.body.innerText);
      assert.ok(!/Aborted|ASSERTIONS|wasm-instantiate|RuntimeError/i.test(text), `${name}: no developer's text on the page: ${text}`);
      // Mended: Try again loads what failed, in the same page.
      broken = false;
      served.clear();
      await page.evaluate(() => { window.__samePage = true; });
      await page.click('#try-again');
      await waitForScreen(page, font, questionShown);
      assert.deepEqual(await loadState(page), {
        failed: false, says: null, inScreen: null, tryAgain: false,
        controls: ['key-labels', 'whole-pixels', 'nine-dot'], status: '',
      }, name);
      assert.equal(await page.evaluate(() => window.__samePage), true, `${name}: not reloaded`);
      await page.keyboard.type('zephaniah');
      await page.keyboard.press('Enter');
      await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
      if (error) assert.ok(page.errors.length === 1 && error.test(page.errors[0]), `${name}: ${page.errors}`);
      else assert.deepEqual(page.errors, [], name);
      await page.close();
    } finally {
      await server.close();
    }
  }
});

test('offline before the files have come, the page says so, and tries again once the network is back', { skip: cannot.offline }, async () => {
  const files = siteFiles();
  const server = await serve();
  const page = await browser.newPage();
  collectErrors(page);
  try {
    // The module and the font held back until the network is gone; then
    // failed as the browser fails a request with no network.
    const held = [];
    let holding = true, offline = false;
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      const path = new URL(request.url()).pathname;
      if (path !== files.module && path !== files.font) request.continue();
      // (Firefox may have failed it already, offline.)
      else if (offline) request.abort('internetdisconnected').catch(() => {});
      else if (holding) held.push(request);
      else request.continue();
    });
    await page.evaluateOnNewDocument(fakeClockScript);
    await page.evaluateOnNewDocument(`window.__bookquizClock = ${kClock};`);
    await page.goto(server.url);
    await page.waitForFunction(() => Module.page !== undefined);
    await page.setOfflineMode(true);
    offline = true;
    holding = false;
    for (const request of held.splice(0)) await request.abort('internetdisconnected').catch(() => {});
    await page.waitForFunction(() => document.body.dataset.failed === 'yes', { timeout: 5000 });
    const told = { failed: true, says: 'The quiz could not be loaded: this device is offline.', inScreen: true,
                   tryAgain: true, controls: [], status: '' };
    assert.deepEqual(await loadState(page), told);
    // Still offline: the same words again.
    await page.click('#try-again');
    await page.waitForFunction(() => document.body.dataset.failed === 'yes', { timeout: 5000 });
    assert.deepEqual(await loadState(page), told);
    await page.setOfflineMode(false);
    offline = false;
    await page.click('#try-again');
    await playsFirstQuestion(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.setOfflineMode(false);
    await page.close();
    await server.close();
  }
});

test('a module served as application/octet-stream (a host that does not know .wasm) still loads', async () => {
  const files = siteFiles();
  const server = await serve(siteDir, { type: (path) => (path === files.module ? 'application/octet-stream' : null) });
  try {
    const page = await openQuiz(browser, server.url, { clock: kClock });
    await playsFirstQuestion(page);
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    await server.close();
  }
});

/// Records, in every frame until the program has drawn and a little after,
/// the screen's box, the help's place, the words in the screen and its
/// colour; and, where the engine measures it (Chromium), the layout shift.
const firstFramesScript = `(() => {
  window.__frames = [];
  window.__shift = null;
  if (window.PerformanceObserver && (PerformanceObserver.supportedEntryTypes || []).includes('layout-shift')) {
    window.__shift = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.__shift += entry.value;
    }).observe({ type: 'layout-shift', buffered: true });
  }
  let after = 0;
  const frame = () => {
    const canvas = document.getElementById('canvas'), below = document.getElementById('below');
    if (canvas && below) {
      const box = canvas.getBoundingClientRect(), help = below.getBoundingClientRect();
      const message = document.getElementById('screen-message');
      const drawn = !!(window.Module && Module.page && Module.page.screen && Module.page.screen.width > 0);
      window.__frames.push({
        box: [box.x, box.y, box.width, box.height].map(Math.round).join(' '),
        help: [help.x, help.y].map(Math.round).join(' '),
        says: message && message.getClientRects().length > 0 ? document.getElementById('screen-message-text').textContent : null,
        colour: getComputedStyle(canvas.parentElement).backgroundColor,
        drawn,
      });
      if (drawn) ++after;
    }
    if (after < 10) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
})();`;

test('the screen\'s box from the first paint: green, "Loading the quiz", at the size the program\'s screen then takes; nothing moves', async () => {
  const files = siteFiles();
  for (const viewport of [{ width: 1280, height: 800 }, { width: 1366, height: 657 }, { width: 1920, height: 937 }]) {
    const name = `${viewport.width}x${viewport.height}`;
    // A slow load: the script and the module come late (and from a server
    // of its own, whose service worker has nothing yet).
    const server = await serve(siteDir, { delay: (path) => (path === files.script ? 700 : path === files.module ? 300 : 0) });
    try {
      const page = await openQuiz(browser, server.url, { clock: kClock, viewport, before: firstFramesScript });
      await waitForScreen(page, font, questionShown);
      await page.waitForFunction(() => window.__frames.filter((f) => f.drawn).length >= 10);
      const { frames, shift } = await page.evaluate(() => ({ frames: window.__frames, shift: window.__shift }));
      const before = frames.filter((f) => !f.drawn), last = frames[frames.length - 1];
      assert.ok(before.length > 5, `${name}: frames before the program drew: ${before.length}`);
      for (const frame of before) {
        assert.deepEqual({ says: frame.says, colour: frame.colour }, { says: 'Loading the quiz\u2026', colour: 'rgb(0, 170, 0)' }, name);
        assert.deepEqual({ box: frame.box, help: frame.help }, { box: last.box, help: last.help }, `${name}: the box and the help stay`);
      }
      assert.equal(last.says, null, `${name}: the words go when the program draws`);
      // Layout Instability is Chromium's alone.
      if (shift !== null) assert.ok(shift < 0.1, `${name}: layout shift ${shift}`);
      else assert.notEqual(engine, 'chromium');
      console.log(`# ${name}: ${before.length} frames before the program drew, layout shift ${shift ?? 'not measured by ' + engine}`);
      assert.deepEqual(page.errors, [], name);
      await page.close();
    } finally {
      await server.close();
    }
  }
});

/// Waits until the page's service worker is active, controls the page and
/// has the site's files in its cache; gives the cache's names.
async function workerReady(page) {
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.ready;
    return registration.active && registration.active.state === 'activated' && navigator.serviceWorker.controller !== null;
  }, { timeout: 10000, polling: 50 });
  return page.evaluate(() => caches.keys());
}

test('after one visit the quiz loads and plays with no network', async () => {
  const server = await serve();
  const page = await openQuiz(browser, server.url, { clock: kClock });
  try {
    await waitForScreen(page, font, questionShown);
    const names = await workerReady(page);
    assert.equal(names.length, 1);
    // The network gone: the server stops, and the browser is told so
    // (where it can be: in WebKit the server gone is all of it).
    await server.close();
    if (!cannot.offline) await page.setOfflineMode(true);
    await page.reload();
    await playsFirstQuestion(page);
    assert.equal(await page.evaluate(() => document.body.dataset.failed || 'no'), 'no');
    assert.deepEqual(page.errors, []);
  } finally {
    if (!cannot.offline) await page.setOfflineMode(false);
    await page.close();
    await server.close();
  }
});

test('a new build\'s service worker replaces the old cache, and the page still plays', async () => {
  const worker = readFileSync(join(siteDir, 'sw.js'), 'utf8');
  const version = worker.match(/"version":"([0-9a-f]+)"/)[1];
  const files = new Map([['/sw.js', Buffer.from(worker)]]);
  const server = await serve(siteDir, { files });
  const page = await openQuiz(browser, server.url, { clock: kClock });
  try {
    await waitForScreen(page, font, questionShown);
    assert.deepEqual(await workerReady(page), ['bookquiz-' + version]);
    // The next build: another version of the worker.
    files.set('/sw.js', Buffer.from(worker.replace(`"version":"${version}"`, '"version":"next"')));
    await page.reload();
    await page.waitForFunction(async () => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === 'bookquiz-next';
    }, { timeout: 10000, polling: 50 });
    await page.reload();
    await playsFirstQuestion(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
    await server.close();
  }
});

test('a browser without service workers (an http origin that is not secure) plays all the same', async () => {
  const server = await serve();
  const page = await openQuiz(browser, server.url, { clock: kClock, before: 'delete Navigator.prototype.serviceWorker;' });
  try {
    assert.equal(await page.evaluate(() => 'serviceWorker' in navigator), false);
    await playsFirstQuestion(page);
    // Past the load event, where the page would register its worker.
    await page.waitForFunction(() => document.readyState === 'complete');
    await new Promise((done) => setTimeout(done, 200));
    assert.ok(!server.requests.some((r) => r.path === '/sw.js'));
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
    await server.close();
  }
});

test('opened as a file, the page plays or says to serve it, with no script error', async () => {
  const page = collectErrors(await browser.newPage());
  try {
    await page.goto('file://' + join(siteDir, 'index.html'));
    // Chromium keeps a file's page from the files beside it; Firefox lets it
    // have those in its own folder.
    await page.waitForFunction(() => document.body.dataset.failed === 'yes' ||
      document.querySelector('#screen-text')?.textContent.includes('Please enter answer'), { timeout: 5000 });
    if (await page.evaluate(() => document.body.dataset.failed === 'yes')) {
      assert.match(await page.$eval('#screen-message-text', (s) => s.textContent),
                   /^The quiz could not be loaded from a file in this browser\. Open it from a web server/);
    } else {
      await playsFirstQuestion(page, { anyBook: true });
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

function pngSize(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A], 'a PNG');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

test('a shared link, an installed page: description, preview, favicon, manifest and icons, all served', async () => {
  const server = await serve();
  const page = collectErrors(await browser.newPage());
  try {
    await page.goto(server.url);
    const head = await page.evaluate(() => {
      const content = (selector) => document.querySelector(selector)?.getAttribute('content') ?? null;
      const href = (selector) => document.querySelector(selector)?.href ?? null;
      return {
        description: content('meta[name="description"]'),
        ogTitle: content('meta[property="og:title"]'),
        ogDescription: content('meta[property="og:description"]'),
        ogImage: document.querySelector('meta[property="og:image"]') &&
                 new URL(content('meta[property="og:image"]'), location.href).href,
        ogImageSize: `${content('meta[property="og:image:width"]')}x${content('meta[property="og:image:height"]')}`,
        icon: href('link[rel="icon"]'),
        manifest: href('link[rel="manifest"]'),
        noscript: document.querySelector('noscript')?.textContent ?? null,
        card: content('meta[name="twitter:card"]'),
      };
    });
    assert.equal(head.card, 'summary_large_image');
    for (const key of ['description', 'ogTitle', 'ogDescription'])
      assert.ok(head[key] && head[key].length > 20, `${key}: ${head[key]}`);
    assert.match(head.noscript, /JavaScript/);

    const get = async (url) => {
      const response = await fetch(url);
      assert.equal(response.status, 200, url);
      return { type: response.headers.get('content-type'), bytes: Buffer.from(await response.arrayBuffer()) };
    };
    // The preview: the screen of the first question alone, 1200x630, as
    // sites that show a shared link's card ask, on black.
    assert.ok(head.ogImage, 'og:image');
    assert.equal(pngSize((await get(head.ogImage)).bytes), head.ogImageSize, 'the preview\'s size as the page gives it');
    assert.equal(head.ogImageSize, '1200x630');
    const preview = await page.evaluate(async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      // The green box, and what lies outside it.
      let left = canvas.width, right = -1, top = canvas.height, bottom = -1, greenOutside = 0;
      const outside = new Set();
      for (let y = 0; y < canvas.height; ++y)
        for (let x = 0; x < canvas.width; ++x) {
          const i = (y * canvas.width + x) * 4;
          if (data[i] === 0 && data[i + 1] === 0xAA && data[i + 2] === 0) {
            left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
          }
        }
      for (let y = 0; y < canvas.height; ++y)
        for (let x = 0; x < canvas.width; ++x) {
          if (x >= left && x <= right && y >= top && y <= bottom) continue;
          const i = (y * canvas.width + x) * 4;
          outside.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
          if (data[i + 1] === 0xAA) ++greenOutside;
        }
      return { width: right - left + 1, height: bottom - top + 1, left, top, outside: [...outside], greenOutside };
    }, head.ogImage);
    // The whole screen, in the proportions of the PC's 640x400, with only black
    // about it: no help text, no page beside it.
    assert.ok(preview.height >= 500 && Math.abs(preview.width / preview.height - 1.6) < 0.01, JSON.stringify(preview));
    assert.deepEqual(preview.outside, [0], `only black about the screen: ${JSON.stringify(preview)}`);
    assert.ok(head.icon && !head.icon.startsWith('data:'), `favicon: ${head.icon}`);
    const icon = await get(head.icon);
    assert.equal(icon.type, 'image/png');
    assert.equal(pngSize(icon.bytes), '32x32');

    assert.ok(head.manifest, 'a manifest is linked');
    const manifestFile = await get(head.manifest);
    const manifest = JSON.parse(manifestFile.bytes.toString('utf8'));
    assert.ok(manifest.name && manifest.short_name, 'names');
    assert.ok(['standalone', 'fullscreen', 'minimal-ui'].includes(manifest.display), manifest.display);
    assert.equal(new URL(manifest.start_url, head.manifest).href, server.url);
    const sizes = [];
    for (const entry of manifest.icons) {
      const file = await get(new URL(entry.src, head.manifest).href);
      assert.equal(file.type, entry.type);
      assert.equal(pngSize(file.bytes), entry.sizes, entry.src);
      sizes.push(entry.sizes);
    }
    // What browsers ask of an installable page.
    assert.ok(sizes.includes('192x192') && sizes.includes('512x512'), sizes.join(' '));
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
    await server.close();
  }
});

test('the site\'s address, where the build is given it, makes the preview\'s address absolute; without it the build warns', () => {
  const built = join(root, 'build-web-obj', 'built');
  const run = (siteUrl) => {
    const out = mkdtempSync(join(tmpdir(), 'bookquiz-site-'));
    try {
      const env = { ...process.env, NODE_PATH: '/usr/share/nodejs' };
      delete env.BOOKQUIZ_SITE_URL;
      if (siteUrl !== undefined) env.BOOKQUIZ_SITE_URL = siteUrl;
      const made = spawnSync(process.execPath, [join(root, 'web', 'make_site.mjs'), built, out, join(root, 'doc', 'web-screen.png')],
                             { env, encoding: 'utf8' });
      const html = made.status === 0 ? readFileSync(join(out, 'index.html'), 'utf8') : '';
      const tag = (property) => html.match(new RegExp(`<meta property="${property}" content="([^"]*)">`))?.[1];
      return { status: made.status, warned: /warning: BOOKQUIZ_SITE_URL is not set/.test(made.stderr),
               stderr: made.stderr, image: tag('og:image'), url: tag('og:url') };
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  };
  const cases = [
    [undefined, { status: 0, warned: true, image: 'preview.png', url: undefined }],
    ['https://quiz.example.org/books', { status: 0, warned: false, image: 'https://quiz.example.org/books/preview.png',
                                         url: 'https://quiz.example.org/books/' }],
    ['https://quiz.example.org/', { status: 0, warned: false, image: 'https://quiz.example.org/preview.png',
                                    url: 'https://quiz.example.org/' }],
    // Not an address, or a quote that would end the attribute: refused.
    ['quiz.example.org', { status: 1 }],
    ['https://x.example/"><script>', { status: 0, warned: false, image: 'https://x.example/%22%3E%3Cscript%3E/preview.png',
                                       url: 'https://x.example/%22%3E%3Cscript%3E/' }],
  ];
  for (const [siteUrl, want] of cases) {
    const got = run(siteUrl);
    const seen = Object.fromEntries(Object.keys(want).map((key) => [key, got[key]]));
    assert.deepEqual(seen, want, `BOOKQUIZ_SITE_URL=${siteUrl}: ${got.stderr}`);
  }
});

test('the files have names of their content and precompressed copies of the same bytes', () => {
  for (const path of Object.values(siteFiles())) {
    const bytes = readFileSync(join(siteDir, path));
    const hash = createHash('sha256').update(bytes).digest('hex').slice(0, 12);
    assert.ok(path.includes('.' + hash + '.'), `${path} is named by its content (${hash})`);
    assert.ok(gunzipSync(readFileSync(join(siteDir, path + '.gz'))).equals(bytes), path + '.gz');
    assert.ok(brotliDecompressSync(readFileSync(join(siteDir, path + '.br'))).equals(bytes), path + '.br');
  }
});

test('without scripts the page says to turn them on', async () => {
  const server = await serve();
  // puppeteer turns scripts off for a page only over the DevTools
  // protocol: in Firefox and WebKit, a browser of its own with scripts off.
  const owner = engine === 'chromium' ? browser
    : await launchBrowser({ firefoxPrefs: { 'javascript.enabled': false },
                            webkit: { args: ['--enable-javascript=false'] } });
  const page = await owner.newPage();
  try {
    if (engine === 'chromium') await page.setJavaScriptEnabled(false);
    await page.goto(server.url);
    assert.match(await page.evaluate(() => document.body.innerText), /turn on JavaScript/);
  } finally {
    await page.close();
    if (owner !== browser) await owner.close();
    await server.close();
  }
});
