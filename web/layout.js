// The layout: the screen's size in the window, and the help beside it or
// below it.  `fitScreen` decides from numbers alone; the room measures
// the page, asks it, and writes what it gives.

// The share of the window's limiting side below which a whole-number
// scale gives way to a finer one.
const kLeastFill = 0.85;
// The least width beside the screen that the help is put into.
const kLeastSideWidth = 220;
// The least width of a character, in CSS pixels, that a phone's player
// reads with ease: below it the screen gets a lens, the rows around the
// cursor magnified, as wide as the window and at least this much a cell.
const kLeastCellWidth = 10;
const kLensRows = 3;
// The space between the screen, the lens and the key row.
const kGap = 4;

// Chooses the screen's size.  A whole number of device pixels per font
// pixel where that fills most of the window (or always, with `wholeOnly`);
// otherwise the image is enlarged without smoothing to the next whole
// number and the browser shrinks it smoothly to fit: sharp, with no
// uneven pixel columns.  The help goes beside the screen where there is
// room, otherwise below it (`tall`: below the fold, the screen taking the
// window's height).  9-dot cells (`vga`) are shown at 4:3, as on a VGA
// monitor: their pixels are not square, so they are always enlarged and
// then shrunk smoothly.  With a touch screen (`touch`) the key row
// (`keyRowHeight` CSS pixels high, 0 for none) goes under the screen, and
// where the screen's cells are narrower than kLeastCellWidth a lens comes
// between them; then the help is always below.
//
// `view`: the window's `width` (a scroll bar of `bar` pixels left out or
// not) and `height`, the visual viewport's `visualWidth` and
// `visualHeight` in CSS pixels at no pinch zoom (or none: the part an
// on-screen keyboard does not cover), `ratio` (device pixels per CSS
// pixel), `full` (full screen), `wholeOnly`, `vga`, `touch`,
// `keyRowHeight`, the image's `imageWidth` and `imageHeight` in its own
// pixels and the screen's `columns` and `rows` of cells.
// Gives the canvas's `pixelScale` (canvas pixels per image pixel), its
// `cssWidth` and `cssHeight`, `smooth` (shrunk by the browser), the
// screen's `pad`, `side`, `tall`, `height` (the height of the window in
// view: the visual viewport's, above a phone's keyboard), the help's
// `helpWidth` (0: as wide as it likes), `boxWidth` (the width of the
// screen, lens and key row together), `gap` (the space above the lens and
// the key row) and `lens`: null, or its `columns`, `rows`, `pixelScale`
// (canvas pixels per image pixel, both ways), `cssWidth` and `cssHeight`.
function fitScreen(view) {
  const full = view.full, ratio = view.ratio, imageWidth = view.imageWidth, imageHeight = view.imageHeight;
  // The image's width on the screen, in pixels of its height.
  const shownWidth = view.vga ? imageHeight * 4 / 3 : imageWidth;
  let width = view.width, height = view.height;
  if (view.visualWidth != null) {
    width = Math.min(width, view.visualWidth + (full ? 0 : view.bar));
    height = Math.min(height, view.visualHeight);
  }
  const pad = full ? 0 : width < 700 ? 4 : 8;
  const spaceWidth = Math.max(1, width - 2 * pad);
  const keys = view.touch && view.keyRowHeight > 0 ? view.keyRowHeight + kGap : 0;
  // The screen in `spaceHeight` of height.
  function place(spaceHeight) {
    const widthLimits = spaceWidth / shownWidth <= spaceHeight / imageHeight;
    const fitScale = Math.min(spaceWidth * ratio / shownWidth, spaceHeight * ratio / imageHeight);
    const whole = Math.floor(fitScale);
    const filled = widthLimits ? whole * imageWidth / ratio / width : whole * imageHeight / ratio / height;
    const sharp = !view.vga && whole >= 1 && (view.wholeOnly || filled >= kLeastFill);
    return {
      widthLimits: widthLimits, fitScale: fitScale, sharp: sharp,
      cssWidth: (sharp ? whole * imageWidth : Math.floor(fitScale * shownWidth)) / ratio,
      cssHeight: (sharp ? whole * imageHeight : Math.floor(fitScale * imageHeight)) / ratio,
    };
  }
  const spaceHeight = Math.max(1, height - 2 * pad - keys);
  let shown = place(spaceHeight);
  let lens = null;
  if (view.touch && shown.cssWidth / view.columns < kLeastCellWidth) {
    // The lens: the whole width in cells of at least kLeastCellWidth,
    // kLensRows high, their shape the screen's.
    const columns = Math.max(1, Math.min(view.columns, Math.floor(spaceWidth / kLeastCellWidth)));
    const cellWidth = spaceWidth / columns;
    const cellHeight = cellWidth * view.columns / shownWidth * imageHeight / view.rows;
    lens = {
      columns: columns,
      rows: kLensRows,
      pixelScale: Math.max(1, Math.ceil(cellHeight * ratio * view.rows / imageHeight)),
      cssWidth: columns * cellWidth,
      cssHeight: kLensRows * cellHeight,
    };
    shown = place(Math.max(1, spaceHeight - lens.cssHeight - kGap));
  }
  const sharp = shown.sharp, widthLimits = shown.widthLimits, fitScale = shown.fitScale;
  const cssWidth = shown.cssWidth, cssHeight = shown.cssHeight;
  const boxWidth = lens ? lens.cssWidth : cssWidth;
  const side = !full && !lens && width - boxWidth - 2 * pad >= kLeastSideWidth;
  return {
    pixelScale: sharp ? 1 : Math.max(1, Math.ceil(fitScale)),
    cssWidth: cssWidth,
    cssHeight: cssHeight,
    smooth: !sharp,
    pad: pad,
    side: side,
    tall: !side && !widthLimits,
    height: height,
    helpWidth: side ? Math.min(380, Math.floor(width - boxWidth - 2 * pad - 16)) : 0,
    boxWidth: boxWidth,
    gap: kGap,
    lens: lens,
  };
}

