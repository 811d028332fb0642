// The screen's size and the help's place, from the window alone (node, no
// browser): web/layout.js's fitScreen over the sizes players have.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { fitScreen } = require('../../web/layout.js');
const { lensWindow } = require('../../web/canvas.js');

// 80x25 cells of 8x16 pixels, or of 9x16 with the VGA's cells.
const kImage = { imageWidth: 640, imageHeight: 400, vga: false };
const kVga = { imageWidth: 720, imageHeight: 400, vga: true };
function view(width, height, more = {}) {
  return { width, height, bar: 0, visualWidth: null, visualHeight: null, ratio: 1, full: false,
           wholeOnly: false, ...kImage, ...more };
}

test('the screen takes whole device pixels where they fill most of the window, otherwise a sharp scaled image', () => {
  const cases = [
    // A maximised 1080p window: twice the pixels, the help beside.
    { view: view(1920, 937), fit: { cssWidth: 1280, cssHeight: 800, pixelScale: 1, smooth: false, side: true, helpWidth: 380 } },
    // A laptop's 1366x657: a whole number would leave 40 % of the height.
    { view: view(1366, 657), fit: { cssWidth: 1025, cssHeight: 641, pixelScale: 2, smooth: true, side: true, helpWidth: 309 } },
    { view: view(800, 600), fit: { cssWidth: 784, cssHeight: 490, pixelScale: 2, smooth: true, side: false, tall: false } },
    // Whole pixels only: the largest whole number that fits, however small.
    { view: view(1366, 657, { wholeOnly: true }), fit: { cssWidth: 640, cssHeight: 400, pixelScale: 1, smooth: false } },
    { view: view(1400, 1000, { ratio: 2, wholeOnly: true }), fit: { cssWidth: 1280, cssHeight: 800, pixelScale: 1, smooth: false } },
    // Full screen: no padding, never the help beside.
    { view: view(1920, 1080, { full: true }), fit: { cssWidth: 1728, cssHeight: 1080, pixelScale: 3, pad: 0, side: false } },
  ];
  for (const { view: given, fit } of cases) {
    const got = fitScreen(given);
    for (const [name, value] of Object.entries(fit))
      assert.equal(got[name], value, `${given.width}x${given.height} ${JSON.stringify(given)}: ${name}`);
  }
});

test('on a phone the screen fits the width, and the part of the window above its keyboard', () => {
  // 390x844 at three device pixels per CSS pixel, padded 4 px.
  const portrait = fitScreen(view(390, 844, { ratio: 3 }));
  assert.equal(portrait.pad, 4);
  assert.equal(portrait.cssWidth, 382);
  assert.equal(portrait.side, false);
  // Landscape with the keyboard up: the visual viewport is 200 px high.
  const open = fitScreen(view(844, 390, { ratio: 3, visualWidth: 844, visualHeight: 200 }));
  assert.equal(open.cssHeight, 184);
  const closed = fitScreen(view(844, 390, { ratio: 3, visualWidth: 844, visualHeight: 390 }));
  assert.equal(closed.cssHeight, 374);
});

test('the help goes beside the screen only with 220 px to spare, and below the fold under a screen of the window\'s height', () => {
  // 516 px high: the screen is 800x500, leaving width - 816 beside it.
  const cases = [
    { width: 966, side: false, tall: true },   // 150 px
    { width: 1035, side: false, tall: true },  // 219 px
    { width: 1036, side: true, tall: false },  // 220 px
  ];
  for (const { width, side, tall } of cases) {
    const got = fitScreen(view(width, 516));
    assert.equal(got.cssWidth, 800, `${width}`);
    assert.equal(got.side, side, `${width}: side`);
    assert.equal(got.tall, tall, `${width}: tall`);
  }
});

test('padding is 4 px below 700 px of width, 8 px from there', () => {
  for (const [width, pad] of [[699, 4], [700, 8], [390, 4], [1280, 8]])
    assert.equal(fitScreen(view(width, 800)).pad, pad, `${width}`);
});

