// The screen's size and the help's place, from the window alone (node, no
// browser): web/layout.js's fitScreen over the sizes players have.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const { fitScreen } = createRequire(import.meta.url)('../../web/layout.js');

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
