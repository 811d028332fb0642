// Shared pieces of the browser tests and the web benchmark: a static server
// for build-web/ that sends the precompressed copies as a static host does,
// a browser (headless Chromium over the DevTools protocol, Firefox over
// WebDriver BiDi, or WebKitGTK over classic WebDriver:
// BOOKQUIZ_BROWSER=chromium|firefox|webkit), a clock the page sees, and
// the screen read back from the canvas's pixels through the console font
// itself.
import { createServer } from 'node:http';
import { readFileSync, existsSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve, dirname } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { WebKitBrowser } from './webkit.mjs';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.BOOKQUIZ_SITE || join(root, 'build-web');
export const fontFile = '/usr/share/consolefonts/default8x16.psf.gz';
export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
export const firefoxPath = process.env.FIREFOX || '/usr/bin/firefox-esr';
/// The engine the tests run in: 'chromium', 'firefox' or 'webkit'.
export const engine = process.env.BOOKQUIZ_BROWSER || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(engine))
  throw new Error(`BOOKQUIZ_BROWSER=${engine}: chromium, firefox or webkit`);

/// What the tests cannot make this engine do, each with the reason a
/// test that needs it is skipped for (doc/web.md lists them); empty in
/// Chromium and Firefox.
export const cannot = engine !== 'webkit' ? {} : {
  touch: 'WebKitGTK over WebDriver has no touch input and no mobile viewport',
  deviceScale: 'WebKitGTK\'s device pixel ratio is the display\'s, which WebDriver cannot set',
  offline: 'WebKitWebDriver cannot take the network away from the browser',
  meta: 'WebKitGTK\'s WebDriver sends the Meta key as Alt',
  buttons: 'WebKitGTK\'s WebDriver lets the right and middle buttons go as the left one: the page sees them held down',
};

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.bin': 'application/octet-stream',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
};

/// Serves a folder as a static host does: a file's precompressed .br or
/// .gz copy with its Content-Encoding where the request accepts it.
/// `served` counts the bytes of each path sent; `requests` has each
/// request's path, referer, bytes sent, arrival and end of sending
/// (performance.now() of this process).
/// Options: `delay(path)` holds a response back that many ms; `files`
/// (a Map of path -> bytes) overrides or adds files; `refuse(path)` gives
/// 'abort' to drop the connection instead of answering, or a status (404)
/// to answer with; `type(path)` a Content-Type of its own for the file
/// (null: the extension's); `immutable` lets the
/// browser keep a file named by its content (name.<12 hex digits>.ext)
/// for good and makes it ask again for the others, as a host set up for
/// such names does (otherwise nothing is kept: Cache-Control: no-store).
export async function serve(dir = siteDir, { delay = () => 0, files = new Map(), immutable = false,
                                            refuse = () => null, type = () => null } = {}) {
  const served = new Map();
  const requests = [];
  const site = { documentScripts: [] };
  const handle = (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const arrived = performance.now();
    const entry = { path, arrived, sent: null, bytes: 0, referer: request.headers.referer || '' };
    requests.push(entry);
    const name = path === '/' ? '/index.html' : path;
    const file = join(dir, name);
    const refused = refuse(name);
    if (refused === 'abort') {
      request.socket.destroy();
      entry.sent = performance.now();
      return;
    }
    if (refused) {
      response.writeHead(refused, { 'Content-Type': 'text/plain' });
      response.end('not here');
      entry.sent = performance.now();
      return;
    }
    let body = files.get(name);
    const headers = { 'Content-Type': type(name) || kTypes[extname(name)] || 'application/octet-stream',
                      'Cache-Control': !immutable ? 'no-store'
                        : /\.[0-9a-f]{12}\.[a-z]+$/.test(name) ? 'public, max-age=31536000, immutable' : 'no-cache',
                      'Vary': 'Accept-Encoding' };
    if (body === undefined) {
      if (!file.startsWith(dir) || !existsSync(file) || !statSync(file).isFile()) {
        response.writeHead(404);
        response.end();
        entry.sent = performance.now();
        return;
      }
      const accepted = String(request.headers['accept-encoding'] || '').split(',').map((e) => e.trim().split(';')[0]);
      for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
        if (accepted.includes(encoding) && existsSync(file + suffix)) {
          body = readFileSync(file + suffix);
          headers['Content-Encoding'] = encoding;
          break;
        }
      }
      body ??= readFileSync(file);
    }
    // The scripts a page asks to have run before its own (WebKit's
    // pages, which WebDriver cannot give them), first in the document.
    if (site.documentScripts.length > 0 && name.endsWith('.html')) {
      const html = (headers['Content-Encoding'] ? readFileSync(file) : body).toString('utf8');
      delete headers['Content-Encoding'];
      const scripts = site.documentScripts.map((script) => `<script>${script}</script>`).join('');
      body = Buffer.from(html.replace(/<head>/i, `<head>${scripts}`));
    }
    setTimeout(() => {
      served.set(path, (served.get(path) || 0) + body.length);
      entry.bytes = body.length;
      response.writeHead(200, headers);
      response.end(body);
      entry.sent = performance.now();
    }, delay(path));
  };
  const server = createServer(handle);
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const url = `http://127.0.0.1:${server.address().port}/`;
  sites.set(new URL(url).origin, site);
  server.on('close', () => sites.delete(new URL(url).origin));
  return {
    url, served, requests,
    /// Stops serving: the address refuses connections from now on.
    close: () => new Promise((done) => { server.close(done); server.closeAllConnections(); }),
  };
}

