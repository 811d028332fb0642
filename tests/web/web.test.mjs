// The web page in headless Chromium, driven over the DevTools protocol with
// real key events (Input.dispatchKeyEvent through puppeteer's keyboard), and
// in Firefox over WebDriver BiDi (BOOKQUIZ_BROWSER=firefox; support.mjs
// gives its pages the means puppeteer lacks there; where Firefox has no
// per-page emulation, a browser of its own with Firefox's setting for it),
// and in WebKitGTK over classic WebDriver (BOOKQUIZ_BROWSER=webkit,
// webkit.mjs; what it cannot be made to do, `cannot` says, and the cases
// that need it are left out there, saying why).
// What the player sees is read back from the canvas's pixels and matched
// against the console font's own bitmaps; what a screen reader gets, from
// the live region.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  engine, cannot, root, serve, launchBrowser, firefoxPhonePrefs, openQuiz, collectErrors, fakeClockScript, freshStorageScript, setClock, loadFont, grabCanvas, cellPixels,
  cellBitmap, screenText, waitForScreen, textAt, liveText, kColours, hex,
} from './support.mjs';

const font = loadFont();
let server;
let browser;

// 13:45:27.38 local time draws book 36 from the generator's initial state;
// the next question at 13:45:41.09 then draws book 2.  From the initial
// state, 13:45:41.09 draws book 7.
const kMonday = Date.UTC(2025, 0, 6);
const at = (h, m, s, ms) => kMonday + ((h * 60 + m) * 60 + s) * 1000 + ms;
const kFirstClock = at(13, 45, 27, 380);
const kSecondClock = at(13, 45, 41, 90);

before(async () => {
  server = await serve();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const questionShown = (book) => (rows) =>
  textAt(rows, 8, 15, 40).startsWith(`What is the ${book} book of the Bible?`) &&
  rows[9].includes('Please enter answer:');

/// The first question in a new page of `options.in` (the tests' browser
/// when not given).
async function firstQuestion({ in: owner = browser, ...options } = {}) {
  const page = await openQuiz(owner, server.url, { clock: kFirstClock, ...options });
  const rows = await waitForScreen(page, font, questionShown(36));
  return { page, rows };
}

/// Checks that no script error came up in a page of the quiz, and closes it.
async function closeWithoutErrors(page) {
  // WebKit's pages hand their errors over at each evaluation.
  if (engine === 'webkit') await page.evaluate(() => 0);
  assert.deepEqual(page.errors, []);
  await page.close();
}

/// Text typed at once into the field, line ends included, as a phone
/// keyboard or an input method inserts it; in WebKit, which takes the line
/// breaks out of text put into a one-line field before any event shows
/// them, as a paste (the way such text reaches the field there).
async function typeAtOnce(page, text) {
  if (engine !== 'webkit' || !/[\r\n]/.test(text)) return page.keyboard.sendCharacter(text);
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.getElementById('keyboard').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

async function chord(page, modifiers, key) {
  for (const m of modifiers) await page.keyboard.down(m);
  await page.keyboard.press(key);
  for (const m of [...modifiers].reverse()) await page.keyboard.up(m);
}

async function bells(page) {
  return Number(await page.evaluate(() => document.body.dataset.bells || '0'));
}

/// Waits for the cursor's blink to show it at (row, column) and gives the
/// cell's scan lines as booleans: true where the whole line is `fg`.
async function cursorLines(page, row, column, fg, timeout = 3000) {
  const start = Date.now();
  const seen = { on: null, off: null };
  while (Date.now() - start < timeout) {
    const grab = await grabCanvas(page);
    const { x0, y0 } = cellPixels(grab, row, column);
    const lines = [];
    for (let y = 0; y < 16; ++y) {
      let all = true;
      for (let x = 0; x < 8; ++x) if (grab.at(x0 + x, y0 + y) !== fg) all = false;
      lines.push(all);
    }
    if (lines[15]) seen.on = lines; else seen.off = lines;
    if (seen.on && seen.off) return seen;
    await new Promise((done) => setTimeout(done, 25));
  }
  return seen;
}

test('the first question, under a fixed local time, read from the canvas and the live region', async () => {
  // 12:45 UTC is 13:45 in Berlin in January: the page reads the local time.
  // 27.389 s is taken as 27.38: hundredths are truncated.
  const page = await openQuiz(browser, server.url, {
    clock: kFirstClock - 3600 * 1000 + 9, timeZone: 'Europe/Berlin',
    viewport: { width: 1400, height: 1000 },
  });
  const rows = await waitForScreen(page, font, questionShown(36));
  assert.equal(textAt(rows, 10, 25, 21), 'Please enter answer: ');
  const grab = await grabCanvas(page);
  assert.equal(grab.width, 640);
  assert.equal(grab.height, 400);

  // The centre of blank cells, one in each corner and one mid-screen.
  for (const [row, column] of [[1, 1], [1, 80], [25, 1], [25, 80], [15, 40]])
    assert.equal(hex(grab.at((column - 1) * 8 + 4, (row - 1) * 16 + 8)), '#00AA00', `cell ${row},${column}`);

  // Every cell of the question: the font's bitmap of its character, blue on green.
  const question = 'What is the 36 book of the Bible?';
  for (let i = 0; i < question.length; ++i) {
    const bitmap = cellBitmap(grab, 8, 15 + i, kColours.blue, kColours.green);
    assert.ok(bitmap, `cell 8,${15 + i} has only blue and green pixels`);
    assert.deepEqual(bitmap, [...font.bitmapOf(question.codePointAt(i))], `glyph of '${question[i]}'`);
  }

  const live = await liveText(page);
  assert.equal(live.length, 25);
  assert.equal(live[7], question);
  assert.equal(live[9], 'Please enter answer:');

  // Whole-number scale, the largest that fits, centred on black (in the
  // window less its scroll bar, where the engine shows one beside the help
  // below the screen: Firefox does, headless Chromium does not).
  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.x, w: r.width, h: r.height, clientWidth: document.documentElement.clientWidth };
  });
  assert.deepEqual([box.w, box.h], [1280, 800]);
  assert.equal(box.x, (box.clientWidth - 1280) / 2);
  assert.equal(await page.$eval('body', (b) => getComputedStyle(b).backgroundColor), 'rgb(0, 0, 0)');

  mkdirSync(join(root, 'build-web-obj'), { recursive: true });
  const shot = join(root, 'build-web-obj', 'first-question.png');
  // Taken as the cursor's blink shows it.
  await page.waitForFunction(() => {
    const pixel = document.getElementById('canvas').getContext('2d').getImageData(45 * 8 + 3, 9 * 16 + 15, 1, 1).data;
    return pixel[2] === 0xAA && pixel[1] === 0;  // row 10, column 46, bottom line: blue
  }, { polling: 10 });
  await page.screenshot({ path: shot });
  // The screen alone, as the canvas has it: the build draws a shared
  // link's preview from it.
  const screen = join(root, 'build-web-obj', 'screen.png');
  writeFileSync(screen, Buffer.from((await page.$eval('#canvas', (c) => c.toDataURL('image/png'))).split(',')[1], 'base64'));
  // The documentation's pictures are Chromium's (the runs in Firefox and
  // WebKit come after it).
  if (process.env.BOOKQUIZ_UPDATE_SCREENSHOT && engine === 'chromium') {
    copyFileSync(shot, join(root, 'doc', 'web-first-question.png'));
    copyFileSync(screen, join(root, 'doc', 'web-screen.png'));
  }
  await closeWithoutErrors(page);
});

test('a right answer, the next question from the advanced generator, a wrong answer', async () => {
  const { page } = await firstQuestion();
  await typeLine(page, 'zephaniah');
  let rows = await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  assert.equal(textAt(rows, 10, 46, 9), 'zephaniah');
  assert.equal(textAt(rows, 22, 15, 34), 'Would you like to go again (y/n)? ');
  assert.ok((await liveText(page)).includes('GOOD JOB!'));

  await setClock(page, kSecondClock);
  await typeLine(page, 'y');
  rows = await waitForScreen(page, font, questionShown(2));
  assert.equal(rows[19].trim(), '', 'the screen was cleared');
  await typeLine(page, 'Genesis');
  rows = await waitForScreen(page, font, (r) => textAt(r, 20, 30, 15) === 'SORRY TRY AGAIN');
  assert.ok((await liveText(page)).includes('SORRY TRY AGAIN'));
  await closeWithoutErrors(page);
});

test('a line with a comma is refused with "Redo from start" and asked again', async () => {
  const { page } = await firstQuestion();
  await typeLine(page, 'a,b');
  const rows = await waitForScreen(page, font, (r) => textAt(r, 12, 1, 15) === 'Redo from start');
  assert.equal(textAt(rows, 10, 46, 3), 'a,b');
  assert.equal(rows[10].trim(), '', 'the row below the entry is left alone');
  assert.equal(textAt(rows, 13, 1, 21), 'Please enter answer: ');
  // The quoted form is one item: a wrong answer, not a refusal.
  await typeLine(page, '"a,b"');
  await waitForScreen(page, font, (r) => textAt(r, 20, 30, 15) === 'SORRY TRY AGAIN');
  await page.close();
});

test('editing keys: Ctrl+Left, Ins with the half-block cursor, Home, Del, End', async () => {
  const { page } = await firstQuestion();
  const line = (r) => textAt(r, 10, 46, 12);

  // Overtype at the start: the underline cursor, the cell's bottom two scan
  // lines in the text's colour, blinking.
  let seen = await cursorLines(page, 10, 46, kColours.blue);
  assert.ok(seen.on && seen.off, 'the cursor blinks');
  assert.deepEqual(seen.on.map(Number), [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1]);

  await page.keyboard.type('zeph niah');
  await waitForScreen(page, font, (r) => line(r) === 'zeph niah   ');
  await chord(page, ['Control'], 'ArrowLeft');   // to the start of "niah"
  await page.keyboard.press('Insert');           // insert mode
  seen = await cursorLines(page, 10, 51, kColours.blue);
  assert.deepEqual(seen.on.map(Number), [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1],
                   'the half-block cursor: the lower half');
  // Its upper half still shows the character under it.
  const grab = await grabCanvas(page);
  const upper = cellBitmap(grab, 10, 51, kColours.blue, kColours.green).slice(0, 8);
  assert.deepEqual(upper, [...font.bitmapOf('n'.codePointAt(0))].slice(0, 8));

  await page.keyboard.type('xx');                // inserted: "zeph xxniah"
  await waitForScreen(page, font, (r) => line(r) === 'zeph xxniah ');
  await page.keyboard.press('Home');             // overtype again
  await page.keyboard.press('Delete');           // "eph xxniah"
  await waitForScreen(page, font, (r) => line(r) === 'eph xxniah  ');
  await page.keyboard.type('z');                 // overtype: "zph xxniah"
  await waitForScreen(page, font, (r) => line(r) === 'zph xxniah  ');
  await page.keyboard.press('End');
  await page.keyboard.type('!');
  await waitForScreen(page, font, (r) => line(r) === 'zph xxniah! ');
  seen = await cursorLines(page, 10, 57, kColours.blue);
  assert.deepEqual(seen.on.map(Number), [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1],
                   'Home left insert mode: the underline again');
  await page.keyboard.press('Enter');
  await waitForScreen(page, font, (r) => textAt(r, 20, 30, 15) === 'SORRY TRY AGAIN');
  await page.close();
});