test('the VGA\'s 9-dot cells are shown at 4:3, with or without whole pixels only', () => {
  for (const more of [{}, { wholeOnly: true }, { ratio: 2 }, { ratio: 2, wholeOnly: true }]) {
    for (const [width, height] of [[1920, 937], [1366, 657], [390, 844]]) {
      const got = fitScreen(view(width, height, { ...kVga, ...more }));
      const label = `${width}x${height} ${JSON.stringify(more)}`;
      assert.ok(Math.abs(got.cssWidth * 3 - got.cssHeight * 4) <= 4 / (more.ratio || 1) * 3, `${label}: ${got.cssWidth}x${got.cssHeight}`);
      assert.equal(got.smooth, true, label);
      assert.ok(got.cssWidth <= width - 2 * got.pad && got.cssHeight <= height - 2 * got.pad, `${label}: fits`);
    }
  }
});

test('the screen never overflows the window, at any size and ratio', () => {
  for (const ratio of [1, 1.25, 1.5, 2, 2.625, 3]) {
    for (let width = 200; width <= 2600; width += 97) {
      for (let height = 150; height <= 1500; height += 83) {
        const got = fitScreen(view(width, height, { ratio }));
        const label = `${width}x${height}@${ratio}`;
        assert.ok(got.cssWidth <= width - 2 * got.pad + 1e-9, `${label}: width ${got.cssWidth}`);
        assert.ok(got.cssHeight <= height - 2 * got.pad + 1e-9, `${label}: height ${got.cssHeight}`);
        assert.ok(Math.abs(got.cssWidth * 400 - got.cssHeight * 640) <= 640 / ratio, `${label}: 8:5`);
        assert.ok(got.pixelScale >= 1 && Number.isInteger(got.pixelScale), `${label}: scale`);
      }
    }
  }
});

// A phone: 80x25 cells, the key row 32 px high.
function touchView(width, height, more = {}) {
  return view(width, height, { touch: true, keyRowHeight: 32, columns: 80, rows: 25, ...more });
}
// The height the screen, the lens and the key row take together, with
// the space between them.
const columnHeight = (got) => got.cssHeight + (got.lens ? got.lens.cssHeight + got.gap : 0) + 32 + got.gap;

test('on a touch screen the key row goes under the screen, and a lens where the screen\'s cells are under 10 px', () => {
  const cases = [
    // Upright: the screen's cells are 4.8 px; the lens 38 cells of 10.05 px.
    { view: touchView(390, 844, { ratio: 3 }), lens: { columns: 38, rows: 3, pixelScale: 4 }, cssWidth: 382 },
    // On its side, the keyboard up: the lens as wide as the window, the
    // screen above it in what is left.
    { view: touchView(844, 390, { ratio: 3, visualWidth: 844, visualHeight: 200 }), lens: { columns: 80, rows: 3, pixelScale: 4 } },
    { view: touchView(360, 740, { ratio: 2 }), lens: { columns: 35, rows: 3, pixelScale: 3 }, cssWidth: 320 },
    // A tablet on its side: the screen the window's width, cells of
    // 14.6 px, no lens.
    { view: touchView(1180, 820, { ratio: 2 }), lens: null, cssWidth: 1164 },
    // Without a touch screen, none.
    { view: view(390, 844, { ratio: 3, columns: 80, rows: 25 }), lens: null, cssWidth: 382 },
  ];
  for (const { view: given, lens, cssWidth, side = false } of cases) {
    const got = fitScreen(given);
    const label = `${given.width}x${given.height} ${JSON.stringify(given)}`;
    if (lens === null) {
      assert.equal(got.lens, null, label);
    } else {
      for (const [name, value] of Object.entries(lens)) assert.equal(got.lens[name], value, `${label}: lens ${name}`);
      assert.ok(got.lens.cssWidth / got.lens.columns >= 10, `${label}: lens cells`);
      assert.equal(got.lens.cssWidth, got.boxWidth, label);
      // Its cells have the screen's shape, and its backing is at least
      // the device pixels it takes.
      assert.ok(Math.abs(got.lens.cssHeight / 3 - 2 * got.lens.cssWidth / got.lens.columns) < 1e-9, `${label}: 8x16 cells`);
      assert.ok(got.lens.columns * 8 * got.lens.pixelScale >= got.lens.cssWidth * given.ratio, `${label}: backing`);
    }
    if (cssWidth !== undefined) assert.equal(got.cssWidth, cssWidth, `${label}: cssWidth`);
    assert.equal(got.side, side, `${label}: side`);
    if (given.touch) assert.ok(columnHeight(got) <= Math.min(given.height, given.visualHeight ?? Infinity) - 2 * got.pad + 1e-9,
                               `${label}: the screen, the lens and the keys fit: ${columnHeight(got)}`);
  }
  // 9-dot cells keep their 4:3 shape in the lens too: 6.67 of 16.
  const vga = fitScreen(touchView(390, 844, { ratio: 3, ...kVga }));
  assert.ok(Math.abs(vga.lens.cssHeight / 3 / (vga.lens.cssWidth / vga.lens.columns) - 2.4) < 1e-9);
});