// The servers of this process by origin, for the scripts WebKit's pages
// are to be given.
const sites = new Map();
function documentScriptsFor(url, scripts) {
  const site = sites.get(new URL(url).origin);
  if (site) site.documentScripts = scripts;
}

/// Firefox's settings for a phone: touch events and a coarse pointer, as
/// Chromium's viewport emulation (hasTouch) gives them page by page.
export const firefoxPhonePrefs = {
  'dom.w3c_touch_events.enabled': 1,
  'ui.primaryPointerCapabilities': 1,   // coarse
  'ui.allPointerCapabilities': 1,
};

/// Headless Chromium or Firefox, as BOOKQUIZ_BROWSER says.  Its pages do
/// in Firefox what the tests ask of them in Chromium where WebDriver BiDi
/// has the means and puppeteer does not use it yet: a time zone, offline
/// mode, text inserted at once, a tap.  `firefoxPrefs` are Firefox's own
/// settings for the whole browser, for what Chromium emulates in a page
/// (a phone's touch, reduced motion); Chromium takes no notice of them.
/// In WebKit (webkit.mjs), `webkit` has the same for WebKitGTK: MiniBrowser's
/// `args` (--enable-javascript=false), `reducedMotion`.
export async function launchBrowser({ firefoxPrefs = {}, webkit = {} } = {}) {
  if (engine === 'webkit') return new WebKitBrowser({ ...webkit, onNavigate: documentScriptsFor });
  if (engine === 'chromium') {
    return puppeteer.launch({
      executablePath: chromiumPath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
             '--mute-audio'],
    });
  }
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    extraPrefsFirefox: { 'media.volume_scale': '0.0', ...firefoxPrefs },
  });
  const adaptNewPage = (owner) => {
    const newPage = owner.newPage.bind(owner);
    owner.newPage = async (...args) => adaptFirefoxPage(browser, await newPage(...args));
    return owner;
  };
  const createBrowserContext = browser.createBrowserContext.bind(browser);
  browser.createBrowserContext = async (...args) => adaptNewPage(await createBrowserContext(...args));
  return adaptNewPage(browser);
}

function adaptFirefoxPage(browser, page) {
  const contexts = () => [page.mainFrame()._id];
  page.emulateTimezone = async (timezone) => {
    await browser.connection.send('emulation.setTimezoneOverride', { timezone: timezone ?? null, contexts: contexts() });
  };
  page.setOfflineMode = async (offline) => {
    await browser.connection.send('emulation.setNetworkConditions',
                                  { networkConditions: offline ? { type: 'offline' } : null, contexts: contexts() });
  };
  // puppeteer's BiDi keyboard inserts one character at a time; the page's
  // field gets the whole text in one insertion, as from Input.insertText.
  page.keyboard.sendCharacter = async (text) => {
    await page.evaluate((t) => { document.execCommand('insertText', false, t); }, text);
  };
  // Key names that puppeteer's BiDi keyboard lacks, as its CDP keyboard
  // takes them.
  const kKeyNames = { Space: ' ' };
  for (const action of ['down', 'up', 'press']) {
    const original = page.keyboard[action].bind(page.keyboard);
    page.keyboard[action] = (key, ...rest) => original(kKeyNames[key] ?? key, ...rest);
  }
  // puppeteer's tap gives the touch an altitude angle that Firefox refuses
  // (NS_ERROR_ILLEGAL_VALUE); the same touch without it.
  page.touchscreen.tap = async (x, y) => {
    await page.mainFrame().browsingContext.performActions([{
      type: 'pointer', id: '__bookquiz_finger', parameters: { pointerType: 'touch' },
      actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y) },
        { type: 'pointerDown', button: 0, width: 1, height: 1, pressure: 0.5 },
        { type: 'pointerUp', button: 0 },
      ],
    }]);
  };
  return page;
}

