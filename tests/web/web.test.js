// The browser version in headless Chromium: scripts give the desktop's dumps, a frame looks like
// the desktop's offscreen shot of the same moment, trusted touches play from the main menu
// through level select into level 1 and on to its end with sound after the first touch (and no
// cover where the browser allows sound at once), phones and tablets show the landscape game when
// held sideways and the turn picture (the game waiting) when held upright, also when turned back
// and forth in a level, a desktop browser's tall window shows the picture between bars, a lost
// WebGL context draws again once it is back, the store survives a reload (also one straight after
// a save, in the same task), a record of the store the page cannot use is dropped and saved anew,
// two tabs keep each other's unlocks, and the autoplay plays all six levels to their end. Needs
// build/web (./run.sh web builds it) and build/planecare; skipped with one line where Chromium
// cannot start.
'use strict';

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const child = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const b = require('./browser');

// A picture counts as the desktop's when its channels differ by at most this much on average,
// and at most this share of its pixels differ by more than kFar in some channel. The desktop's
// offscreen renderer samples the nearest texel and WebGL filters linearly, which moves edges by
// a fraction of a pixel and shifts the colour of scaled pictures a little.
const kMeanTolerance = 4;
const kFar = 64;
const kFarShare = 0.02;

const LEVELS = ['InteriorCleaning', 'Kitchen', 'HiddenEx', 'Eating', 'Driver', 'Exterior'];

let browser = null;
let server = null;
let skipped = null;

