// Loading: the page's first script, put into index.html itself after the
// page's markup (with layout.js before it) and run as the page is parsed,
// before the program's script has come.  It holds the screen's place from
// the first paint: the screen's box sized by the layout's rule for the
// program's first screen (80x25 cells), green, with "Loading the quiz" in
// it, until the program draws.  It asks for the module and the font at
// once (their names are its own data-module and data-font: the build gives
// each file a name of its own content), so neither waits for the other or
// for the program's script; it starts the program once both are in and the
// page is set up, and registers the offline copy.  When a file cannot be
// had it says what failed, in the screen's place, with Try again, which
// asks again for what failed without reloading the page; the page's
// controls are not offered meanwhile.
// Its state: each file's fetch and whether it failed, the run's hooks
// (Emscripten's `receiveInstance` for the module, its run dependency for
// the font), whether the program has drawn, and the failure shown.
// The program's script (page.js) takes it as `pageLoading`: `take(font,
// ready, stopped)` gives it the font's taker, the runtime's readiness and
// what ends the entry when the program stops on an error,
// `holdRun` has the run wait for them, `shown()` says the program has
// drawn, `running()` whether the program runs, `writeHelp()` writes the
// help again.
function startLoading(script) {
  const kFontBytes = 256 * 16;
  const message = document.getElementById('screen-message');
  const messageText = document.getElementById('screen-message-text');
  const tryAgain = document.getElementById('try-again');
  const names = { module: script.dataset.module, font: script.dataset.font };
  const kLoading = 'Loading the quiz\u2026';
  messageText.textContent = kLoading;

  let running = false;
  let shown = false;
  let failure = null;        // what failed, as told
  let takeFont = null, onReady = null, onStop = null;
  let fontBytes = null;      // the font, until the page takes it
  let fontWaiting = null;    // the run waits for the font: what ends the wait
  let instantiate = null;    // the module's instantiation, once Emscripten asks for it
  const retries = [];        // what Try again asks for anew

  // ---- The screen's box, until the program draws ---------------------------

  const canvasElement = document.getElementById('canvas');
  const nineDot = document.getElementById('nine-dot');
  const wholePixels = document.getElementById('whole-pixels');
  const box = {
    ready: () => true,
    vga: () => nineDot.checked,
    // 80x25 cells of 8x16 pixels, or 9x16.
    imageWidth: () => (nineDot.checked ? 720 : 640),
    imageHeight: () => 400,
    setScale(scale, cssWidth, cssHeight, smooth) {
      canvasElement.style.width = cssWidth + 'px';
      canvasElement.style.height = cssHeight + 'px';
      canvasElement.classList.toggle('smooth', smooth);
    },
    // No lens before the program: no entry is open.
    setLens() {},
  };
  // The display switches as the player left them, and the help for this
  // browser, before the first paint: both change the screen's box.
  for (const id of ['whole-pixels', 'nine-dot']) {
    let stored = null;
    try {
      stored = window.localStorage.getItem('bookquiz.' + id);
    } catch (error) {
      break;
    }
    if (stored === 'on' || stored === 'off') document.getElementById(id).checked = stored === 'on';
  }
  const finger = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  const writeHelp = createHelp(document.getElementById('help'), () => finger !== null && finger.matches);
  const boxLayout = createLayout(box, { width: 80, height: 25 }, () => wholePixels.checked);
  const fitBox = () => boxLayout.fit();
  const boxEvents = [[window, 'resize'], [window.visualViewport, 'resize'], [document, 'fullscreenchange'],
                     [nineDot, 'change'], [wholePixels, 'change']];
  for (const [target, type] of boxEvents) if (target) target.addEventListener(type, fitBox);
  fitBox();

  // ---- Saying what failed ----------------------------------------------------

  // Why a file could not be had: `status` (an HTTP status), `damaged`
  // (it came, but is not what the page needs), or the network failed.
  function describe(name, why) {
    if (location.protocol === 'file:')
      return 'The quiz could not be loaded from a file in this browser. ' +
             'Open it from a web server (python3 -m http.server -d build-web), or in another browser.';
    return 'The quiz could not be loaded: ' + (
      why.status === 404 || why.status === 410 ? 'the site is missing one of its files (' + name + ').'
      : why.status ? 'the site answered HTTP ' + why.status + ' for ' + name + '.'
      : why.damaged ? 'the site sent a damaged file (' + name + ').'
      : navigator.onLine === false ? 'this device is offline.'
      : 'the site did not answer.');
  }

  // A failure in the screen's place, `retry` (if any) for Try again; the
  // first one told stays until Try again.
  function tell(text, retry) {
    failure = text;
    messageText.textContent = text;
    tryAgain.hidden = !retry;
    message.hidden = false;
    document.body.dataset.failed = 'yes';
  }
  // A file that could not be had; `retry` asks for it anew.
  function failed(name, why, retry) {
    console.error('bookquiz: ' + name + ': ' + (why.detail || why.status));
    retries.push(retry);
    if (failure === null) tell(describe(name, why), location.protocol !== 'file:');
  }

  tryAgain.addEventListener('click', () => {
    failure = null;
    messageText.textContent = kLoading;
    tryAgain.hidden = true;
    delete document.body.dataset.failed;
    const again = retries.splice(0);
    for (const retry of again) retry();
  });

  // ---- The files ----------------------------------------------------------------

  // A file's response, or a failure with its `status` or the network's.
  function fetchFile(name, fresh) {
    return fetch(name, { credentials: 'same-origin', cache: fresh ? 'reload' : 'default' }).then(
      (response) => {
        if (!response.ok) throw { status: response.status };
        return response;
      },
      (error) => { throw { detail: error }; });
  }

  function loadFont(fresh) {
    fetchFile(names.font, fresh)
      .then((response) => response.arrayBuffer().catch((error) => { throw { detail: error }; }))
      .then((buffer) => {
        if (buffer.byteLength !== kFontBytes) throw { damaged: true, detail: buffer.byteLength + ' bytes' };
        fontBytes = new Uint8Array(buffer);
        giveFont();
      })
      .catch((why) => failed(names.font, why, () => loadFont(true)));
  }

  // The module: its fetch's failure told as it comes; compiled once
  // Emscripten asks for it, while it downloads where the server names it
  // application/wasm, otherwise (a host that does not know .wasm) from the
  // whole file.
  let moduleResponse = null;
  function fetchModule(fresh) {
    moduleResponse = fetchFile(names.module, fresh);
    moduleResponse.catch((why) => failed(names.module, why, retryModule));
  }
  function retryModule() {
    fetchModule(true);
    if (instantiate) instantiateModule();
  }
  function instantiateModule() {
    const imports = instantiate.imports, receiveInstance = instantiate.receiveInstance;
    moduleResponse
      .then((response) => {
        const fromBytes = (copy) => copy.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
        if (typeof WebAssembly.instantiateStreaming !== 'function') return fromBytes(response);
        const copy = response.clone();
        return WebAssembly.instantiateStreaming(response, imports).catch(() => fromBytes(copy));
      })
      .then((result) => receiveInstance(result.instance, result.module), (why) => {
        // A failed fetch is told already.
        if (!(why instanceof Error)) return;
        const damaged = why instanceof WebAssembly.CompileError || why instanceof WebAssembly.LinkError;
        failed(names.module, { damaged: damaged, detail: why }, retryModule);
      });
  }
  fetchModule(false);
  loadFont(false);

  // The font goes to the page once both are there, and the run goes on.
  function giveFont() {
    if (!fontBytes || !takeFont) return;
    takeFont(fontBytes);
    if (fontWaiting) {
      fontWaiting();
      fontWaiting = null;
      // The program starts (once the page is set up): the offline copy's
      // files are asked for no sooner.
      if (document.readyState === 'complete') registerServiceWorker();
      else window.addEventListener('load', registerServiceWorker);
    }
  }

  // The service worker keeps the page's files, so that after one visit the
  // quiz loads without the network; where the page is not served over
  // http(s) or the browser has none, the page is the same without it.
  function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('bookquiz: no offline copy: ' + error));
  }

  // ---- The program's script --------------------------------------------------

  // A script that cannot be had, or that came but did not run (cut short,
  // or not a script), is a failure of its own; Try again asks for it anew
  // as a new script element.
  function scriptFailed(element, why) {
    const name = element.getAttribute('src');
    failed(name, why, () => {
      const again = document.createElement('script');
      again.src = name;
      element.replaceWith(again);
    });
  }
  window.addEventListener('error', (event) => {
    const target = event.target;
    if (!(target instanceof HTMLScriptElement) || !target.src) return;
    // The status is not told to the page: it asks again to know it.
    fetch(target.src, { method: 'HEAD', cache: 'no-store' }).then(
      (response) => scriptFailed(target, response.ok ? {} : { status: response.status }),
      () => scriptFailed(target, {}));
  }, true);
  // (A load event does not reach the window.)
  document.addEventListener('load', (event) => {
    const target = event.target;
    if (target instanceof HTMLScriptElement && target.src && !(Module && Module.page))
      scriptFailed(target, { damaged: true });
  }, true);

  // ---- The program's runtime (Emscripten's settings) -------------------------

  Module.instantiateWasm = function (imports, receiveInstance) {
    instantiate = { imports: imports, receiveInstance: receiveInstance };
    instantiateModule();
    return {};
  };

  Module.onRuntimeInitialized = () => {
    onReady();
    running = true;
  };
  // The program's standard output goes to console.log, as Emscripten has
  // it; its errors to console.error.
  Module.printErr = (text) => console.error(text);
  // A program that stops on an error (or whose runtime does, before it
  // starts) says so in plain words, in the screen's place: only a reload
  // starts it again.  Emscripten's own text goes to the console.
  Module.onAbort = (what) => {
    console.error('bookquiz: ' + what);
    if (onStop) onStop();
    tell(running ? 'The quiz stopped after an error. Reload the page to start again.'
                 : 'The quiz could not be started. Reload the page to try again.', false);
  };

  return {
    take(font, ready, stopped) {
      takeFont = font;
      onReady = ready;
      onStop = stopped;
      giveFont();
    },
    // The program's run, as it is about to start, waits for the font and
    // for the page to be set up: `add` and `remove` are its runtime's
    // addRunDependency and removeRunDependency.
    holdRun(add, remove) {
      if (document.readyState === 'loading') {
        add('bookquiz-page');
        document.addEventListener('DOMContentLoaded', () => remove('bookquiz-page'));
      }
      add('bookquiz-font');
      fontWaiting = () => remove('bookquiz-font');
      giveFont();
    },
    // The program has drawn: its layout has the screen from now on.
    shown() {
      if (shown) return;
      shown = true;
      for (const [target, type] of boxEvents) if (target) target.removeEventListener(type, fitBox);
      message.hidden = true;
    },
    running: () => running,
    // Writes the help again (the pointer changed: a tablet's keyboard
    // taken off or put on).
    writeHelp,
  };
}

// The program's settings, which its script takes from here.
var Module = {};
const pageLoading = startLoading(document.currentScript);
