// The web page's figures, each beside a yardstick measured in the same run:
// bench/web/reference.html, a hand-written page that draws the same first
// question screen from the same font file and echoes typed characters,
// with no program behind it.  Prints a table; it never fails on a figure.
//
//   node bench/web/web_bench.mjs [--runs N]
import { mkdtempSync, cpSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { root, siteDir, serve, launchBrowser, fakeClockScript } from '../../tests/web/support.mjs';

const runsArg = process.argv.indexOf('--runs');
const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 15;
const kClock = Date.UTC(2025, 0, 6, 13, 45, 27, 380);  // book 36, as the reference shows

// Both pages in one folder, as one static host would serve them.
const dir = mkdtempSync(join(tmpdir(), 'bookquiz-web-bench-'));
cpSync(siteDir, dir, { recursive: true });
cpSync(join(root, 'bench/web/reference.html'), join(dir, 'reference.html'));
const pages = {
  bookquiz: { path: '/', files: readdirSync(siteDir).map((f) => '/' + f) },
  reference: { path: '/reference.html', files: ['/reference.html', '/cp437-8x16.bin'] },
};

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

async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.setCacheEnabled(false);
  await page.emulateTimezone('UTC');
  await page.evaluateOnNewDocument(fakeClockScript);
  await page.evaluateOnNewDocument(`window.__bookquizClock = ${kClock};`);
  await page.evaluateOnNewDocument(probeScript);
  await page.goto(url);
  await page.waitForFunction(() => window.__probe.firstScreen !== null, { timeout: 10000 });
  return page;
}

const server = await serve(dir);
const browser = await launchBrowser();
const results = {};
try {
  for (const name of Object.keys(pages)) results[name] = { firstScreen: [], latencies: [], idle: [] };
  for (let run = 0; run < runs; ++run) {
    for (const [name, { path }] of Object.entries(pages)) {
      const page = await openPage(browser, server.url + path.slice(1));
      results[name].firstScreen.push(await page.evaluate(() => window.__probe.firstScreen));
      if (run < 3) {
        // Typed keys, one at a time, each waited for.
        for (const ch of 'zephaniah') {
          const count = await page.evaluate(() => window.__probe.latencies.length);
          await page.keyboard.press(ch === ' ' ? 'Space' : ch);
          await page.waitForFunction((n) => window.__probe.latencies.length > n, {}, count);
        }
        results[name].latencies.push(...await page.evaluate(() => window.__probe.latencies));
        // The page waiting for a key: the main thread's busy time over 3 s.
        const session = await page.createCDPSession();
        await session.send('Performance.enable');
        const busy = async () => (await session.send('Performance.getMetrics')).metrics
          .find((m) => m.name === 'TaskDuration').value;
        const before = await busy();
        await new Promise((done) => setTimeout(done, 3000));
        results[name].idle.push(((await busy()) - before) / 3 * 1000);
      }
      await page.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
}

const bytes = {};
for (const [name, { files }] of Object.entries(pages)) {
  bytes[name] = files.map((f) => {
    const body = readFileSync(join(dir, f));
    return { file: f.slice(1), raw: body.length, gzip: gzipSync(body).length };
  });
}
rmSync(dir, { recursive: true, force: true });

const sum = (list, key) => list.reduce((total, f) => total + f[key], 0);
const kb = (n) => (n / 1024).toFixed(1) + ' KiB';
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) + 'x' : '');
const ms = (v) => v.toFixed(2) + ' ms';

console.log('| Figure | bookquiz | Reference | Ratio |');
console.log('|---|---|---|---|');
for (const f of bytes.bookquiz) {
  const ref = bytes.reference.find((r) => r.file === f.file) ||
              (f.file === 'index.html' ? bytes.reference.find((r) => r.file === 'reference.html') : null);
  console.log(`| ${f.file}: raw / gzip | ${kb(f.raw)} / ${kb(f.gzip)} | ${ref ? kb(ref.raw) + ' / ' + kb(ref.gzip) : '-'} | ${ref ? ratio(f.gzip, ref.gzip) + ' gzip' : ''} |`);
}
const [br, bg, rr, rg] = [sum(bytes.bookquiz, 'raw'), sum(bytes.bookquiz, 'gzip'), sum(bytes.reference, 'raw'), sum(bytes.reference, 'gzip')];
console.log(`| Page total: raw / gzip | ${kb(br)} / ${kb(bg)} | ${kb(rr)} / ${kb(rg)} | ${ratio(br, rr)} raw, ${ratio(bg, rg)} gzip |`);
const first = (n) => median(results[n].firstScreen);
console.log(`| Navigation to first question drawn (median of ${runs}, local server, no cache) | ${ms(first('bookquiz'))} | ${ms(first('reference'))} | ${ratio(first('bookquiz'), first('reference'))} |`);
const key = (n) => median(results[n].latencies);
console.log(`| Key event to changed canvas (median of ${results.bookquiz.latencies.length} keys) | ${ms(key('bookquiz'))} | ${ms(key('reference'))} | ${ratio(key('bookquiz'), key('reference'))} |`);
const idle = (n) => median(results[n].idle);
console.log(`| Main thread busy while waiting for a key (cursor blinking), per second | ${ms(idle('bookquiz'))} | ${ms(idle('reference'))} | ${ratio(idle('bookquiz'), idle('reference'))} |`);
