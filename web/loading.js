// Loading: the module and the font, asked for as the script starts (the
// page's head has them on the way already, and names them: the build
// gives each file a name of its own content), so
// neither waits for the other or for the script; the program started once
// both are in and the page is set up; the offline copy; and plain words
// when something fails.  Its state: the two files on their way, whether
// the program runs, and whether a failure has been told.
// `font(bytes)` takes the font, `ready()` is called as the program's
// runtime is up, `fail(text)` tells the player.
function startLoading(font, ready, fail) {
  const kFontFile = 'cp437-8x16.bin';
  const kFontBytes = 256 * 16;
  const kLoadFailed = 'The quiz could not be loaded. Check your connection and reload the page.';
  // A browser that keeps a page opened as a file from the files beside it.
  const kLoadFailedFromFile = 'The quiz could not be loaded from a file in this browser. ' +
                              'Open it from a web server (python3 -m http.server -d build-web), or in another browser.';
  let running = false;
  let failed = false;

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

  function loadFailed(error) {
    console.error('bookquiz: ' + error);
    if (!failed) fail(location.protocol === 'file:' ? kLoadFailedFromFile : kLoadFailed);
    failed = true;
  }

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
      .catch(loadFailed);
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
        if (buffer.byteLength !== kFontBytes) throw new Error(fontFile + ': not an 8x16 font');
        font(new Uint8Array(buffer));
        removeRunDependency('bookquiz-font');
        // The program has started (or starts once the page is set up): the
        // offline copy's files are asked for no sooner.
        if (document.readyState === 'complete') registerServiceWorker();
        else window.addEventListener('load', registerServiceWorker);
      })
      .catch(loadFailed);
  });

  // The service worker keeps the page's files, so that after one visit the
  // quiz loads without the network; where the page is not served over
  // http(s) or the browser has none, the page is the same without it.
  function registerServiceWorker() {
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('bookquiz: no offline copy: ' + error));
  }

  Module.onRuntimeInitialized = () => {
    ready();
    running = true;
  };
  // The program's standard output goes to console.log, as Emscripten has
  // it; its errors to console.error.
  Module.printErr = (text) => console.error(text);
  // A program that stops on an error says so to the player in plain words;
  // Emscripten's own text goes to the console.
  Module.onAbort = (what) => {
    if (!running) {
      loadFailed(what);
      return;
    }
    console.error('bookquiz: ' + what);
    fail('The quiz stopped after an error. Reload the page to start again.');
  };

  return { running: () => running };
}
