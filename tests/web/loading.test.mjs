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
} from './support.mjs';

const font = loadFont();
const kLoadFailed = 'The quiz could not be loaded. Check your connection and reload the page.';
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

test('a file that cannot be loaded gives plain words, not the developer\'s text', async () => {
  const files = siteFiles();
  // Blocked (by a filter, a dropped connection) or missing on the server.
  const cases = [
    { name: 'module blocked', path: files.module, answer: 'abort' },
    { name: 'module missing', path: files.module, answer: 404 },
    { name: 'font blocked', path: files.font, answer: 'abort' },
    { name: 'script blocked', path: files.script, answer: 'abort' },
  ];
  for (const { name, path, answer } of cases) {
    // The server drops the connection, or answers with the status.
    const server = await serve(siteDir, { refuse: (asked) => (asked === path ? answer : null) });
    try {
      const page = collectErrors(await browser.newPage());
      await page.goto(server.url);
      await page.waitForFunction(() => document.body.dataset.failed === 'yes', { timeout: 5000 });
      assert.equal(await page.$eval('#status', (s) => s.textContent), kLoadFailed, name);
      const text = await page.evaluate(() => document.body.innerText);
      assert.ok(!/Aborted|ASSERTIONS|wasm/i.test(text), `${name}: no developer's text on the page: ${text}`);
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
      assert.match(await page.$eval('#status', (s) => s.textContent),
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
