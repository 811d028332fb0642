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
//   node web/make_site.mjs <built> <site> <preview.png>
//     <built>: bookquiz.js, bookquiz.wasm, cp437-8x16.bin
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync, mkdirSync, copyFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync, gzipSync, brotliCompressSync, constants } from 'node:zlib';

const [built, site, preview] = process.argv.slice(2);
if (!preview) {
  console.error('usage: node web/make_site.mjs <built> <site> <preview.png>');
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
/// A PNG of `size` x `size` pixels in two palette colours; `ink(x, y)`
/// says which.
function png(size, ink, colours) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per palette index
  header[9] = 3;  // palette colour
  const palette = Buffer.from(colours.flatMap((rgb) => [rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF]));
  const rows = Buffer.alloc(size * (size + 1));
  for (let y = 0; y < size; ++y)
    for (let x = 0; x < size; ++x) rows[y * (size + 1) + 1 + x] = ink(x, y) ? 1 : 0;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
                        chunk('IHDR', header), chunk('PLTE', palette),
                        chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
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

// The preview of a shared link: the tests' screenshot of the first question.
copyFileSync(preview, join(site, 'preview.png'));
const previewBytes = readFileSync(preview);
written.set('preview.png', previewBytes);
if (previewBytes.toString('latin1', 12, 16) !== 'IHDR') throw new Error(`${preview}: not a PNG`);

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
// program's script's own (`createLayout` and `pageLoading` are taken from
// there), whose shortened names must not meet them.
const firstMinified = await minify(firstScript, {
  compress: { passes: 3, ecma: 2020, global_defs: { module: false } },
  format: { ecma: 2020 },
});
if (/\bmodule\.exports\b/.test(firstMinified.code)) throw new Error('terser: the first script still has module.exports');
html = html.replace(inline, () => `<script${inlined[2]}>${firstMinified.code}</script>`);
for (const [plain, versioned] of Object.entries(renamed)) {
  const attribute = new RegExp(`(src|href|data-module|data-font)="${plain.replace(/\./g, '\\.')}"`, 'g');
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
if (siteUrl) {
  const base = siteUrl.endsWith('/') ? siteUrl : siteUrl + '/';
  html = html.replace('<meta property="og:image" content="preview.png">',
                      `<meta property="og:image" content="${base}preview.png">\n<meta property="og:url" content="${base}">`);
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