test('keys of the key table: bells, Ctrl+Backspace, Ctrl+T and the key labels button, phone input', async () => {
  const { page } = await firstQuestion();
  const line = (r) => textAt(r, 10, 46, 8);
  // Keys that sound the bell and change nothing, and keys that do nothing.
  const table = [
    { keys: ['ArrowUp'], bell: 1 }, { keys: ['PageDown'], bell: 1 },
    { keys: ['Alt', 'KeyA'], bell: 1 }, { keys: ['Alt', 'Digit1'], bell: 1 },
    { keys: ['Shift', 'F1'], bell: 1 }, { keys: ['Control', 'F5'], bell: 1 }, { keys: ['Alt', 'F12'], bell: 1 },
    { keys: ['Shift', 'Tab'], bell: 1 }, { keys: ['Control', 'KeyG'], bell: 1 },
    { keys: ['F1'], bell: 0 }, { keys: ['F5'], bell: 0 }, { keys: ['Control', 'Enter'], bell: 0 },
  ];
  for (const { keys, bell } of table) {
    const before = await bells(page);
    await chord(page, keys.slice(0, -1), keys[keys.length - 1]);
    await page.keyboard.type('.');  // a marker: the key before it was handled
    await waitForScreen(page, font, (r) => line(r).startsWith('.'));
    assert.equal(await bells(page) - before, bell, keys.join('+'));
    await page.keyboard.press('Escape');
    await waitForScreen(page, font, (r) => line(r) === '        ');
  }

  // Ctrl+Backspace puts the character 127 in, shown as its glyph.
  await chord(page, ['Control'], 'Backspace');
  await page.keyboard.type('b');
  await waitForScreen(page, font, (r) => line(r) === '\u2302b      ');
  // Text from a phone's keyboard or an input method (Input.insertText),
  // through code page 437: é is byte 130; a character it lacks is dropped.
  await page.keyboard.sendCharacter('é\u20ac!');
  await waitForScreen(page, font, (r) => line(r) === '\u2302bé!    ');

  // Ctrl+T shows the key labels on row 25; the page's button switches them off.
  await chord(page, ['Control'], 'KeyT');
  let rows = await waitForScreen(page, font, (r) => r[24].startsWith('1       2       3'));
  assert.equal(rows[24], '1       2       3       4       5       6       7       8       9       10      ');
  await page.click('#key-labels');
  await waitForScreen(page, font, (r) => r[24].trim() === '');
  // The keyboard still reaches the quiz after the click.
  await page.keyboard.type('z');
  await waitForScreen(page, font, (r) => line(r) === '\u2302bé!z   ');
  await closeWithoutErrors(page);
});

test('Ctrl+C breaks the entry, the key wait takes one key, the next key starts a fresh run', async () => {
  const { page } = await firstQuestion();
  await page.keyboard.type('abc');
  await chord(page, ['Control'], 'KeyC');
  let rows = await waitForScreen(page, font, (r) => r[9].includes('abc*Break*'));
  assert.equal(textAt(rows, 10, 46, 10), 'abc*Break*');
  assert.equal(textAt(rows, 11, 1, 31), 'Hit any key to return to system');
  assert.equal(await page.evaluate(() => document.body.dataset.ended || 'no'), 'no');

  // The closing key wait: one key ends the run; the last screen stays.
  await new Promise((done) => setTimeout(done, 300));  // past its short pause
  await page.keyboard.press('KeyX');
  await page.waitForFunction(() => document.body.dataset.ended === 'yes');
  assert.match(await page.$eval('#status', (s) => s.textContent), /quiz has ended/);
  rows = screenText(await grabCanvas(page), font);
  assert.equal(textAt(rows, 11, 1, 31), 'Hit any key to return to system');
  assert.equal(textAt(rows, 8, 15, 33), 'What is the 36 book of the Bible?');

  // A fresh run: the generator starts again from its initial state, so
  // 13:45:41.09 draws 7 (after a question, the same time draws 2).
  await setClock(page, kSecondClock);
  await page.keyboard.press('Space');
  rows = await waitForScreen(page, font, questionShown(7));
  assert.equal(rows[10].trim(), '', 'a cleared screen');
  assert.equal(await page.evaluate(() => document.body.dataset.ended), 'no');
  assert.equal(await page.$eval('#status', (s) => s.textContent), '');
  // The key that started the run is not typed into it.
  assert.equal(textAt(rows, 10, 46, 1), ' ');
  await closeWithoutErrors(page);
});

test('Ctrl+Break breaks the entry as Ctrl+C does, in both forms a browser reports it', async () => {
  // Ctrl+Pause names the key Pause on some systems and Cancel on others.
  for (const [modifiers, key] of [[['Control'], 'Pause'], [[], 'Cancel']]) {
    const { page } = await firstQuestion();
    await page.keyboard.type('ab');
    await chord(page, modifiers, key);
    const rows = await waitForScreen(page, font, (r) => r[9].includes('ab*Break*'));
    assert.equal(textAt(rows, 11, 1, 31), 'Hit any key to return to system', key);
    await page.close();
  }
});

test('"n" ends the run with the cursor back; a click starts a new one', async () => {
  const { page } = await firstQuestion();
  await typeLine(page, 'zephaniah');
  await waitForScreen(page, font, (r) => textAt(r, 22, 15, 34) === 'Would you like to go again (y/n)? ');
  await typeLine(page, 'n');
  await page.waitForFunction(() => document.body.dataset.ended === 'yes');
  const rows = screenText(await grabCanvas(page), font);
  assert.equal(textAt(rows, 20, 29, 9), 'GOOD JOB!');
  assert.equal(textAt(rows, 22, 49, 1), 'n');
  // No "Hit any key" after a normal end; the cursor shows again, as an
  // underline, at the start of the row below the reply.
  assert.equal(rows[22].trim(), '');
  const seen = await cursorLines(page, 23, 1, kColours.blue);
  assert.deepEqual(seen.on.map(Number), [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1]);

  await setClock(page, kFirstClock);
  await page.click('#canvas');
  await waitForScreen(page, font, questionShown(36));
  await typeLine(page, 'ZEPHANIAH');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  await closeWithoutErrors(page);
});

test('the bell: a beep through Web Audio, or a flash of the border where there is no sound', async () => {
  // With sound: an 800 Hz square wave is started, and no flash.
  let page = collectErrors(await browser.newPage());
  await page.evaluateOnNewDocument(freshStorageScript);
  await page.evaluateOnNewDocument(`(() => {
    window.__oscillators = [];
    const create = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      const oscillator = create.call(this);
      window.__oscillators.push(oscillator);
      return oscillator;
    };
  })();`);
  await page.goto(server.url);
  await waitForScreen(page, font, (r) => r[9].includes('Please enter answer:'));
  await page.keyboard.press('a');  // the first gesture lets the page start sound
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 1) === 'a');
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => document.body.dataset.bells === '1');
  const sound = await page.evaluate(() => window.__oscillators.map((o) => [o.type, o.frequency.value]));
  const running = await page.evaluate(() => Module.page.sound.audio()?.state === 'running');
  if (!running) {
    // The browser kept the audio context suspended: the flash stands in.
    assert.deepEqual(sound, []);
    assert.ok(await page.$eval('#screen', (s) => s.classList.contains('flash')));
  } else {
    assert.deepEqual(sound, [['square', 800]]);
    assert.equal(await page.$eval('#screen', (s) => s.classList.contains('flash')), false);
  }
  await closeWithoutErrors(page);

  // Without Web Audio: the border flashes.
  page = collectErrors(await browser.newPage());
  await page.evaluateOnNewDocument(freshStorageScript);
  await page.evaluateOnNewDocument('delete window.AudioContext; delete window.webkitAudioContext;');
  await page.goto(server.url);
  await waitForScreen(page, font, (r) => r[9].includes('Please enter answer:'));
  assert.equal(await page.$eval('#screen', (s) => s.classList.contains('flash')), false);
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => document.body.dataset.bells === '1');
  assert.ok(await page.$eval('#screen', (s) => s.classList.contains('flash')));
  await closeWithoutErrors(page);
});

test('with whole pixels only, the canvas takes the largest whole-number scale of device pixels that fits, as the window changes', async () => {
  const { page } = await firstQuestion({ viewport: { width: 1400, height: 1000 } });
  await page.click('#whole-pixels');
  const place = () => page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    // Layout keeps sizes in 1/64 of a CSS pixel: the nearest device pixel.
    return { x: r.x, y: r.y, width: Math.round(r.width * devicePixelRatio),
             height: Math.round(r.height * devicePixelRatio), right: r.right, bottom: r.bottom,
             stacked: document.body.classList.contains('stack'), innerWidth,
             clientWidth: document.documentElement.clientWidth,
             helpLeft: document.getElementById('below').getBoundingClientRect().left };
  });
  // A scroll bar's width where the engine shows them (Firefox; headless
  // Chromium has none): the page scrolls to the help below the screen, so
  // the screen fits in the window less the scroll bar.
  const scrollBar = await page.evaluate(() => {
    const probe = document.createElement('div');
    probe.style.cssText = 'position: absolute; top: 0; width: 100px; height: 100px; overflow: scroll';
    document.body.appendChild(probe);
    const width = probe.offsetWidth - probe.clientWidth;
    probe.remove();
    return width;
  });
  // Window (CSS pixels, beside its scroll bar) and device pixel ratio ->
  // the canvas in device pixels: a whole multiple of 640x400.  The help
  // goes beside the screen or below it, and takes nothing from its size.
  const table = [
    { viewport: { width: 2000, height: 1400 }, scale: 3 },
    { viewport: { width: 1400, height: 1000, deviceScaleFactor: 2 }, scale: 4 },
    { viewport: { width: 1000, height: 700, deviceScaleFactor: 1.5 }, scale: 2 },
    { viewport: { width: 1300, height: 1000 }, scale: 2 },
    { viewport: { width: 1279, height: 1000 }, scale: 1 },
    // Too small for even the PC's own size: shrunk to fit rather than
    // scrolled sideways.
    { viewport: { width: 600, height: 400 }, scale: null },
  ].map(({ viewport, scale }) => ({ viewport: { ...viewport, width: viewport.width + scrollBar }, scale }))
    // Device pixel ratios other than 1 where the engine can be given them.
    .filter(({ viewport }) => !(cannot.deviceScale && viewport.deviceScaleFactor));
  for (const { viewport, scale } of table) {
    await page.setViewport(viewport);
    await afterResize(page);
    let got;
    for (let tries = 0; tries < 50; ++tries) {
      got = await place();
      if (got.innerWidth === viewport.width &&
          (scale === null ? got.right <= viewport.width : got.width === 640 * scale)) break;
      await new Promise((done) => setTimeout(done, 20));
    }
    const name = JSON.stringify(viewport);
    if (scale !== null) assert.deepEqual([got.width, got.height], [640 * scale, 400 * scale], name);
    assert.ok(got.y >= 0 && got.x >= 0, `${name}: the screen starts inside the page: ${JSON.stringify(got)}`);
    assert.ok(got.right <= viewport.width && got.bottom <= viewport.height, `${name}: wholly in the window`);
    // Centred in the window less its scroll bar, where there is one.
    if (got.stacked)
      assert.ok(Math.abs(got.x * 2 + got.width / (viewport.deviceScaleFactor ?? 1) - got.clientWidth) < 1,
                `${name}: centred: ${JSON.stringify(got)}`);
    else
      assert.ok(got.helpLeft >= got.right, `${name}: the help beside the screen`);
  }
  // The screen still reads as the font's cells at scale 1.
  await waitForScreen(page, font, questionShown(36));

  // Full screen: the screen alone fills the window and the keyboard still
  // goes to the quiz.
  await page.setViewport({ width: 1400, height: 1000 });
  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'screen');
  await page.keyboard.type('z');
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 1) === 'z');
  // The field, which a phone's keyboard needs, keeps the focus, on the
  // cursor's cell; after full screen it is back after the controls.
  const onCursor = () => page.evaluate(() => {
    const f = document.getElementById('keyboard').getBoundingClientRect();
    const c = document.getElementById('canvas').getBoundingClientRect();
    return { focused: document.activeElement.id === 'keyboard',
             x: Math.round((f.x - c.x) / (c.width / 80)), y: Math.round((f.y - c.y) / (c.height / 25)) };
  });
  // Read once the layout of the change has settled: the browser may
  // lay the full-screen page out again a frame after the change.
  const settledOnCursor = async () => {
    let place = await onCursor();
    for (let tries = 0; tries < 20 && !(place.x === 46 && place.y === 9); tries++) {
      await new Promise((done) => setTimeout(done, 100));
      place = await onCursor();
    }
    return place;
  };
  assert.deepEqual(await settledOnCursor(), { focused: true, x: 46, y: 9 });
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.deepEqual(await settledOnCursor(), { focused: true, x: 46, y: 9 });
  assert.equal(await page.evaluate(() => document.querySelector('main').lastElementChild.id), 'keyboard');
  await closeWithoutErrors(page);
});

