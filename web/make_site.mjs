// Puts the page's site together from what Emscripten and the font converter
// built: the script is minified (terser); every file the page loads gets a
// name of its own content
// (bookquiz.<hash>.js, .wasm, cp437-8x16.<hash>.bin), so a script kept in a
// cache never meets a module of another build; index.html names them; the
// service worker gets the list of files and a version of them all; the
// icons are drawn from the font, a blue question mark and the underline
// cursor on green, as the quiz asks; each text or binary file also gets a
// precompressed .gz and .br copy for a static host to send as they are.
//
// The preview of a shared link is drawn from the tests' capture of the
// screen's canvas (the first question): the screen alone, 1200x630 as the
// sites that show link cards ask, on black.  Its address is absolute where
// the site's address is known (BOOKQUIZ_SITE_URL at build time); without
// it the build warns, as some of those sites take no relative address.
//
//   node web/make_site.mjs <built> <site> <screen.png>
//     <built>: bookquiz.js, bookquiz.wasm, cp437-8x16.bin
//     <screen.png>: the canvas, 640x400 or a whole multiple of it
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync, inflateSync, gzipSync, brotliCompressSync, constants } from 'node:zlib';

const [built, site, screenCapture] = process.argv.slice(2);
if (!screenCapture) {
  console.error('usage: node web/make_site.mjs <built> <site> <screen.png>');
  process.exit(2);
}
const web = dirname(fileURLToPath(import.meta.url));
mkdirSync(site, { recursive: true });

const hashOf = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 12);
const written = new Map();  // name in the site -> its bytes
function put(name, bytes) {
  writeFileSync(join(site, name), bytes);
  written.set(name, bytes);
}

// ---- The script, made smaller ------------------------------------------------

// Emscripten's -Oz takes the white space out of the script but keeps its
// names; terser (Debian's node-terser) shortens them too, and folds what
// it can: a fifth fewer bytes on the wire before the first question.
// Everything is renamed but `Module`, which is the page's one global
// (tests and the browser's console reach the program through it); what
// the module calls, and what calls into it, go by property names, which
// terser keeps.
// The page's room files tell Node.js what it may load of them
// (`typeof module === 'object'`); in the page there is no `module`, and
// those lines go.
async function smallerScript(code) {
  const { minify } = createRequire(import.meta.url)('terser');
  const result = await minify(code, {
    compress: { passes: 3, ecma: 2020, global_defs: { module: false } },
    format: { ecma: 2020 },
    mangle: { reserved: ['Module'] },
    toplevel: true,
  });
  if (/\bmodule\.exports\b/.test(result.code)) throw new Error('terser: the script still has module.exports');
  if (!/^var Module=/.test(result.code)) throw new Error('terser: the script no longer starts with var Module');
  return Buffer.from(result.code);
}

// ---- The versioned files ----------------------------------------------------

const renamed = {};
for (const file of ['bookquiz.js', 'bookquiz.wasm', 'cp437-8x16.bin']) {
  let bytes = readFileSync(join(built, file));
  if (file === 'bookquiz.js') bytes = await smallerScript(bytes.toString('utf8'));
  const dot = file.lastIndexOf('.');
  renamed[file] = `${file.slice(0, dot)}.${hashOf(bytes)}${file.slice(dot)}`;
  put(renamed[file], bytes);
}
const font = readFileSync(join(built, 'cp437-8x16.bin'));
if (font.length !== 256 * 16) throw new Error('cp437-8x16.bin: not an 8x16 font');