/// Replaces the page's Date before any script runs: with
/// window.__bookquizClock set (milliseconds since the epoch), `new Date()`
/// and Date.now() give that instant.
export const fakeClockScript = `(() => {
  const RealDate = Date;
  class ClockDate extends RealDate {
    constructor(...args) {
      if (args.length === 0 && window.__bookquizClock != null) super(window.__bookquizClock);
      else super(...args);
    }
    static now() { return window.__bookquizClock != null ? window.__bookquizClock : RealDate.now(); }
  }
  window.Date = ClockDate;
})();`;

/// The page's own storage emptied before its scripts run on a tab's first
/// load (not on a reload in it), so that a switch one test turned on is
/// not remembered in the next test's page of the same browser.
export const freshStorageScript = `(() => {
  try {
    if (sessionStorage.getItem('bookquiz-test-tab') === null) {
      localStorage.clear();
      sessionStorage.setItem('bookquiz-test-tab', 'seen');
    }
  } catch (error) {}
})();`;

/// A page of the quiz with the clock at `clock` (ms since the epoch) in
/// time zone `timeZone`, loaded; `before` is a script run before the
/// page's own.
export async function openQuiz(browser, url, { clock, timeZone = 'UTC', viewport, before } = {}) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  await page.emulateTimezone(timeZone);
  await page.evaluateOnNewDocument(freshStorageScript);
  await page.evaluateOnNewDocument(fakeClockScript);
  if (before) await page.evaluateOnNewDocument(before);
  if (clock != null) await page.evaluateOnNewDocument(`window.__bookquizClock = ${clock};`);
  collectErrors(page);
  await page.goto(url);
  return page;
}

/// Keeps the script errors the page raises in `page.errors`.
export function collectErrors(page) {
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  return page;
}

export async function setClock(page, clock) {
  await page.evaluate((value) => { window.__bookquizClock = value; }, clock);
}

// ---- The font, read independently of the page's converted copy ----------

/// The console font's glyphs: `bitmapOf(codePoint)` gives the 16 scan-line
/// bytes of the glyph that stands for a character; `characterOf(bitmap)`
/// the character a bitmap shows (ASCII preferred).
export function loadFont(file = fontFile) {
  const data = gunzipSync(readFileSync(file));
  if (data[0] !== 0x36 || data[1] !== 0x04) throw new Error('expected a PSF1 font');
  const glyphs = data[2] & 1 ? 512 : 256;
  const height = data[3];
  const bitmaps = [];
  for (let g = 0; g < glyphs; ++g) bitmaps.push(data.subarray(4 + g * height, 4 + (g + 1) * height));
  const glyphOf = new Map();
  const charsOf = [];
  let at = 4 + glyphs * height;
  for (let g = 0; g < glyphs; ++g) {
    const chars = [];
    let sequence = false;
    for (;;) {
      const value = data[at] | (data[at + 1] << 8);
      at += 2;
      if (value === 0xFFFF) break;
      if (value === 0xFFFE) { sequence = true; continue; }
      if (!sequence) { chars.push(value); if (!glyphOf.has(value)) glyphOf.set(value, g); }
    }
    charsOf.push(chars);
  }
  const byBitmap = new Map();
  for (let g = 0; g < glyphs; ++g) {
    const key = Buffer.from(bitmaps[g]).toString('hex');
    const chars = charsOf[g];
    if (chars.length === 0) continue;
    const best = chars.find((c) => c >= 32 && c < 127) ?? chars[0];
    const known = byBitmap.get(key);
    if (known === undefined || (!(known >= 32 && known < 127) && best >= 32 && best < 127))
      byBitmap.set(key, best);
  }
  const preferred = [...byBitmap.entries()].map(([key, c]) => ({ bytes: Buffer.from(key, 'hex'), c }))
    .sort((a, b) => (Number(!(a.c >= 32 && a.c < 127)) - Number(!(b.c >= 32 && b.c < 127))) || a.c - b.c);
  return {
    height,
    /// The character whose glyph has these first `lines` scan lines (the
    /// rest hidden under a cursor).
    characterOfTop(bitmap, lines) {
      const found = preferred.find(({ bytes }) => bitmap.slice(0, lines).every((v, i) => v === bytes[i]));
      return found === undefined ? undefined : String.fromCodePoint(found.c);
    },
    bitmapOf(codePoint) {
      const g = glyphOf.get(codePoint);
      if (g === undefined) throw new Error('no glyph for U+' + codePoint.toString(16));
      return bitmaps[g];
    },
    characterOf(bitmap) {
      const c = byBitmap.get(Buffer.from(bitmap).toString('hex'));
      return c === undefined ? undefined : String.fromCodePoint(c);
    },
  };
}

// ---- The screen, from the canvas's pixels ---------------------------------

export const kColours = {
  black: 0x000000, blue: 0x0000AA, green: 0x00AA00, cyan: 0x00AAAA, red: 0xAA0000,
  lightGrey: 0xAAAAAA, white: 0xFFFFFF,
};