test('text typed at once (a paste, a phone keyboard) is type-ahead across entries', async () => {
  const { page } = await firstQuestion();
  await setClock(page, kSecondClock);
  // One insertion of text into the page's field, line ends included: the
  // answer, Enter, the reply to the go-again question, Enter.
  await typeAtOnce(page, 'zephaniah\ny\n');
  const rows = await waitForScreen(page, font, questionShown(2));
  assert.equal(rows[19].trim(), '', 'the screen was cleared for the next question');
  assert.equal(await page.$eval('#keyboard', (field) => field.value), '', 'the field is emptied');
  await typeAtOnce(page, 'Exodus\r\n');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  await closeWithoutErrors(page);
});

// ---- The page as people use it: the browser's keys, the window, a phone,
// screen readers, motion and focus ------------------------------------------

/// Records every keydown as the page left it: { key, prevented } after the
/// page's own handler (on the document) has run.
async function recordKeydowns(page) {
  await page.evaluate(() => {
    window.__keydowns = [];
    window.addEventListener('keydown', (event) => {
      window.__keydowns.push({ key: event.key, prevented: event.defaultPrevented });
    });
  });
}

test('keys the quiz does nothing with are left to the browser, the quiz\'s keys are kept from it', async () => {
  const { page } = await firstQuestion();
  await recordKeydowns(page);
  const line = (r) => textAt(r, 10, 46, 20);
  // [modifiers, key, kept from the browser, bells]: the last key of each
  // chord is the one looked at.
  const table = [
    [[], 'F1', false, 0], [[], 'F5', false, 0], [[], 'F6', false, 0], [[], 'F11', false, 0],
    [[], 'F12', false, 0],
    [['Control'], 'Equal', false, 0], [['Control'], 'Digit0', false, 0],   // zoom in, reset
    [['Alt'], 'ArrowLeft', false, 0], [['Alt'], 'ArrowRight', false, 0],   // back, forward
    [[], 'Shift', false, 0], [[], 'Control', false, 0], [[], 'Alt', false, 0],
    ...(cannot.meta ? [] : [[[], 'Meta', false, 0], [['Meta'], 'KeyL', false, 0]]),
    // Bell keys the browser has a use for: the bell, and the browser's too.
    [['Control'], 'Minus', false, 1], [['Control'], 'KeyL', false, 1], [['Control'], 'PageDown', false, 1],
    [['Control'], 'F5', false, 1], [['Alt'], 'KeyD', false, 1],
    // The quiz's: kept.
    [['Control'], 'KeyR', true, 0], [[], 'ArrowUp', true, 1], [[], 'PageDown', true, 1],
    [[], 'Tab', true, 0], [[], 'Escape', true, 0], [['Control'], 'KeyE', true, 0],
  ];
  for (const [modifiers, key, kept, bell] of table) {
    const name = [...modifiers, key].join('+');
    const before = await bells(page);
    await page.evaluate(() => { window.__keydowns = []; });
    await chord(page, modifiers, key);
    const seen = await page.evaluate(() => window.__keydowns);
    assert.equal(seen[seen.length - 1].prevented, kept, `${name}: kept from the browser`);
    // A marker: the quiz has handled the key before it; nothing else came in.
    await page.keyboard.type('.');
    const rows = await waitForScreen(page, font, (r) => line(r).trim().endsWith('.'));
    if (key !== 'Tab') assert.equal(line(rows).trimEnd(), '.', `${name}: the line is untouched`);
    assert.equal(await bells(page) - before, bell, `${name}: bells`);
    await page.keyboard.press('Escape');
    await waitForScreen(page, font, (r) => line(r).trim() === '');
  }
  // The modifiers pressed as parts of the quiz's chords are left alone too.
  await page.evaluate(() => { window.__keydowns = []; });
  await chord(page, ['Control'], 'ArrowLeft');
  assert.deepEqual(await page.evaluate(() => window.__keydowns),
                   [{ key: 'Control', prevented: false }, { key: 'ArrowLeft', prevented: true }]);
  await closeWithoutErrors(page);
});

test('a paste: the browser\'s paste event, and the clipboard chords left to the browser', async () => {
  const { page } = await firstQuestion();
  await recordKeydowns(page);
  const line = (r) => textAt(r, 10, 46, 12);
  // The browser's menu, as it reaches the page: a paste event on the field.
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', 'zeph');
    const paste = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    // Firefox gives a constructed paste event a data transfer of its own,
    // empty: the event then carries the one made here, as a real paste
    // carries the clipboard's.
    if (paste.clipboardData?.getData('text/plain') !== 'zeph')
      Object.defineProperty(paste, 'clipboardData', { value: data });
    document.getElementById('keyboard').dispatchEvent(paste);
  });
  await waitForScreen(page, font, (r) => line(r) === 'zeph        ');
  // The chords that paste reach the browser, which then pastes.
  for (const [modifiers, key] of [[['Control', 'Shift'], 'KeyV'], [['Shift'], 'Insert']]) {
    await page.evaluate(() => { window.__keydowns = []; });
    await chord(page, modifiers, key);
    const seen = await page.evaluate(() => window.__keydowns);
    assert.equal(seen[seen.length - 1].prevented, false, modifiers.join('+') + '+' + key);
  }
  // Where the engine lets a test reach its clipboard (Chromium with the
  // permissions granted, Firefox after the keys just pressed): the real
  // chord pastes into the line.
  let clipboard = false;
  try {
    if (engine === 'chromium')
      await browser.defaultBrowserContext().overridePermissions(server.url,
        ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    clipboard = await page.evaluate(() => navigator.clipboard.writeText('aniah').then(() => true, () => false));
  } catch (error) {
    clipboard = false;
  }
  if (clipboard) {
    await chord(page, ['Control', 'Shift'], 'KeyV');
    await waitForScreen(page, font, (r) => line(r) === 'zephaniah   ');
    await page.keyboard.press('Escape');
    await page.evaluate(() => navigator.clipboard.writeText('Zephaniah'));
    await chord(page, ['Shift'], 'Insert');
    await waitForScreen(page, font, (r) => line(r) === 'Zephaniah   ');
    await page.keyboard.press('Enter');
    await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  }
  await closeWithoutErrors(page);
});

test('3,000 key presses in one entry leave the C stack where it was, and the quiz still judges', async () => {
  const { page } = await firstQuestion();
  const line = (r) => textAt(r, 10, 46, 12);
  await page.keyboard.type('x');
  await waitForScreen(page, font, (r) => line(r) === 'x           ');
  const before = await page.evaluate(() => Module.stackSave());
  // Key events as the browser delivers them, in bursts with the program
  // running in between: 1,500 characters, each rubbed out again.
  await page.evaluate(async () => {
    const field = document.getElementById('keyboard');
    const press = (key, code) =>
      field.dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true }));
    for (let burst = 0; burst < 30; ++burst) {
      for (let i = 0; i < 50; ++i) {
        press('q', 'KeyQ');
        press('Backspace', 'Backspace');
      }
      await new Promise((done) => setTimeout(done, 0));
    }
  });
  await page.keyboard.type('.');
  await waitForScreen(page, font, (r) => line(r) === 'x.          ');
  assert.equal(await page.evaluate(() => Module.stackSave()), before);
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await typeLine(page, 'zephaniah');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  await closeWithoutErrors(page);
});

/// Waits for the frames in which the page answers a change of the window's size.
async function afterResize(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/// The canvas's box and the page's widths, in CSS pixels.
async function screenBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    const root = document.documentElement;
    return { x: r.x, y: r.y, width: r.width, height: r.height, right: r.right, bottom: r.bottom,
             scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
             innerWidth, innerHeight, ratio: devicePixelRatio,
             pixelScale: Number(document.getElementById('canvas').dataset.pixelScale),
             backing: document.getElementById('canvas').width,
             smooth: document.getElementById('canvas').classList.contains('smooth') };
  });
}

async function settledBox(page, viewport) {
  await page.setViewport(viewport);
  await afterResize(page);
  let box;
  for (let tries = 0; tries < 50; ++tries) {
    box = await screenBox(page);
    if (box.innerWidth === viewport.width && box.innerHeight === viewport.height) break;
    await new Promise((done) => setTimeout(done, 20));
  }
  await new Promise((done) => setTimeout(done, 50));
  return screenBox(page);
}

/// Run before the page's scripts: the visual viewport as a phone's
/// keyboard leaves it, the part of the window above the keyboard, set by
/// window.__keyboard(height) (null: none, the window's own).
const kKeyboardUp = `(() => {
  const real = window.visualViewport;
  const view = new EventTarget();
  let height = null;
  for (const name of ['width', 'offsetLeft', 'offsetTop', 'pageLeft', 'pageTop', 'scale'])
    Object.defineProperty(view, name, { get: () => real[name] });
  Object.defineProperty(view, 'height', { get: () => height ?? real.height });
  Object.defineProperty(window, 'visualViewport', { configurable: true, get: () => view });
  window.__keyboard = (h) => { height = h; view.dispatchEvent(new Event('resize')); };
})();`;

test('the screen fills the window\'s limiting side, wholly in view, with no sideways scrolling', async () => {
  const { page } = await firstQuestion();
  const windows = [
    { width: 1920, height: 937 }, { width: 1366, height: 657 }, { width: 1280, height: 800 },
    { width: 1536, height: 730, deviceScaleFactor: 1.25 }, { width: 800, height: 600 },
    // Widths a multiple of the PC's 640 pixels, and smaller than it.
    { width: 1280, height: 1024 }, { width: 1920, height: 1080 }, { width: 640, height: 480 },
    { width: 500, height: 400 },
  ].filter((viewport) => !(cannot.deviceScale && viewport.deviceScaleFactor));
  for (const viewport of windows) {
    const box = await settledBox(page, viewport);
    const name = JSON.stringify(viewport);
    const widthLimits = viewport.width / 640 <= viewport.height / 400;
    const filled = widthLimits ? box.width / viewport.width : box.height / viewport.height;
    assert.ok(filled >= 0.85, `${name}: fills ${(filled * 100).toFixed(1)}% of the limiting side`);
    assert.ok(box.x >= 0 && box.y >= 0 && box.right <= viewport.width && box.bottom <= viewport.height,
              `${name}: wholly in view: ${JSON.stringify(box)}`);
    assert.ok(box.scrollWidth <= box.clientWidth, `${name}: no sideways scrolling`);
    const device = Math.round(box.width * box.ratio);
    if (!box.smooth) {
      assert.equal(device % 640, 0, `${name}: a whole number of device pixels per pixel`);
    } else {
      // Enlarged without smoothing to the next whole number, then shrunk.
      assert.equal(box.backing, 640 * box.pixelScale, name);
      assert.ok(box.pixelScale >= device / 640 && box.pixelScale - 1 < device / 640, `${name}: ${device}`);
    }
  }
  // The screen, read back through the font, at a scale of its own.
  await settledBox(page, { width: 1366, height: 657 });
  await waitForScreen(page, font, questionShown(36));

  // Whole pixels only: the largest whole number that fits.
  await page.click('#whole-pixels');
  for (const [viewport, scale] of [[{ width: 1366, height: 657 }, 1], [{ width: 1280, height: 800 }, 1],
                                   [{ width: 1920, height: 937 }, 2]]) {
    const box = await settledBox(page, viewport);
    assert.equal(Math.round(box.width * box.ratio), 640 * scale, JSON.stringify(viewport));
    assert.equal(box.smooth, false);
  }
  await page.keyboard.type('z');
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 1) === 'z');
  await closeWithoutErrors(page);
});

test('a visual viewport shorter than the window (a phone\'s keyboard up) sizes the screen to it', async () => {
  const { page } = await firstQuestion({ viewport: { width: 1000, height: 800 }, before: kKeyboardUp });
  for (const keyboard of [300, 520, null]) {
    await page.evaluate((h) => window.__keyboard(h), keyboard);
    await afterResize(page);
    const seen = await page.evaluate(() => ({
      box: document.getElementById('canvas').getBoundingClientRect().toJSON(),
      pad: parseFloat(getComputedStyle(document.getElementById('screen')).paddingTop),
      visible: window.visualViewport.height,
      width: document.documentElement.clientWidth,
    }));
    // Wholly in view, filling the limiting side of what is in view.
    const fill = Math.max(seen.box.height / (seen.visible - 2 * seen.pad), seen.box.width / (seen.width - 2 * seen.pad));
    assert.ok(seen.box.top >= 0 && seen.box.bottom <= seen.visible + 0.5 && fill >= 0.85,
              `keyboard ${keyboard}: ${JSON.stringify(seen)}`);
  }
  await page.keyboard.type('z');
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 1) === 'z');
  await closeWithoutErrors(page);
});

