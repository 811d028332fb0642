// The page's side of bookquiz in a browser: the canvas that shows the 80x25
// cells in an 8x16 code page 437 font and the PC palette, the keyboard, the
// clock, the bell, and the screen's text for screen readers.  Built into the
// program's one script (emcc --pre-js); the program calls Module.page.
(function () {
  'use strict';
  // A cell is 8 pixels wide, or 9 as a VGA monitor showed the text screen.
  const kCellWidth = 8;
  const kVgaCellWidth = 9;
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

  // ---- Calls into the program ------------------------------------------------

  // Calls an exported C function with strings put on the C stack, which is
  // given back afterwards, and gives the function's own return value.
  // Called straight rather than through cwrap: while the program waits for
  // a key (suspended by Asyncify) cwrap would hand back a Promise, and
  // leave the strings on the stack.
  function callWithStrings(exported, strings, numbers) {
    const top = stackSave();
    try {
      const args = [];
      for (const text of strings) {
        const size = lengthBytesUTF8(text) + 1;
        const at = stackAlloc(size);
        stringToUTF8(text, at, size);
        args.push(at);
      }
      return exported.apply(null, args.concat(numbers));
    } finally {
      stackRestore(top);
    }
  }
  /// A keydown: true when the page should keep it from the browser.
  page.keyEvent = (key, code, modifiers) =>
    callWithStrings(Module._bookquiz_key_event, [key, code], [modifiers]) !== 0;
  page.textTyped = (text) => { callWithStrings(Module._bookquiz_text_typed, [text], []); };

  // ---- Loading ---------------------------------------------------------------

  // The module and the font are asked for as the script starts (the page's
  // head has them on the way already, and names them: the build gives each
  // file a name of its own content), so neither waits for the other or for
  // the script.
  const kLoadFailed = 'The quiz could not be loaded. Check your connection and reload the page.';
  // A browser that keeps a page opened as a file from the files beside it.
  const kLoadFailedFromFile = 'The quiz could not be loaded from a file in this browser. ' +
                              'Open it from a web server (python3 -m http.server -d build-web), or in another browser.';
  function fileOf(key, fallback) {
    const files = document.getElementById('files');
    return (files && files.dataset[key]) || fallback;
  }
  function fetchFile(name) {
    const started = window.bookquizFiles && window.bookquizFiles[name];
    return (started || fetch(name, { credentials: 'same-origin' })).then((response) => {
      if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
      return response;
    });
  }
  const moduleResponse = fetchFile(fileOf('module', 'bookquiz.wasm'));
  const fontFile = fileOf('font', kFontFile);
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

  // Whether the player asked for no motion: the cursor then stands still
  // and blinking characters stay shown.
  const reducedMotion = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  function stillScreen() { return reducedMotion !== null && reducedMotion.matches; }

  page.setUpScreen = function (width, height) {
    page.width = width;
    page.height = height;
    page.cells = new Uint8Array(width * height * 2);
    setUpImage();
    const region = document.getElementById('screen-text');
    region.replaceChildren();
    page.rows = [];
    page.spoken = [];
    for (let row = 0; row < height; ++row) {
      const line = document.createElement('div');
      region.appendChild(line);
      page.rows.push(line);
      page.spoken.push('');
    }
    page.fitToWindow();
  };

  // The image in the PC's own pixels, one per font pixel; the canvas
  // shows it at `page.pixelScale` canvas pixels per image pixel.
  function setUpImage() {
    page.cellWidth = document.getElementById('nine-dot').checked ? kVgaCellWidth : kCellWidth;
    page.source = document.createElement('canvas');
    page.source.width = page.width * page.cellWidth;
    page.source.height = page.height * kCellHeight;
    page.sourceContext = page.source.getContext('2d', { alpha: false });
    page.image = page.sourceContext.createImageData(page.source.width, page.source.height);
    page.pixels = new Uint32Array(page.image.data.buffer);
    page.pixelScale = 0;
    page.canvas.dataset.cellWidth = String(page.cellWidth);
  }

  // The 8-dot or 9-dot cells, as the control says: the image drawn anew.
  function cellWidthChanged() {
    if (!page.source) return;
    setUpImage();
    if (page.drawn) {
      const now = performance.now();
      for (let i = 0; i < page.width * page.height; ++i) drawCell(i, now);
      page.dirty = null;
    }
    page.fitToWindow();
  }

  function cursorVisible(now) {
    if (page.cursor.shape === 0) return false;
    if (stillScreen()) return true;
    return Math.floor((now - page.cursorSince) / kCursorPhaseMs) % 2 === 0;
  }
  function blinkVisible(now) {
    if (stillScreen()) return true;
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
    const cellWidth = page.cellWidth;
    const stride = page.source.width;
    // In 9-dot cells the ninth column repeats the eighth for the line
    // drawing characters 0xC0 to 0xDF, so that their lines join; it is
    // blank for the others.
    const joins = cellWidth === kVgaCellWidth && ch >= 0xC0 && ch <= 0xDF;
    const pixels = page.pixels, font = page.font;
    let at = row * kCellHeight * stride + column * cellWidth;
    for (let line = 0; line < kCellHeight; ++line, at += stride) {
      const cursorLine = line >= firstCursorLine;
      const bits = cursorLine ? 0xFF : hideText ? 0 : font[ch * kCellHeight + line];
      // A blank scan line (most of a screen, all of a space) in one step:
      // the first screen is drawn before the browser has compiled this.
      if (bits === 0) {
        pixels.fill(bg, at, at + cellWidth);
        continue;
      }
      for (let x = 0; x < kCellWidth; ++x) pixels[at + x] = (bits & (0x80 >> x)) ? fg : bg;
      if (cellWidth === kVgaCellWidth)
        pixels[at + 8] = cursorLine || (joins && (bits & 1)) ? fg : bg;
    }
  }

  // Puts the part of the image drawn since the last time on the canvas:
  // straight at one canvas pixel per image pixel, otherwise enlarged
  // without smoothing to the canvas's whole-number scale.
  function putDrawn() {
    const dirty = page.dirty;
    if (dirty === null) return;
    page.dirty = null;
    // Not destructured: Emscripten 3.1.6's optimizer of this script loses such names.
    const x = dirty[1] * page.cellWidth, y = dirty[0] * kCellHeight;
    const w = (dirty[3] - dirty[1] + 1) * page.cellWidth, h = (dirty[2] - dirty[0] + 1) * kCellHeight;
    putImagePart(x, y, w, h);
  }
  function putImagePart(x, y, w, h) {
    const k = page.pixelScale;
    if (k === 1) {
      page.context.putImageData(page.image, 0, 0, x, y, w, h);
      return;
    }
    page.sourceContext.putImageData(page.image, 0, 0, x, y, w, h);
    page.context.imageSmoothingEnabled = false;
    page.context.drawImage(page.source, x, y, w, h, x * k, y * k, w * k, h * k);
  }

  function cellIndex(row, column) { return (row - 1) * page.width + (column - 1); }

  // The glyphs of a row's cells from `from` to `to` (columns from 0).
  function rowGlyphs(row, from, to) {
    let text = '';
    for (let column = from; column < to; ++column)
      text += page.glyphText[page.cells[(row * page.width + column) * 2]];
    return text;
  }
  function rowText(row) { return rowGlyphs(row, 0, page.width).trim(); }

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
    // The page's layout is read before anything of it is changed: the
    // field is placed first, then the rows get their text, and last the
    // field its line (in a focused field that lays the page out at once,
    // with all of the key's changes).
    if (cursorMoved) placeField();
    const entryEnded = shape === 0 && page.entryActive;
    if (entryEnded) endEntry();
    for (const row of changedRows) {
      const text = rowText(row);
      if (page.rows[row].textContent !== text) page.rows[row].textContent = text;
    }
    speakRows(changedRows);
    if (entryEnded) setField('', 0);
    else if (page.entryActive) setField(page.entryText, page.entryCursor);
    page.anyBlinking = anyBlinking;
    page.scheduleBlink();
  };

  // Blinking: a timer runs only while the cursor shows or a cell blinks
  // (`page.anyBlinking`: a cell of the screen shown has the blink bit),
  // and neither while the page is hidden nor for a player who asked for
  // no motion.
  page.scheduleBlink = function () {
    clearTimeout(page.blinkTimer);
    page.blinkTimer = 0;
    const anyBlinking = page.anyBlinking;
    if (page.cursor.shape === 0 && !anyBlinking) return;
    if (document.hidden || stillScreen()) return;
    const now = performance.now();
    const nextCursor = kCursorPhaseMs - ((now - page.cursorSince) % kCursorPhaseMs);
    const nextBlink = kBlinkPhaseMs - (now % kBlinkPhaseMs);
    const wait = page.cursor.shape !== 0 && (!anyBlinking || nextCursor < nextBlink) ? nextCursor : nextBlink;
    page.blinkTimer = setTimeout(() => {
      redrawBlinking();
      page.scheduleBlink();
    }, wait + 1);
  };
  // Draws the blinking cells and the cursor as they should look now.
  function redrawBlinking() {
    if (!page.drawn) return;
    const later = performance.now();
    if (page.anyBlinking) {
      for (let i = 0; i < page.width * page.height; ++i) if (page.cells[i * 2 + 1] & 128) drawCell(i, later);
    }
    if (page.cursor.shape !== 0) drawCell(cellIndex(page.cursor.row, page.cursor.column), later);
    putDrawn();
  }
  function motionChanged() {
    redrawBlinking();
    page.scheduleBlink();
  }

  // ---- The screen's size -----------------------------------------------------

  // The share of the window's limiting side below which a whole-number
  // scale gives way to a finer one.
  const kLeastFill = 0.85;
  // The least width beside the screen that the help is put into.
  const kLeastSideWidth = 220;

  // Chooses the screen's size from the whole window.  A whole number of
  // device pixels per font pixel where that fills most of the window (or
  // always, with "Whole pixels only"); otherwise the image is enlarged
  // without smoothing to the next whole number and the browser shrinks it
  // smoothly to fit: sharp, with no uneven pixel columns.  The help goes
  // beside the screen where there is room, otherwise below it (below the
  // fold when the screen takes the window's height).  CSS size first, so
  // that the page never lays out a canvas wider than the window.  The
  // 9-dot cells are shown at 4:3, as on a VGA monitor: their pixels are
  // not square, so they are always enlarged and then shrunk smoothly.
  page.fitToWindow = function () {
    if (!page.canvas || !page.source) return;
    const body = document.body;
    const root = document.documentElement;
    const full = document.fullscreenElement != null;
    const wholeOnly = document.getElementById('whole-pixels').checked;
    const ratio = window.devicePixelRatio || 1;
    const imageWidth = page.source.width, imageHeight = page.source.height;
    const vga = page.cellWidth === kVgaCellWidth;
    // The image's width on the screen, in pixels of its height.
    const shownWidth = vga ? imageHeight * 4 / 3 : imageWidth;
    for (let pass = 0; pass < 2; ++pass) {
      // The window without the part an on-screen keyboard covers (the
      // visual viewport, at no pinch zoom).  First as if it had no scroll
      // bar, whether or not the layout before had one: the help beside the
      // screen needs none, where the help below it scrolls.  Then, if the
      // layout chosen needs one after all, within it.
      const clientWidth = root.clientWidth;
      const bar = pass === 0 && root.scrollHeight > root.clientHeight
        ? Math.max(0, window.innerWidth - clientWidth) : 0;
      let width = full ? window.innerWidth : clientWidth + bar;
      let height = window.innerHeight;
      const visual = window.visualViewport;
      if (visual) {
        width = Math.min(width, visual.width * visual.scale + (full ? 0 : bar));
        height = Math.min(height, visual.height * visual.scale);
      }
      const pad = full ? 0 : width < 700 ? 4 : 8;
      const spaceWidth = Math.max(1, width - 2 * pad), spaceHeight = Math.max(1, height - 2 * pad);
      const widthLimits = spaceWidth / shownWidth <= spaceHeight / imageHeight;
      const fitScale = Math.min(spaceWidth * ratio / shownWidth, spaceHeight * ratio / imageHeight);
      const whole = Math.floor(fitScale);
      const filled = widthLimits ? whole * imageWidth / ratio / width : whole * imageHeight / ratio / height;
      let deviceWidth, deviceHeight, pixelScale;
      if (!vga && whole >= 1 && (wholeOnly || filled >= kLeastFill)) {
        deviceWidth = whole * imageWidth;
        deviceHeight = whole * imageHeight;
        pixelScale = 1;
        page.canvas.classList.remove('smooth');
      } else {
        deviceWidth = Math.floor(fitScale * shownWidth);
        deviceHeight = Math.floor(fitScale * imageHeight);
        pixelScale = Math.max(1, Math.ceil(fitScale));
        page.canvas.classList.add('smooth');
      }
      const cssWidth = deviceWidth / ratio, cssHeight = deviceHeight / ratio;
      page.canvas.style.width = cssWidth + 'px';
      page.canvas.style.height = cssHeight + 'px';
      const screen = document.getElementById('screen');
      screen.style.padding = pad + 'px';
      const side = !full && width - cssWidth - 2 * pad >= kLeastSideWidth;
      body.classList.toggle('side', side);
      body.classList.toggle('stack', !side);
      // Stacked under a screen that takes the window's height, the help
      // starts below the fold.
      body.classList.toggle('tall', !side && !widthLimits);
      document.getElementById('below').style.width =
        side ? Math.min(380, Math.floor(width - cssWidth - 2 * pad - 16)) + 'px' : '';
      if (pixelScale !== page.pixelScale) {
        page.pixelScale = pixelScale;
        page.canvas.width = imageWidth * pixelScale;
        page.canvas.height = imageHeight * pixelScale;
        page.canvas.dataset.pixelScale = String(pixelScale);
        // Desynchronized: a change goes to the display without a commit
        // of the whole page, so the blink of one cell costs little even
        // when the canvas is enlarged (in software the commit copies the
        // whole canvas; it looks the same either way).
        page.context = page.canvas.getContext('2d', { alpha: false, desynchronized: true });
        // Before the first screen the image is blank, as the new canvas is.
        if (page.drawn) putImagePart(0, 0, imageWidth, imageHeight);
      }
      page.scale = deviceHeight / imageHeight;
      // Once more, within the scroll bar, if the layout chosen has one.
      if (full || root.clientWidth === clientWidth + bar) break;
    }
    placeField();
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

  // ---- The line being entered, for screen readers -------------------------

  // The program's line at each wait for a key: the hidden text field holds
  // its text with the selection at the editor's cursor, so a screen
  // reader's own echo and caret reading follow the line.  The program
  // shows its screen right after, and the field gets the line then, once
  // the canvas has the key's change.
  page.entry = function (bytes, cursor, fresh) {
    let text = '';
    for (let i = 0; i < bytes.length; ++i) text += page.glyphText[bytes[i]];
    page.entryActive = true;
    page.entryText = text;
    page.entryCursor = cursor;
    if (fresh) page.freshEntry = true;
  };

  function endEntry() {
    page.entryActive = false;
    page.entryText = '';
    page.entryCursor = 0;
  }

  // What the field holds as the program last gave it; an edit by a phone
  // keyboard or an input method is told apart from it.  Its selection is
  // not read back (in a focused field that costs a layout): the caret is
  // where it was last put (`page.fieldCursor`; -1 once the browser or the
  // player may have moved it), or at the end of a value just written.
  function setField(text, cursor) {
    const field = keyboardField();
    page.fieldText = text;
    let caret = page.fieldCursor;
    if (field.value !== text) {
      field.value = text;
      caret = text.length;
    }
    if (caret !== cursor) field.setSelectionRange(cursor, cursor);
    page.fieldCursor = cursor;
  }
  page.fieldCursor = -1;

  // Rows the live region announces: a row whose text is new (the entry's
  // own text left out, so typing is not read back as whole rows), each
  // once; in the screen that comes with a new entry every changed row is
  // read, so that a question or prompt asked again is heard again.
  function speakRows(changedRows) {
    const spoken = [];
    const fresh = page.freshEntry === true;
    page.freshEntry = false;
    // Where the entry's text stands: from (startRow, startColumn) on.
    let startRow = -1, startColumn = 0, endRow = -1;
    if (page.entryActive) {
      const offset = (page.cursor.row - 1) * page.width + (page.cursor.column - 1) - page.entryCursor;
      startRow = Math.floor(offset / page.width);
      startColumn = offset - startRow * page.width;
      endRow = Math.floor((offset + Math.max(page.entryText.length - 1, 0)) / page.width);
    }
    for (const row of changedRows) {
      let text;
      if (row === startRow) text = rowGlyphs(row, 0, startColumn).trim();
      else if (row > startRow && row <= endRow) text = '';
      else text = rowText(row);
      if (text === '') {
        page.spoken[row] = '';
        continue;
      }
      if (text === page.spoken[row] && !fresh) continue;
      page.spoken[row] = text;
      spoken.push(text);
    }
    if (spoken.length === 0) return;
    const region = document.getElementById('announcements');
    for (const text of spoken) {
      const line = document.createElement('p');
      line.textContent = text;
      region.appendChild(line);
    }
    while (region.childElementCount > 40) region.firstElementChild.remove();
    if (fresh) {
      // The field is described by what asked for the line; the screen is
      // named by it.
      const about = spoken.join(' ');
      document.getElementById('entry-about').textContent = about;
      page.canvas.setAttribute('aria-label', 'The quiz\u2019s screen: ' + about);
    }
  }

  // The hidden field sits on the cursor's cell, as a terminal places its
  // input method's window: a phone keeps that spot in view above its
  // keyboard, and the input method's suggestions appear at the cursor.
  function placeField() {
    const field = keyboardField();
    if (!page.canvas || !page.source || !page.width) return;
    const box = page.canvas.getBoundingClientRect();
    // Placed from the page's top left corner, or from a positioned box
    // holding it (the screen in full screen).
    let baseX = window.scrollX, baseY = window.scrollY;
    const holder = field.offsetParent;
    if (holder && holder !== document.body && holder !== document.documentElement) {
      const holderBox = holder.getBoundingClientRect();
      baseX = holder.scrollLeft - holderBox.left - holder.clientLeft;
      baseY = holder.scrollTop - holderBox.top - holder.clientTop;
    }
    const cellWidth = box.width / page.width, cellHeight = box.height / page.height;
    const column = Math.min(Math.max(page.cursor.column, 1), page.width) - 1;
    const row = Math.min(Math.max(page.cursor.row, 1), page.height) - 1;
    field.style.left = (box.left + baseX + column * cellWidth) + 'px';
    field.style.top = (box.top + baseY + row * cellHeight) + 'px';
    field.style.width = Math.max(1, cellWidth) + 'px';
    field.style.height = Math.max(1, cellHeight) + 'px';
  }

  // ---- The keyboard ---------------------------------------------------------

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.metaKey ? 8 : 0) |
           (event.getModifierState && event.getModifierState('AltGraph') ? 16 : 0);
  }

  function keyboardField() { return document.getElementById('keyboard'); }
  function focusKeyboard() { keyboardField().focus({ preventScroll: true }); }

  // The page's own buttons and switches keep Tab, Shift+Tab, Enter, Space,
  // the arrows and the modifiers; a character or an editing key typed on
  // one goes back to the quiz.
  function isPageControl(target) {
    return target instanceof HTMLButtonElement || target instanceof HTMLInputElement ||
           target instanceof HTMLAnchorElement || target instanceof HTMLSelectElement;
  }
  function backToQuiz(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    return (event.key.length === 1 && event.key !== ' ') || event.key === 'Backspace' ||
           event.key === 'Delete' || event.key === 'Home' || event.key === 'End';
  }

  // WebKitGTK names the key of Shift+Tab (GDK's ISO_Left_Tab)
  // "Unidentified"; its code still says Tab.
  function keyOf(event) {
    return event.key === 'Unidentified' && event.code === 'Tab' ? 'Tab' : event.key;
  }

  function onKeyDown(event) {
    if (!page.ready) return;
    const field = keyboardField();
    if (event.target !== field && isPageControl(event.target)) {
      if (!backToQuiz(event)) return;
      focusKeyboard();
    } else if (document.activeElement !== field) {
      focusKeyboard();
    }
    // An input method or a phone keyboard: its text comes as input events.
    const key = keyOf(event);
    if (event.isComposing || key === 'Unidentified' || key === 'Process') return;
    wakeAudio();
    if (page.keyEvent(key, event.code, modifiersOf(event))) event.preventDefault();
  }

  // An edit of the field that came without a keydown of its own (a phone's
  // on-screen keyboard, an input method's finished text, the browser's
  // Cut or Delete): the characters it took away before the cursor go as
  // Backspace, what it put in as typed text.  The field then shows the
  // program's line again.
  function takeFieldEdit() {
    const field = keyboardField();
    const was = page.fieldText || '';
    const now = field.value;
    if (now === was) return;
    let same = 0;
    while (same < was.length && same < now.length && was[same] === now[same]) ++same;
    let sameEnd = 0;
    while (sameEnd < was.length - same && sameEnd < now.length - same &&
           was[was.length - 1 - sameEnd] === now[now.length - 1 - sameEnd]) ++sameEnd;
    const removed = was.length - same - sameEnd;
    const added = now.slice(same, now.length - sameEnd);
    page.fieldCursor = -1;
    setField(was, page.entryCursor || 0);
    if (!page.ready) return;
    for (let i = 0; i < removed; ++i) Module._bookquiz_control_key(8);
    if (added) page.textTyped(added);
  }

  // The browser or the player may have put the field's caret elsewhere:
  // it is put back at the next screen.
  function caretUnknown() { page.fieldCursor = -1; }

  function onInput(event) {
    if (event.isComposing) return;
    takeFieldEdit();
  }

  function onPaste(event) {
    if (!page.ready) return;
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    event.preventDefault();
    if (text) page.textTyped(text);
  }

  // ---- Focus -----------------------------------------------------------------

  // Without the keyboard's focus the screen is dimmed, so the player sees
  // that keys will not reach the quiz; a click or a key brings it back.
  function focusChanged() {
    const focused = document.activeElement === keyboardField() &&
                    (typeof document.hasFocus !== 'function' || document.hasFocus());
    document.body.classList.toggle('away', !focused);
  }

  function setUpPage() {
    page.canvas = document.getElementById('canvas');
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('paste', onPaste);
    const field = keyboardField();
    field.addEventListener('input', onInput);
    field.addEventListener('compositionend', takeFieldEdit);
    field.addEventListener('focus', focusChanged);
    field.addEventListener('focus', caretUnknown);
    field.addEventListener('select', caretUnknown);
    field.addEventListener('pointerdown', caretUnknown);
    field.addEventListener('blur', focusChanged);
    window.addEventListener('focus', focusChanged);
    window.addEventListener('blur', focusChanged);
    document.getElementById('screen').addEventListener('click', () => {
      wakeAudio();
      focusKeyboard();
      if (page.ready) Module._bookquiz_click();
    });
    const fullScreen = document.getElementById('full-screen');
    if (!document.fullscreenEnabled) {
      fullScreen.hidden = true;
      document.getElementById('full-screen-hint').hidden = true;
    }
    fullScreen.addEventListener('click', async () => {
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
    document.getElementById('whole-pixels').addEventListener('change', () => {
      page.fitToWindow();
      focusKeyboard();
    });
    document.getElementById('nine-dot').addEventListener('change', () => {
      cellWidthChanged();
      focusKeyboard();
    });
    document.addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock)
        navigator.keyboard.unlock();
      // Outside the full-screen element nothing takes the focus: the field
      // goes in with the screen, and back to its place after the page's
      // controls afterwards.
      const field = keyboardField();
      if (document.fullscreenElement) document.fullscreenElement.appendChild(field);
      else document.body.appendChild(field);
      page.fitToWindow();
      focusKeyboard();
      // The browser may lay the page out once more a frame later (the
      // window's own resize can follow the change): fitted again then.
      requestAnimationFrame(() => page.fitToWindow());
    });
    window.addEventListener('resize', page.fitToWindow);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', page.fitToWindow);
    document.addEventListener('visibilitychange', motionChanged);
    if (reducedMotion) {
      if (reducedMotion.addEventListener) reducedMotion.addEventListener('change', motionChanged);
      else if (reducedMotion.addListener) reducedMotion.addListener(motionChanged);
    }
    focusKeyboard();
    focusChanged();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUpPage);
  else setUpPage();
})();
