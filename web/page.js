// The page's side of bookquiz in a browser, the conductor of its rooms
// (screen.js, canvas.js, speech.js, clipboard.js, keys.js, sound.js, each
// built into the program's one script before this one; layout.js, help.js
// and loading.js, the page's first script, in index.html):
// `Module.page` is what the program calls; the page's controls and the
// window's events are wired here.
(function () {
  'use strict';
  const page = {};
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
  const program = {
    ready: () => loading.running(),
    // It waits for a key of a run (not for the one that starts the next).
    waiting: () => wakeUp !== null && !runEnded,
    // A keydown: true when the page should keep it from the browser.
    key: (key, code, modifiers) =>
      callWithStrings(Module._bookquiz_key_event, [key, code], [modifiers]) !== 0,
    text: (text) => { callWithStrings(Module._bookquiz_text_typed, [text], []); },
  };

  // ---- The rooms ---------------------------------------------------------------

  const screen = createScreen();
  const sound = createSound();
  let canvas = null, layout = null, speech = null, keys = null;
  let font = null;  // until the canvas is there
  // The page's first script (loading.js, in index.html) has the files on
  // their way and the screen's place held.
  const loading = pageLoading;
  loading.take(
    (bytes) => {
      font = bytes;
      if (canvas) canvas.setFont(bytes);
    },
    () => speech.setGlyphs(Module._bookquiz_cp437_glyph),
    () => { if (speech) speech.endEntry(); });
  Module.preRun = [() => loading.holdRun(addRunDependency, removeRunDependency)];
  page.screen = screen;
  page.sound = sound;

  // Whether the player asked for no motion: the cursor then stands still
  // and blinking characters stay shown.
  const reducedMotion = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  const stillScreen = () => reducedMotion !== null && reducedMotion.matches;
  // Whether the system draws in its own few colours (Windows' high
  // contrast): the screen then takes its text and background colours.
  const forcedColours = window.matchMedia ? window.matchMedia('(forced-colors: active)') : null;
  const systemColours = () => forcedColours !== null && forcedColours.matches;
  // Whether the player points with a finger (a phone, a tablet).
  const fingerPointer = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  const nineDot = () => document.getElementById('nine-dot').checked;

  // Calls `listener` when a media query's answer changes (older Safari has
  // only addListener).
  function whenChanged(query, listener) {
    if (!query) return;
    if (query.addEventListener) query.addEventListener('change', listener);
    else if (query.addListener) query.addListener(listener);
  }

  function fit() {
    if (!layout) return;
    layout.fit();
    speech.placeField();
  }

  // ---- What the program calls --------------------------------------------------

  // What the program shows, at each wait: the cells and the cursor as they
  // are now.
  page.show = function (cells, width, height, cursorRow, cursorColumn, shape) {
    screen.take(HEAPU8.subarray(cells, cells + width * height * 2), width, height, cursorRow, cursorColumn, shape);
    if (screen.resized) {
      canvas.setUp(nineDot());
      speech.setUp();
      fit();
    }
    canvas.draw();
    loading.shown();
    speech.show();
    canvas.scheduleBlink();
  };

  // The program's line at each wait for a key.
  page.entry = (bytes, cursor, fresh) => speech.setEntry(bytes, cursor, fresh);

  page.bell = () => sound.bell();

  // The local time of day, truncated to hundredths, packed as HHMMSSCC.
  page.timeOfDay = function () {
    const now = new Date();
    return now.getHours() * 1000000 + now.getMinutes() * 10000 + now.getSeconds() * 100 +
           Math.floor(now.getMilliseconds() / 10);
  };

  // The program's wait for a key, and the key's end of it.
  let wakeUp = null;
  let runEnded = false;
  page.waitForInput = () => new Promise((resolve) => { wakeUp = resolve; });
  page.wake = function () {
    const resolve = wakeUp;
    wakeUp = null;
    if (resolve) resolve();
  };

  page.ended = function (ended) {
    runEnded = ended;
    if (ended) speech.endEntry();
    document.getElementById('status').textContent = ended
      ? 'The quiz has ended. Press any key or click the screen to start it again.'
      : '';
    document.body.dataset.ended = ended ? 'yes' : 'no';
  };

  page.log = (text) => console.log(text);

  // ---- The page set up: rooms, controls, the window's events -----------------

  // The display switches, kept in the browser's storage where it gives the
  // page some (it may refuse it, or have none); loading.js recalls them
  // before the first paint.
  function rememberSwitch(id) {
    try {
      window.localStorage.setItem('bookquiz.' + id, document.getElementById(id).checked ? 'on' : 'off');
    } catch (error) {
      // Not kept: the switch holds for this visit alone.
    }
  }

  function setUpPage() {
    // The help is written before the first paint (loading.js): only a
    // change of pointer writes it again.
    whenChanged(fingerPointer, loading.writeHelp);
    const element = document.getElementById('canvas');
    canvas = createCanvas(element, document.getElementById('lens'), screen, stillScreen, systemColours);
    if (font) canvas.setFont(font);
    speech = createSpeech(screen, element, canvas.cellBox);
    layout = createLayout(canvas, screen, () => document.getElementById('whole-pixels').checked);
    const clipboard = createClipboard(screen, speech, element);
    keys = createKeys(speech, program, () => screen.cursor.shape === 2, sound.wake, clipboard);
    page.canvas = canvas;
    page.speech = speech;
    page.layout = layout;

    // A key of the line editor's table that the page offers as a control
    // (a character code).
    const controlKey = (code) => { if (program.ready()) Module._bookquiz_control_key(code); };

    // A click on the screen (or on the field over it: the clipboard room
    // tells).
    clipboard.onClick = () => {
      // A drag that selected is no click of the quiz's.
      if (clipboard.tookClick()) return;
      sound.wake();
      keys.focus();
      if (program.ready()) Module._bookquiz_click();
    };
    const fullScreen = document.getElementById('full-screen');
    if (!document.fullscreenEnabled) fullScreen.hidden = true;
    fullScreen.addEventListener('click', async () => {
      const screenBox = document.getElementById('screen');
      try {
        await screenBox.requestFullscreen({ navigationUI: 'hide' });
        // In full screen the page may take the browser's own keys too
        // (Ctrl+T, Ctrl+W, Ctrl+N).
        if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
      } catch (error) {
        console.warn('full screen: ' + error);
      }
      keys.focus();
    });
    document.getElementById('key-labels').addEventListener('click', () => {
      controlKey(20);  // Ctrl+T
      keys.focus();
    });
    document.getElementById('whole-pixels').addEventListener('change', () => {
      rememberSwitch('whole-pixels');
      fit();
      keys.focus();
    });
    // The 8-dot or 9-dot cells: the image drawn anew.
    document.getElementById('nine-dot').addEventListener('change', () => {
      rememberSwitch('nine-dot');
      if (canvas.ready()) {
        canvas.setUp(nineDot());
        fit();
      }
      keys.focus();
    });
    document.addEventListener('fullscreenchange', () => {
      if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock)
        navigator.keyboard.unlock();
      // Outside the full-screen element nothing takes the focus: the field
      // goes in with the screen, and back to its place after the page's
      // controls afterwards.
      if (document.fullscreenElement) document.fullscreenElement.appendChild(speech.field);
      else document.querySelector('main').appendChild(speech.field);
      fit();
      keys.focus();
      // The browser may lay the page out once more a frame later (the
      // window's own resize can follow the change): fitted again then.
      requestAnimationFrame(fit);
    });
    // Keys back with the quiz from elsewhere on the page: the screen comes
    // back into view (the controls below it may have scrolled it away).
    speech.field.addEventListener('focus', (event) => {
      if (event.relatedTarget) document.getElementById('screen').scrollIntoView({ block: 'nearest', inline: 'nearest' });
    });
    // A half-typed answer is not lost to a stray Ctrl+W: the browser asks.
    window.addEventListener('beforeunload', (event) => {
      if (!speech.entry.active || speech.entry.text === '') return;
      event.preventDefault();
      event.returnValue = '';
    });
    window.addEventListener('resize', fit);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
    document.addEventListener('visibilitychange', canvas.motionChanged);
    whenChanged(reducedMotion, canvas.motionChanged);
    whenChanged(forcedColours, canvas.coloursChanged);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUpPage);
  else setUpPage();
})();