test('padding is 4 px under 700 px of width; the help goes beside the screen only where it has room', async () => {
  const { page } = await firstQuestion();
  // The window -> the screen's padding, the help beside it.  At 516 px
  // high the screen is 800x500: 150 px left beside it at 966, 220 at 1036.
  const table = [
    [{ width: 699, height: 800 }, 4, false], [{ width: 700, height: 800 }, 8, false],
    [{ width: 966, height: 516 }, 8, false], [{ width: 1036, height: 516 }, 8, true],
    [{ width: 1366, height: 657 }, 8, true], [{ width: 480, height: 600 }, 4, false],
  ];
  for (const [viewport, pad, side] of table) {
    await settledBox(page, viewport);
    const seen = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      return { pad: getComputedStyle(document.getElementById('screen')).padding, side: document.body.classList.contains('side'),
               screen: box('canvas'), help: box('below'), width: document.documentElement.clientWidth,
               scrollWidth: document.documentElement.scrollWidth };
    });
    const name = JSON.stringify(viewport);
    assert.equal(seen.pad, `${pad}px`, `${name}: padding`);
    assert.equal(seen.side, side, `${name}: the help beside`);
    if (side) assert.ok(seen.help.left >= seen.screen.right && seen.help.right <= seen.width + 0.5, `${name}: ${JSON.stringify(seen)}`);
    else assert.ok(seen.help.top >= seen.screen.bottom, `${name}: the help below: ${JSON.stringify(seen)}`);
    assert.ok(seen.scrollWidth <= seen.width, `${name}: no sideways scrolling`);
  }
  await closeWithoutErrors(page);
});

test('a resize as full screen is left (in the same frame, the next, or after it) ends at the fit of the final window', async () => {
  // The fit of the final window, as a page opened at that size has it.
  const final = { width: 1000, height: 700 };
  const expected = await firstQuestion({ viewport: final });
  const want = await screenBox(expected.page);
  await expected.page.close();
  // How the resize comes: with the page's main thread busy as full screen
  // is left, the resize and the change come in one frame; without, the
  // resize follows (Firefox) or comes in the same frame (Chromium); or
  // the resize after the change.
  for (const when of ['busy', 'next', 'after']) {
    const { page } = await firstQuestion({ viewport: { width: 1400, height: 1000 } });
    await page.click('#full-screen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen');
    await afterResize(page);
    await page.evaluate(() => {
      window.__frames = { frame: 0 };
      const tick = () => { ++window.__frames.frame; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      window.addEventListener('resize', () => { window.__frames.resize ??= window.__frames.frame; });
      document.addEventListener('fullscreenchange', () => { window.__frames.change = window.__frames.frame; });
    });
    if (when === 'busy') {
      await Promise.all([
        page.evaluate(() => { document.exitFullscreen(); const end = performance.now() + 600; while (performance.now() < end); }),
        new Promise((done) => setTimeout(done, 150)).then(() => page.setViewport(final))]);
    } else {
      await page.evaluate((wait) => { const left = document.exitFullscreen(); return wait ? left : null; }, when === 'after');
      if (when === 'after') await afterResize(page);
      await page.setViewport(final);
    }
    await page.waitForFunction(() => window.__frames.resize !== undefined && window.__frames.change !== undefined);
    const frames = await page.evaluate(() => window.__frames);
    if (when === 'busy') assert.equal(frames.resize, frames.change, `in one frame: ${JSON.stringify(frames)}`);
    await afterResize(page);
    await afterResize(page);
    const got = await screenBox(page);
    for (const name of ['x', 'y', 'width', 'height', 'pixelScale', 'smooth'])
      assert.equal(got[name], want[name], `${when} ${JSON.stringify(frames)}: ${name}`);
    await closeWithoutErrors(page);
  }
});

// ---- A phone: the lens, the key row, the keyboard's own caret ------------

// A phone's touch and coarse pointer: Chromium's viewport emulation, page
// by page; in Firefox a browser of its own with its phone settings, made
// once for the tests that need it.
let phoneBrowser = null;
async function phone() {
  if (engine !== 'firefox') return browser;
  phoneBrowser ??= launchBrowser({ firefoxPrefs: firefoxPhonePrefs });
  return phoneBrowser;
}
after(async () => { if (phoneBrowser) await (await phoneBrowser).close(); });
const kPhone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };

/// The lens as it shows now: its rows of text (each cell recognised by
/// the font, as on the screen), its columns, and its box and each cell's
/// width in CSS pixels; null while it is hidden.
async function readLens(page) {
  const seen = await page.evaluate(() => {
    const lens = document.getElementById('lens');
    if (lens.hidden || !lens.checkVisibility()) return null;
    const k = lens.height / 48;
    const width = lens.width / k, height = 48;
    const all = lens.getContext('2d').getImageData(0, 0, lens.width, lens.height).data;
    const pixels = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x)
        for (let c = 0; c < 4; ++c) pixels[(y * width + x) * 4 + c] = all[((y * k) * lens.width + x * k) * 4 + c];
    let binary = '';
    for (let i = 0; i < pixels.length; i += 0x8000) binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return { width, height, data: btoa(binary), box: lens.getBoundingClientRect().toJSON() };
  });
  if (seen === null) return null;
  const bytes = Buffer.from(seen.data, 'base64');
  const grab = { width: seen.width, height: seen.height,
                 at(x, y) { const i = (y * seen.width + x) * 4; return (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2]; } };
  const columns = seen.width / 8;
  return { rows: screenText(grab, font), columns, box: seen.box, cellWidth: seen.box.width / columns };
}

/// The lens's window on the screen's rows: the column (from 1) where the
/// lens's three rows stand in the screen's rows `last - 2` to `last`,
/// -1 where they stand nowhere.
function lensColumn(lens, rows, last) {
  for (let column = 1; column + lens.columns - 1 <= 80; ++column)
    if (lens.rows.every((text, i) => textAt(rows, last - 2 + i, column, lens.columns) === text)) return column;
  return -1;
}

test('a phone, upright and on its side: the screen, the lens and the key row wholly in view; tap, type', { skip: cannot.touch }, async () => {
  for (const [width, height] of [[390, 844], [844, 390]]) {
    const viewport = { ...kPhone, width, height, deviceScaleFactor: 2 };
    const { page } = await firstQuestion({ viewport, in: await phone() });
    const name = `${width}x${height}`;
    if (height > width) {
      // The page's look on a phone, as the cursor's blink shows it (the
      // top of the page: the screen, the lens, the key row, the heading
      // and the controls).
      await page.waitForFunction(() => {
        const canvas = document.getElementById('canvas');
        const k = Number(canvas.dataset.pixelScale);
        const pixel = canvas.getContext('2d').getImageData((45 * 8 + 3) * k, (9 * 16 + 15) * k, 1, 1).data;
        return pixel[2] === 0xAA && pixel[1] === 0;  // row 10, column 46, bottom line: blue
      }, { polling: 10 });
      const shot = join(root, 'build-web-obj', 'phone.png');
      mkdirSync(join(root, 'build-web-obj'), { recursive: true });
      await page.screenshot({ path: shot, clip: { x: 0, y: 0, width, height: 600 } });
      if (process.env.BOOKQUIZ_UPDATE_SCREENSHOT && engine === 'chromium')
        copyFileSync(shot, join(root, 'doc', 'web-phone.png'));
    }
    const inView = async () => page.evaluate(() => {
      const v = window.visualViewport;
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      const root = document.documentElement;
      const parts = { screen: box('canvas'), lens: box('lens'), keys: box('keys') };
      return { inside: Object.values(parts).every((r) => r.width > 0 && r.left >= 0 && r.top >= 0 &&
                                                          r.right <= v.width + 0.5 && r.bottom <= v.height + 0.5),
               viewWidth: v.width, scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
               field: box('keyboard'), heading: document.querySelector('h1').getBoundingClientRect().toJSON(), ...parts };
    });
    let seen = await inView();
    assert.ok(seen.inside, `${name}: in view at the start: ${JSON.stringify(seen)}`);
    assert.ok(seen.scrollWidth <= seen.clientWidth, `${name}: no sideways scrolling`);
    await page.touchscreen.tap(seen.screen.x + seen.screen.width / 2, seen.screen.y + seen.screen.height / 2);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'keyboard', `${name}: the tap focuses`);
    // A phone keyboard's text comes as input into the field.
    await page.keyboard.sendCharacter('zeph');
    const rows = await waitForScreen(page, font, (r) => textAt(r, 10, 46, 5) === 'zeph ');
    seen = await inView();
    assert.ok(seen.inside, `${name}: in view while typing: ${JSON.stringify(seen)}`);
    // The field stands on the cursor's cell (row 10, column 50) of the lens.
    const lens = await readLens(page);
    const left = lensColumn(lens, rows, 10);
    assert.ok(left >= 1 && left <= 50 && 50 < left + lens.columns, `${name}: the lens holds the cursor: ${left}`);
    assert.ok(Math.abs(seen.field.x - (lens.box.x + (50 - left) * lens.cellWidth)) < 1 &&
              Math.abs(seen.field.y - (lens.box.y + 2 * lens.box.height / 3)) < 1,
              `${name}: the field on the cursor's cell: ${JSON.stringify(seen.field)}`);
    // The screen comes first, the full width upright; the help below.
    if (height > width) assert.ok(Math.abs(seen.screen.width - seen.viewWidth) <= 16, `${name}: fits the width`);
    assert.ok(seen.screen.bottom <= seen.lens.top && seen.lens.bottom <= seen.keys.top &&
              seen.keys.bottom <= seen.heading.top, `${name}: the screen, the lens, the keys, the help`);
    // Full screen suggested, where the browser offers it.
    assert.deepEqual(await page.evaluate(() => [document.fullscreenEnabled,
      document.getElementById('full-screen').checkVisibility(),
      document.getElementById('help').textContent.includes('Full screen gives the quiz the whole display')]),
      [true, true, true]);
    await page.keyboard.sendCharacter('aniah\n');
    await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
    await closeWithoutErrors(page);
  }
});

test('a phone\'s key row: a button for each editing key its keyboard lacks, doing what the key does, the field keeping the focus', { skip: cannot.touch }, async () => {
  const { page } = await firstQuestion({ viewport: kPhone, in: await phone() });
  const line = (r) => textAt(r, 10, 46, 17);
  const buttons = await page.$$eval('#keys button', (all) => all.map((b) => {
    const r = b.getBoundingClientRect();
    return { name: b.getAttribute('aria-label') || b.textContent, width: r.width, height: r.height,
             x: r.x + r.width / 2, y: r.y + r.height / 2, type: b.type };
  }));
  assert.deepEqual(buttons.map((b) => b.name),
                   ['Esc', 'Ins', 'Home', 'End', 'Left', 'Right', 'Ctrl+Left', 'Ctrl+Right', 'Del', 'Tab', 'Ctrl+C']);
  for (const b of buttons) {
    assert.ok(b.width >= 24 && b.height >= 24, `${b.name}: ${b.width}x${b.height}`);
    assert.equal(b.type, 'button');
  }
  const where = Object.fromEntries(buttons.map((b) => [b.name, b]));
  assert.equal(await page.$eval('#keyboard', (f) => f.getAttribute('enterkeyhint')), 'go');

  await page.touchscreen.tap(where.Esc.x, 20);  // the screen: the keyboard comes up
  await page.evaluate(() => {
    window.__blurs = 0;
    document.getElementById('keyboard').addEventListener('blur', () => ++window.__blurs);
  });
  await page.keyboard.sendCharacter('zeph niah');
  await waitForScreen(page, font, (r) => line(r) === 'zeph niah        ');
  // [button, the line after it, the caret after it, the half-block cursor
  // (insert mode)]; text typed between is the phone keyboard's.
  const steps = [
    ['Home', 'zeph niah', 0], ['Right', 'zeph niah', 1], ['End', 'zeph niah', 9], ['Left', 'zeph niah', 8],
    ['Ctrl+Left', 'zeph niah', 5], ['Ctrl+Left', 'zeph niah', 0], ['Ctrl+Right', 'zeph niah', 5],
    ['Del', 'zeph iah', 5], ['Ins', 'zeph iah', 5, true], ['n', 'zeph niah', 6, true],
    ['End', 'zeph niah', 9], ['Tab', 'zeph niah       ', 16], ['Esc', '', 0],
  ];
  for (const [press, text, caret, insert = false] of steps) {
    if (where[press]) await page.touchscreen.tap(where[press].x, where[press].y);
    else await page.keyboard.sendCharacter(press);
    await waitForScreen(page, font, (r) => line(r) === text.padEnd(17));
    await page.waitForFunction((want) => document.getElementById('keyboard').selectionStart === want,
                               { timeout: 2000 }, caret).catch(() => {});
    assert.deepEqual(await page.evaluate(() => {
      const f = document.getElementById('keyboard');
      return [document.activeElement === f, window.__blurs, f.value, f.selectionStart, f.selectionEnd,
              Module.page.screen.cursor.shape === 2];
    }), [true, 0, text, caret, caret, insert], `${press}: focused, never blurred; the line, the caret, the mode`);
  }
  // Ctrl+C: the break.
  await page.keyboard.sendCharacter('ab');
  await page.touchscreen.tap(where['Ctrl+C'].x, where['Ctrl+C'].y);
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 9) === 'ab*Break*' &&
                                        textAt(r, 11, 1, 31) === 'Hit any key to return to system');
  await closeWithoutErrors(page);

  // Without a touch screen: no key row, no lens.
  const desktop = (await firstQuestion()).page;
  assert.deepEqual(await desktop.evaluate(() => ['keys', 'lens'].map((id) => document.getElementById(id).checkVisibility())),
                   [false, false]);
  await closeWithoutErrors(desktop);
});

