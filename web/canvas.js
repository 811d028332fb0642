// The canvas: the screen model's cells drawn in an 8x16 code page 437
// font and the PC palette, the cursor and the blinking characters at the
// VGA's rates; where the system forces its own colours
// (`systemColours()`), every cell in the system's text and background
// colours.  On a phone the lens, a second canvas, shows the rows around
// the cursor magnified.

// The lens's window, `columns` x `rows` cells of a screen of `width` x
// `height`, around the cursor at (`row`, `column`), all from 1: gives its
// top left cell.  The cursor's row is its last, so that the rows above,
// which hold what asked for the line, are in it too.  Its left column
// goes in steps of a third of its width from the screen's left edge (as
// far as the right edge lets it): it stays put while the player types
// along a row, and shows as much of the row before the cursor as it can
// with the cursor and the cell after it in view.
function lensWindow(row, column, columns, rows, width, height) {
  const top = Math.max(1, Math.min(row - rows + 1, height - rows + 1));
  const least = column - columns + 2;
  const step = Math.max(1, Math.floor(columns / 3));
  const left = least <= 1 ? 1 : Math.min(width - columns + 1, 1 + Math.ceil((least - 1) / step) * step);
  return { top: top, left: Math.max(1, left) };
}

// The room: `element` the screen's canvas, `lensElement` the lens's.  Its
// state: the font, the colours, the image in the PC's own pixels (one per
// font pixel), the part of it drawn since it was last put on the canvas,
// the canvas's scale, the lens's size and window, and the blink's timer.
function createCanvas(element, lensElement, screen, stillScreen, systemColours) {
  // A cell is 8 pixels wide, or 9 as a VGA monitor showed the text screen.
  const kCellWidth = 8;
  const kVgaCellWidth = 9;
  const kCellHeight = 16;

  // The PC's 16 text colours.
  const kPalette = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  ];
  // A colour as a canvas pixel: a 32-bit word in memory order (RGBA bytes).
  const pixelOf = (rgb) => ((0xFF << 24) | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >>> 16)) >>> 0;
  const kPixels = kPalette.map(pixelOf);
  // The pixels of each attribute's foreground and background colour.
  let foreground = kPixels, background = kPixels;

  // The VGA's blink rates at its 70 Hz text-mode refresh: the cursor turns
  // every 8 frames, blinking characters every 16.
  const kCursorPhaseMs = 8000 / 70;
  const kBlinkPhaseMs = 16000 / 70;

  // The scan lines of a cell that the cursor's shapes cover: none, the
  // bottom two of the 16 (the underline) and the lower half.
  const kCursorFirstLine = [kCellHeight, kCellHeight - 2, kCellHeight / 2];

  let font = null;        // 256 glyphs of 16 bytes, bit 7 leftmost
  let cellWidth = kCellWidth;
  let source = null;      // the image at one canvas pixel per image pixel
  let sourceContext = null;
  let image = null;
  let pixels = null;
  let context = null;
  let pixelScale = 0;     // canvas pixels per image pixel
  let drawn = false;      // the image has the screen model's cells
  let dirty = null;       // [top, left, bottom, right]: the cells drawn since the image was put, from 0
  let cursorSince = 0;
  let cursorCell = -1;    // the cell the cursor was last drawn in
  let blinkTimer = 0;
  let lens = null;        // while the lens shows: { columns, rows, pixelScale, context }
  let lensTop = 0;        // its window's top left cell, from 0
  let lensLeft = 0;

  // The PC's colours, or the system's text colour for every foreground and
  // its background colour for every background (a cell whose two colours
  // are the same stays blank).
  function takeColours() {
    if (!systemColours()) {
      foreground = background = kPixels;
      return;
    }
    const probe = document.createElement('span');
    probe.style.color = 'CanvasText';
    probe.style.backgroundColor = 'Canvas';
    document.body.appendChild(probe);
    const style = getComputedStyle(probe);
    const rgbOf = (css, otherwise) => {
      const parts = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(css);
      return parts ? (parts[1] << 16) | (parts[2] << 8) | Number(parts[3]) : otherwise;
    };
    const text = pixelOf(rgbOf(style.color, 0xFFFFFF)), back = pixelOf(rgbOf(style.backgroundColor, 0x000000));
    probe.remove();
    foreground = kPixels.map(() => text);
    background = kPixels.map(() => back);
  }
  takeColours();

  function cursorVisible(now) {
    if (screen.cursor.shape === 0) return false;
    if (stillScreen()) return true;
    return Math.floor((now - cursorSince) / kCursorPhaseMs) % 2 === 0;
  }
  function blinkVisible(now) {
    if (stillScreen()) return true;
    return Math.floor(now / kBlinkPhaseMs) % 2 === 0;
  }

  // Draws cell `index` (row-major from 0) into the image.
  function drawCell(index, now) {
    if (index < 0 || index >= screen.width * screen.height) return;
    const cells = screen.cells;
    const ch = cells[index * 2];
    const attr = cells[index * 2 + 1];
    const bg = background[(attr >> 4) & 7];
    const fg = (attr & 15) === ((attr >> 4) & 7) ? bg : foreground[attr & 15];
    const hideText = (attr & 128) !== 0 && !blinkVisible(now);
    const row = Math.floor(index / screen.width);
    const column = index % screen.width;
    if (dirty === null) {
      dirty = [row, column, row, column];
    } else {
      dirty[0] = Math.min(dirty[0], row);
      dirty[1] = Math.min(dirty[1], column);
      dirty[2] = Math.max(dirty[2], row);
      dirty[3] = Math.max(dirty[3], column);
    }
    let firstCursorLine = kCellHeight;
    const cursor = screen.cursor;
    if (cursor.row - 1 === row && cursor.column - 1 === column && cursorVisible(now))
      firstCursorLine = kCursorFirstLine[cursor.shape];
    const stride = source.width;
    // In 9-dot cells the ninth column repeats the eighth for the line
    // drawing characters 0xC0 to 0xDF, so that their lines join; it is
    // blank for the others.
    const nine = cellWidth === kVgaCellWidth;
    const joins = nine && ch >= 0xC0 && ch <= 0xDF;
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
      if (nine) pixels[at + 8] = cursorLine || (joins && (bits & 1)) ? fg : bg;
    }
  }

  // The index of the cell at (row, column), from 1; -1 off the screen.
  function cellAt(row, column) {
    if (row < 1 || row > screen.height || column < 1 || column > screen.width) return -1;
    return (row - 1) * screen.width + (column - 1);
  }

  function drawAll(now) {
    for (let i = 0; i < screen.width * screen.height; ++i) drawCell(i, now);
  }

  // Puts the part of the image drawn since the last time on the canvas:
  // straight at one canvas pixel per image pixel, otherwise enlarged
  // without smoothing to the canvas's whole-number scale.
  function putDrawn() {
    const part = dirty;
    if (part === null) return;
    dirty = null;
    // Not destructured: Emscripten 3.1.6's optimizer of this script loses such names.
    const x = part[1] * cellWidth, y = part[0] * kCellHeight;
    putImagePart(x, y, (part[3] - part[1] + 1) * cellWidth, (part[2] - part[0] + 1) * kCellHeight);
    if (lens) putLens(part[0], part[1], part[2], part[3]);
  }
  function putImagePart(x, y, w, h) {
    const k = pixelScale;
    if (k === 1) {
      context.putImageData(image, 0, 0, x, y, w, h);
      return;
    }
    sourceContext.putImageData(image, 0, 0, x, y, w, h);
    context.imageSmoothingEnabled = false;
    context.drawImage(source, x, y, w, h, x * k, y * k, w * k, h * k);
  }

  // Puts the cells from (top, left) to (bottom, right), from 0, that the
  // lens's window holds on the lens, enlarged without smoothing.
  function putLens(top, left, bottom, right) {
    top = Math.max(top, lensTop);
    left = Math.max(left, lensLeft);
    bottom = Math.min(bottom, lensTop + lens.rows - 1, screen.height - 1);
    right = Math.min(right, lensLeft + lens.columns - 1, screen.width - 1);
    if (top > bottom || left > right) return;
    const x = left * cellWidth, y = top * kCellHeight;
    const w = (right - left + 1) * cellWidth, h = (bottom - top + 1) * kCellHeight;
    const k = lens.pixelScale;
    sourceContext.putImageData(image, 0, 0, x, y, w, h);
    lens.context.imageSmoothingEnabled = false;
    lens.context.drawImage(source, x, y, w, h, (x - lensLeft * cellWidth) * k, (y - lensTop * kCellHeight) * k, w * k, h * k);
  }

  // The lens's window to the cursor's place, and the lens drawn whole
  // when that moved it (or when `always`).
  function moveLens(always) {
    const at = lensWindow(screen.cursor.row, screen.cursor.column, lens.columns, lens.rows,
                          screen.width, screen.height);
    if (!always && at.top - 1 === lensTop && at.left - 1 === lensLeft) return;
    lensTop = at.top - 1;
    lensLeft = at.left - 1;
    if (drawn) putLens(0, 0, screen.height - 1, screen.width - 1);
  }

  // Draws the blinking cells and the cursor as they should look now.
  function redrawBlinking() {
    if (!drawn) return;
    const now = performance.now();
    if (screen.anyBlinking) {
      for (let i = 0; i < screen.width * screen.height; ++i) if (screen.cells[i * 2 + 1] & 128) drawCell(i, now);
    }
    if (screen.cursor.shape !== 0) drawCell(cursorCell, now);
    putDrawn();
  }

  const canvas = {
    setFont(bytes) { font = bytes; },

    // The image anew, for the screen model's size and 8-dot or 9-dot
    // cells (`nine`); what it had is drawn again.
    setUp(nine) {
      cellWidth = nine ? kVgaCellWidth : kCellWidth;
      source = document.createElement('canvas');
      source.width = screen.width * cellWidth;
      source.height = screen.height * kCellHeight;
      sourceContext = source.getContext('2d', { alpha: false });
      image = sourceContext.createImageData(source.width, source.height);
      pixels = new Uint32Array(image.data.buffer);
      pixelScale = 0;
      element.dataset.cellWidth = String(cellWidth);
      if (drawn) {
        drawAll(performance.now());
        dirty = null;
      }
    },

    ready() { return source !== null; },
    // The image's size in its own pixels, and whether its cells are the
    // VGA's 9 dots (shown at 4:3).
    imageWidth() { return source.width; },
    imageHeight() { return source.height; },
    vga() { return cellWidth === kVgaCellWidth; },

    // The canvas at `scale` canvas pixels per image pixel, shown at
    // `cssWidth` x `cssHeight`, smoothed when the browser shrinks it.
    setScale(scale, cssWidth, cssHeight, smooth) {
      element.style.width = cssWidth + 'px';
      element.style.height = cssHeight + 'px';
      element.classList.toggle('smooth', smooth);
      if (scale === pixelScale) return;
      pixelScale = scale;
      element.width = source.width * scale;
      element.height = source.height * scale;
      element.dataset.pixelScale = String(scale);
      // Desynchronized: a change goes to the display without a commit
      // of the whole page, so the blink of one cell costs little even
      // when the canvas is enlarged (in software the commit copies the
      // whole canvas; it looks the same either way).
      context = element.getContext('2d', { alpha: false, desynchronized: true });
      // Before the first screen the image is blank, as the new canvas is.
      if (drawn) putImagePart(0, 0, source.width, source.height);
    },

    // The lens (`fit`: its columns, rows, pixelScale, cssWidth and
    // cssHeight), or none (null).
    setLens(fit) {
      lensElement.hidden = !fit;
      if (!fit) {
        lens = null;
        return;
      }
      lensElement.style.width = fit.cssWidth + 'px';
      lensElement.style.height = fit.cssHeight + 'px';
      const width = fit.columns * cellWidth * fit.pixelScale, height = fit.rows * kCellHeight * fit.pixelScale;
      if (lensElement.width !== width || lensElement.height !== height || !lens) {
        lensElement.width = width;
        lensElement.height = height;
      }
      lens = { columns: fit.columns, rows: fit.rows, pixelScale: fit.pixelScale,
               context: lensElement.getContext('2d', { alpha: false }) };
      moveLens(true);
    },

    // The box in the window, in CSS pixels, of the screen's cell at (row,
    // column), from 1: on the lens where the lens shows it.
    cellBox(row, column) {
      let target = element, r = row - 1, c = column - 1, rows = screen.height, columns = screen.width;
      if (lens && r >= lensTop && r < lensTop + lens.rows && c >= lensLeft && c < lensLeft + lens.columns) {
        target = lensElement;
        r -= lensTop;
        c -= lensLeft;
        rows = lens.rows;
        columns = lens.columns;
      }
      const box = target.getBoundingClientRect();
      const width = box.width / columns, height = box.height / rows;
      return { left: box.left + c * width, top: box.top + r * height, width: width, height: height };
    },

    // The screen model's changes drawn and put on the canvas: its changed
    // cells, and the cursor's old and new cells when it moved (a cursor
    // that has just moved shows at once).
    draw() {
      const now = performance.now();
      if (screen.resized || !drawn) {
        drawAll(now);
      } else {
        const width = screen.width;
        for (const row of screen.rows)
          for (let column = screen.first[row]; column <= screen.last[row]; ++column) drawCell(row * width + column, now);
      }
      const moved = screen.cursorMoved;
      if (moved) {
        cursorSince = now;
        drawCell(cursorCell, now);
      }
      cursorCell = cellAt(screen.cursor.row, screen.cursor.column);
      if (moved) drawCell(cursorCell, now);
      drawn = true;
      putDrawn();
      if (lens) moveLens(false);
    },

    // Blinking: a timer runs only while the cursor shows or a cell blinks,
    // and neither while the page is hidden nor for a player who asked for
    // no motion.
    scheduleBlink() {
      clearTimeout(blinkTimer);
      blinkTimer = 0;
      const anyBlinking = screen.anyBlinking, shape = screen.cursor.shape;
      if (shape === 0 && !anyBlinking) return;
      if (document.hidden || stillScreen()) return;
      const now = performance.now();
      const nextCursor = kCursorPhaseMs - ((now - cursorSince) % kCursorPhaseMs);
      const nextBlink = kBlinkPhaseMs - (now % kBlinkPhaseMs);
      const wait = shape !== 0 && (!anyBlinking || nextCursor < nextBlink) ? nextCursor : nextBlink;
      blinkTimer = setTimeout(() => {
        redrawBlinking();
        canvas.scheduleBlink();
      }, wait + 1);
    },

    // The system's colours forced or given back: the screen drawn anew.
    coloursChanged() {
      takeColours();
      if (!drawn) return;
      drawAll(performance.now());
      putDrawn();
    },

    // The page shown or hidden, or the wish for motion changed.
    motionChanged() {
      redrawBlinking();
      canvas.scheduleBlink();
    },
  };
  return canvas;
}

if (typeof module === 'object') module.exports = { lensWindow: lensWindow };