// The room: fits the canvas (a canvas room, showing `screen`) to the
// window, with the lens and the key row on a touch screen;
// `wholePixels()` says whether the player asked for whole pixels only.
// Its state: the fit last written (`fitScreen`'s answer).
function createLayout(canvas, screen, wholePixels) {
  let last = null;
  const coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  const layout = {
    last() { return last; },

    // The screen fitted to the window as it is now.  First as if the page
    // had no scroll bar, whether or not the layout before had one: the
    // help beside the screen needs none, where the help below it scrolls.
    // Then, if the layout chosen needs one after all, within it.  The
    // canvas's CSS size is written first, so that the page never lays
    // out a canvas wider than the window.
    fit() {
      if (!canvas.ready()) return;
      const body = document.body;
      const root = document.documentElement;
      const full = document.fullscreenElement != null;
      const keys = document.getElementById('keys');
      const lens = document.getElementById('lens');
      for (let pass = 0; pass < 2; ++pass) {
        const clientWidth = root.clientWidth;
        const bar = pass === 0 && root.scrollHeight > root.clientHeight
          ? Math.max(0, window.innerWidth - clientWidth) : 0;
        const visual = window.visualViewport;
        const fit = fitScreen({
          width: full ? window.innerWidth : clientWidth + bar,
          height: window.innerHeight,
          bar: bar,
          visualWidth: visual ? visual.width * visual.scale : null,
          visualHeight: visual ? visual.height * visual.scale : null,
          ratio: window.devicePixelRatio || 1,
          full: full,
          wholeOnly: wholePixels(),
          vga: canvas.vga(),
          touch: coarse !== null && coarse.matches,
          keyRowHeight: keys.offsetHeight,
          imageWidth: canvas.imageWidth(),
          imageHeight: canvas.imageHeight(),
          columns: screen.width,
          rows: screen.height,
        });
        canvas.setScale(fit.pixelScale, fit.cssWidth, fit.cssHeight, fit.smooth);
        canvas.setLens(fit.lens);
        lens.style.marginTop = keys.style.marginTop = fit.gap + 'px';
        keys.style.width = fit.boxWidth + 'px';
        document.getElementById('screen').style.padding = fit.pad + 'px';
        root.style.setProperty('--shown', fit.height + 'px');
        body.classList.toggle('side', fit.side);
        body.classList.toggle('stack', !fit.side);
        body.classList.toggle('tall', fit.tall);
        document.getElementById('below').style.width = fit.side ? fit.helpWidth + 'px' : '';
        last = fit;
        if (full || root.clientWidth === clientWidth + bar) break;
      }
    },
  };
  return layout;
}

if (typeof module === 'object') module.exports = { fitScreen: fitScreen };
