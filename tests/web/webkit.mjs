// WebKit for the browser tests: WebKitGTK's MiniBrowser driven by Debian's
// WebKitWebDriver (package webkit2gtk-driver), which speaks classic W3C
// WebDriver over HTTP, on an X display (Xvfb where none is given).  This is
// a small client of that protocol, over fetch, with the part of puppeteer's
// Browser and Page that the tests use: navigation, script evaluation and
// waiting in the page, key and pointer input through Actions, the window's
// size, screenshots.
//
// Each page is a WebDriver session of its own, in a driver process of its
// own, started at the page's first navigation: the browser's time zone and
// settings are fixed when it starts, so what a page asks for before it
// navigates (a time zone) is given to the browser it gets.  Classic
// WebDriver has no scripts run before a document's own and no page errors:
// the page is given its scripts by the tests' server (`onNavigate` names
// them for an address), and among them one that keeps the page's uncaught
// errors, which every evaluation collects into `page.errors`.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { createServer } from 'node:net';
import { writeFileSync, mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const driverPath = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/// The script every page gets first: its uncaught errors and rejections,
/// kept for the tests (puppeteer's 'pageerror').
export const errorKeeperScript = `(() => {
  const kept = window.__bookquizErrors = [];
  window.addEventListener('error', (event) => {
    if (event.target !== window) return;  // a file that failed to load: not a script error
    kept.push(String(event.error ?? event.message));
  });
  window.addEventListener('unhandledrejection', (event) => kept.push(String(event.reason)));
})();`;

// ---- The processes: an X display, and one driver per page ----------------

// Each child leads a process group of its own, which is ended with it:
// a driver's browser and the browser's own processes go too.
const children = new Set();
function endChildren() {
  for (const child of children) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone already */ }
  }
}

function track(child) {
  // Once, with the first: ended at this process's exit, or as it is stopped.
  if (children.size === 0 && !track.watching) {
    track.watching = true;
    process.on('exit', endChildren);
    for (const signal of ['SIGINT', 'SIGTERM']) {
      process.once(signal, () => { endChildren(); process.exit(128 + (signal === 'SIGINT' ? 2 : 15)); });
    }
  }
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}

let display = process.env.DISPLAY || null;
let displayStarting = null;

/// The X display the browsers show on: $DISPLAY, or an Xvfb of this
/// process's own, started once.
export async function xDisplay() {
  if (display) return display;
  displayStarting ??= new Promise((resolve, reject) => {
    // -displayfd: Xvfb picks a free display and writes its number.
    const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '2800x1800x24', '-nolisten', 'tcp'],
                             { stdio: ['ignore', 'ignore', 'pipe', 'pipe'], detached: true }));
    let text = '', errors = '';
    xvfb.stderr.on('data', (d) => { errors += d; });
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (!text.includes('\n')) return;
      display = ':' + text.trim();
      // Ended with this process (at its exit), which it does not keep alive.
      xvfb.unref();
      xvfb.stdio[3].destroy();
      xvfb.stderr.destroy();
      resolve(display);
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${errors}`)));
  });
  return displayStarting;
}

// The keyboard's focus on the display: with no window manager, nothing
// gives a new window the focus, and a page in a window without it is not
// focused (document.hasFocus()); xdotool gives it to the page's window.
let focusedWindow = null;
async function focusWindow(window) {
  if (focusedWindow === window) return;
  await promisify(execFile)('xdotool', ['windowfocus', '--sync', window], { env: { ...process.env, DISPLAY: await xDisplay() } });
  focusedWindow = window;
}

/// The X window of the browser started with WM_CLASS `windowClass`.
async function windowOf(windowClass) {
  const env = { ...process.env, DISPLAY: await xDisplay() };
  for (let tries = 0; tries < 100; ++tries) {
    try {
      const { stdout } = await promisify(execFile)('xdotool', ['search', '--onlyvisible', '--class', windowClass], { env });
      const found = stdout.trim().split('\n').filter(Boolean);
      if (found.length > 0) return found[found.length - 1];
    } catch { /* not shown yet */ }
    await sleep(20);
  }
  throw new Error(`no window of class ${windowClass}`);
}

let windows = 0;

async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

/// A WebDriver session in a driver process of its own.
class Session {
  static async start({ args = [], env = {} }) {
    const port = await freePort();
    const driver = track(spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'], {
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
      env: { ...process.env, DISPLAY: await xDisplay(), ...env },
    }));
    let log = '';
    driver.stderr.on('data', (d) => { log = (log + d).slice(-4000); });
    // A page a failed test left open does not keep the tests running; it
    // ends with them.
    driver.unref();
    driver.stderr.unref();
    const base = `http://127.0.0.1:${port}`;
    for (let tries = 0; ; ++tries) {
      try {
        if ((await fetch(`${base}/status`)).ok) break;
      } catch (error) {
        if (tries > 200 || driver.exitCode !== null) throw new Error(`${driverPath} did not start: ${log}`);
      }
      await sleep(25);
    }
    const created = await request(base, 'POST', '/session', {
      capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { args },
        timeouts: { script: 600000, pageLoad: 60000, implicit: 0 },
        unhandledPromptBehavior: 'accept',
      } },
    });
    return new Session(driver, `${base}/session/${created.sessionId}`);
  }

  constructor(driver, base) {
    this.driver = driver;
    this.base = base;
  }

  send(method, path, body) { return request(this.base, method, path, body); }

  async end() {
    try {
      await this.send('DELETE', '');
    } finally {
      this.driver.ref();  // waited for now
      const exited = new Promise((done) => (this.driver.exitCode !== null ? done() : this.driver.once('exit', done)));
      try { process.kill(-this.driver.pid, 'SIGTERM'); } catch { /* gone already */ }
      await exited;
    }
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok || (reply.value && reply.value.error)) {
    const { error, message } = reply.value || {};
    throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
  }
  return reply.value;
}

