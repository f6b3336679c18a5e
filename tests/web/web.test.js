// The browser version in headless Chromium: scripts give the desktop's dumps, a frame looks like
// the desktop's offscreen shot of the same moment, trusted touches play from the road menu
// through level select into level 1 and on to its end with sound after the first touch (and no
// cover where the browser allows sound at once), the picture keeps its shape with bars when the
// page turns, a lost WebGL context draws again once it is back, the store survives a reload, and
// the autoplay plays all six levels to their end. Needs build/web (./run.sh web builds it) and
// build/planecare; skipped with one line where Chromium cannot start.
'use strict';

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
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

// Plays the autoplay's moves in a driven page (?driver) as trusted touches, stepping the game's
// time between them, until the page logs `line`.
async function playUntil(page, line) {
  const frame = 1 / 60;
  const step = (seconds) => b.peek(page, `Module.planecare.step(${seconds})`);
  let at = [0, 0];
  const play = async (m) => {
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
  while (!page.lines.some((l) => l.includes(line))) {
    const { over, moves } = await b.peek(page, 'Module.planecare.autoplayNext()');
    assert.ok(!over, `the autoplay stopped before '${line}':\n${page.lines.slice(-20).join('\n')}`);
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

describe('playing with touch', () => {
  let page = null;

  before(async () => {
    if (!skipped) page = await drivenPage(1);
  });

  test('sound starts with the first touch', async (t) => {
    if (skipIfNoBrowser(t)) return;
    await b.waitFor(page, coverShown, 5000, 'the tap-to-start cover');
    assert.equal(await b.peek(page, 'Module.planecareAudio.ctx.state'), 'suspended');
    await b.touch.tap(page, 640, 360);
    await b.waitFor(page, "Module.planecareAudio.ctx.state === 'running'", 5000, 'running sound');
    await b.waitFor(page, 'Module.planecareAudio.music && !!Module.planecareAudio.music.source',
      5000, 'the music playing');
    assert.equal(await b.peek(page, 'Module.planecareAudio.music.path'), '/assets/Indian Sound.mp3');
    assert.equal(await b.peek(page, coverShown), false);
  });

  test('the road menu, level select and level 1 to its end', async (t) => {
    if (skipIfNoBrowser(t)) return;
    await playUntil(page, 'autoplay: playing InteriorCleaning');
    assert.equal((await b.peek(page, 'Module.planecare.dump()')).scene, 'InteriorCleaning');
    const started = await b.peek(page, 'Module.planecareAudio.started');
    await playUntil(page, 'autoplay: InteriorCleaning done');
    assert.ok(await b.peek(page, 'Module.planecareAudio.started') > started, 'the level played sounds');
    await page.close();
  });
});

test('the picture keeps its shape between black bars when the page turns to portrait', async (t) => {
  if (skipIfNoBrowser(t)) return;
  const live = await b.openPage(browser.context);
  await live.goto(server.url);
  await b.waitFor(live, "typeof Module !== 'undefined' && Module.planecareFirstFrameMs", 30000,
    'the first frame');
  await live.setViewportSize({ width: 600, height: 900 });
  await b.waitFor(live, "document.getElementById('canvas').height === 900", 5000, 'the resize');
  await b.sleep(200);
  const shot = b.readPng(await live.locator('#canvas').screenshot());
  assert.equal(shot.width, 600);
  assert.equal(shot.height, 900);
  // 16:9 in 600 x 900: the picture is 600 x 337.5, from y = 281.25.
  const row = (y) => {
    let sum = 0;
    for (let x = 0; x < shot.width; x++) {
      const i = (y * shot.width + x) * 4;
      sum += shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2];
    }
    return sum / shot.width;
  };
  for (const y of [5, 270, 630, 890]) assert.equal(row(y), 0, `row ${y} is a black bar`);
  for (const y of [300, 450, 600]) assert.ok(row(y) > 60, `row ${y} shows the game`);
  await live.setViewportSize({ width: 1280, height: 720 });
  await live.close();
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

test('a browser that allows sound at once shows no cover', async (t) => {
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