test('on a touch screen, at any size and ratio, the screen, lens and key row fit, the lens\'s cells 10 px or more', () => {
  for (const ratio of [1, 2, 2.625, 3]) {
    for (let width = 320; width <= 1400; width += 53) {
      for (let height = 180; height <= 1400; height += 61) {
        const got = fitScreen(touchView(width, height, { ratio }));
        const label = `${width}x${height}@${ratio}`;
        assert.ok(columnHeight(got) <= height - 2 * got.pad + 1e-9, `${label}: height ${columnHeight(got)}`);
        assert.ok(got.boxWidth <= width - 2 * got.pad + 1e-9, `${label}: width`);
        if (got.lens) assert.ok(got.lens.cssWidth / got.lens.columns >= 10, `${label}: lens cells`);
        else assert.ok(got.cssWidth / 80 >= 10, `${label}: no lens for cells of ${got.cssWidth / 80}`);
        assert.ok(!(got.lens && got.side), `${label}: the help below with a lens`);
      }
    }
  }
});

test('the lens\'s window: the cursor\'s row its last, its left column in steps of a third of its width', () => {
  // 38 columns of 3 rows (steps of 12: columns 1, 13, 25, 37, and 43 at
  // the right edge), the cursor on row 10.
  const cases = [[1, 1], [37, 1], [38, 13], [46, 13], [49, 13], [50, 25], [61, 25], [62, 37], [73, 37], [74, 43], [80, 43]];
  for (const [column, left] of cases)
    assert.deepEqual(lensWindow(10, column, 38, 3, 80, 25), { top: 8, left }, `column ${column}`);
  assert.deepEqual(lensWindow(1, 5, 38, 3, 80, 25), { top: 1, left: 1 });
  assert.deepEqual(lensWindow(25, 80, 80, 3, 80, 25), { top: 23, left: 1 });
  // Whatever its width, the cursor and the cell after it are in it, the
  // window is on the screen, and it moves only when the cursor would
  // leave it.
  for (const columns of [12, 31, 35, 38, 57, 79, 80]) {
    let before = null;
    for (let column = 1; column <= 80; ++column) {
      const { left } = lensWindow(10, column, columns, 3, 80, 25);
      const label = `${columns} columns, cursor at ${column}`;
      assert.ok(left >= 1 && left + columns - 1 <= 80, label);
      assert.ok(column >= left && Math.min(column + 1, 80) <= left + columns - 1, `${label}: left ${left}`);
      if (before !== null && left !== before) assert.ok(column + 1 > before + columns - 1 || column === 80, `${label}: moved early`);
      before = left;
    }
  }
});