// ---- Icons --------------------------------------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
const kSignature = Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]);
function pngHeader(width, height, colourType) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;            // bits per sample
  header[9] = colourType;   // 2: RGB, 3: palette
  return chunk('IHDR', header);
}
/// A PNG of `size` x `size` pixels in two palette colours; `ink(x, y)`
/// says which.
function png(size, ink, colours) {
  const palette = Buffer.from(colours.flatMap((rgb) => [rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF]));
  const rows = Buffer.alloc(size * (size + 1));
  for (let y = 0; y < size; ++y)
    for (let x = 0; x < size; ++x) rows[y * (size + 1) + 1 + x] = ink(x, y) ? 1 : 0;
  return Buffer.concat([kSignature, pngHeader(size, size, 3), chunk('PLTE', palette),
                        chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}
/// An RGB PNG of `width` x `height` pixels, `rgb` 3 bytes a pixel.
function pngRgb(width, height, rgb) {
  const rows = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; ++y) rgb.copy(rows, y * (1 + width * 3) + 1, y * width * 3, (y + 1) * width * 3);
  return Buffer.concat([kSignature, pngHeader(width, height, 2),
                        chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}
/// The pixels of an 8-bit RGB or RGBA PNG, not interlaced (what a
/// browser's canvas.toDataURL() gives): { width, height, rgb }.
function readPng(bytes, name) {
  if (!bytes.subarray(0, 8).equals(kSignature)) throw new Error(`${name}: not a PNG`);
  let at = 8, width = 0, height = 0, type = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), kind = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4); type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0)
        throw new Error(`${name}: an 8-bit RGB or RGBA PNG without interlacing, please`);
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = type === 6 ? 4 : 3, stride = width * channels;
  const raw = inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + i] = (line[i] + predicted) & 0xFF;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) pixels.copy(rgb, i * 3, i * channels, i * channels + 3);
  return { width, height, rgb };
}
// Two cells of the quiz's screen, 16x16 font pixels: "?" and the cursor's
// underline (the cell's bottom two scan lines), blue on green.
function cellsInk(x, y) {
  if (x >= 8) return y >= 14;
  return (font['?'.charCodeAt(0) * 16 + y] & (0x80 >> x)) !== 0;
}
const icons = [32, 180, 192, 512];
for (const size of icons) {
  // Whole font pixels; the larger icons keep a margin of green about them.
  const scale = size <= 32 ? Math.floor(size / 16) : Math.floor(size * 0.75 / 16);
  const margin = Math.floor((size - 16 * scale) / 2);
  put(`icon-${size}.png`, png(size, (x, y) => {
    const fx = Math.floor((x - margin) / scale), fy = Math.floor((y - margin) / scale);
    return x >= margin && y >= margin && fx < 16 && fy < 16 && cellsInk(fx, fy);
  }, [0x00AA00, 0x0000AA]));
}

// The preview of a shared link: the screen alone, 960x600 (1.5 of the
// PC's pixels each way, each output pixel the average of the screen's
// pixels it covers) in the middle of 1200x630 of black.
function previewOf({ width, height, rgb }) {
  if (width % 640 !== 0 || height !== width / 640 * 400) throw new Error(`${screenCapture}: ${width}x${height}, not the screen`);
  const k = width / 640;
  const kWidth = 1200, kHeight = 630, kScale = 1.5;
  const left = (kWidth - 640 * kScale) / 2, top = (kHeight - 400 * kScale) / 2;
  const out = Buffer.alloc(kWidth * kHeight * 3);
  // How much of screen pixel `p` the output pixel `o` covers along one side.
  const overlap = (o, p) => Math.max(0, Math.min((o + 1) / kScale, p + 1) - Math.max(o / kScale, p));
  for (let y = 0; y < 400 * kScale; ++y)
    for (let x = 0; x < 640 * kScale; ++x) {
      const sum = [0, 0, 0];
      for (let sy = Math.floor(y / kScale); sy < Math.min(400, Math.ceil((y + 1) / kScale)); ++sy)
        for (let sx = Math.floor(x / kScale); sx < Math.min(640, Math.ceil((x + 1) / kScale)); ++sx) {
          const weight = overlap(x, sx) * overlap(y, sy) * kScale * kScale;
          const from = ((sy * k) * width + sx * k) * 3;
          for (let c = 0; c < 3; ++c) sum[c] += rgb[from + c] * weight;
        }
      const to = ((top + y) * kWidth + left + x) * 3;
      for (let c = 0; c < 3; ++c) out[to + c] = Math.round(sum[c]);
    }
  return pngRgb(kWidth, kHeight, out);
}
const previewBytes = previewOf(readPng(readFileSync(screenCapture), screenCapture));
put('preview.png', previewBytes);

// ---- The page, its manifest and its service worker ---------------------------

