// The browser tests' helpers: a static server for build/web on 127.0.0.1, headless Chromium from
// the machine (never a downloaded one) through playwright-core, trusted touches through the
// DevTools input path, reading the page without giving it a user gesture, and PNG reading.
'use strict';

const { chromium } = require('playwright-core');
const child = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const ROOT = path.resolve(__dirname, '..', '..');
const WEB_DIR = process.env.PLANECARE_WEB_DIR || path.join(ROOT, 'build', 'web');
const BINARY = process.env.PLANECARE_BINARY || path.join(ROOT, 'build', 'planecare');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// Serves `dir` on a free port of 127.0.0.1; resolves to {url, close}.
function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

function chromiumPath() {
  if (process.env.PLANECARE_CHROMIUM) return process.env.PLANECARE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    const found = child.spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

// Headless Chromium on a new empty profile (removed on close), the window 1280 x 720 at one
// device pixel per CSS pixel, touch enabled (a phone's or tablet's page; hasTouch: false for a
// desktop's, with a mouse), with `extraArgs` added. Rejects when Chromium cannot start.
async function launch(extraArgs = [], { hasTouch = true } = {}) {
  const executablePath = chromiumPath();
  if (!executablePath) throw new Error('no chromium on PATH (PLANECARE_CHROMIUM names another)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'planecare-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--enable-unsafe-swiftshader', ...extraArgs];
  // The sandbox cannot run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath, headless: true, args, viewport: { width: 1280, height: 720 },
      deviceScaleFactor: 1, hasTouch, timeout: 30000,
    });
  } catch (e) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// A page of `context` with its console kept (page.lines) and a DevTools session (page.cdp).
async function openPage(context) {
  const page = await context.newPage();
  page.lines = [];
  page.on('console', (m) => page.lines.push(m.text()));
  page.on('pageerror', (e) => page.lines.push(`pageerror: ${e.message}`));
  page.cdp = await context.newCDPSession(page);
  return page;
}

// Evaluates `expression` in the page without a user gesture (playwright's evaluate would give the
// page one, which unlocks its sound); resolves to the value (a promise's, once it settles).
async function peek(page, expression) {
  const r = await page.cdp.send('Runtime.evaluate', {
    expression, returnByValue: true, userGesture: false, awaitPromise: true,
  });
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
  return r.result.value;
}

async function waitFor(page, expression, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await peek(page, expression);
    if (value) return value;
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what || expression}; the page said:\n` +
        page.lines.slice(-30).join('\n'));
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A stepped run (?script=, ?autoplay): resolves to its status once it has ended.
function runEnded(page, timeoutMs) {
  return waitFor(page, "typeof Module !== 'undefined' && Module.planecareStatus !== undefined " +
    '&& String(Module.planecareStatus)', timeoutMs, 'the end of the run').then(Number);
}

// Trusted touches of one finger through DevTools' input path, in CSS pixels.
const touch = {
  down: (page, x, y) => page.cdp.send('Input.dispatchTouchEvent',
    { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] }),
  move: (page, x, y) => page.cdp.send('Input.dispatchTouchEvent',
    { type: 'touchMove', touchPoints: [{ x, y, id: 1 }] }),
  up: (page) => page.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  cancel: (page) => page.cdp.send('Input.dispatchTouchEvent',
    { type: 'touchCancel', touchPoints: [] }),
  async tap(page, x, y) {
    await touch.down(page, x, y);
    await sleep(40);
    await touch.up(page);
  },
};

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// The desktop program on a script, in a fresh folder; resolves to that folder.
function desktopRun(mode, script) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'planecare-desktop-'));
  const done = child.spawnSync(BINARY, [mode, '--seed', '1', '--store', path.join(dir, 'store'),
    '--script', path.join(ROOT, 'tests', 'e2e', script)],
  { cwd: dir, encoding: 'utf8', env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, timeout: 120000 });
  if (done.status !== 0) throw new Error(`${BINARY} ${mode} ${script}: status ${done.status}\n${done.stderr}`);
  return dir;
}

// An 8-bit RGB or RGBA PNG (not interlaced) as {width, height, rgba}.
function readPng(bytes) {
  let at = 8;
  let width = 0, height = 0, colour = 0;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colour = body[9];
      if (body[8] !== 8 || (colour !== 2 && colour !== 6) || body[12] !== 0) {
        throw new Error('only 8-bit RGB and RGBA PNGs are read here');
      }
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const channels = colour === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rgba = Buffer.alloc(width * height * 4);
  let prior = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prior[i];
      const c = i >= channels ? prior[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 4; k++) {
        rgba[(y * width + x) * 4 + k] = k < channels ? line[x * channels + k] : 255;
      }
    }
    prior = line;
  }
  return { width, height, rgba };
}

module.exports = { ROOT, WEB_DIR, BINARY, serve, launch, openPage, peek, waitFor, runEnded, touch,
  sleep, desktopRun, readPng };