test('the phone keyboard\'s own caret moves take the editor\'s cursor along; a tap on the field does not', { skip: cannot.touch }, async () => {
  const { page } = await firstQuestion({ viewport: kPhone, in: await phone() });
  const line = (r) => textAt(r, 10, 46, 12);
  await page.keyboard.sendCharacter('zephaniah');
  await waitForScreen(page, font, (r) => line(r) === 'zephaniah   ');
  const state = () => page.evaluate(() => {
    const f = document.getElementById('keyboard');
    return { cursor: Module.page.screen.cursor.column, caret: f.selectionStart, value: f.value };
  });
  // A swipe of the space bar moves the field's caret alone: the screen's
  // cursor follows, and the key row's Del takes the letter there.
  for (const [caret, column] of [[3, 49], [0, 46], [7, 53]]) {
    await page.evaluate((at) => document.getElementById('keyboard').setSelectionRange(at, at), caret);
    await page.waitForFunction((want) => Module.page.screen.cursor.column === want, { timeout: 2000 }, column).catch(() => {});
    assert.deepEqual(await state(), { cursor: column, caret, value: 'zephaniah' }, `caret at ${caret}`);
    const seen = await cursorLines(page, 10, column, kColours.blue);
    assert.ok(seen.on, `the cursor drawn at column ${column}`);
  }
  await page.evaluate((at) => document.getElementById('keyboard').setSelectionRange(at, at), 3);
  const del = await page.$eval('#keys button[data-key="Delete"]', (b) => b.getBoundingClientRect().toJSON());
  await page.touchscreen.tap(del.x + del.width / 2, del.y + del.height / 2);
  await waitForScreen(page, font, (r) => line(r) === 'zepaniah    ');
  assert.deepEqual(await state(), { cursor: 49, caret: 3, value: 'zepaniah' });
  // A tap on the field itself puts its caret down where the finger is: the
  // caret goes back to the line's cursor, which stays.
  await page.evaluate(() => {
    const f = document.getElementById('keyboard');
    f.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'touch' }));
    f.setSelectionRange(8, 8);
  });
  await new Promise((done) => setTimeout(done, 100));
  assert.equal((await state()).cursor, 49, 'the cursor stays while the finger is down');
  await page.evaluate(() => document.getElementById('keyboard').dispatchEvent(new MouseEvent('click', { bubbles: true })));
  await page.waitForFunction(() => document.getElementById('keyboard').selectionStart === 3, { timeout: 2000 }).catch(() => {});
  assert.deepEqual(await state(), { cursor: 49, caret: 3, value: 'zepaniah' });
  // A suggestion taken there lands there.
  await page.evaluate(() => {
    const field = document.getElementById('keyboard');
    field.value = 'Zephaniah';
    field.setSelectionRange(9, 9);
    field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertReplacementText' }));
  });
  await waitForScreen(page, font, (r) => line(r) === 'Zephaniah   ');
  await page.keyboard.press('Enter');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  await closeWithoutErrors(page);
});

test('on a phone the rows around the cursor are shown magnified, 10 CSS px a character or more, the keyboard up or not', { skip: cannot.touch }, async () => {
  for (const viewport of [kPhone, { ...kPhone, width: 844, height: 390 }, { ...kPhone, width: 360, height: 740, deviceScaleFactor: 2 }]) {
    const name = `${viewport.width}x${viewport.height}`;
    const { page } = await firstQuestion({ viewport, in: await phone(), before: kKeyboardUp });
    for (const keyboard of [null, Math.round(viewport.height * 0.5)]) {
      await page.evaluate((h) => window.__keyboard(h), keyboard);
      await afterResize(page);
      const label = `${name}, keyboard ${keyboard ? 'up' : 'down'}`;
      // The screen itself is too small to read; the lens is not.
      const screenCell = await page.$eval('#canvas', (c) => c.getBoundingClientRect().width / 80);
      assert.ok(screenCell < 10, `${label}: ${screenCell}`);
      let rows = await waitForScreen(page, font, questionShown(36));
      let lens = await readLens(page);
      assert.ok(lens.cellWidth >= 10, `${label}: ${lens.cellWidth} px a character`);
      // Rows 8 to 10: the question, the prompt and the cursor's place.
      let left = lensColumn(lens, rows, 10);
      assert.ok(left >= 1 && left <= 46 && 46 < left + lens.columns, `${label}: ${JSON.stringify(lens.rows)}`);
      assert.ok(lens.rows[2].includes('answer:'), `${label}: ${JSON.stringify(lens.rows)}`);
      const parts = await page.evaluate(() => ['canvas', 'lens', 'keys'].map((id) =>
        document.getElementById(id).getBoundingClientRect().bottom <= window.visualViewport.height + 0.5));
      assert.deepEqual(parts, [true, true, true], `${label}: the screen, the lens and the keys above the keyboard`);
    }
    // The lens follows the cursor along the row, to the screen's edge.
    const answer = 'zephaniah '.repeat(4).slice(0, 34);
    await page.keyboard.sendCharacter(answer);
    const rows = await waitForScreen(page, font, (r) => textAt(r, 10, 46, 34) === answer);
    const lens = await readLens(page);
    const left = lensColumn(lens, rows, 10);
    assert.ok(left >= 1 && left + lens.columns - 1 >= 80, `${name}: the lens at the row's end: ${JSON.stringify(lens.rows)}`);
    await closeWithoutErrors(page);
  }
});

test('the field holds the entry line, its caret at the editor\'s cursor, for screen readers', async () => {
  const { page } = await firstQuestion();
  const field = () => page.$eval('#keyboard', (f) => [f.value, f.selectionStart, f.selectionEnd]);
  const line = (r) => textAt(r, 10, 46, 12);
  assert.deepEqual(await field(), ['', 0, 0]);
  await page.keyboard.type('zeph niah');
  await waitForScreen(page, font, (r) => line(r) === 'zeph niah   ');
  const steps = [
    [[[], 'Home'], 0], [[[], 'End'], 9], [[[], 'ArrowLeft'], 8], [[['Control'], 'ArrowLeft'], 5],
    [[['Control'], 'ArrowLeft'], 0], [[['Control'], 'ArrowRight'], 5],
  ];
  for (const [[modifiers, key], caret] of steps) {
    await chord(page, modifiers, key);
    await page.waitForFunction((want) => document.getElementById('keyboard').selectionStart === want,
                               { timeout: 2000 }, caret).catch(() => {});
    assert.deepEqual(await field(), ['zeph niah', caret, caret], [...modifiers, key].join('+'));
  }
  await page.keyboard.press('Backspace');       // "zephniah", the caret at 4
  await waitForScreen(page, font, (r) => line(r) === 'zephniah    ');
  assert.deepEqual(await field(), ['zephniah', 4, 4]);
  await page.keyboard.press('Insert');
  await page.keyboard.type('a');                // "zephaniah"
  await waitForScreen(page, font, (r) => line(r) === 'zephaniah   ');
  assert.deepEqual(await field(), ['zephaniah', 5, 5]);
  // Described by the question; the screen named by it.
  assert.equal(await page.$eval('#keyboard', (f) => document.getElementById(f.getAttribute('aria-describedby')).textContent),
               'What is the 36 book of the Bible? Please enter answer:');
  assert.match(await page.$eval('#canvas', (c) => c.getAttribute('aria-label')), /What is the 36 book of the Bible\?/);
  assert.ok(await page.$eval('h1', (h) => h.getBoundingClientRect().height > 0 && h.textContent.length > 0),
            'a visible heading');
  await page.keyboard.press('Enter');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  assert.deepEqual(await field(), ['', 0, 0], 'a new entry starts empty');
  await closeWithoutErrors(page);
});

test('the live region announces each new row once: questions, verdicts, prompts, "Redo from start", "*Break*"', async () => {
  const { page } = await firstQuestion();
  await page.evaluate(() => {
    window.__said = [...document.querySelectorAll('#announcements > *')].map((p) => p.textContent);
    new MutationObserver((changes) => {
      for (const change of changes) for (const node of change.addedNodes) window.__said.push(node.textContent);
    }).observe(document.getElementById('announcements'), { childList: true });
  });
  await typeLine(page, 'a,b');
  await waitForScreen(page, font, (r) => textAt(r, 12, 1, 15) === 'Redo from start');
  await typeLine(page, 'zephaniah');
  await waitForScreen(page, font, (r) => textAt(r, 22, 15, 34) === 'Would you like to go again (y/n)? ');
  await setClock(page, kSecondClock);
  await typeLine(page, 'y');
  await waitForScreen(page, font, questionShown(2));
  await page.keyboard.type('ge');
  await chord(page, ['Control'], 'KeyC');
  await waitForScreen(page, font, (r) => textAt(r, 11, 1, 31) === 'Hit any key to return to system');
  await new Promise((done) => setTimeout(done, 100));
  assert.deepEqual(await page.evaluate(() => window.__said), [
    'What is the 36 book of the Bible?', 'Please enter answer:',
    'Redo from start', 'Please enter answer:',
    'GOOD JOB!', 'Would you like to go again (y/n)?',
    'What is the 2 book of the Bible?', 'Please enter answer:',
    'Please enter answer: ge*Break*', 'Hit any key to return to system',
  ]);
  assert.equal(await page.$eval('#announcements', (r) => r.getAttribute('aria-live')), 'polite');
  await closeWithoutErrors(page);
});

test('reduced motion gives a still screen; the blink stops while the page is hidden', async () => {
  // Chromium's media emulation (DevTools protocol); in Firefox and WebKit,
  // a browser of its own set to reduce motion.
  const still = engine === 'chromium' ? browser
    : await launchBrowser({ firefoxPrefs: { 'ui.prefersReducedMotion': 1 }, webkit: { reducedMotion: true } });
  try {
    const page = collectErrors(await still.newPage());
    await page.evaluateOnNewDocument(freshStorageScript);
    if (engine === 'chromium') await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await page.emulateTimezone('UTC');
    await page.evaluateOnNewDocument(fakeClockScript);
    await page.evaluateOnNewDocument(`window.__bookquizClock = ${kFirstClock};`);
    await page.goto(server.url);
    assert.ok(await page.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches), 'motion reduced');
    await waitForScreen(page, font, questionShown(36));
    const first = await grabCanvas(page);
    await new Promise((done) => setTimeout(done, 600));
    const second = await grabCanvas(page);
    let same = true;
    for (let y = 0; y < 400 && same; ++y) for (let x = 0; x < 640; ++x) if (first.at(x, y) !== second.at(x, y)) { same = false; break; }
    assert.ok(same, 'two reads 600 ms apart are the same');
    // The cursor shows, steady: the underline at row 10, column 46.
    assert.equal(hex(second.at(45 * 8 + 3, 9 * 16 + 15)), '#0000AA');
    await closeWithoutErrors(page);
  } finally {
    if (still !== browser) await still.close();
  }
  let page;

  // Hidden: no timer fires for the blink; shown again, it blinks again.
  ({ page } = await firstQuestion());
  const timersIn = (ms) => page.evaluate(async (wait) => {
    let count = 0;
    const real = window.setTimeout;
    window.setTimeout = function (...args) { ++count; return real.apply(this, args); };
    await new Promise((done) => real(done, wait));
    window.setTimeout = real;
    return count;
  }, ms);
  assert.ok(await timersIn(500) > 0, 'the cursor blinks while shown');
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  assert.equal(await timersIn(600), 0, 'no timers while hidden');
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  assert.ok(await timersIn(500) > 0, 'the blink comes back');
  await closeWithoutErrors(page);
});