// The page's comments and its style sheet's layout are for its readers
// here, not for the wire: the markup's comments go, the style sheet's
// comments and the spaces about its braces, semicolons, commas and after
// its colons, and the inline script's lines of comment.
function smallerPage(html) {
  return html
    .replace(/<!--[^]*?-->\n?/g, '')
    .replace(/<style>[^]*?<\/style>/g, (style) => style
      .replace(/\/\*[^]*?\*\//g, '')
      .replace(/\s*([{};,])\s*/g, '$1')
      .replace(/:\s+/g, ':')
      .replace(/;}/g, '}'))
    .replace(/<script>[^]*?<\/script>/g, (script) => script.replace(/^[ \t]*\/\/.*\n/gm, ''));
}
let html = smallerPage(readFileSync(join(web, 'index.html'), 'utf8'));
// The page's first script, run as the page is parsed (it sizes the screen's
// box before the first paint): its files put into the page, minified.
const inline = /<script data-inline="([^"]+)"([^>]*)><\/script>/;
const inlined = html.match(inline);
if (!inlined) throw new Error('index.html has no data-inline script');
const firstScript = inlined[1].split(' ').map((file) => readFileSync(join(web, file), 'utf8')).join('\n');
const { minify } = createRequire(import.meta.url)('terser');
// Its top-level names stay: they are the page's globals, beside the
// program's script's own (`createLayout`, `createHelp` and `pageLoading`
// are taken from there), whose shortened names must not meet them.
const firstMinified = await minify(firstScript, {
  compress: { passes: 3, ecma: 2020, global_defs: { module: false } },
  format: { ecma: 2020 },
});
if (/\bmodule\.exports\b/.test(firstMinified.code)) throw new Error('terser: the first script still has module.exports');
html = html.replace(inline, () => `<script${inlined[2]}>${firstMinified.code}</script>`);
for (const [plain, versioned] of Object.entries(renamed)) {
  const attribute = new RegExp(`(src|href|data-[a-z]+)="${plain.replace(/\./g, '\\.')}"`, 'g');
  if (!attribute.test(html)) throw new Error(`index.html does not name ${plain}`);
  html = html.replace(attribute, `$1="${versioned}"`);
}
for (const [dimension, at] of [['width', 16], ['height', 20]]) {
  const meta = new RegExp(`(<meta property="og:image:${dimension}" content=")[0-9]*(">)`);
  if (!meta.test(html)) throw new Error(`index.html has no og:image:${dimension}`);
  html = html.replace(meta, `$1${previewBytes.readUInt32BE(at)}$2`);
}
// An absolute address for the preview where the site's address is known.
const siteUrl = process.env.BOOKQUIZ_SITE_URL;
const ogImage = '<meta property="og:image" content="preview.png">';
if (!html.includes(ogImage)) throw new Error('index.html has no og:image of preview.png');
if (siteUrl) {
  let base;
  try {
    base = new URL(siteUrl.endsWith('/') ? siteUrl : siteUrl + '/');
  } catch {
    throw new Error(`BOOKQUIZ_SITE_URL=${siteUrl}: not an address`);
  }
  if (base.protocol !== 'https:' && base.protocol !== 'http:') throw new Error(`BOOKQUIZ_SITE_URL=${siteUrl}: not http(s)`);
  const attribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
  html = html.replace(ogImage, `<meta property="og:image" content="${attribute(new URL('preview.png', base).href)}">\n` +
                               `<meta property="og:url" content="${attribute(base.href)}">`);
} else {
  console.warn('warning: BOOKQUIZ_SITE_URL is not set: the preview\'s address (og:image) stays relative, ' +
               'and sites that show a shared link\'s card may show none (BOOKQUIZ_SITE_URL=https://.../ scripts/build-web.sh)');
}
put('index.html', Buffer.from(html));
put('manifest.webmanifest', readFileSync(join(web, 'manifest.webmanifest')));

// The worker's version is that of every file it keeps: a new build that
// changes any of them is a new worker, which replaces the old cache.
const kept = [...written.keys()].sort();
const version = hashOf(Buffer.concat(kept.map((name) => Buffer.concat([Buffer.from(name + '\0'), written.get(name)]))));
// Not the preview, which only a shared link's card shows.
const files = ['./', ...kept.filter((name) => name !== 'index.html' && name !== 'preview.png')];
const worker = readFileSync(join(web, 'sw.js'), 'utf8');
const siteLine = /^const kSite = .*;$/m;
if (!siteLine.test(worker)) throw new Error('sw.js: no kSite line');
put('sw.js', Buffer.from(worker.replace(siteLine, `const kSite = ${JSON.stringify({ version, files })};`)));

// ---- Precompressed copies ----------------------------------------------------------

for (const [name, bytes] of written) {
  if (name.endsWith('.png')) continue;  // compressed already
  writeFileSync(join(site, name + '.gz'), gzipSync(bytes, { level: 9 }));
  writeFileSync(join(site, name + '.br'), brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }));
}
console.log(`site ${version}: ${kept.join(' ')}`);
