#!/usr/bin/env node
// first_frame.js [--rounds N] [--mbit M] DIR [DIR ...]: the browser version's first frame, side
// by side for builds in the DIRs (build/web and an older one): each served as tools/serve_web.py
// serves it (gzipped, on 127.0.0.1), opened N times (default 5) in turn in headless Chromium on a
// fresh profile (nothing cached, no worker), the network held to M Mbit/s (DevTools' network
// conditions; 0, the default, for none), at 1280 x 720 with touch; the time from the start of
// the page's load to its first frame (Module.planecareFirstFrameMs), the median and the range
// of each. A figure to compare builds by, not a test. Needs python3, Chromium and the browser
// tests' npm packages (npm ci --prefix tests/web).
'use strict';

const child = require('node:child_process');
const path = require('node:path');
const b = require('../tests/web/browser');

function parse(argv) {
  const o = { rounds: 5, mbit: 0, dirs: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--rounds') o.rounds = Number(argv[++i]);
    else if (argv[i] === '--mbit') o.mbit = Number(argv[++i]);
    else o.dirs.push(path.resolve(argv[i]));
  }
  if (!o.dirs.length || !(o.rounds >= 1) || !(o.mbit >= 0)) {
    console.error('usage: first_frame.js [--rounds N] [--mbit M] DIR [DIR ...]');
    process.exit(2);
  }
  return o;
}

// tools/serve_web.py on a free port; resolves to {url, close}.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = child.spawn('python3', [path.join(__dirname, 'serve_web.py'), dir, '0'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.on('data', (data) => {
      const found = String(data).match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) resolve({ url: found[1], close: () => server.kill() });
    });
    server.on('exit', (code) => reject(new Error(`serve_web.py ended with ${code}`)));
  });
}

async function firstFrame(url, mbit) {
  const browser = await b.launch();
  try {
    const page = await b.openPage(browser.context);
    if (mbit > 0) {
      await page.cdp.send('Network.enable');
      await page.cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: 0,
        downloadThroughput: (mbit * 1e6) / 8, uploadThroughput: (mbit * 1e6) / 8,
      });
    }
    await page.goto(url);
    return await b.waitFor(page, "typeof Module !== 'undefined' && Module.planecareFirstFrameMs",
      120000, 'the first frame');
  } finally {
    await browser.close();
  }
}

function median(values) {
  const s = [...values].sort((x, y) => x - y);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

(async () => {
  const o = parse(process.argv.slice(2));
  const servers = [];
  for (const dir of o.dirs) servers.push(await serve(dir));
  const times = o.dirs.map(() => []);
  try {
    for (let round = 0; round < o.rounds; round++) {
      for (let i = 0; i < o.dirs.length; i++) times[i].push(await firstFrame(servers[i].url, o.mbit));
    }
  } finally {
    servers.forEach((s) => s.close());
  }
  console.log(`first frame, ${o.mbit > 0 ? `${o.mbit} Mbit/s` : 'unthrottled'}, ${o.rounds} rounds:`);
  o.dirs.forEach((dir, i) => {
    const t = times[i];
    console.log(`  ${dir}: median ${(median(t) / 1000).toFixed(2)} s ` +
      `(${(Math.min(...t) / 1000).toFixed(2)} to ${(Math.max(...t) / 1000).toFixed(2)} s)`);
  });
})().catch((e) => {
  console.error(`first_frame.js: ${e.message}`);
  process.exit(1);
});