test('without focus the screen is dimmed; a key or a click brings focus back; Shift+Tab reaches the controls', async () => {
  const { page } = await firstQuestion();
  const state = () => page.evaluate(() => ({
    focus: document.activeElement.id,
    dimmed: getComputedStyle(document.getElementById('canvas')).filter !== 'none',
  }));
  assert.deepEqual(await state(), { focus: 'keyboard', dimmed: false });
  // Shift+Tab: the bell (a key the quiz only beeps at), and the keyboard
  // goes to the page's controls, backwards from the last.
  const before = await bells(page);
  await chord(page, ['Shift'], 'Tab');
  assert.deepEqual(await state(), { focus: 'nine-dot', dimmed: true });
  assert.equal(await bells(page) - before, 1);
  await chord(page, ['Shift'], 'Tab');
  await chord(page, ['Shift'], 'Tab');
  assert.equal((await state()).focus, 'key-labels');
  await page.keyboard.press('Enter');           // the button: the key labels
  await waitForScreen(page, font, (r) => r[24].startsWith('1       2'));
  // A character typed on a control goes to the quiz, with the focus.
  await page.keyboard.type('z');
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 1) === 'z');
  assert.deepEqual(await state(), { focus: 'keyboard', dimmed: false });
  // Tab from the last control comes back to the quiz.
  await chord(page, ['Shift'], 'Tab');
  await page.keyboard.press('Tab');
  assert.deepEqual(await state(), { focus: 'keyboard', dimmed: false });
  // Focus elsewhere, then a click on the screen.
  await page.evaluate(() => document.getElementById('keyboard').blur());
  assert.equal((await state()).dimmed, true);
  await page.click('#canvas');
  assert.deepEqual(await state(), { focus: 'keyboard', dimmed: false });
  await closeWithoutErrors(page);
});

test('9-dot cells at 4:3, as a VGA monitor showed them: the ninth column joins the line-drawing characters', async () => {
  const { page } = await firstQuestion({ viewport: { width: 1366, height: 657 } });
  assert.equal(await page.$eval('#canvas', (c) => c.dataset.cellWidth), '8', 'the default stays 8-dot');
  await page.click('#nine-dot');
  // U+2500 is the line-drawing character 0xC4, a horizontal line.
  await page.keyboard.sendCharacter('\u2500M\u2500');
  const cells = await page.waitForFunction(() => {
    const canvas = document.getElementById('canvas');
    if (canvas.dataset.cellWidth !== '9' || Module.page.speech.entry.text !== '\u2500M\u2500') return null;
    const k = Number(canvas.dataset.pixelScale);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const at = (x, y) => { const i = ((y * k) * canvas.width + x * k) * 4; return (data[i] << 16) | (data[i + 1] << 8) | data[i + 2]; };
    // Columns 46 to 48 of row 10, 9 pixels by 16 each.
    const cell = (column) => [...Array(16).keys()].map((line) =>
      [...Array(9).keys()].map((x) => at((column - 1) * 9 + x, 9 * 16 + line)));
    const r = canvas.getBoundingClientRect();
    return { line: cell(46), letter: cell(47), aspect: r.width / r.height, width: canvas.width / k };
  }, { polling: 50, timeout: 5000 }).then((handle) => handle.jsonValue());
  assert.equal(cells.width, 720);
  assert.ok(Math.abs(cells.aspect - 4 / 3) < 0.01, `4:3, not ${cells.aspect}`);
  const green = 0x00AA00, blue = 0x0000AA;
  // The line, without the cursor (which stands after the text): the ninth
  // column is the eighth, and the line's scan lines reach it.
  let joined = 0;
  for (const line of cells.line) {
    assert.equal(line[8], line[7]);
    if (line[8] === blue) ++joined;
  }
  assert.ok(joined > 0, 'the line reaches the ninth column');
  // A letter: the ninth column is blank.
  assert.ok(cells.letter.every((line) => line[8] === green));
  assert.ok(cells.letter.some((line) => line.slice(0, 8).includes(blue)));
  // Whole pixels only keeps 4:3 too, at any window.
  await page.click('#whole-pixels');
  const windows = [{ width: 1366, height: 657 }, { width: 1920, height: 937 }, { width: 800, height: 600, deviceScaleFactor: 2 }]
    .filter((viewport) => !(cannot.deviceScale && viewport.deviceScaleFactor));
  for (const viewport of windows) {
    const box = await settledBox(page, viewport);
    assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `whole pixels, ${JSON.stringify(viewport)}: ${box.width}x${box.height}`);
  }
  await page.click('#whole-pixels');
  await settledBox(page, { width: 1366, height: 657 });
  // Back to 8-dot: the screen reads as before.
  await page.click('#nine-dot');
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 3) === '\u2500M\u2500');
  await closeWithoutErrors(page);
});

/// A phone's viewport, where the engine can give one; WebKit's pages get
/// the same events in a window of a desktop's size (cannot.touch).
const onAPhone = () => (cannot.touch ? {} : { viewport: { width: 390, height: 844, isMobile: true, hasTouch: true } });

test('a keyboard\'s replacement in the field lands where it is made: a first letter corrected, a letter put in mid-line', async () => {
  // As a phone's autocorrect or suggestion does it: the field's text
  // replaced, the caret where the keyboard leaves it, one input event.
  const { page } = await firstQuestion(onAPhone());
  const line = (r) => textAt(r, 10, 46, 12);
  await page.keyboard.sendCharacter('zephaniah');
  await waitForScreen(page, font, (r) => line(r) === 'zephaniah   ');
  const edits = [
    { value: 'Zephaniah', caret: 9, shown: 'Zephaniah   ' },
    { value: 'Zepxhaniah', caret: 4, shown: 'Zepxhaniah  ' },
    { value: 'Zephaniah', caret: 3, shown: 'Zephaniah   ' },
  ];
  for (const { value, caret, shown } of edits) {
    await page.evaluate((text, at) => {
      const field = document.getElementById('keyboard');
      field.value = text;
      field.setSelectionRange(at, at);
      field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertReplacementText' }));
    }, value, caret);
    await waitForScreen(page, font, (r) => line(r) === shown);
    assert.equal(await page.$eval('#keyboard', (f) => f.value), value);
  }
  // The editor's cursor is at the field's caret: End, then Enter judges.
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  await closeWithoutErrors(page);
});

test('a phone keyboard\'s words: an input method\'s composition goes in once, when it ends; its delete rubs out', async () => {
  // Chromium's input-method events (DevTools protocol).  WebDriver BiDi
  // has no input method: in Firefox the field gets the events one would
  // give it, as Firefox orders them (each step of the composition in the
  // field with an input event marked as composing, then compositionend),
  // and so in WebKit.
  const { page } = await firstQuestion(onAPhone());
  const line = (r) => textAt(r, 10, 46, 12);
  const client = engine === 'chromium' ? await page.createCDPSession() : null;
  for (const word of ['ze', 'phx']) {
    if (client) {
      for (let i = 1; i <= word.length; ++i)
        await client.send('Input.imeSetComposition', { text: word.slice(0, i), selectionStart: i, selectionEnd: i });
      await client.send('Input.insertText', { text: word });
      continue;
    }
    await page.evaluate(async (text) => {
      const field = document.getElementById('keyboard');
      const start = field.selectionStart, end = field.selectionEnd;
      const before = field.value.slice(0, start), after = field.value.slice(end);
      const pause = () => new Promise((done) => setTimeout(done, 0));
      field.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true, data: '' }));
      for (let i = 1; i <= text.length; ++i) {
        const data = text.slice(0, i);
        field.dispatchEvent(new CompositionEvent('compositionupdate', { bubbles: true, data }));
        field.value = before + data + after;
        field.setSelectionRange(start + i, start + i);
        field.dispatchEvent(new InputEvent('input', { bubbles: true, data, isComposing: true,
                                                      inputType: 'insertCompositionText' }));
        await pause();
      }
      field.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: text }));
      await pause();
    }, word);
  }
  await waitForScreen(page, font, (r) => line(r) === 'zephx       ');
  // The field holds the line, so a keyboard's delete takes the character
  // before the caret, as the browser does it for the field.
  await page.evaluate(() => document.execCommand('delete'));
  await waitForScreen(page, font, (r) => line(r) === 'zeph        ');
  assert.equal(await page.$eval('#keyboard', (f) => f.value), 'zeph');
  await typeAtOnce(page, 'aniah\n');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  await closeWithoutErrors(page);
});

// ---- What the page tells the player and a screen reader ------------------

const helpText = (page) => page.evaluate(() => document.getElementById('help').textContent);

test('the help is true for the browser: Keyboard Lock or not, the keys it keeps; on a phone, taps and the key row', async () => {
  // Each engine as it is: Chromium has Keyboard Lock; Firefox has none,
  // and on Linux Ctrl+Q quits it; WebKit has none.
  const expected = {
    chromium: { says: ['outside full screen so do Ctrl+T, Ctrl+W and Ctrl+N', 'hold Esc to leave it'],
                not: ['Ctrl+Q', 'in full screen too'] },
    firefox: { says: ['Ctrl+N and Ctrl+Q, which quits the browser, in full screen too', 'Esc leaves full screen'],
               not: ['hands the whole keyboard', 'hold Esc'] },
    webkit: { says: ['so do Ctrl+T, Ctrl+W and Ctrl+N'], not: ['hands the whole keyboard', 'hold Esc', 'Ctrl+Q'] },
  }[engine];
  const { page } = await firstQuestion();
  let text = await helpText(page);
  for (const phrase of [...expected.says, 'Shift+Tab takes the keyboard', 'Ctrl+Shift+V'])
    assert.ok(text.includes(phrase), `says "${phrase}": ${text}`);
  for (const phrase of [...expected.not, 'Tap the screen']) assert.ok(!text.includes(phrase), `not "${phrase}": ${text}`);
  await closeWithoutErrors(page);
});

test('on a phone the help speaks of taps and the key row, not of chords and Shift+Tab', { skip: cannot.touch }, async () => {
  const phone = engine === 'firefox' ? await launchBrowser({ firefoxPrefs: firefoxPhonePrefs }) : browser;
  try {
    const { page } = await firstQuestion({ viewport: { width: 390, height: 844, isMobile: true, hasTouch: true }, in: phone });
    const text = await helpText(page);
    for (const phrase of ['Tap the screen for the keyboard', 'key row', 'press and hold the screen'])
      assert.ok(text.includes(phrase), `says "${phrase}": ${text}`);
    for (const phrase of ['Shift+Tab', 'Ctrl+W', 'Ctrl+Shift+V', 'Key labels'])
      assert.ok(!text.includes(phrase), `not "${phrase}": ${text}`);
    // Nor the control's own name: no chord on a phone.
    assert.equal(await page.$eval('#key-labels', (b) => b.textContent), 'Key labels');
    await closeWithoutErrors(page);
  } finally {
    if (phone !== browser) await phone.close();
  }
});