before(async () => {
  server = await b.serve(b.WEB_DIR);
  try {
    browser = await b.launch();
  } catch (e) {
    skipped = `Chromium cannot start (${String(e.message).split('\n')[0]})`;
    console.log(`# web tests skipped: ${skipped}`);
  }
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

function skipIfNoBrowser(t) {
  if (skipped) t.skip(skipped);
  return skipped !== null;
}

function readFile(page, name) {
  return b.peek(page, `Array.from(Module.FS.readFile(${JSON.stringify(name)}))`).then(Buffer.from);
}

async function runScript(page, script) {
  await page.goto(`${server.url}?script=${script}&seed=1`);
  const status = await b.runEnded(page, 60000);
  assert.equal(status, 0, `the run of ${script} ended with ${status}:\n${page.lines.join('\n')}`);
}

// What the two dumps hold but the log: the lines of the platforms themselves differ.
function withoutLog(dump) {
  const { log, logDropped, ...rest } = dump;
  return rest;
}

function compare(a, b2) {
  assert.equal(a.width, b2.width);
  assert.equal(a.height, b2.height);
  let sum = 0, far = 0;
  for (let i = 0; i < a.rgba.length; i += 4) {
    let worst = 0;
    for (let k = 0; k < 3; k++) {
      const d = Math.abs(a.rgba[i + k] - b2.rgba[i + k]);
      sum += d;
      worst = Math.max(worst, d);
    }
    if (worst > kFar) far++;
  }
  const pixels = a.width * a.height;
  return { mean: sum / (pixels * 3), farShare: far / pixels };
}

describe('scripts in the page', () => {
  test('a script gives the dump the desktop gives', async (t) => {
    if (skipIfNoBrowser(t)) return;
    const page = await b.openPage(browser.context);
    await runScript(page, 'play.script');
    const web = JSON.parse((await readFile(page, '/level_select.json')).toString());
    const desktop = JSON.parse(fs.readFileSync(
      path.join(b.desktopRun('--headless', 'play.script'), 'level_select.json'), 'utf8'));
    assert.equal(web.scene, 'LevelScreen');
    assert.deepEqual(withoutLog(web), withoutLog(desktop));
    await page.close();
  });

  for (const [script, png] of [['shot_level_select.script', 'level_select.png'],
    ['shot_level_frame.script', 'level_frame.png']]) {
    test(`a frame looks like the desktop offscreen shot of the same moment: ${png}`, async (t) => {
      if (skipIfNoBrowser(t)) return;
      const page = await b.openPage(browser.context);
      await runScript(page, script);
      const desktop = b.readPng(fs.readFileSync(path.join(b.desktopRun('--offscreen', script), png)));
      // The shot the page saved, and what the browser shows.
      const saved = b.readPng(await readFile(page, `/${png}`));
      const shown = b.readPng(await page.locator('#canvas').screenshot());
      for (const [what, picture] of [['saved', saved], ['shown', shown]]) {
        const d = compare(picture, desktop);
        assert.ok(d.mean <= kMeanTolerance && d.farShare <= kFarShare,
          `the ${what} frame differs from the desktop's: mean ${d.mean.toFixed(2)}, ` +
          `${(d.farShare * 100).toFixed(2)} % far off`);
      }
      await page.close();
    });
  }
});

// Carries out the autoplay's moves in a driven page (?driver) as trusted touches, stepping the
// game's time between them.
function player(page) {
  const frame = 1 / 60;
  const step = (seconds) => b.peek(page, `Module.planecare.step(${seconds})`);
  let at = [0, 0];
  const finger = { down: false };
  const play = async (m) => {
    finger.down = m.drag !== undefined || m.touch === 'down' || m.touch === 'move' ||
      (finger.down && m.wait !== undefined);
    if (m.wait !== undefined) {
      await step(m.wait);
    } else if (m.tap) {
      await b.touch.down(page, ...m.tap);
      await step(frame);
      await b.touch.up(page);
    } else if (m.drag) {
      const [x1, y1, x2, y2] = m.drag;
      at = [x1, y1];
      await b.touch.down(page, ...at);
      for (let i = 1; i <= m.moves; i++) {
        await step(m.seconds / m.moves);
        at = [x1 + ((x2 - x1) * i) / m.moves, y1 + ((y2 - y1) * i) / m.moves];
        await b.touch.move(page, ...at);
      }
    } else if (m.touch === 'down') {
      at = m.at;
      await b.touch.down(page, ...at);
    } else if (m.touch === 'move') {
      at = m.at;
      await b.touch.move(page, ...at);
    } else if (m.touch === 'up') {
      // A touch ends where it last was: it moves to the end point first.
      if (m.at[0] !== at[0] || m.at[1] !== at[1]) await b.touch.move(page, ...m.at);
      await b.touch.up(page);
    } else if (m.touch === 'cancel') {
      await b.touch.cancel(page);
    } else if (m.key !== undefined) {
      await page.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Escape', code: 'Escape' });
    }
  };
  return { step, frame, play, finger };
}

// Plays the autoplay's moves in a driven page (?driver) as trusted touches, stepping the game's
// time between them, until the page logs `line`.
async function playUntil(page, line) {
  const { step, frame, play } = player(page);
  while (!page.lines.some((l) => l.includes(line))) {
    const { over, moves } = await b.peek(page, 'Module.planecare.autoplayNext()');
    assert.ok(!over, `the autoplay stopped before '${line}':\n${page.lines.slice(-20).join('\n')}`);
    if (moves.length === 0) await step(frame);
    for (const m of moves) await play(m);
  }
}

// Plays `batches` of the autoplay's moves, and on until the finger is up.
async function playMoves(page, batches) {
  const { step, frame, play, finger } = player(page);
  for (let i = 0; i < batches || finger.down; i++) {
    const { over, moves } = await b.peek(page, 'Module.planecare.autoplayNext()');
    assert.ok(!over, 'the autoplay stopped');
    if (moves.length === 0) await step(frame);
    for (const m of moves) await play(m);
  }
}

async function drivenPage(level) {
  const page = await b.openPage(browser.context);
  await page.goto(`${server.url}?driver=${level}&seed=1`);
  await b.waitFor(page, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
  return page;
}

const coverShown = "document.getElementById('cover').classList.contains('shown')";
const turnShown = "getComputedStyle(document.getElementById('turn')).display !== 'none'";

describe('playing with touch', () => {
  let page = null;

  before(async () => {
    if (!skipped) page = await drivenPage(1);
  });

  test('the first touch, on Play, starts the sound and opens level select', async (t) => {
    if (skipIfNoBrowser(t)) return;
    await b.peek(page, 'Module.planecare.step(2.5)'); // the menu listens from 2 s
    assert.equal(await b.peek(page, 'Module.planecareAudio.ctx.state'), 'suspended');
    assert.equal(await b.peek(page, coverShown), false, 'no cover asks for the first touch');
    const menu = await b.peek(page, 'Module.planecare.dump()');
    const play = menu.tree.children[0].children.find((n) => n.name === 'playButton');
    const [x, y] = await b.peek(page, `Module.planecare.toView(${play.pos[0]}, ${play.pos[1]})`);
    await b.touch.down(page, x, y);
    await b.peek(page, 'Module.planecare.step(1 / 60)');
    await b.touch.up(page);
    await b.waitFor(page, "Module.planecareAudio.ctx.state === 'running'", 5000, 'running sound');
    await b.peek(page, 'Module.planecare.step(2)');
    assert.equal((await b.peek(page, 'Module.planecare.dump()')).scene, 'LevelScreen');
    await b.waitFor(page, 'Module.planecareAudio.music && !!Module.planecareAudio.music.source',
      5000, 'the music playing');
    assert.equal(await b.peek(page, 'Module.planecareAudio.music.path'), '/assets/Indian Sound.mp3');
    assert.ok(await b.peek(page, 'Module.planecareAudio.started') >= 1, "the play button's sparkle");
    assert.equal(await b.peek(page, coverShown), false);
  });

  test('the main menu, level select and level 1 to its end', async (t) => {
    if (skipIfNoBrowser(t)) return;
    await playUntil(page, 'autoplay: playing InteriorCleaning');
    assert.equal((await b.peek(page, 'Module.planecare.dump()')).scene, 'InteriorCleaning');
    const started = await b.peek(page, 'Module.planecareAudio.started');
    await playUntil(page, 'autoplay: InteriorCleaning done');
    assert.ok(await b.peek(page, 'Module.planecareAudio.started') > started, 'the level played sounds');
    await page.close();
  });
});

// The play button's outer ring: coral red, from #ff8f7c at the top to #f2604f at the bottom.
function ring(shot, x, y) {
  if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return false;
  const i = (y * shot.width + x) * 4;
  const [r, g, bl] = [shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]];
  return r >= 0xe0 && g >= 0x48 && g <= 0xa8 && bl >= 0x38 && bl <= 0x98;
}

// How far from (x, y) along (dx, dy) the first run of ring pixels reaches (0 when none).
function ringReach(shot, x, y, dx, dy, limit) {
  let last = 0, gap = 0, seen = false;
  for (let d = 0; d <= limit; d++) {
    if (ring(shot, Math.round(x + dx * d), Math.round(y + dy * d))) {
      last = d;
      seen = true;
      gap = 0;
    } else if (seen && ++gap > 6) {
      break;
    }
  }
  return last;
}

// Turns a driven page to w x h and waits until the game has followed (the canvas resized and the
// game gone to the background or back, as the page's new shape asks).
async function turnTo(page, w, h) {
  const said = (text) => page.lines.filter((l) => l.includes(text)).length;
  const upright = h > w;
  const before = said(upright ? 'entering the background' : 'back in the foreground');
  await page.setViewportSize({ width: w, height: h });
  await b.waitFor(page, `document.getElementById('canvas').width === ${w}`, 5000, 'the resize');
  for (let i = 0; i < 100 && said(upright ? 'entering the background' : 'back in the foreground') === before; i++) {
    await b.sleep(20);
  }
  assert.equal(await b.peek(page, turnShown), upright, `the turn picture ${upright ? 'shows' : 'is gone'}`);
}

describe('phones and tablets: landscape, and the turn picture while held upright', () => {
  for (const [device, upright, sideways] of [['a phone', [390, 844], [844, 390]],
    ['a tablet', [768, 1024], [1024, 768]]]) {
    test(`${device} held upright shows the turn picture and touches do nothing; turned, the play ` +
      'button is on screen and round and leads to level select', async (t) => {
      if (skipIfNoBrowser(t)) return;
      const page = await b.openPage(browser.context);
      await page.setViewportSize({ width: upright[0], height: upright[1] });
      await page.goto(`${server.url}?driver=1&seed=1`);
      await b.waitFor(page, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
      assert.equal(await b.peek(page, turnShown), true, 'the turn picture shows');
      const covered = b.readPng(await page.screenshot());
      assert.ok(covered.rgba[2] > 200 && covered.rgba[0] < 200, 'the sky of the turn picture covers the page');
      // The game waits in the background: no time passes, no touch reaches it.
      for (const [x, y] of [[upright[0] / 2, upright[1] / 2], [upright[0] * 0.8, upright[1] * 0.55]]) {
        await b.touch.tap(page, x, y);
      }
      await b.peek(page, 'Module.planecare.step(3)');
      let dump = await b.peek(page, 'Module.planecare.dump()');
      assert.equal(dump.time, 0, 'the game is paused');
      assert.equal(dump.audio.music.volume, 0, 'the music is silent');
      assert.ok(!dump.log.some((l) => l.includes('pos[')), 'no touch reached the game');

      await turnTo(page, ...sideways);
      await b.peek(page, 'Module.planecare.step(3)');
      dump = await b.peek(page, 'Module.planecare.dump()');
      assert.equal(dump.scene, 'MainScreen');
      assert.deepEqual(dump.design, [1024, 768]);
      assert.equal(dump.time, 3);
      const play = dump.tree.children[0].children.find((n) => n.name === 'playButton');
      const [x, y] = await b.peek(page, `Module.planecare.toView(${play.pos[0]}, ${play.pos[1]})`);
      const shot = b.readPng(await page.locator('#canvas').screenshot());
      const limit = Math.round(shot.width / 4);
      const across = ringReach(shot, x, y, 1, 0, limit) + ringReach(shot, x, y, -1, 0, limit);
      const tall = ringReach(shot, x, y, 0, 1, limit) + ringReach(shot, x, y, 0, -1, limit);
      assert.ok(across > 20, `the ring is there (${across} px across)`);
      assert.ok(Math.abs(tall / across - 1) < 0.1, `round: ${across} px across, ${tall} px tall`);
      assert.ok(x + across / 2 < shot.width && x - across / 2 > 0 && y - tall / 2 > 0 &&
        y + tall / 2 < shot.height, `on screen at (${x}, ${y})`);
      await b.touch.down(page, x, y);
      await b.peek(page, 'Module.planecare.step(1 / 60)');
      await b.touch.up(page);
      await b.peek(page, 'Module.planecare.step(2)');
      assert.equal((await b.peek(page, 'Module.planecare.dump()')).scene, 'LevelScreen');
      await page.close();
    });
  }

  test('turned upright and back ten times mid-level, the level goes on where it was', async (t) => {
    if (skipIfNoBrowser(t)) return;
    const page = await b.openPage(browser.context);
    await page.setViewportSize({ width: 844, height: 390 });
    // The meal (level 4), the shortest level to play on to its end.
    await page.goto(`${server.url}?driver=4&seed=1`);
    await b.waitFor(page, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
    await playUntil(page, 'autoplay: playing Eating');
    await playMoves(page, 3);
    const before = await b.peek(page, 'Module.planecare.dump()');
    for (let i = 0; i < 10; i++) {
      await turnTo(page, 390, 844);
      await b.peek(page, 'Module.planecare.step(0.5)');
      const upright = await b.peek(page, 'Module.planecare.dump()');
      assert.equal(upright.time, before.time, 'no time passes while upright');
      assert.equal(upright.audio.music.volume, 0, 'the music is silent while upright');
      assert.equal(upright.audio.effectsVolume, 0, 'and so are the effects');
      await turnTo(page, 844, 390);
    }
    const after = await b.peek(page, 'Module.planecare.dump()');
    assert.equal(after.scene, 'Eating');
    assert.equal(after.time, before.time);
    assert.deepEqual(after.tree, before.tree, 'the level as it was');
    assert.equal(after.audio.music.volume, 1, 'the sound is back');
    await playUntil(page, 'autoplay: Eating done');
    await page.close();
  });
});

// The mean brightness of row y of a shot, over every channel.
function rowBrightness(shot, y) {
  let sum = 0;
  for (let x = 0; x < shot.width; x++) {
    const i = (y * shot.width + x) * 4;
    sum += shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2];
  }
  return sum / shot.width;
}

// Taps the centre of the page's element `selector` with a trusted touch.
async function tapElement(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await b.touch.tap(page, box.x + box.width / 2, box.y + box.height / 2);
}

// Taps the running screen's node `name` (a child of its layer) with a trusted touch.
async function tapNode(page, name) {
  const dump = await b.peek(page, 'Module.planecare.dump()');
  const node = dump.tree.children[0].children.find((n) => n.name === name);
  const [x, y] = await b.peek(page, `Module.planecare.toView(${node.pos[0]}, ${node.pos[1]})`);
  await b.touch.down(page, x, y);
  await b.peek(page, 'Module.planecare.step(1 / 60)');
  await b.touch.up(page);
  await b.peek(page, 'Module.planecare.step(1 / 60)');
}

const gateOpen = "document.getElementById('gate').open";

describe('the grown-ups gate before rate and more games', () => {
  test('rate: the gate shows with the game paused; a wrong answer opens nothing, the right one ' +
    'opens the address once; the game goes on', async (t) => {
    if (skipIfNoBrowser(t)) return;
    const address = `${server.url}rate-page?game=planecare`;
    const asked = [];
    // The pages that open it (its worker's fetch of it is not another).
    const onRequest = (r) => {
      if (r.url() === address && r.resourceType() === 'document') asked.push(r.url());
    };
    browser.context.on('request', onRequest);
    try {
      const page = await b.openPage(browser.context);
      await page.goto(`${server.url}?driver=1&seed=1&rate-url=${encodeURIComponent(address)}`);
      await b.waitFor(page, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
      await b.peek(page, 'Module.planecare.step(2.5)');
      for (const right of [false, true]) {
        await tapNode(page, 'rateButton');
        await b.waitFor(page, gateOpen, 5000, 'the gate');
        const paused = await b.peek(page, 'Module.planecare.dump()');
        await b.peek(page, 'Module.planecare.step(1)');
        const still = await b.peek(page, 'Module.planecare.dump()');
        assert.equal(still.time, paused.time, 'the game waits under the gate');
        assert.equal(still.audio.music.volume, 0, 'and is silent');
        assert.ok(still.host.includes('openRateUs'), 'the game called its host at the tap');
        const [a, bb, choices] = await b.peek(page, "[+document.getElementById('gate-a').textContent, " +
          "+document.getElementById('gate-b').textContent, Array.from(document.querySelectorAll(" +
          "'#gate .choices button')).map((e) => +e.textContent)]");
        assert.equal(choices.length, 3);
        const pick = right ? choices.indexOf(a + bb) : choices.findIndex((c) => c !== a + bb);
        assert.ok(pick >= 0, `the sum ${a} + ${bb} among ${choices}`);
        await tapElement(page, `#gate .choices button >> nth=${pick}`);
        assert.equal(await b.peek(page, gateOpen), false, 'the gate closes');
        await b.sleep(500);
        assert.equal(asked.length, right ? 1 : 0, right ? 'opened once' : 'nothing opened');
        await b.peek(page, 'Module.planecare.step(1)');
        const after = await b.peek(page, 'Module.planecare.dump()');
        assert.ok(after.time > still.time, 'the game goes on');
        assert.equal(after.scene, 'MainScreen');
        await b.peek(page, 'Module.planecare.step(1)'); // the rate button's own hold ends
      }
      for (const p of browser.context.pages()) if (p !== page && p.url() !== 'about:blank') await p.close();
      await page.close();
    } finally {
      browser.context.off('request', onRequest);
    }
  });
});

// A copy of the build on a server (an origin) of its own, so that its worker and storage are its
// own too; resolves to {dir, url, close}.
async function ownCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'planecare-web-'));
  for (const f of fs.readdirSync(b.WEB_DIR)) {
    const from = path.join(b.WEB_DIR, f);
    if (fs.statSync(from).isFile() && /\.(html|js|wasm|data|webmanifest|png)$/.test(f)) {
      fs.copyFileSync(from, path.join(dir, f));
    }
  }
  const served = await b.serve(dir);
  return { dir, url: served.url, close: () => { served.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

test('the game starts with the main menu\'s pictures; a level reached before its own waits ' +
  'behind the loading curtain, then starts with the music', async (t) => {
  if (skipIfNoBrowser(t)) return;
  const own = await ownCopy();
  const page = await b.openPage(browser.context);
  try {
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/levels.data', async (route) => { await held; await route.continue(); });
    await page.goto(`${own.url}?driver=1&seed=1`);
    await b.waitFor(page, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
    const step = (s) => b.peek(page, `Module.planecare.step(${s})`);
    await step(2.5);
    assert.equal((await b.peek(page, 'Module.planecare.dump()')).scene, 'MainScreen');
    await tapNode(page, 'playButton');
    await step(2.0);
    assert.equal((await b.peek(page, 'Module.planecare.dump()')).scene, 'LevelScreen');
    await step(2.2);
    await tapNode(page, 'thumbnails[0]');
    await step(3.0);
    const waiting = await b.peek(page, 'Module.planecare.dump()');
    assert.equal(waiting.scene, 'LevelScreen', 'the level waits for its pictures');
    const curtain = waiting.tree.children[0].children.find((n) => n.name === 'loadingCurtain');
    assert.deepEqual(curtain.scale, [1, 1], 'behind the loading curtain');
    assert.ok(curtain.actions > 0, 'which runs its animation');
    assert.equal(await b.peek(page, '!!Module.planecareAudio.music.source'), false, 'no music yet');
    release();
    await b.waitFor(page, "Module.planecarePending.levels === false", 30000, 'the levels');
    await step(1.5);
    assert.equal((await b.peek(page, 'Module.planecare.dump()')).scene, 'InteriorCleaning');
    await b.waitFor(page, '!!Module.planecareAudio.music.source', 5000, 'the music');
  } finally {
    await page.close();
    own.close();
  }
});

describe('an app for a phone or tablet', () => {
  test('Chromium finds the page installable', async (t) => {
    if (skipIfNoBrowser(t)) return;
    const page = await b.openPage(browser.context);
    await page.goto(server.url);
    await b.waitFor(page, "typeof Module !== 'undefined' && Module.planecareFirstFrameMs", 30000,
      'the first frame');
    const manifest = await b.peek(page, "fetch('manifest.webmanifest').then((r) => r.json())");
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'landscape');
    assert.deepEqual(manifest.icons.map((i) => i.sizes), ['192x192', '512x512']);
    assert.equal(await b.peek(page, "getComputedStyle(document.body).overscrollBehaviorY"), 'none');
    const { installabilityErrors } = await page.cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    await page.close();
  });

  test('kept by its worker, it plays offline; a new build replaces it, the progress stays',
    async (t) => {
      if (skipIfNoBrowser(t)) return;
      const own = await ownCopy();
      const dir = own.dir;
      const kept = "navigator.serviceWorker.ready.then(() => caches.keys())" +
        ".then((k) => k.filter((n) => n.startsWith('planecare-')))";
      const cacheOf = (folder) => fs.readFileSync(path.join(folder, 'sw.js'), 'utf8')
        .match(/const CACHE = "([^"]+)"/)[1];
      try {
        // The first visit: level 2 started (so unlocked for good), the game kept.
        const first = await b.openPage(browser.context);
        await first.goto(`${own.url}?driver=2&seed=1`);
        await b.waitFor(first, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
        await playUntil(first, 'autoplay: playing Kitchen');
        const progress = (await b.peek(first, 'Module.planecare.dump()')).store;
        await b.waitFor(first, 'Module.planecareStorage.syncs > 0 && !Module.planecareStorage.syncing',
          5000, 'the store kept by the browser');
        await b.waitFor(first, `${kept}.then((k) => k.length === 1 && k[0] === '${cacheOf(dir)}')`,
          30000, 'the game kept for offline play');
        await first.close();

        // Offline, it starts and plays level 1.
        await browser.context.setOffline(true);
        const offline = await b.openPage(browser.context);
        await offline.goto(`${own.url}?driver=1&seed=1`);
        await b.waitFor(offline, "typeof Module !== 'undefined' && !!Module.planecare", 30000,
          'the game, offline');
        await playUntil(offline, 'autoplay: playing InteriorCleaning');
        await playMoves(offline, 10);
        const playing = await b.peek(offline, 'Module.planecare.dump()');
        assert.equal(playing.scene, 'InteriorCleaning');
        assert.deepEqual(playing.store.VideoLock_1, true, 'the progress of the first visit');
        assert.ok(!playing.log.some((l) => /cannot|missing/i.test(l)), playing.log.join('\n'));
        await offline.close();
        await browser.context.setOffline(false);

        // A new build served later: the next load is the new one, its cache replaces the old.
        const old = cacheOf(dir);
        fs.writeFileSync(path.join(dir, 'index.html'),
          fs.readFileSync(path.join(dir, 'index.html'), 'utf8').replace('</body>', '<!-- a new build --></body>'));
        const made = child.spawnSync('python3', [path.join(b.ROOT, 'tools', 'web_worker.py'), dir]);
        assert.equal(made.status, 0, String(made.stderr));
        assert.notEqual(cacheOf(dir), old, 'a new content hash');
        const next = await b.openPage(browser.context);
        await next.goto(`${own.url}?driver=1&seed=1`);
        await b.waitFor(next, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
        assert.ok(await b.peek(next, "document.documentElement.innerHTML.includes('a new build')"));
        await b.waitFor(next, `${kept}.then((k) => k.length === 1 && k[0] === '${cacheOf(dir)}')`,
          30000, 'the new build kept, the old cache gone');
        assert.deepEqual((await b.peek(next, 'Module.planecare.dump()')).store, progress,
          'the progress untouched by the update');
        await next.close();
      } finally {
        await browser.context.setOffline(false);
        own.close();
      }
    });
});

test('a desktop browser window taller than wide shows the landscape picture between bars', async (t) => {
  if (skipIfNoBrowser(t)) return;
  const desktop = await b.launch([], { hasTouch: false });
  try {
    const live = await b.openPage(desktop.context);
    await live.goto(server.url);
    await b.waitFor(live, "typeof Module !== 'undefined' && Module.planecareFirstFrameMs", 30000,
      'the first frame');
    await live.setViewportSize({ width: 600, height: 900 });
    await b.waitFor(live, "document.getElementById('canvas').height === 900", 5000, 'the resize');
    await b.sleep(200);
    assert.equal(await b.peek(live, turnShown), false, 'no turn picture without touch');
    const shot = b.readPng(await live.locator('#canvas').screenshot());
    assert.equal(shot.width, 600);
    assert.equal(shot.height, 900);
    // 16:9 in 600 x 900: the picture is 600 x 337.5, from y = 281.25.
    for (const y of [5, 270, 630, 890]) assert.equal(rowBrightness(shot, y), 0, `row ${y} is a black bar`);
    for (const y of [300, 450, 600]) assert.ok(rowBrightness(shot, y) > 60, `row ${y} shows the game`);
    assert.ok(!live.lines.some((l) => l.includes('entering the background')), 'the game plays on');
  } finally {
    await desktop.close();
  }
});

test('a lost WebGL context draws the game again once it is back', async (t) => {
  if (skipIfNoBrowser(t)) return;
  const page = await b.openPage(browser.context);
  await page.goto(server.url);
  await b.waitFor(page, "typeof Module !== 'undefined' && Module.planecareFirstFrameMs", 30000,
    'the first frame');
  const lose = "document.getElementById('canvas').getContext('webgl2')" +
    ".getExtension('WEBGL_lose_context')";
  await b.peek(page, `window.planecareLose = ${lose}; window.planecareLose.loseContext(); true`);
  const said = (text) => page.lines.some((l) => l.includes(text));
  for (let i = 0; i < 100 && !said('context was lost'); i++) await b.sleep(20);
  assert.ok(said('context was lost'), 'the loss is logged');
  await b.peek(page, 'window.planecareLose.restoreContext(); true');
  for (let i = 0; i < 100 && !said('context is back'); i++) await b.sleep(20);
  assert.ok(said('context is back'), 'the return is logged');
  await b.sleep(300);
  const shot = b.readPng(await page.locator('#canvas').screenshot());
  let lit = 0;
  for (let i = 0; i < shot.rgba.length; i += 4) lit += shot.rgba[i] + shot.rgba[i + 1] > 60 ? 1 : 0;
  assert.ok(lit > shot.width * shot.height * 0.5, 'the game shows again');
  await page.close();
});

test('a browser that allows sound at once plays it without a touch', async (t) => {
  if (skipIfNoBrowser(t)) return;
  const other = await b.launch(['--autoplay-policy=no-user-gesture-required']);
  try {
    const page = await b.openPage(other.context);
    await page.goto(server.url);
    await b.waitFor(page, "typeof Module !== 'undefined' && Module.planecareAudio && " +
      "Module.planecareAudio.ctx.state === 'running'", 10000, 'running sound');
    await b.sleep(500);
    assert.equal(await b.peek(page, coverShown), false);
  } finally {
    await other.close();
  }
});

test('the store survives a reload', async (t) => {
  if (skipIfNoBrowser(t)) return;
  // Level 2 from level select: starting it unlocks it for good.
  const page = await drivenPage(2);
  await playUntil(page, 'autoplay: playing Kitchen');
  const kept = (await b.peek(page, 'Module.planecare.dump()')).store;
  assert.ok(Object.values(kept).includes(true), `level 2 unlocked: ${JSON.stringify(kept)}`);
  await b.waitFor(page, 'Module.planecareStorage.syncs > 0 && !Module.planecareStorage.syncing',
    5000, 'the store kept by the browser');
  await page.reload();
  await b.waitFor(page, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
  assert.deepEqual((await b.peek(page, 'Module.planecare.dump()')).store, kept);
  await page.close();
});

// The store's IndexedDB record and localStorage copy, as the page keeps them.
const kStoreFolder = '/planecare';
const kStorePath = '/planecare/store';

const storeSynced = 'Module.planecareStorage && Module.planecareStorage.syncs > 0 && ' +
  '!Module.planecareStorage.syncing';

// Runs `body` (statements with `store`, the object store of the game's files in the page's
// IndexedDB, in a readwrite transaction) in the page; resolves to what it returns: the result of
// a request, the value of a promise, or the value itself.
function withRecords(page, body) {
  return page.evaluate(async ([folder, source]) => {
    const db = await new Promise((resolve, reject) => {
      const r = indexedDB.open(folder);
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    try {
      const tx = db.transaction(['FILE_DATA'], 'readwrite');
      const done = new Promise((resolve) => { tx.oncomplete = resolve; });
      // eslint-disable-next-line no-new-func
      let value = new Function('store', source)(tx.objectStore('FILE_DATA'));
      if (value instanceof IDBRequest) {
        const request = value;
        value = await new Promise((resolve) => { request.onsuccess = () => resolve(request.result); });
      }
      value = await value;
      await done;
      return value;
    } finally {
      db.close();
    }
  }, [kStoreFolder, body]);
}

async function clearStorage(page) {
  await page.cdp.send('Storage.clearDataForOrigin',
    { origin: server.url.replace(/\/$/, ''), storageTypes: 'indexeddb,local_storage' });
}

// Taps the point (x, y) of the running screen's layer in a driven page.
async function tapLayer(page, x, y) {
  const [vx, vy] = await b.peek(page, `Module.planecare.toView(${x}, ${y})`);
  await b.touch.down(page, vx, vy);
  await b.peek(page, `Module.planecare.step(${1 / 60})`);
  await b.touch.up(page);
}

// From the main menu into level select, paged `pages` times, and the tap on the level shown;
// its routing (which unlocks it) runs 0.5 s later, within the next step. The first touch, in a
// corner, lets the sound start (and the tap-to-start cover go), so the touches after it reach
// the game.
async function startLevelFromSelect(page, pages) {
  const step = (seconds) => b.peek(page, `Module.planecare.step(${seconds})`);
  await b.touch.tap(page, 2, 2);
  await b.waitFor(page, `Module.planecareAudio.ctx.state === 'running' && !${coverShown}`, 5000,
    'the sound started');
  await step(2.5);
  await tapLayer(page, 929, 346);
  await step(3.5);
  for (let i = 0; i < pages; i++) {
    await tapLayer(page, 1094, 384);
    await step(1.5);
  }
  await tapLayer(page, 512, 384);
}

describe('the store in the browser', () => {
  test('a record the page cannot use is dropped with one line and the store saved anew',
    async (t) => {
      if (skipIfNoBrowser(t)) return;
      const page = await b.openPage(browser.context);
      await clearStorage(page);
      await page.goto(server.url);
      await b.waitFor(page, storeSynced, 30000, 'the first save kept');
      const bytes = "new TextEncoder().encode('planecare-store 1\\nbool VideoLock_1 true\\n')";
      const cases = {
        'a timestamp that is not a date':
          `store.put({timestamp: 'yesterday', mode: 33188, contents: ${bytes}}, '${kStorePath}')`,
        'a mode that says directory':
          `store.put({timestamp: new Date(), mode: 16877}, '${kStorePath}')`,
        'contents that are not bytes':
          `store.put({timestamp: new Date(), mode: 33188, contents: 'text'}, '${kStorePath}')`,
        'no record at all, a number': `store.put(42, '${kStorePath}')`,
        'a file inside the store, as if it were a folder':
          `store.put({timestamp: new Date(), mode: 33188, contents: ${bytes}}, ` +
          `'${kStorePath}/inner')`,
      };
      for (const [what, put] of Object.entries(cases)) {
        await withRecords(page, put);
        // Only what IndexedDB holds is read back: the page's own copy goes.
        await page.evaluate(() => localStorage.clear());
        page.lines.length = 0;
        await page.reload();
        await b.waitFor(page, "typeof Module !== 'undefined' && Module.planecareFirstFrameMs",
          30000, 'the first frame');
        await b.waitFor(page, storeSynced, 10000, `the store saved anew after ${what}`);
        const said = page.lines.filter((l) => l.includes('W/store: dropped'));
        assert.equal(said.length, 1, `${what}: ${JSON.stringify(page.lines.filter((l) =>
          l.includes('/store')))}`);
        assert.equal(await b.peek(page, `Module.FS.isFile(Module.FS.stat('${kStorePath}').mode)`),
          true, `${what}: the store is a file`);
        const record = await withRecords(page, `const r = store.get('${kStorePath}');
          return new Promise((resolve) => { r.onsuccess = () => resolve({
            date: r.result.timestamp instanceof Date, file: (r.result.mode & 61440) === 32768,
            text: new TextDecoder().decode(r.result.contents) }); });`);
        assert.equal(record.date, true, `${what}: a record with a date`);
        assert.equal(record.file, true, `${what}: a record of a file`);
        assert.match(record.text, /^planecare-store 1\n/, `${what}: the store's text`);
        const left = await withRecords(page, 'return store.getAllKeys();');
        assert.deepEqual(left, [kStorePath], `${what}: only the store is kept`);
      }
      await page.close();
    });

  // Unlocks level 2 and reloads the page in the same task as the save; resolves to whether the
  // unlock is still there after the reload.
  async function saveThenReload(page) {
    await clearStorage(page);
    await page.goto(`${server.url}?driver=2&seed=1`);
    await b.waitFor(page, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
    await startLevelFromSelect(page, 1);
    // The page goes away in the task of the save: its evaluation may not answer.
    await Promise.all([page.waitForEvent('load'),
      page.evaluate(() => { Module.planecare.step(1); window.location.reload(); }).catch(() => {})]);
    await b.waitFor(page, "(() => { try { return Module.planecare.dump().scene === 'MainScreen'; }" +
      ' catch (e) { return false; } })()', 30000, 'the game after the reload');
    return (await b.peek(page, 'Module.planecare.dump()')).store.VideoLock_1 === true;
  }

  test('a save that has returned survives a reload in the same task', async (t) => {
    if (skipIfNoBrowser(t)) return;
    const trials = Number(process.env.PLANECARE_RELOAD_TRIALS || 10);
    const page = await b.openPage(browser.context);
    let lost = 0;
    for (let i = 0; i < trials; i++) {
      if (!(await saveThenReload(page))) lost++;
    }
    console.log(`# save then reload at once: ${trials} trials, ${lost} unlocks lost`);
    assert.equal(lost, 0);
    await page.close();
  });

  test('two tabs on one store keep each other\'s unlocks', async (t) => {
    if (skipIfNoBrowser(t)) return;
    const first = await b.openPage(browser.context);
    await clearStorage(first);
    const tabs = [first, await b.openPage(browser.context)];
    for (const tab of tabs) {
      await tab.goto(`${server.url}?driver=2&seed=1`);
      await b.waitFor(tab, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
    }
    // Both read the empty store; the first unlocks level 2, then the second (brought to the
    // front, as a child switching tabs does) level 4.
    for (const [tab, pages] of [[tabs[0], 1], [tabs[1], 3]]) {
      await tab.bringToFront();
      await startLevelFromSelect(tab, pages);
      await b.peek(tab, 'Module.planecare.step(1)');
    }
    for (const tab of tabs) await b.waitFor(tab, storeSynced, 10000, 'the saves kept');
    for (const tab of tabs) await tab.close();
    const later = await b.openPage(browser.context);
    await later.goto(`${server.url}?driver=2&seed=1`);
    await b.waitFor(later, "typeof Module !== 'undefined' && !!Module.planecare", 30000, 'the game');
    const kept = (await b.peek(later, 'Module.planecare.dump()')).store;
    assert.equal(kept.VideoLock_1, true, JSON.stringify(kept));
    assert.equal(kept.VideoLock_2, true, JSON.stringify(kept));
    await later.close();
  });
});

test('the autoplay plays all six levels to their end', async (t) => {
  if (skipIfNoBrowser(t)) return;
  const page = await b.openPage(browser.context);
  await page.goto(`${server.url}?autoplay&shots=/shots&seed=1`);
  const status = await b.runEnded(page, 300000);
  const ends = (await b.peek(page, "Module.FS.readdir('/shots')"))
    .filter((f) => f.endsWith('-end.json')).sort();
  const played = [];
  for (const name of ends) {
    played.push(JSON.parse((await readFile(page, `/shots/${name}`)).toString()).scene);
  }
  assert.deepEqual(played, LEVELS, 'every level played to its end, in order');
  assert.equal(status, 0);
  assert.ok(!page.lines.some((l) => l.includes(' has no player')), 'every level has its player');
  assert.ok(page.lines.some((l) => l.includes('autoplay: finished: ')), 'the summary line');
  await page.close();
});