// ---- Keys -----------------------------------------------------------------------

// puppeteer's key names -> WebDriver's key values.
const kSpecialKeys = {
  Cancel: '\uE001', Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008',
  Control: '\uE009', Alt: '\uE00A', Pause: '\uE00B', Escape: '\uE00C', Space: ' ',
  PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012',
  ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Insert: '\uE016', Delete: '\uE017',
  Meta: '\uE03D', AltGraph: '\uE052',
  Equal: '=', Minus: '-', Comma: ',', Period: '.', Slash: '/', Semicolon: ';', Quote: "'",
  BracketLeft: '[', BracketRight: ']', Backslash: '\\', Backquote: '`',
};
for (let n = 1; n <= 12; ++n) kSpecialKeys['F' + n] = String.fromCharCode(0xE031 + n - 1);

function keyValue(key) {
  if (kSpecialKeys[key] !== undefined) return kSpecialKeys[key];
  let m = /^Key([A-Z])$/.exec(key);
  if (m) return m[1].toLowerCase();
  m = /^Digit([0-9])$/.exec(key);
  if (m) return m[1];
  if ([...key].length === 1) return key;
  throw new Error(`no WebDriver key for ${key}`);
}

// ---- The page and the browser -------------------------------------------------

/// What the browsers of this engine cannot be made to do over WebDriver.
export class Unsupported extends Error {}