test('a half-typed answer: the page asks before it goes; with nothing typed it goes without a word', async () => {
  const { page } = await firstQuestion();
  // The page's answer to a beforeunload event, as the browser asks it.
  const asks = () => page.evaluate(() => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });
  const moments = [
    ['the question, nothing typed', async () => {}, false],
    ['"zeph" typed', () => page.keyboard.type('zeph'), true],
    ['the line cleared with Esc', () => page.keyboard.press('Escape'), false],
    ['typed again, then Enter: the verdict', () => typeLine(page, 'zephaniah'), false],
    ['"y" typed to go again', () => page.keyboard.type('y'), true],
    ['Backspace', () => page.keyboard.press('Backspace'), false],
    ['"n", Enter: the run has ended', () => typeLine(page, 'n'), false],
  ];
  for (const [name, step, asked] of moments) {
    await step();
    await page.waitForFunction((want) => Module.page.speech.entry.text.length > 0 === want ||
                               document.body.dataset.ended === 'yes', { timeout: 2000 }, asked).catch(() => {});
    assert.equal(await asks(), asked, name);
  }
  await page.close();

  // The browser's own prompt, where the tests can see it (WebKitWebDriver
  // gives no prompt events): closing the page with an answer half typed.
  if (engine === 'webkit') return;
  for (const [typed, prompted] of [['zeph', true], ['', false]]) {
    const { page: closing } = await firstQuestion();
    const dialogs = [];
    closing.on('dialog', (dialog) => { dialogs.push(dialog.type()); dialog.accept(); });
    if (typed) {
      await closing.keyboard.type(typed);
      await waitForScreen(closing, font, (r) => textAt(r, 10, 46, typed.length) === typed);
    } else {
      await closing.keyboard.press('ArrowLeft');  // a key of the player's all the same
    }
    await closing.close({ runBeforeUnload: true });
    await new Promise((done) => setTimeout(done, 300));
    assert.deepEqual(dialogs, prompted ? ['beforeunload'] : [], `typed "${typed}"`);
  }
});

test('when keys come back to the quiz from the controls below, the screen comes back into view', async () => {
  // The help below the screen, the controls scrolled to by Shift+Tab.
  const { page } = await firstQuestion({ viewport: { width: 800, height: 540 } });
  const view = () => page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { inView: r.top >= -0.5 && r.bottom <= innerHeight + 0.5, scrolled: scrollY, focus: document.activeElement.id };
  });
  const ways = [
    ['a letter typed on a control', () => page.keyboard.type('z'), 'z'],
    ['Tab from the last control', () => page.keyboard.press('Tab'), 'z'],
    ['a click on a switch', async () => {
      await page.click('#whole-pixels');
      await page.click('#whole-pixels');
    }, 'z'],
  ];
  for (const [name, back, line] of ways) {
    await chord(page, ['Shift'], 'Tab');
    const away = await view();
    assert.ok(!away.inView && away.scrolled > 0 && away.focus === 'nine-dot', `${name}: scrolled away first: ${JSON.stringify(away)}`);
    await back();
    await page.waitForFunction(() => document.activeElement.id === 'keyboard', { timeout: 2000 }).catch(() => {});
    const seen = await view();
    assert.ok(seen.inView && seen.focus === 'keyboard', `${name}: the screen in view: ${JSON.stringify(seen)}`);
    await waitForScreen(page, font, (r) => textAt(r, 10, 46, 2) === line + ' ');
  }
  await closeWithoutErrors(page);
});

test('the display switches are remembered across a reload, and work where the browser keeps no storage', async () => {
  const settings = (page) => page.evaluate(() => ({
    whole: document.getElementById('whole-pixels').checked,
    nine: document.getElementById('nine-dot').checked,
    cellWidth: document.getElementById('canvas').dataset.cellWidth,
  }));
  const reload = async (page) => {
    await page.reload();
    await waitForScreen(page, font, questionShown(36)).catch(() => {});
    await page.waitForFunction(() => document.getElementById('canvas').dataset.cellWidth !== undefined);
  };
  const { page } = await firstQuestion();
  assert.deepEqual(await settings(page), { whole: false, nine: false, cellWidth: '8' });
  await page.click('#whole-pixels');
  await page.click('#nine-dot');
  await reload(page);
  assert.deepEqual(await settings(page), { whole: true, nine: true, cellWidth: '9' }, 'both on after a reload');
  await page.click('#nine-dot');
  await reload(page);
  assert.deepEqual(await settings(page), { whole: true, nine: false, cellWidth: '8' }, 'one off again');
  // Whole pixels in effect: a whole number of device pixels per pixel.
  assert.equal(await page.$eval('#canvas', (c) => Math.round(c.getBoundingClientRect().width * devicePixelRatio) % 640), 0);
  await closeWithoutErrors(page);

  // Storage refused (a browser set to keep nothing, a sandbox): the page
  // plays and its switches work, for the visit.
  const { page: refused } = await firstQuestion({
    before: `Object.defineProperty(window, 'localStorage', { configurable: true,
               get() { throw new DOMException('The storage is refused', 'SecurityError'); } });`,
  });
  await refused.click('#nine-dot');
  assert.deepEqual(await settings(refused), { whole: false, nine: true, cellWidth: '9' });
  await refused.keyboard.type('z');
  await refused.waitForFunction(() => Module.page.speech.entry.text === 'z');
  await closeWithoutErrors(refused);
});

test('screen readers: a main landmark, a one-line field, the screen described by its rows, the question describing the field until the next', async () => {
  const { page } = await firstQuestion();
  const facts = () => page.evaluate(() => {
    const canvas = document.getElementById('canvas'), field = document.getElementById('keyboard');
    const describer = (element) => document.getElementById(element.getAttribute('aria-describedby'));
    return {
      landmark: document.querySelectorAll('main').length === 1 && document.querySelector('main').contains(canvas) &&
                document.querySelector('main').contains(field),
      field: field.tagName + ' ' + field.type,
      screenDescription: describer(canvas).hasAttribute('aria-label') ? 'labelled' : describer(canvas).textContent,
      fieldDescription: describer(field).textContent,
      value: field.value,
    };
  });
  let seen = await facts();
  assert.equal(seen.landmark, true);
  assert.equal(seen.field, 'INPUT text');
  assert.ok(seen.screenDescription.includes('What is the 36 book of the Bible?') &&
            seen.screenDescription.includes('Please enter answer:'), seen.screenDescription);
  const steps = [
    ['the first question', async () => {}, 'What is the 36 book of the Bible? Please enter answer:'],
    ['"Redo from start"', async () => {
      await typeLine(page, 'a,b');
      await waitForScreen(page, font, (r) => textAt(r, 12, 1, 15) === 'Redo from start');
    }, 'What is the 36 book of the Bible? Redo from start Please enter answer:'],
    ['the verdict, asked to go again', async () => {
      await typeLine(page, 'zephaniah');
      await waitForScreen(page, font, (r) => textAt(r, 22, 15, 34) === 'Would you like to go again (y/n)? ');
    }, 'What is the 36 book of the Bible? Redo from start GOOD JOB! Would you like to go again (y/n)?'],
    ['the next question', async () => {
      await setClock(page, kSecondClock);
      await typeLine(page, 'y');
      await waitForScreen(page, font, questionShown(2));
    }, 'What is the 2 book of the Bible? Please enter answer:'],
  ];
  for (const [name, step, description] of steps) {
    await step();
    seen = await facts();
    assert.equal(seen.fieldDescription, description, name);
    assert.ok(seen.screenDescription.includes(description.split('?')[0]), `${name}: the screen's rows: ${seen.screenDescription}`);
  }
  await closeWithoutErrors(page);
});

test('the field is emptied at every end: Enter (while the verdict shows), a break, the run\'s end', async () => {
  const { page } = await firstQuestion();
  const field = () => page.$eval('#keyboard', (f) => [f.value, f.selectionStart]);
  await page.keyboard.type('zephaniah');
  await page.waitForFunction(() => document.getElementById('keyboard').value === 'zephaniah');
  const ends = [
    ['Enter, the verdict showing', () => page.keyboard.press('Enter'), (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!'],
    ['"n", Enter: the run has ended', () => typeLine(page, 'n'), (r) => textAt(r, 22, 49, 1) === 'n'],
    ['Ctrl+C in a new run', async () => {
      await page.keyboard.press('x');             // starts the new run
      await waitForScreen(page, font, (r) => r[9].includes('Please enter answer:'));
      await page.keyboard.type('gen');
      await page.waitForFunction(() => document.getElementById('keyboard').value === 'gen');
      await chord(page, ['Control'], 'KeyC');
    }, (r) => textAt(r, 11, 1, 31) === 'Hit any key to return to system'],
  ];
  for (const [name, end, shown] of ends) {
    await end();
    await waitForScreen(page, font, shown);
    await page.waitForFunction(() => document.getElementById('keyboard').value === '', { timeout: 2000 }).catch(() => {});
    assert.deepEqual(await field(), ['', 0], name);
  }
  await closeWithoutErrors(page);
});

test('the accessibility tree: main, the one-line field described by the question, the screen by its rows',
     { skip: engine !== 'chromium' && 'the accessibility tree is read over the DevTools protocol, which Firefox\'s WebDriver BiDi and WebKitWebDriver do not give' },
     async () => {
  const { page } = await firstQuestion();
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const all = [];
  const walk = (node) => { all.push(node); for (const child of node.children ?? []) walk(child); };
  walk(tree);
  assert.equal(all.filter((n) => n.role === 'main').length, 1, 'one main landmark');
  const field = all.find((n) => n.role === 'textbox' && n.name === 'Your answer');
  assert.ok(field, 'the answer field');
  assert.equal(field.multiline, undefined, 'announced as one line');
  assert.equal(field.description, 'What is the 36 book of the Bible? Please enter answer:');
  const screen = all.find((n) => n.role === 'image' && n.name.startsWith('The quiz\u2019s screen'));
  assert.match(screen.description, /^What is the 36 book of the Bible\? Please enter answer:/);
  await closeWithoutErrors(page);
});

test('under forced colours the screen takes the system\'s text and background colours; the PC\'s otherwise',
     { skip: engine === 'webkit' && 'WebKitGTK has no forced colours and WebKitWebDriver emulates no media features' },
     async () => {
  // Chromium's emulation over the DevTools protocol (on and off while the
  // page runs); Firefox set to use its own colours always (a browser of
  // its own, forced from the start).
  const forced = engine === 'firefox'
    ? await launchBrowser({ firefoxPrefs: { 'browser.display.document_color_use': 2 } }) : browser;
  try {
    const { page: quiz } = await firstQuestion({ in: forced });
    const cdp = engine === 'chromium' ? await quiz.createCDPSession() : null;
    const setForced = (on) => cdp?.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: on ? 'active' : 'none' }] });
    if (cdp) {
      // Forced from the page's start.
      await setForced(true);
      await quiz.reload();
      await waitForScreen(quiz, font, questionShown(36));
    }
    const system = await quiz.evaluate(() => {
      const probe = document.createElement('span');
      probe.style.cssText = 'color: CanvasText; background-color: Canvas';
      document.body.appendChild(probe);
      const rgb = (css) => css.match(/\d+/g).slice(0, 3).reduce((sum, c) => sum * 256 + Number(c), 0);
      const style = getComputedStyle(probe);
      return { forced: matchMedia('(forced-colors: active)').matches, text: rgb(style.color), back: rgb(style.backgroundColor) };
    });
    assert.ok(system.forced, 'forced colours');
    const luminance = (rgb) => [16, 8, 0].map((shift) => {
      const c = ((rgb >> shift) & 255) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    }).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const contrast = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);
    const questionColours = async (fg, bg) => {
      const start = Date.now();
      for (;;) {
        const grab = await grabCanvas(quiz);
        const bitmap = cellBitmap(grab, 8, 15, fg, bg);   // the question's 'W'
        if (bitmap && bitmap.join() === [...font.bitmapOf(0x57)].join()) return true;
        if (Date.now() - start > 3000) return false;
        await new Promise((done) => setTimeout(done, 50));
      }
    };
    assert.ok(await questionColours(system.text, system.back),
              `the question in ${hex(system.text)} on ${hex(system.back)}`);
    assert.ok(contrast(system.text, system.back) >= 4.5);
    // The cursor in the text colour too: the underline of row 10, column 46.
    const seen = await cursorLines(quiz, 10, 46, system.text);
    assert.ok(seen.on, 'the cursor in the system\'s text colour');
    if (engine === 'chromium') {
      await setForced(false);
      assert.ok(await questionColours(kColours.blue, kColours.green), 'blue on green again');
      await setForced(true);
      assert.ok(await questionColours(system.text, system.back), 'forced again');
    }
    await closeWithoutErrors(quiz);
  } finally {
    if (forced !== browser) await forced.close();
  }
});

