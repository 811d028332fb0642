// The page's side of bookquiz in a browser: the canvas that shows the 80x25
// cells in an 8x16 code page 437 font and the PC palette, the keyboard, the
// clock, the bell, and the screen's text for screen readers.  Built into the
// program's one script (emcc --pre-js); the program calls Module.page.
(function () {
  'use strict';
  const kCellWidth = 8;
  const kCellHeight = 16;
  const kFontFile = 'cp437-8x16.bin';

  // The PC's 16 text colours.
  const kPalette = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  ];
  // The canvas's pixels as 32-bit words in memory order (RGBA bytes).
  const kPixels = kPalette.map((rgb) =>
    ((0xFF << 24) | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >>> 16)) >>> 0);

  // The VGA's blink rates at its 70 Hz text-mode refresh: the cursor turns
  // every 8 frames, blinking characters every 16.
  const kCursorPhaseMs = 8000 / 70;
  const kBlinkPhaseMs = 16000 / 70;

  // The scan lines of a cell that the two cursor shapes cover: the bottom
  // two of the 16 (the underline) and the lower half.
  const kCursorFirstLine = [kCellHeight, kCellHeight - 2, kCellHeight / 2];

  const page = {
    font: null,            // 256 glyphs of 16 bytes, bit 7 leftmost
    width: 0,
    height: 0,
    cells: new Uint8Array(0),   // what the canvas shows, two bytes a cell
    drawn: false,
    cursor: { row: 1, column: 1, shape: 0 },
    cursorSince: 0,
    blinkTimer: 0,
    canvas: null,
    context: null,
    image: null,
    pixels: null,
    dirty: null,           // [top, left, bottom, right]: the cells drawn since the image was put, from 0
    rows: [],              // the live region's row elements
    glyphText: [],         // code page 437 byte -> its glyph as a string
    wakeUp: null,
    ready: false,
    audio: null,
    bells: 0,
  };
  Module.page = page;

  // ---- Loading ---------------------------------------------------------------

  // The module and the font are asked for as the script starts (the page's
  // <link rel="preload"> elements have them on the way already, and name
  // them: the build gives each file a name of its own content), so neither
  // waits for the other or for the script.
  const kLoadFailed = 'The quiz could not be loaded. Check your connection and reload the page.';
  // A browser that keeps a page opened as a file from the files beside it.
  const kLoadFailedFromFile = 'The quiz could not be loaded from a file in this browser. ' +
                              'Open it from a web server (python3 -m http.server -d build-web), or in another browser.';
  function fileOf(id, fallback) {
    const link = document.getElementById(id);
    return link ? link.getAttribute('href') : fallback;
  }
  function fetchFile(name) {
    return fetch(name, { credentials: 'same-origin' }).then((response) => {
      if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
      return response;
    });
  }
  const moduleResponse = fetchFile(fileOf('module-file', 'bookquiz.wasm'));
  const fontFile = fileOf('font-file', kFontFile);
  const fontBytes = fetchFile(fontFile).then((response) => response.arrayBuffer());
  // Settled here, so that a failure is reported once, by the step that waits.
  moduleResponse.catch(() => {});
  fontBytes.catch(() => {});

  page.loadFailed = function (error) {
    console.error('bookquiz: ' + error);
    if (!page.failed) page.fail(location.protocol === 'file:' ? kLoadFailedFromFile : kLoadFailed);
    page.failed = true;
  };

  Module.instantiateWasm = function (imports, receiveInstance) {
    moduleResponse
      .then((response) => {
        // Compiled while it downloads where the server names it
        // application/wasm; otherwise from the whole file.
        const fromBytes = (copy) => copy.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
        if (typeof WebAssembly.instantiateStreaming !== 'function') return fromBytes(response);
        const copy = response.clone();
        return WebAssembly.instantiateStreaming(response, imports).catch(() => fromBytes(copy));
      })
      .then((result) => receiveInstance(result.instance, result.module))
      .catch(page.loadFailed);
    return {};
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    // The program starts once the font is loaded and the page is set up.
    if (document.readyState === 'loading') {
      addRunDependency('bookquiz-page');
      document.addEventListener('DOMContentLoaded', () => removeRunDependency('bookquiz-page'));
    }
    addRunDependency('bookquiz-font');
    fontBytes
      .then((buffer) => {
        if (buffer.byteLength !== 256 * kCellHeight) throw new Error(fontFile + ': not an 8x16 font');
        page.font = new Uint8Array(buffer);
        removeRunDependency('bookquiz-font');
        // The program has started (or starts once the page is set up): the
        // offline copy's files are asked for no sooner.
        if (document.readyState === 'complete') registerServiceWorker();
        else window.addEventListener('load', registerServiceWorker);
      })
      .catch(page.loadFailed);
  });

  // The service worker keeps the page's files, so that after one visit the
  // quiz loads without the network; where the page is not served over
  // http(s) or the browser has none, the page is the same without it.
  function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('bookquiz: no offline copy: ' + error));
  }

  Module.onRuntimeInitialized = () => {
    for (let byte = 0; byte < 256; ++byte)
      page.glyphText.push(String.fromCodePoint(Module._bookquiz_cp437_glyph(byte)));
    page.keyEvent = Module.cwrap('bookquiz_key_event', 'number', ['string', 'string', 'number']);
    page.textTyped = Module.cwrap('bookquiz_text_typed', null, ['string']);
    page.ready = true;
  };
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.error(text);
  // A program that stops on an error says so to the player in plain words;
  // Emscripten's own text goes to the console.
  Module.onAbort = (what) => {
    if (!page.ready) {
      page.loadFailed(what);
      return;
    }
    console.error('bookquiz: ' + what);
    page.fail('The quiz stopped after an error. Reload the page to start again.');
  };

  // ---- Drawing -------------------------------------------------------------

  page.setUpScreen = function (width, height) {
    page.width = width;
    page.height = height;
    page.cells = new Uint8Array(width * height * 2);
    page.canvas.width = width * kCellWidth;
    page.canvas.height = height * kCellHeight;
    page.context = page.canvas.getContext('2d', { alpha: false });
    page.image = page.context.createImageData(page.canvas.width, page.canvas.height);
    page.pixels = new Uint32Array(page.image.data.buffer);
    const region = document.getElementById('screen-text');
    region.replaceChildren();
    page.rows = [];
    for (let row = 0; row < height; ++row) {
      const line = document.createElement('div');
      region.appendChild(line);
      page.rows.push(line);
    }
    page.fitToWindow();
  };

  function cursorVisible(now) {
    if (page.cursor.shape === 0) return false;
    return Math.floor((now - page.cursorSince) / kCursorPhaseMs) % 2 === 0;
  }
  function blinkVisible(now) {
    return Math.floor(now / kBlinkPhaseMs) % 2 === 0;
  }

  // Draws cell `index` (row-major from 0) into the image.
  function drawCell(index, now) {
    const ch = page.cells[index * 2];
    const attr = page.cells[index * 2 + 1];
    const fg = kPixels[attr & 15];
    const bg = kPixels[(attr >> 4) & 7];
    const hideText = (attr & 128) !== 0 && !blinkVisible(now);
    const row = Math.floor(index / page.width);
    const column = index % page.width;
    const dirty = page.dirty;
    if (dirty === null) {
      page.dirty = [row, column, row, column];
    } else {
      dirty[0] = Math.min(dirty[0], row);
      dirty[1] = Math.min(dirty[1], column);
      dirty[2] = Math.max(dirty[2], row);
      dirty[3] = Math.max(dirty[3], column);
    }
    let firstCursorLine = kCellHeight;
    if (page.cursor.row - 1 === row && page.cursor.column - 1 === column && cursorVisible(now))
      firstCursorLine = kCursorFirstLine[page.cursor.shape];
    const stride = page.canvas.width;
    let at = row * kCellHeight * stride + column * kCellWidth;
    for (let line = 0; line < kCellHeight; ++line, at += stride) {
      const bits = line >= firstCursorLine ? 0xFF : hideText ? 0 : page.font[ch * kCellHeight + line];
      for (let x = 0; x < kCellWidth; ++x) page.pixels[at + x] = (bits & (0x80 >> x)) ? fg : bg;
    }
  }

  // Puts the part of the image drawn since the last time on the canvas.
  function putDrawn() {
    const dirty = page.dirty;
    if (dirty === null) return;
    page.dirty = null;
    // Not destructured: Emscripten 3.1.6's optimizer of this script loses such names.
    const top = dirty[0], left = dirty[1], bottom = dirty[2], right = dirty[3];
    page.context.putImageData(page.image, 0, 0, left * kCellWidth, top * kCellHeight,
                              (right - left + 1) * kCellWidth, (bottom - top + 1) * kCellHeight);
  }

  function cellIndex(row, column) { return (row - 1) * page.width + (column - 1); }

  function rowText(row) {
    let text = '';
    for (let column = 0; column < page.width; ++column)
      text += page.glyphText[page.cells[(row * page.width + column) * 2]];
    return text.trim();
  }

  // The program's Flush: the cells and the cursor as they are now.
  page.show = function (cellsPointer, width, height, cursorRow, cursorColumn, shape) {
    if (width !== page.width || height !== page.height) {
      page.setUpScreen(width, height);
      page.drawn = false;
    }
    const now = performance.now();
    const fresh = HEAPU8.subarray(cellsPointer, cellsPointer + width * height * 2);
    const oldCursor = cellIndex(page.cursor.row, page.cursor.column);
    const cursorMoved = cursorRow !== page.cursor.row || cursorColumn !== page.cursor.column ||
                        shape !== page.cursor.shape;
    if (cursorMoved) {
      page.cursor = { row: cursorRow, column: cursorColumn, shape: shape };
      page.cursorSince = now;  // a cursor that has just moved shows at once
    }
    // Rows in top-to-bottom order, as the cells are gone through.
    const changedRows = new Set();
    let anyBlinking = false;
    for (let i = 0; i < width * height; ++i) {
      const ch = fresh[i * 2], attr = fresh[i * 2 + 1];
      if (attr & 128) anyBlinking = true;
      if (page.drawn && ch === page.cells[i * 2] && attr === page.cells[i * 2 + 1]) continue;
      page.cells[i * 2] = ch;
      page.cells[i * 2 + 1] = attr;
      drawCell(i, now);
      changedRows.add(Math.floor(i / width));
    }
    if (cursorMoved) {
      drawCell(oldCursor, now);
      drawCell(cellIndex(cursorRow, cursorColumn), now);
    }
    page.drawn = true;
    putDrawn();
    for (const row of changedRows) {
      const text = rowText(row);
      if (page.rows[row].textContent !== text) page.rows[row].textContent = text;
    }
    page.scheduleBlink(anyBlinking);
  };

  // Blinking: a timer runs only while the cursor shows or a cell blinks
  // (`anyBlinking`: a cell of the screen shown has the blink bit).
  page.scheduleBlink = function (anyBlinking) {
    clearTimeout(page.blinkTimer);
    if (page.cursor.shape === 0 && !anyBlinking) return;
    const now = performance.now();
    const nextCursor = kCursorPhaseMs - ((now - page.cursorSince) % kCursorPhaseMs);
    const nextBlink = kBlinkPhaseMs - (now % kBlinkPhaseMs);
    const wait = page.cursor.shape !== 0 && (!anyBlinking || nextCursor < nextBlink) ? nextCursor : nextBlink;
    page.blinkTimer = setTimeout(() => {
      const later = performance.now();
      if (anyBlinking) {
        for (let i = 0; i < page.width * page.height; ++i) if (page.cells[i * 2 + 1] & 128) drawCell(i, later);
      }
      if (page.cursor.shape !== 0) drawCell(cellIndex(page.cursor.row, page.cursor.column), later);
      putDrawn();
      page.scheduleBlink(anyBlinking);
    }, wait + 1);
  };

  // The largest whole-number scale of device pixels that fits the window,
  // so that every font pixel is a crisp square.
  page.fitToWindow = function () {
    if (!page.canvas || !page.canvas.width) return;
    const ratio = window.devicePixelRatio || 1;
    const controls = document.fullscreenElement ? 0 : document.getElementById('below').offsetHeight;
    const spaceWidth = window.innerWidth * ratio;
    const spaceHeight = Math.max(0, window.innerHeight - controls - 16) * ratio;
    const scale = Math.max(1, Math.floor(Math.min(spaceWidth / page.canvas.width,
                                                  spaceHeight / page.canvas.height)));
    page.canvas.style.width = (page.canvas.width * scale / ratio) + 'px';
    page.canvas.style.height = (page.canvas.height * scale / ratio) + 'px';
    page.scale = scale;
  };

  // ---- The bell -------------------------------------------------------------

  // An 800 Hz square wave for a fifth of a second, the PC speaker's beep;
  // where the browser gives no sound, the border flashes instead.
  page.bell = function () {
    ++page.bells;
    document.body.dataset.bells = String(page.bells);
    const audio = page.audio;
    if (audio && audio.state === 'running') {
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      oscillator.type = 'square';
      oscillator.frequency.value = 800;
      gain.gain.value = 0.08;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      oscillator.stop(audio.currentTime + 0.2);
      return;
    }
    const screen = document.getElementById('screen');
    screen.classList.remove('flash');
    void screen.offsetWidth;  // restarts the animation
    screen.classList.add('flash');
  };

  // Browsers start sound only after the user's first gesture.
  function wakeAudio() {
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType) return;
    if (!page.audio) {
      try { page.audio = new AudioContextType(); } catch (error) { return; }
    }
    if (page.audio.state === 'suspended') page.audio.resume().catch(() => {});
  }

  // ---- The clock ------------------------------------------------------------

  // The local time of day, truncated to hundredths, packed as HHMMSSCC.
  page.timeOfDay = function () {
    const now = new Date();
    return now.getHours() * 1000000 + now.getMinutes() * 10000 + now.getSeconds() * 100 +
           Math.floor(now.getMilliseconds() / 10);
  };

  // ---- Waiting and the end ---------------------------------------------------

  page.waitForInput = function () {
    return new Promise((resolve) => { page.wakeUp = resolve; });
  };
  page.wake = function () {
    const resolve = page.wakeUp;
    page.wakeUp = null;
    if (resolve) resolve();
  };

  page.ended = function (ended) {
    const status = document.getElementById('status');
    status.textContent = ended
      ? 'The quiz has ended. Press any key or click the screen to start it again.'
      : '';
    document.body.dataset.ended = ended ? 'yes' : 'no';
  };

  page.log = function (text) { console.log(text); };

  page.fail = function (text) {
    document.getElementById('status').textContent = text;
    document.body.dataset.failed = 'yes';
  };

  // ---- The keyboard ---------------------------------------------------------

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.metaKey ? 8 : 0) |
           (event.getModifierState && event.getModifierState('AltGraph') ? 16 : 0);
  }

  function keyboardField() { return document.getElementById('keyboard'); }
  function focusKeyboard() { keyboardField().focus({ preventScroll: true }); }

  function onKeyDown(event) {
    if (!page.ready) return;
    if (event.target instanceof HTMLButtonElement) return;
    // An input method or a phone keyboard: its text comes as input events.
    if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
    wakeAudio();
    if (page.keyEvent(event.key, event.code, modifiersOf(event))) event.preventDefault();
  }

  // What the hidden text field receives without a keydown of its own: a
  // phone's on-screen keyboard, an input method's finished text.
  function onInput(event) {
    const field = keyboardField();
    if (event.isComposing) return;
    if (page.ready) {
      if (event.inputType === 'deleteContentBackward') Module._bookquiz_control_key(8);
      else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') Module._bookquiz_control_key(13);
      else if (field.value) page.textTyped(field.value);
    }
    field.value = '';
  }

  function onPaste(event) {
    if (!page.ready) return;
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    event.preventDefault();
    if (text) page.textTyped(text);
    keyboardField().value = '';
  }

  function setUpPage() {
    page.canvas = document.getElementById('canvas');
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('paste', onPaste);
    const field = keyboardField();
    field.addEventListener('input', onInput);
    field.addEventListener('compositionend', () => {
      if (page.ready && field.value) page.textTyped(field.value);
      field.value = '';
    });
    document.getElementById('screen').addEventListener('click', () => {
      wakeAudio();
      focusKeyboard();
      if (page.ready) Module._bookquiz_click();
    });
    document.getElementById('full-screen').addEventListener('click', async () => {
      const screen = document.getElementById('screen');
      try {
        await screen.requestFullscreen({ navigationUI: 'hide' });
        // In full screen the page may take the browser's own keys too
        // (Ctrl+T, Ctrl+W, Ctrl+N).
        if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
      } catch (error) {
        console.warn('full screen: ' + error);
      }
      focusKeyboard();
    });
    document.getElementById('key-labels').addEventListener('click', () => {
      if (page.ready) Module._bookquiz_control_key(20);  // Ctrl+T
      focusKeyboard();
    });
    document.addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock)
        navigator.keyboard.unlock();
      page.fitToWindow();
    });
    window.addEventListener('resize', page.fitToWindow);
    focusKeyboard();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUpPage);
  else setUpPage();
})();
