// The web page's figures, each beside a yardstick measured in the same run:
// bench/web/reference.html, a hand-written page that draws the same first
// question screen from the same font file and echoes typed characters,
// with no program behind it.  Prints a table; it never fails on a figure.
//
// Both pages are served by the tests' static server as a static host set
// up for the build's names does: a file's precompressed .br or .gz copy
// with its Content-Encoding where the request accepts it (a file without
// copies, such as the reference page, gets them made here, gzip at level 9
// and brotli at 11), files named by their content kept by the browser for
// good.  Every first visit is made in a browser context of its own: no
// cache, no service worker.  The slow link is Chromium's network emulation
// at 1.6 Mbit/s down, 750 kbit/s up and 150 ms round trip.
//
//   node bench/web/web_bench.mjs [--runs N] [--site DIR]
import { mkdtempSync, cpSync, readFileSync, writeFileSync, readdirSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';
import { root, siteDir, engine, serve, launchBrowser, fakeClockScript } from '../../tests/web/support.mjs';

if (engine !== 'chromium') {
  console.error('web_bench: measures in Chromium only (its network emulation and task times come over the DevTools protocol)');
  process.exit(2);
}

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const runs = Number(option('--runs', 15));
const site = option('--site', siteDir);
const kClock = Date.UTC(2025, 0, 6, 13, 45, 27, 380);  // book 36, as the reference shows
const kSlowLink = { download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150 };

// Both pages in one folder, as one static host would serve them.
const dir = mkdtempSync(join(tmpdir(), 'bookquiz-web-bench-'));
cpSync(site, dir, { recursive: true });
cpSync(join(root, 'bench/web/reference.html'), join(dir, 'reference.html'));
// The reference asks for the font by its plain name.
const fontName = readdirSync(dir).find((f) => /^cp437-8x16(\.[0-9a-f]{12})?\.bin$/.test(f));
if (fontName !== 'cp437-8x16.bin') cpSync(join(dir, fontName), join(dir, 'cp437-8x16.bin'));
for (const file of readdirSync(dir)) {
  if (/\.(gz|br|png)$/.test(file)) continue;
  const bytes = readFileSync(join(dir, file));
  if (!existsSync(join(dir, file + '.gz'))) writeFileSync(join(dir, file + '.gz'), gzipSync(bytes, { level: 9 }));
  if (!existsSync(join(dir, file + '.br')))
    writeFileSync(join(dir, file + '.br'), brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }));
}
const pages = { bookquiz: '/', reference: '/reference.html' };

// Marks when the first question stands in the canvas (both pages write the
// live region's rows right after drawing them), and how long each typed
// key takes from its event to the canvas's next change.
const probeScript = `(() => {
  window.__probe = { firstScreen: null, latencies: [] };
  const observer = new MutationObserver(() => {
    const rows = document.querySelectorAll('#screen-text > div');
    if (rows.length >= 10 && rows[7].textContent.includes('book of the Bible') &&
        rows[9].textContent.includes('Please enter answer')) {
      window.__probe.firstScreen = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
  let pending = null;
  window.addEventListener('keydown', (event) => { pending = event.timeStamp; }, true);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const result = put.apply(this, args);
    if (pending !== null) { window.__probe.latencies.push(performance.now() - pending); pending = null; }
    return result;
  };
})();`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

async function openPage(context, url, link) {
  const page = await context.newPage();
  if (link) await page.emulateNetworkConditions(link);
  await page.emulateTimezone('UTC');
  await page.evaluateOnNewDocument(fakeClockScript);
  await page.evaluateOnNewDocument(`window.__bookquizClock = ${kClock};`);
  await page.evaluateOnNewDocument(probeScript);
  await page.goto(url);
  await page.waitForFunction(() => window.__probe.firstScreen !== null, { timeout: 20000 });
  return page;
}

// The bytes of the responses' bodies, as sent (compressed).
const sent = (requests) => requests.reduce((total, r) => total + r.bytes, 0);
const fromPage = (requests) => requests.filter((r) => r.path !== '/sw.js' && !r.referer.endsWith('/sw.js'));

/// The main thread's busy time per second over `seconds`, from Chromium's
/// own count of its tasks.
async function busyPerSecond(page, seconds) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const busy = async () => (await session.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const before = await busy();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const value = ((await busy()) - before) / seconds * 1000;
  await session.detach();
  return value;
}