test('AltGr reported as Ctrl+Alt (as on Windows) types its character',
     { skip: engine === 'webkit' && 'WebKit makes no keyboard event with the AltGraph state (modifierAltGraph), and runs on no Windows' },
     async () => {
  const { page } = await firstQuestion();
  // The keydown events of a German layout's AltGr keys, as Windows gives
  // them: Ctrl and Alt held, and the AltGraph state.
  const keys = [['@', 'KeyQ'], ['\\', 'Minus'], ['{', 'Digit7']];
  for (const [key, code] of keys) {
    await page.evaluate((k, c) => {
      const event = new KeyboardEvent('keydown', { key: k, code: c, ctrlKey: true, altKey: true, modifierAltGraph: true,
                                                   bubbles: true, cancelable: true });
      document.getElementById('keyboard').dispatchEvent(event);
    }, key, code);
  }
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 4) === '@\\{ ');
  await closeWithoutErrors(page);
});

test('Space on a focused control presses it, and types nothing into the quiz', async () => {
  const { page } = await firstQuestion();
  const controls = [
    ['the key labels button', 'key-labels', () => waitForScreen(page, font, (r) => r[24].startsWith('1       2'))],
    ['the whole pixels switch', 'whole-pixels', () => page.waitForFunction(() => document.getElementById('whole-pixels').checked)],
    ['the VGA switch', 'nine-dot', () => page.waitForFunction(() => document.getElementById('canvas').dataset.cellWidth === '9')],
  ];
  for (const [name, id, pressed] of controls) {
    await page.evaluate((which) => document.getElementById(which).focus(), id);
    await page.keyboard.press('Space');
    await pressed();
    assert.equal(await page.evaluate(() => Module.page.speech.entry.text), '', `${name}: nothing typed`);
  }
  await page.keyboard.type('z');
  await page.waitForFunction(() => Module.page.speech.entry.text === 'z');
  await closeWithoutErrors(page);
});

test('reduced motion: the cursor shows after every redraw, at any moment of its blink', async () => {
  const still = engine === 'firefox' ? await launchBrowser({ firefoxPrefs: { 'ui.prefersReducedMotion': 1 } })
    : engine === 'webkit' ? await launchBrowser({ webkit: { reducedMotion: true } }) : browser;
  try {
    const { page: quiz } = await firstQuestion({ in: still });
    if (engine === 'chromium') await quiz.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    assert.ok(await quiz.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches), 'motion reduced');
    // The page hidden and shown again at moments spread over two of the
    // cursor's blinks (a phase is 8/70 s).
    const shown = [];
    for (let moment = 0; moment < 12; ++moment) {
      const bottom = await quiz.evaluate(async (wait) => {
        await new Promise((done) => setTimeout(done, wait));
        for (const hidden of [true, false]) {
          Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
          document.dispatchEvent(new Event('visibilitychange'));
        }
        const canvas = document.getElementById('canvas'), k = Number(canvas.dataset.pixelScale);
        const pixel = canvas.getContext('2d')
          .getImageData((45 * 8 + 3) * k, (9 * 16 + 15) * k, 1, 1).data;   // row 10, column 46, bottom line
        return (pixel[0] << 16) | (pixel[1] << 8) | pixel[2];
      }, 19);
      shown.push(hex(bottom));
    }
    assert.deepEqual(shown, shown.map(() => '#0000AA'));
    await closeWithoutErrors(quiz);
  } finally {
    if (still !== browser) await still.close();
  }
});

test('reduced motion turned off: the blink starts again',
     { skip: engine !== 'chromium' && 'the wish for less motion is a setting of the browser that WebDriver cannot change while a page runs' },
     async () => {
  const { page } = await firstQuestion();
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  let seen = await cursorLines(page, 10, 46, kColours.blue, 600);
  assert.ok(seen.on && !seen.off, 'still while motion is reduced');
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'no-preference' }]);
  seen = await cursorLines(page, 10, 46, kColours.blue);
  assert.ok(seen.on && seen.off, 'blinking again');
  await closeWithoutErrors(page);
});

test('the live region keeps about the last 40 lines, after 50 questions', async () => {
  const { page } = await firstQuestion();
  // 50 wrong answers and as many replies to go again, typed at once.
  await typeAtOnce(page, 'x\ny\n'.repeat(50));
  await page.waitForFunction(() => document.getElementById('announcements').childElementCount > 0 &&
    document.getElementById('announcements').lastElementChild.textContent === 'Please enter answer:' &&
    Module.page.speech.entry.active && Module.page.speech.entry.text === '', { timeout: 20000 });
  const lines = await page.evaluate(() => [...document.querySelectorAll('#announcements > *')].map((p) => p.textContent));
  assert.ok(lines.length >= 30 && lines.length <= 40, `${lines.length} lines`);
  assert.equal(lines.filter((line) => line === 'SORRY TRY AGAIN').length >= 5, true);
  assert.match(lines[lines.length - 2], /^What is the \d+ book of the Bible\?$/);
  await closeWithoutErrors(page);
});

/// A drag of the mouse's left button from one point to another.
async function drag(page, [x0, y0], [x1, y1]) {
  // WebKitWebDriver lets the button go at the end of each set of actions.
  if (engine === 'webkit') {
    const moves = [1, 2, 3, 4].map((i) => ({ type: 'pointerMove', origin: 'viewport', duration: 25,
                                             x: Math.round(x0 + (x1 - x0) * i / 4), y: Math.round(y0 + (y1 - y0) * i / 4) }));
    await page.pointer([{ type: 'pointerMove', origin: 'viewport', x: Math.round(x0), y: Math.round(y0) },
                        { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }]);
    return;
  }
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x1, y1, { steps: 4 });
  await page.mouse.up();
}

/// Records, at each contextmenu and copy event, what the browser has under
/// the pointer and in the field, and what a copy carries.
async function recordClipboard(page) {
  await page.evaluate(() => {
    window.__menus = [];
    window.__copies = [];
    window.addEventListener('contextmenu', (event) => {
      const field = document.getElementById('keyboard');
      window.__menus.push({
        target: event.target.id,
        under: document.elementFromPoint(event.clientX, event.clientY)?.id,
        focus: document.activeElement.id,
        selected: field.value.slice(field.selectionStart, field.selectionEnd),
      });
      // The menu itself is the browser's, beyond the tests' reach.
      event.preventDefault();
    });
    document.addEventListener('copy', (event) => { window.__copies.push(event.clipboardData.getData('text/plain')); });
  });
}

test('the clipboard as a web terminal\'s: a right-click\'s menu is the field\'s, with Paste; select on the screen and copy; no dimming after a middle-click', { skip: cannot.buttons }, async () => {
  const { page } = await firstQuestion();
  await recordClipboard(page);
  const box = await page.$eval('#canvas', (c) => c.getBoundingClientRect().toJSON());
  // The middle of a cell (row and column from 1).
  const cell = (row, column) => [box.x + (column - 0.5) * box.width / 80, box.y + (row - 0.5) * box.height / 25];
  const state = () => page.evaluate(() => ({
    focus: document.activeElement.id,
    dimmed: getComputedStyle(document.getElementById('canvas')).filter !== 'none',
  }));
  // A right-click as a player's: the pointer comes to the place, a few
  // frames go by, then the button.
  const rightClick = async (at) => {
    await page.mouse.move(...at, { steps: 2 });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.mouse.click(...at, { button: 'right' });
  };
  const paste = (text) => page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
    if (event.clipboardData?.getData('text/plain') !== t) Object.defineProperty(event, 'clipboardData', { value: data });
    document.getElementById('keyboard').dispatchEvent(event);
  }, text);

  // A right-click anywhere on the screen: the field is under the pointer,
  // focused, when the menu comes; its Paste types at the cursor.
  await rightClick(cell(3, 60));
  let menus = await page.evaluate(() => window.__menus);
  assert.deepEqual(menus, [{ target: 'keyboard', under: 'keyboard', focus: 'keyboard', selected: '' }]);
  assert.deepEqual(await state(), { focus: 'keyboard', dimmed: false });
  await paste('zeph');
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 5) === 'zeph ');
  // ... and the field is back on the cursor's cell (row 10, column 50).
  const field = await page.$eval('#keyboard', (f) => f.getBoundingClientRect().toJSON());
  assert.ok(Math.abs(field.x - (box.x + 49 * box.width / 80)) < 1 && Math.abs(field.y - (box.y + 9 * box.height / 25)) < 1,
            `the field on the cursor: ${JSON.stringify(field)}`);

  // A middle-click (an X selection's paste): the screen keeps the focus.
  await page.mouse.click(...cell(5, 10), { button: 'middle' });
  assert.deepEqual(await state(), { focus: 'keyboard', dimmed: false });
  // (Where the browser has an X selection, it is pasted into the line:
  // the line typed again.)
  await page.keyboard.press('Escape');
  await page.keyboard.type('zeph');
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 5) === 'zeph ');

  // A drag selects, row by row; the field holds the text, selected, for
  // the menu's Copy; Ctrl+Insert copies it.
  const now = await waitForScreen(page, font, () => true);
  const cases = [
    { from: [8, 15], to: [8, 47], text: 'What is the 36 book of the Bible?' },
    { from: [10, 50], to: [8, 15], text: [now[7].slice(14).trimEnd(), now[8].trimEnd(), now[9].slice(0, 50).trimEnd()].join('\n') },
  ];
  for (const { from, to, text } of cases) {
    await page.evaluate(() => { window.__menus = []; window.__copies = []; });
    await drag(page, cell(...from), cell(...to));
    assert.ok(await page.$$eval('#selection > div', (marks) => marks.length) >= 1, 'the selection is marked');
    await chord(page, ['Control'], 'Insert');
    assert.deepEqual(await page.evaluate(() => window.__copies), [text], `${from} to ${to}`);
    await rightClick(cell(12, 40));
    menus = await page.evaluate(() => window.__menus);
    // (A one-line field holds the rows without their line breaks; the
    // copy event gets them with.)
    assert.deepEqual(menus, [{ target: 'keyboard', under: 'keyboard', focus: 'keyboard', selected: text.replace(/\n/g, '') }]);
    assert.deepEqual(await state(), { focus: 'keyboard', dimmed: false });
  }
  // A key ends the selection: the field is the line's again, and the key
  // is the quiz's.
  await page.keyboard.type('aniah');
  await waitForScreen(page, font, (r) => textAt(r, 10, 46, 10) === 'zephaniah ');
  assert.deepEqual(await page.$eval('#keyboard', (f) => [f.value, f.selectionStart]), ['zephaniah', 9]);
  assert.equal(await page.$$eval('#selection > div', (marks) => marks.length), 0);
  await page.keyboard.press('Enter');
  await waitForScreen(page, font, (r) => textAt(r, 20, 29, 9) === 'GOOD JOB!');
  await closeWithoutErrors(page);
});

test('a long press on a phone\'s screen: the field is under the finger for the browser\'s menu', { skip: cannot.touch }, async () => {
  const phone = engine === 'firefox' ? await launchBrowser({ firefoxPrefs: firefoxPhonePrefs }) : browser;
  try {
    const viewport = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
    const { page } = await firstQuestion({ viewport, in: phone });
    const box = await page.$eval('#canvas', (c) => c.getBoundingClientRect().toJSON());
    const [x, y] = [box.x + box.width * 0.7, box.y + box.height * 0.2];
    // What is under the finger half a second into the press, where the
    // browser's long press looks for what its menu is for.
    await page.evaluate(() => {
      window.addEventListener('pointerdown', (event) => {
        setTimeout(() => { window.__under = document.elementFromPoint(event.clientX, event.clientY)?.id; }, 500);
      }, true);
    });
    if (engine === 'firefox') {
      // puppeteer's touch has an altitude angle that Firefox refuses.
      await page.mainFrame().browsingContext.performActions([{
        type: 'pointer', id: '__bookquiz_finger', parameters: { pointerType: 'touch' },
        actions: [
          { type: 'pointerMove', x: Math.round(x), y: Math.round(y) },
          { type: 'pointerDown', button: 0, width: 1, height: 1, pressure: 0.5 },
          { type: 'pause', duration: 700 },
          { type: 'pointerUp', button: 0 },
        ],
      }]);
    } else {
      await page.touchscreen.touchStart(x, y);
      await new Promise((done) => setTimeout(done, 700));
      await page.touchscreen.touchEnd();
    }
    assert.equal(await page.evaluate(() => window.__under), 'keyboard');
    await closeWithoutErrors(page);
  } finally {
    if (phone !== browser) await phone.close();
  }
});
