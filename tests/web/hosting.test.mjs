// The site served by nginx with the sample configuration of doc/web.md
// (web/nginx.conf): each file's type, its precompressed copy with the
// encoding the request takes, and the caching each kind of file is meant
// to have.  No browser: the answers' headers are what is looked at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { request } from 'node:http';
import { root, siteDir } from './support.mjs';

let nginx;
let folder;
let port;

async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port: free } = server.address();
  await new Promise((done) => server.close(done));
  return free;
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'bookquiz-nginx-'));
  port = await freePort();
  // The sample server block as a host would use it: its root the site,
  // its port a free one.
  const site = readFileSync(join(root, 'web', 'nginx.conf'), 'utf8')
    .replace(/^\s*listen \[::\]:8080;\n/m, '')
    .replace(/listen 8080;/, `listen 127.0.0.1:${port};`)
    .replace(/root [^;]+;/, `root ${siteDir};`);
  writeFileSync(join(folder, 'site.conf'), site);
  const module = '/usr/lib/nginx/modules/ngx_http_brotli_static_module.so';
  writeFileSync(join(folder, 'nginx.conf'), `
${existsSync(module) ? `load_module ${module};` : ''}
pid ${folder}/nginx.pid;
error_log ${folder}/error.log;
events {}
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log off;
  client_body_temp_path ${folder}/body;
  proxy_temp_path ${folder}/proxy;
  fastcgi_temp_path ${folder}/fastcgi;
  uwsgi_temp_path ${folder}/uwsgi;
  scgi_temp_path ${folder}/scgi;
  include ${folder}/site.conf;
}
`);
  nginx = spawn('nginx', ['-p', folder, '-c', join(folder, 'nginx.conf'), '-g', 'daemon off; master_process off;'],
                { stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  nginx.stderr.on('data', (d) => { errors += d; });
  for (let tries = 0; ; ++tries) {
    try {
      await get('/', {});
      break;
    } catch (error) {
      if (tries > 100 || nginx.exitCode !== null)
        throw new Error(`nginx did not start: ${errors}${existsSync(join(folder, 'error.log')) ? readFileSync(join(folder, 'error.log')) : ''}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  }
});

after(async () => {
  if (nginx && nginx.exitCode === null) {
    const ended = new Promise((done) => nginx.once('exit', done));
    nginx.kill('SIGTERM');
    await ended;
  }
  if (folder) rmSync(folder, { recursive: true, force: true });
});

/// One request: the status, the headers and the body's bytes as sent.
function get(path, headers) {
  return new Promise((resolve, reject) => {
    const asked = request({ host: '127.0.0.1', port, path, headers }, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(parts) }));
    });
    asked.on('error', reject);
    asked.end();
  });
}

test('nginx with the sample configuration: types, precompressed copies, caching', async () => {
  const names = readdirSync(siteDir);
  const named = (pattern) => names.find((name) => pattern.test(name));
  const kImmutable = 'public, max-age=31536000, immutable';
  // [path, type, compressed copies, Cache-Control]
  const table = [
    ['/', /^text\/html/, true, 'no-cache'],
    ['/index.html', /^text\/html/, true, 'no-cache'],
    ['/sw.js', /^(application|text)\/javascript/, true, 'no-cache'],
    ['/manifest.webmanifest', /^application\/manifest\+json/, true, 'no-cache'],
    ['/' + named(/^bookquiz\.[0-9a-f]{12}\.js$/), /^(application|text)\/javascript/, true, kImmutable],
    ['/' + named(/^bookquiz\.[0-9a-f]{12}\.wasm$/), /^application\/wasm$/, true, kImmutable],
    ['/' + named(/^cp437-8x16\.[0-9a-f]{12}\.bin$/), /^application\/octet-stream$/, true, kImmutable],
    ['/icon-192.png', /^image\/png$/, false, 'no-cache'],
    ['/preview.png', /^image\/png$/, false, 'no-cache'],
  ];
  for (const [path, type, compressed, cache] of table) {
    const file = join(siteDir, path === '/' ? 'index.html' : path.slice(1));
    const plain = readFileSync(file);
    for (const [accept, encoding, suffix] of [['br, gzip', 'br', '.br'], ['gzip', 'gzip', '.gz'], ['', undefined, '']]) {
      const name = `${path} (Accept-Encoding: ${accept || 'none'})`;
      const answer = await get(path, accept ? { 'Accept-Encoding': accept } : {});
      assert.equal(answer.status, 200, name);
      assert.match(answer.headers['content-type'], type, `${name}: type`);
      assert.equal(answer.headers['cache-control'], cache, `${name}: caching`);
      const sent = compressed ? encoding : undefined;
      assert.equal(answer.headers['content-encoding'], sent, `${name}: encoding`);
      assert.ok(answer.body.equals(sent ? readFileSync(file + suffix) : plain), `${name}: the ${sent ?? 'plain'} bytes`);
      if (compressed) assert.match(answer.headers.vary ?? '', /Accept-Encoding/i, `${name}: Vary`);
    }
  }
});