const server = await serve(dir, { immutable: true });
const browser = await launchBrowser();
const results = {};
for (const name of Object.keys(pages)) {
  results[name] = { local: [], slow: [], repeat: [], bytesFirst: [], bytesVisit: [], latencies: [], idle: [], hidden: [] };
}
try {
  for (let run = 0; run < runs; ++run) {
    for (const [name, path] of Object.entries(pages)) {
      const url = server.url + path.slice(1);
      // A first visit on the local server.
      let context = await browser.createBrowserContext();
      let page = await openPage(context, url, null);
      results[name].local.push(await page.evaluate(() => window.__probe.firstScreen));
      if (run < 3) {
        // Typed keys, one at a time, each waited for.
        for (const ch of 'zephaniah') {
          const count = await page.evaluate(() => window.__probe.latencies.length);
          await page.keyboard.press(ch);
          await page.waitForFunction((n) => window.__probe.latencies.length > n, {}, count);
        }
        results[name].latencies.push(...await page.evaluate(() => window.__probe.latencies));
        // Waiting for a key, in sight and then behind another tab.
        results[name].idle.push(await busyPerSecond(page, 3));
        const other = await context.newPage();
        await other.bringToFront();
        if (await page.evaluate(() => document.visibilityState) !== 'hidden') throw new Error('the page is not hidden');
        results[name].hidden.push(await busyPerSecond(page, 3));
        await other.close();
      }
      await context.close();

      // A first visit on the slow link, and what it cost in bytes: to the
      // first question the page's own requests.
      context = await browser.createBrowserContext();
      server.requests.length = 0;
      page = await openPage(context, url, kSlowLink);
      results[name].bytesFirst.push(sent(fromPage(server.requests)));
      results[name].slow.push(await page.evaluate(() => window.__probe.firstScreen));
      // The visit's whole cost: with the files a service worker keeps for
      // the next visit.
      const worker = await page.evaluate(() => 'serviceWorker' in navigator &&
        navigator.serviceWorker.getRegistration().then((r) => r !== undefined));
      if (worker) {
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
        results[name].bytesVisit.push(sent(server.requests));
        // The next visit, on the same slow link.
        await page.close();
        page = await openPage(context, url, kSlowLink);
        results[name].repeat.push(await page.evaluate(() => window.__probe.firstScreen));
      } else {
        await new Promise((done) => setTimeout(done, 500));
        results[name].bytesVisit.push(sent(server.requests));
      }
      await context.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
}

// The files each page loads: the quiz's under their versioned names where
// the build gave them such.
const files = (name) => {
  if (name === 'reference') return ['reference.html', 'cp437-8x16.bin'];
  const present = readdirSync(dir);
  const one = (base, ext) => present.find((f) => f.startsWith(base + '.') && f.endsWith(ext) &&
                                                 /^\.[0-9a-f]{12}$/.test(f.slice(base.length, -ext.length))) ?? base + ext;
  return ['index.html', one('bookquiz', '.js'), one('bookquiz', '.wasm'), one('cp437-8x16', '.bin')];
};
const bytes = {};
for (const name of Object.keys(pages)) {
  bytes[name] = files(name).map((f) => ({
    file: f, raw: readFileSync(join(dir, f)).length,
    gzip: readFileSync(join(dir, f + '.gz')).length, br: readFileSync(join(dir, f + '.br')).length,
  }));
}
rmSync(dir, { recursive: true, force: true });

const sum = (list, key) => list.reduce((total, f) => total + f[key], 0);
const kb = (n) => (n / 1024).toFixed(1) + ' KiB';
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) + 'x' : '');
const ms = (v) => v.toFixed(2) + ' ms';
const plain = (f) => f.replace(/\.[0-9a-f]{12}\./, '.');
const sizes = (f) => `${kb(f.raw)} / ${kb(f.gzip)} / ${kb(f.br)}`;

// The sizes are the same in every run of one build: they are compared
// with the table doc/benchmarks.md quotes, after the table.
const sizeLines = [];
for (const f of bytes.bookquiz) {
  const ref = bytes.reference.find((r) => r.file === plain(f.file)) ||
              (f.file === 'index.html' ? bytes.reference.find((r) => r.file === 'reference.html') : null);
  sizeLines.push(`| ${plain(f.file)}: raw / gzip / brotli | ${sizes(f)} | ${ref ? sizes(ref) : '-'} | ${ref ? ratio(f.br, ref.br) + ' brotli' : ''} |`);
}
const total = (name) => ({ raw: sum(bytes[name], 'raw'), gzip: sum(bytes[name], 'gzip'), br: sum(bytes[name], 'br') });
const [bt, rt] = [total('bookquiz'), total('reference')];
sizeLines.push(`| Page total: raw / gzip / brotli | ${sizes(bt)} | ${sizes(rt)} | ${ratio(bt.raw, rt.raw)} raw, ${ratio(bt.br, rt.br)} brotli |`);
console.log('| Figure | bookquiz | Reference | Ratio |');
console.log('|---|---|---|---|');
for (const line of sizeLines) console.log(line);
const row = (label, key, format) => {
  const values = Object.fromEntries(Object.keys(pages).map((n) => [n, results[n][key].length ? median(results[n][key]) : null]));
  const show = (v) => (v === null ? '-' : format(v));
  console.log(`| ${label} | ${show(values.bookquiz)} | ${show(values.reference)} | ${values.reference ? ratio(values.bookquiz, values.reference) : ''} |`);
};
row(`Bytes sent to the first question drawn (as compressed, median of ${runs})`, 'bytesFirst', kb);
row('Bytes sent in the whole first visit (with the service worker\'s copy)', 'bytesVisit', kb);
row(`First question drawn, local server, first visit (median of ${runs})`, 'local', ms);
row(`First question drawn, slow link (1.6 Mbit/s, 150 ms), first visit (median of ${runs})`, 'slow', ms);
row('First question drawn, slow link, next visit (service worker)', 'repeat', ms);
row(`Key event to changed canvas (median of ${results.bookquiz.latencies.length} keys)`, 'latencies', ms);
row('Main thread busy while waiting for a key (cursor blinking), per second', 'idle', ms);
row('Main thread busy while waiting for a key, page hidden, per second', 'hidden', ms);

// The document's table of the web page: the rows after its heading.
const documentPath = join(root, 'doc/benchmarks.md');
const documentText = existsSync(documentPath) ? readFileSync(documentPath, 'utf8') : '';
const section = documentText.split('\n## The web page')[1] ?? '';
const quoted = new Set(section.split('\n').filter((line) => line.startsWith('| ')));
const stale = sizeLines.filter((line) => !quoted.has(line));
console.log('');
if (stale.length === 0) {
  console.log(`${documentPath}: its table has the ${sizeLines.length} rows of sizes as this build has them`);
} else {
  console.log(`${documentPath} no longer matches this build's sizes; this build's rows:`);
  for (const line of stale) console.log(`  ${line}`);
}