export function hex(rgb) { return '#' + rgb.toString(16).padStart(6, '0').toUpperCase(); }

/// The canvas's pixels as they are now, one per font pixel (a canvas drawn
/// at a whole-number scale, data-pixel-scale, is read one pixel of each
/// square): { width, height, at(x, y) -> rgb }.
export async function grabCanvas(page) {
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const k = Number(canvas.dataset.pixelScale || 1);
    const all = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const width = canvas.width / k, height = canvas.height / k;
    let pixels = all;
    if (k !== 1) {
      pixels = new Uint8Array(width * height * 4);
      for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
          const from = ((y * k) * canvas.width + x * k) * 4, to = (y * width + x) * 4;
          for (let c = 0; c < 4; ++c) pixels[to + c] = all[from + c];
        }
    }
    let binary = '';
    for (let i = 0; i < pixels.length; i += 0x8000)
      binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { width, height, data: btoa(binary) };
  });
  const bytes = Buffer.from(data, 'base64');
  return {
    width, height,
    at(x, y) { const i = (y * width + x) * 4; return (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]; },
  };
}

/// One cell of the grabbed canvas (row and column from 1): its two colours
/// and its scan lines as bitmap bytes of the foreground.
export function cellPixels(grab, row, column) {
  const x0 = (column - 1) * 8, y0 = (row - 1) * 16;
  const colours = new Map();
  for (let y = 0; y < 16; ++y)
    for (let x = 0; x < 8; ++x) {
      const c = grab.at(x0 + x, y0 + y);
      colours.set(c, (colours.get(c) || 0) + 1);
    }
  return { x0, y0, colours };
}

/// The cell's bitmap drawn in `fg`: one byte per scan line, bit 7 leftmost;
/// null when a pixel is neither `fg` nor `bg`.
export function cellBitmap(grab, row, column, fg, bg) {
  const x0 = (column - 1) * 8, y0 = (row - 1) * 16;
  const lines = [];
  for (let y = 0; y < 16; ++y) {
    let bits = 0;
    for (let x = 0; x < 8; ++x) {
      const c = grab.at(x0 + x, y0 + y);
      if (c === fg) bits |= 0x80 >> x;
      else if (c !== bg) return null;
    }
    lines.push(bits);
  }
  return lines;
}

/// The text of every row as the canvas shows it, each cell recognised by
/// its glyph in the font, also under the cursor (a cell of one colour reads
/// as a blank; one that matches no glyph as '\u25af').
export function screenText(grab, font) {
  const rows = [];
  for (let row = 1; row <= grab.height / 16; ++row) {
    let text = '';
    for (let column = 1; column <= grab.width / 8; ++column) {
      const { colours } = cellPixels(grab, row, column);
      if (colours.size === 1) { text += ' '; continue; }
      if (colours.size !== 2) { text += '\u25af'; continue; }
      // The background is the colour of the top left pixel, as in every
      // glyph of the font but the solid ones.
      const bg = grab.at((column - 1) * 8, (row - 1) * 16);
      const fg = [...colours.keys()].find((c) => c !== bg);
      const bitmap = cellBitmap(grab, row, column, fg, bg);
      let found = font.characterOf(bitmap);
      // Under the cursor: the underline covers the last two scan lines,
      // the half block the lower half.
      if (found === undefined && bitmap[14] === 0xFF && bitmap[15] === 0xFF)
        found = font.characterOfTop(bitmap, bitmap.slice(8).every((v) => v === 0xFF) ? 8 : 14);
      found ??= font.characterOf(cellBitmap(grab, row, column, bg, fg));
      text += found ?? '\u25af';
    }
    rows.push(text);
  }
  return rows;
}

/// Waits until `check(rows)` holds for the screen read from the canvas,
/// and gives the rows; fails with the last screen after `timeout` ms.
export async function waitForScreen(page, font, check, timeout = 5000) {
  const start = Date.now();
  let rows = [];
  for (;;) {
    rows = screenText(await grabCanvas(page), font);
    if (rows.length === 25 && check(rows)) return rows;
    if (Date.now() - start > timeout)
      throw new Error('screen did not come as expected:\n' + rows.map((r, i) => `${String(i + 1).padStart(2)}|${r}|`).join('\n'));
    await new Promise((done) => setTimeout(done, 30));
  }
}

/// The text at (row, column) of the screen rows read from the canvas.
export function textAt(rows, row, column, length) {
  return rows[row - 1].substring(column - 1, column - 1 + length);
}

/// The live region's rows, as a screen reader gets them.
export async function liveText(page) {
  return page.$$eval('#screen-text > div', (rows) => rows.map((r) => r.textContent));
}