class WebKitPage {
  constructor(browser) {
    this.browser = browser;
    this.session = null;
    this.timeZone = 'UTC';
    this.scripts = [errorKeeperScript];
    this.viewport = { width: 800, height: 600 };
    this.chrome = null;  // the window's size less the page's
    this.listeners = { pageerror: [] };
    this.errors = [];
    const page = this;
    this.keyboard = {
      down: (key) => page.keys([{ type: 'keyDown', value: keyValue(key) }]),
      up: (key) => page.keys([{ type: 'keyUp', value: keyValue(key) }]),
      press: (key) => page.keys([{ type: 'keyDown', value: keyValue(key) }, { type: 'keyUp', value: keyValue(key) }]),
      type: (text) => page.keys([...text].flatMap((c) => [{ type: 'keyDown', value: keyValue(c) },
                                                           { type: 'keyUp', value: keyValue(c) }])),
      // Text put into the focused field in one insertion, as a phone's
      // keyboard or an input method gives it.
      sendCharacter: (text) => page.evaluate((t) => { document.execCommand('insertText', false, t); }, text),
    };
    this.touchscreen = {
      tap: () => { throw new Unsupported('WebKitGTK over WebDriver has no touch input'); },
    };
    // The mouse as puppeteer's: moves in `steps`, and the buttons by name.
    const kButtons = { left: 0, middle: 1, right: 2 };
    let at = { x: 0, y: 0 };
    const pointer = (actions) => page.pointer(actions);
    this.mouse = {
      move: (x, y, { steps = 1 } = {}) => {
        const from = at;
        at = { x, y };
        return pointer(Array.from({ length: steps }, (_, i) => ({
          type: 'pointerMove', origin: 'viewport',
          x: Math.round(from.x + (x - from.x) * (i + 1) / steps), y: Math.round(from.y + (y - from.y) * (i + 1) / steps),
        })));
      },
      down: ({ button = 'left' } = {}) => pointer([{ type: 'pointerDown', button: kButtons[button] }]),
      up: ({ button = 'left' } = {}) => pointer([{ type: 'pointerUp', button: kButtons[button] }]),
      click: async (x, y, { button = 'left' } = {}) => {
        at = { x, y };
        await pointer([{ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) },
                       { type: 'pointerDown', button: kButtons[button] }, { type: 'pointerUp', button: kButtons[button] }]);
      },
    };
  }

  async ensureSession() {
    if (this.session) return this.session;
    const windowClass = `bookquiz-webkit-${process.pid}-${++windows}`;
    this.session = await Session.start({
      args: ['--automation', `--time-zone=${this.timeZone}`, `--class=${windowClass}`, ...this.browser.args],
      env: this.browser.env,
    });
    this.window = await windowOf(windowClass);
    await focusWindow(this.window);
    await this.applyViewport();
    return this.session;
  }

  on(event, listener) {
    if (!this.listeners[event]) throw new Unsupported(`WebKit pages give no '${event}' events`);
    this.listeners[event].push(listener);
    return this;
  }

  async emulateTimezone(timeZone) {
    timeZone ??= 'UTC';
    if (this.session && timeZone !== this.timeZone)
      throw new Unsupported('WebKit takes its time zone when it starts: set it before the page navigates');
    this.timeZone = timeZone;
  }

  async evaluateOnNewDocument(script) {
    this.scripts.push(typeof script === 'function' ? `(${script})();` : String(script));
  }

  async setViewport({ width, height, deviceScaleFactor = 1, isMobile = false, hasTouch = false }) {
    if (deviceScaleFactor !== 1) throw new Unsupported('WebKitGTK\'s device pixel ratio is the display\'s');
    if (isMobile || hasTouch) throw new Unsupported('WebKitGTK over WebDriver has no mobile viewport or touch');
    this.viewport = { width, height };
    if (this.session) await this.applyViewport();
  }

  async applyViewport() {
    const { width, height } = this.viewport;
    const sizes = () => this.session.send('POST', '/execute/sync', {
      script: 'return [innerWidth, innerHeight, outerWidth, outerHeight];', args: [],
    });
    for (let tries = 0; tries < 5; ++tries) {
      const chrome = this.chrome ?? { width: 0, height: 0 };
      const asked = { width: width + chrome.width, height: height + chrome.height };
      await this.session.send('POST', '/window/rect', asked);
      // The window takes its new size a moment after the command.
      let seen;
      for (let waits = 0; waits < 50; ++waits) {
        seen = await sizes();
        if (seen[2] === asked.width && seen[3] === asked.height) break;
        await sleep(20);
      }
      if (seen[0] === width && seen[1] === height) return;
      if (seen[2] > asked.width)
        throw new Unsupported(`MiniBrowser's window is at least ${seen[2]} px wide, not ${asked.width}`);
      this.chrome = { width: seen[2] - seen[0], height: seen[3] - seen[1] };
    }
    throw new Error(`the window did not take ${width}x${height}`);
  }

  async goto(url) {
    const session = await this.ensureSession();
    this.browser.onNavigate(url, this.scripts);
    await session.send('POST', '/url', { url });
  }

  async reload() {
    await this.session.send('POST', '/refresh', {});
  }

  /// Runs `fn(...args)` (or a string's expression) in the page; its value,
  /// after its promise settles.
  async evaluate(fn, ...args) {
    const session = await this.ensureSession();
    const call = typeof fn === 'function' ? `(${fn})(...arguments[0])` : '(0, eval)(arguments[1])';
    const reply = await session.send('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        const take = () => (window.__bookquizErrors || []).splice(0);
        new Promise((resolve) => resolve(${call})).then(
          (value) => done({ value: value === undefined ? null : value, undefined: value === undefined, errors: take() }),
          (error) => done({ thrown: String(error && error.stack || error), errors: take() }));`,
      args: [args, typeof fn === 'function' ? null : String(fn)],
    });
    this.keepErrors(reply.errors);
    if (reply.thrown !== undefined) throw new Error(`evaluation failed: ${reply.thrown}`);
    return reply.undefined ? undefined : reply.value;
  }

  keepErrors(errors) {
    for (const error of errors || []) {
      for (const listener of this.listeners.pageerror) listener(new Error(error.replace(/^Error: /, '')));
    }
  }

  $eval(selector, fn, ...args) {
    return this.evaluate(`(${fn})(document.querySelector(${JSON.stringify(selector)}) ??
      (() => { throw new Error('no element matches ' + ${JSON.stringify(selector)}); })(), ...${JSON.stringify(args)})`);
  }

  $$eval(selector, fn, ...args) {
    return this.evaluate(`(${fn})([...document.querySelectorAll(${JSON.stringify(selector)})], ...${JSON.stringify(args)})`);
  }

  /// Waits in the page until `fn(...args)` gives a truthy value, polling
  /// every `polling` ms (or each frame); a handle of that value.
  async waitForFunction(fn, { polling = 'raf', timeout = 30000 } = {}, ...args) {
    const value = await this.evaluate(async (source, args, polling, timeout) => {
      const check = (0, eval)(`(${source})`);
      const start = performance.now();
      for (;;) {
        const value = await check(...args);
        if (value) return value;
        if (performance.now() - start > timeout) return { __timedOut: true };
        await new Promise((done) => (polling === 'raf' ? requestAnimationFrame(done) : setTimeout(done, polling)));
      }
    }, String(fn), args, polling, timeout);
    if (value && value.__timedOut) throw new Error(`waitForFunction: ${timeout} ms passed: ${fn}`);
    return { jsonValue: async () => value };
  }

  async keys(actions) {
    const session = await this.ensureSession();
    await focusWindow(this.window);
    await session.send('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  async pointer(actions) {
    const session = await this.ensureSession();
    await focusWindow(this.window);
    await session.send('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
  }

  /// A click of the mouse on the middle of the element, scrolled into view.
  async click(selector) {
    const session = await this.ensureSession();
    await focusWindow(this.window);
    const at = await this.$eval(selector, (element) => {
      const box = element.getBoundingClientRect();
      if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth)
        element.scrollIntoView({ block: 'center', inline: 'center' });
      const r = element.getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
    });
    await session.send('POST', '/actions', { actions: [{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', x: at.x, y: at.y, origin: 'viewport' },
                { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
    }] });
  }

  /// The page's view as a PNG (the window's viewport).
  async screenshot({ path, clip } = {}) {
    if (clip) throw new Unsupported('WebKit screenshots are of the whole view');
    const session = await this.ensureSession();
    const bytes = Buffer.from(await session.send('GET', '/screenshot'), 'base64');
    if (path) writeFileSync(path, bytes);
    return bytes;
  }

  async setOfflineMode() { throw new Unsupported('WebKitWebDriver cannot take the network away'); }
  async emulateMediaFeatures() { throw new Unsupported('WebKitWebDriver emulates no media features'); }
  async setJavaScriptEnabled() { throw new Unsupported('WebKit: scripts are turned off for the browser, when it starts'); }
  async setRequestInterception() { throw new Unsupported('WebKitWebDriver cannot intercept requests'); }

  async close() {
    const session = this.session;
    this.session = null;
    this.browser.pages.delete(this);
    if (focusedWindow === this.window) focusedWindow = null;
    if (session) await session.end();
  }
}

/// A browser of WebKit pages.  `args` are MiniBrowser's own settings
/// (--enable-javascript=false); `reducedMotion` sets GTK's animations off,
/// which WebKitGTK reports as prefers-reduced-motion.  `onNavigate(url,
/// scripts)` is told the scripts a page wants run first, before it goes to
/// an address.
export class WebKitBrowser {
  constructor({ args = [], reducedMotion = false, onNavigate = () => {} } = {}) {
    this.args = args;
    this.env = {};
    this.onNavigate = onNavigate;
    this.pages = new Set();
    this.settingsDir = null;
    if (reducedMotion) {
      this.settingsDir = mkdtempSync(join(tmpdir(), 'bookquiz-webkit-'));
      mkdirSync(join(this.settingsDir, 'gtk-3.0'));
      writeFileSync(join(this.settingsDir, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=0\n');
      this.env.XDG_CONFIG_HOME = this.settingsDir;
    }
  }

  async newPage() {
    const page = new WebKitPage(this);
    this.pages.add(page);
    return page;
  }

  async close() {
    await Promise.all([...this.pages].map((page) => page.close()));
    if (this.settingsDir) rmSync(this.settingsDir, { recursive: true, force: true });
  }
}
