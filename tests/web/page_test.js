// Tests of tovan.html in headless Chromium, one case per run (CTest runs each as its own test):
//   node page_test.js CASE --page tovan.html --render tovan-render --core web_core_picture --work DIR
// Cases: picture WxH@RATIO [SCALE_PARAMETER EXPECTED_SCALE], resize [SCALE], bad-parameters,
// default-seed, no-webassembly, no-network, pacing, full-screen.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const { Browser } = require('./browser.js');
const { decodePng } = require('./png.js');

function parseArguments(argv) {
  const options = { case: argv[0], rest: [] };
  for (let i = 1; i < argv.length; ++i) {
    if (argv[i].startsWith('--'))
      options[argv[i].slice(2)] = argv[++i];
    else
      options.rest.push(argv[i]);
  }
  return options;
}

const options = parseArguments(process.argv.slice(2));
const pageUrl = (query) => pathToFileURL(path.resolve(options.page)).href + query;
fs.mkdirSync(options.work, { recursive: true });

function readPpm(file) {
  const data = fs.readFileSync(file);
  const header = data.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, file + ' is not a binary PPM');
  return { width: Number(header[1]), height: Number(header[2]), rgb: data.subarray(header[0].length) };
}

// Fails with the size and the first differing pixels, and keeps the screenshot for a look.
function assertSamePicture(screenshotPng, expected, name) {
  const got = decodePng(screenshotPng);
  fs.writeFileSync(path.join(options.work, name + '.png'), screenshotPng);
  assert.equal(got.width + 'x' + got.height, expected.width + 'x' + expected.height, 'picture size');
  if (got.rgb.equals(expected.rgb))
    return;
  const wrong = [];
  let count = 0;
  for (let p = 0; p < got.width * got.height; ++p) {
    if (got.rgb.compare(expected.rgb, 3 * p, 3 * p + 3, 3 * p, 3 * p + 3) !== 0) {
      if (++count <= 5)
        wrong.push('(' + (p % got.width) + ',' + Math.floor(p / got.width) + ') ' +
                   Array.from(got.rgb.subarray(3 * p, 3 * p + 3)) + ' instead of ' +
                   Array.from(expected.rgb.subarray(3 * p, 3 * p + 3)));
    }
  }
  assert.fail(count + ' pixels differ from the core\'s picture, first ' + wrong.join('; ') +
              ' (screenshot in ' + options.work + ')');
}

// A picture shown at `scale` on deviceWidth x deviceHeight pixels: each pixel an s x s block from
// the top-left corner, the blocks past the device's size cut.
function scalePicture(picture, scale, deviceWidth, deviceHeight) {
  const rgb = Buffer.alloc(deviceWidth * deviceHeight * 3);
  for (let y = 0; y < deviceHeight; ++y)
    for (let x = 0; x < deviceWidth; ++x)
      picture.rgb.copy(rgb, 3 * (y * deviceWidth + x),
                       3 * (Math.floor(y / scale) * picture.width + Math.floor(x / scale)),
                       3 * (Math.floor(y / scale) * picture.width + Math.floor(x / scale)) + 3);
  return { width: deviceWidth, height: deviceHeight, rgb };
}

function renderReference(width, height, seed, frames) {
  const out = path.join(options.work, 'reference-' + width + 'x' + height + '.png');
  execFileSync(options.render, ['--seed', String(seed), '--frames', String(frames),
                                '--size', width + 'x' + height, '--out', out]);
  return decodePng(fs.readFileSync(out));
}

async function withBrowser(size, body) {
  const browser = await Browser.launch(size);
  try {
    return await body(browser);
  } finally {
    await browser.close();
  }
}

const cases = {
  // ?seed=1&frames=200 (and &scale=S unless S is -) in a window of the given size and device
  // pixel ratio: the screenshot is the renderer's picture at the window's device pixels divided by
  // the expected picture scale (rounded up), each of its pixels an s x s block.
  async picture() {
    const match = /^(\d+)x(\d+)@([\d.]+)$/.exec(options.rest[0] || '');
    assert.ok(match, 'picture needs WxH@RATIO');
    const [width, height, ratio] = match.slice(1).map(Number);
    const scaleParameter = options.rest[1] || '-';
    const scale = Number(options.rest[2] || 1);
    // A fractional ratio gives a device size that is not whole; the canvas takes the rounded one.
    const [deviceWidth, deviceHeight] = [Math.round(width * ratio), Math.round(height * ratio)];
    await withBrowser({ width, height, scale: ratio }, async (browser) => {
      await browser.navigate(pageUrl('?seed=1&frames=200' + (scaleParameter === '-' ? '' : '&scale=' + scaleParameter)));
      await browser.runUntil("tovan.state === 'done'");
      const state = await browser.evaluate('tovan');
      assert.equal(state.ticks, 200);
      assert.equal(state.scale, scale, 'picture scale');
      assert.equal(state.width + 'x' + state.height, deviceWidth + 'x' + deviceHeight);
      assert.equal(state.resizedAfterTick, -1, 'the run was resized');
      const picture = renderReference(Math.ceil(deviceWidth / scale), Math.ceil(deviceHeight / scale), 1, 200);
      assertSamePicture(await browser.screenshot(),
                        scale === 1 ? picture : scalePicture(picture, scale, deviceWidth, deviceHeight),
                        'picture-' + width + 'x' + height + '@' + ratio + '-scale-' + scaleParameter);
    });
  },

  // The window shrinks during the run and grows again: afterwards the picture is the core's run
  // with the extent changed after the same ticks (at a scale: the window's size divided by it,
  // rounded up, and shown in blocks).
  async resize() {
    const scale = Number(options.rest[0] || 1);
    const reduced = (n) => Math.ceil(n / scale);
    await withBrowser({ width: 640, height: 480 }, async (browser) => {
      await browser.navigate(pageUrl('?seed=1&frames=200' + (scale === 1 ? '' : '&scale=' + scale)));
      const resizes = [];
      for (const [atLeast, width, height] of [[60, 500, 300], [130, 703, 521]]) {
        await browser.runUntil('tovan.ticks >= ' + atLeast, { stepMs: 100 });
        await browser.send('Emulation.setDeviceMetricsOverride',
                           { width, height, deviceScaleFactor: 1, mobile: false });
        await browser.runUntil('tovan.width === ' + width + ' && tovan.height === ' + height,
                               { stepMs: 10 });
        const after = await browser.evaluate('tovan.resizedAfterTick');
        assert.ok(after >= atLeast && after < 200, 'resized after tick ' + after);
        resizes.push(after, width, height);
      }
      await browser.runUntil("tovan.state === 'done'");
      const out = path.join(options.work, 'resize-reference.ppm');
      const reducedResizes = resizes.map((n, i) => (i % 3 === 0 ? n : reduced(n)));
      execFileSync(options.core, [String(reduced(640)), String(reduced(480)), '1', '200',
                                  ...reducedResizes.map(String), out]);
      const [lastWidth, lastHeight] = resizes.slice(-2);
      assertSamePicture(await browser.screenshot(), scalePicture(readPpm(out), scale, lastWidth, lastHeight),
                        'resize');
    });
  },

  // Each bad value: its one line on the page, no canvas, no tick, and nothing else on screen.
  async 'bad-parameters'() {
    const seedRange = 'seed must be a whole number from 0 to 4294967295';
    const framesRange = 'frames must be a whole number from 0 to 2147483647';
    const delayRange = 'delay must be a whole number from 1 to 10000';
    const unknown = (name) => 'unknown parameter "' + name + '"; the parameters are seed, frames, delay, scale';
    const scaleRange = 'scale must be a whole number from 1 to 8 or auto';
    const twice = (name) => 'parameter "' + name + '" is given more than once; give it once';
    const table = [
      ['?seed=abc', seedRange + ', not "abc"'],
      ['?seed=-1', seedRange + ', not "-1"'],
      ['?seed=1.5', seedRange + ', not "1.5"'],
      ['?seed=', seedRange + ', not ""'],
      ['?seed=4294967296', seedRange + ', not "4294967296"'],
      ['?seed=12345678901', seedRange + ', not "12345678901"'],
      // Leading zeros do not hide a value past the bound.
      ['?seed=0000000000000000000004294967296', seedRange + ', not "0000000000000000000004294967296"'],
      ['?scale=0000000000000000000009', scaleRange + ', not "0000000000000000000009"'],
      ['?seed=1&frames=-1', framesRange + ', not "-1"'],
      ['?frames=abc', framesRange + ', not "abc"'],
      ['?frames=2147483648', framesRange + ', not "2147483648"'],
      ['?delay=0', delayRange + ', not "0"'],
      ['?delay=10001', delayRange + ', not "10001"'],
      ['?delay=50ms', delayRange + ', not "50ms"'],
      ['?seed=7&frames=10&delay=%201', delayRange + ', not " 1"'],
      // A name the page does not know, misspelt, in another case, beside good ones, or empty.
      ['?sed=1', unknown('sed')],
      ['?Seed=5', unknown('Seed')],
      ['?seed=1&frame=10', unknown('frame')],
      ['?seed=1&frames=10&delay=50&speed=2', unknown('speed')],
      ['?=5', unknown('')],
      ['?scale=0', scaleRange + ', not "0"'],
      ['?scale=9', scaleRange + ', not "9"'],
      ['?scale=abc', scaleRange + ', not "abc"'],
      ['?scale=1.5', scaleRange + ', not "1.5"'],
      ['?scale=', scaleRange + ', not ""'],
      ['?seed=1&scale=Auto', scaleRange + ', not "Auto"'],
      // A name given twice is refused whichever of its values is bad, or neither: only one of
      // them could be used, and which one is no guess to leave to the page.
      ['?seed=7&seed=abc', twice('seed')],
      ['?seed=abc&seed=7', twice('seed')],
      ['?frames=5&frames=-1', twice('frames')],
      ['?scale=1&scale=0', twice('scale')],
      ['?delay=50&seed=1&delay=50', twice('delay')],
      // A value or a name with a line break or a terminal's escape in it: shown escaped.
      ['?seed=%0A%1B%5B31mRED', seedRange + ', not "\\n\\x1b[31mRED"'],
      ['?frames=1%5C2%E2%80%AE', framesRange + ', not "1\\\\2\\u202e"'],
      ['?%1B%5D0%3Bx%07=1', unknown('\\x1b]0;x\\x07')],
    ];
    await withBrowser({ width: 400, height: 200 }, async (browser) => {
      for (const [query, line] of table) {
        await browser.navigate(pageUrl(query));
        await browser.advanceVirtualTime(1000);
        const seen = await browser.evaluate(`({
          text: document.getElementById('problem').innerText,
          shown: getComputedStyle(document.getElementById('problem')).display,
          canvases: document.getElementsByTagName('canvas').length,
          state: tovan.state, ticks: tovan.ticks,
          lines: document.body.innerText.trim().split('\\n').length })`);
        assert.deepEqual(seen, { text: 'tovan: ' + line, shown: 'block', canvases: 0, state: 'error', ticks: 0,
                                 lines: 1 }, query);
      }
      // And the good values next to the bad ones start, every known name among them: the page
      // itself is sound.
      await browser.navigate(pageUrl('?seed=0&frames=3&delay=10000&scale=8'));
      await browser.runUntil("tovan.state === 'done'");
      assert.equal(await browser.evaluate("document.getElementById('problem').innerText"), '');
      // Leading zeros are taken, however many, as the Linux programs take them: the value is
      // bounded, not the count of its digits.
      const zeros = '0'.repeat(30);
      await browser.navigate(pageUrl('?seed=' + zeros + '4294967295&frames=' + zeros + '3&delay=' + zeros +
                                     '10&scale=' + zeros + '2'));
      await browser.runUntil("tovan.state === 'done'");
      assert.deepEqual(await browser.evaluate(`({ problem: document.getElementById('problem').innerText,
        seed: tovan.seed, frames: tovan.frames, delay: tovan.delay, scale: tovan.scaleSetting })`),
                       { problem: '', seed: 4294967295, frames: 3, delay: 10, scale: 2 });
    });
  },

  // Without ?seed each load takes a seed of its own, however close together (on virtual time the
  // loads come within the same second), and the title names it so that the run can be repeated.
  async 'default-seed'() {
    await withBrowser({ width: 320, height: 240 }, async (browser) => {
      const seeds = new Set();
      for (let load = 0; load < 4; ++load) {
        await browser.navigate(pageUrl(''));
        await browser.runUntil("tovan.state === 'running' && tovan.ticks > 0");
        const seen = await browser.evaluate('({ seed: tovan.seed, title: document.title })');
        assert.ok(Number.isInteger(seen.seed) && seen.seed >= 0 && seen.seed <= 4294967295,
                  'seed ' + seen.seed);
        assert.equal(seen.title, 'tovan, seed ' + seen.seed);
        seeds.add(seen.seed);
      }
      assert.equal(seeds.size, 4, 'seeds of four loads: ' + [...seeds].join(', '));
    });
  },

  // A browser whose WebAssembly cannot take the module (one without SIMD, say): one line, no
  // canvas, and no tick.
  async 'no-webassembly'() {
    await withBrowser({ width: 400, height: 200 }, async (browser) => {
      await browser.send('Page.addScriptToEvaluateOnNewDocument', { source: `
        WebAssembly.instantiate = () => Promise.reject(new WebAssembly.CompileError('no SIMD here'));
        WebAssembly.instantiateStreaming = WebAssembly.instantiate;` });
      await browser.navigate(pageUrl('?seed=1'));
      await browser.runUntil("tovan.state !== 'starting'", { stepMs: 100 });
      await browser.advanceVirtualTime(1000);
      const seen = await browser.evaluate(`({
        text: document.getElementById('problem').innerText,
        canvases: document.getElementsByTagName('canvas').length,
        state: tovan.state, ticks: tovan.ticks })`);
      assert.match(seen.text, /^tovan: this browser cannot run the page's WebAssembly code \(it takes WebAssembly SIMD/);
      assert.deepEqual({ ...seen, text: '' }, { text: '', canvases: 0, state: 'error', ticks: 0 });
    });
  },

  // The page runs with the network switched off and asks for nothing but itself (and the
  // WebAssembly it carries, read from a data: URL).
  async 'no-network'() {
    await withBrowser({ width: 320, height: 240 }, async (browser) => {
      const requests = [];
      browser.on((method, params) => {
        if (method === 'Network.requestWillBeSent')
          requests.push(params.request.url);
      });
      await browser.send('Network.enable');
      await browser.send('Network.emulateNetworkConditions',
                         { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      const url = pageUrl('?seed=3&frames=20');
      await browser.navigate(url);
      await browser.runUntil("tovan.state === 'done'");
      const foreign = requests.filter((r) => r !== url && !r.startsWith('data:'));
      assert.deepEqual(foreign, [], 'requests besides the page itself');
      assert.ok(requests.includes(url));
    });
  },

  // A tick every 50 ms of wall time, and after the page was stopped for a second (as by a sleeping
  // machine) no burst of the missed ticks. Real time, not virtual: the pace is what is tested.
  async pacing() {
    await withBrowser({ width: 320, height: 240 }, async (browser) => {
      await browser.navigate(pageUrl('?seed=4'));
      const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      const ticksOver = async (ms) => {
        const before = await browser.evaluate('[tovan.ticks, performance.now()]');
        await sleep(ms);
        const after = await browser.evaluate('[tovan.ticks, performance.now()]');
        return [after[0] - before[0], after[1] - before[1]];
      };
      await browser.waitUntil("tovan.state === 'running' && tovan.ticks > 0");
      const [ticks, elapsed] = await ticksOver(2000);
      // The pace itself: never more than the elapsed time allows (a timer can only be late; one
      // tick due before the interval may fall into it).
      assert.ok(ticks <= Math.floor(elapsed / 50) + 2, ticks + ' ticks in ' + elapsed + ' ms');
      assert.ok(ticks >= 10, 'only ' + ticks + ' ticks in ' + elapsed + ' ms');
      // The page's thread held for 1.5 s, then 150 ms more: at most a few ticks, not 30 at once.
      await browser.evaluate('(() => { const end = performance.now() + 1500; while (performance.now() < end); })()');
      const [afterStall, stallElapsed] = await ticksOver(150);
      assert.ok(afterStall <= Math.floor(stallElapsed / 50) + 2,
                afterStall + ' ticks in the ' + stallElapsed + ' ms after a 1.5 s stall');
    });
  },

  // F and a click enter full screen; in full screen a key, a click or a clear mouse movement leaves
  // it, while the first six moves and a movement along one axis do not.
  async 'full-screen'() {
    await withBrowser({ width: 400, height: 300 }, async (browser) => {
      await browser.navigate(pageUrl('?seed=5'));
      await browser.waitUntil("tovan.state === 'running'");
      const isFull = () => browser.evaluate('document.fullscreenElement !== null');
      // The page resets its count of moves on fullscreenchange, which comes a little after
      // fullscreenElement is set: each step waits for the event itself (the page's listener,
      // added first, has run by then).
      await browser.evaluate(`window.fullScreenChanges = 0;
        document.addEventListener('fullscreenchange', () => ++window.fullScreenChanges)`);
      let changesSeen = 0;
      const settle = async (want) => {
        for (let i = 0; i < 300 && (await browser.evaluate('window.fullScreenChanges')) <= changesSeen; ++i)
          await new Promise((resolve) => setTimeout(resolve, 10));
        changesSeen = await browser.evaluate('window.fullScreenChanges');
        return isFull();
      };
      const key = async (text, code, keyCode) => {
        for (const type of ['keyDown', 'keyUp'])
          await browser.send('Input.dispatchKeyEvent', { type, key: text, code, text: type === 'keyDown' ? text : undefined,
                                                         windowsVirtualKeyCode: keyCode });
      };
      const click = async (x, y) => {
        for (const type of ['mousePressed', 'mouseReleased'])
          await browser.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
      };
      const move = (x, y) => browser.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });

      await key('f', 'KeyF', 70);
      assert.equal(await settle(true), true, 'F enters full screen');
      await key('a', 'KeyA', 65);
      assert.equal(await settle(false), false, 'a key leaves full screen');

      await click(100, 100);
      assert.equal(await settle(true), true, 'a click enters full screen');
      await click(100, 100);
      assert.equal(await settle(false), false, 'a click leaves full screen');
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.equal(await isFull(), false, 'the leaving click does not enter again');

      await key('F', 'KeyF', 70);
      assert.equal(await settle(true), true, 'F enters full screen');
      // The first of these is where the pointer is first seen; six moves, however far, never count.
      for (const [x, y] of [[200, 150], [250, 200], [10, 10], [390, 290], [50, 250], [300, 20]])
        await move(x, y);
      // Along one axis only, however far, and a nudge of 3 pixels on both: it stays.
      for (const [x, y] of [[200, 290], [200, 5], [20, 150], [380, 150], [203, 153], [197, 147]])
        await move(x, y);
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.equal(await isFull(), true, 'small or one-axis moves keep full screen');
      await move(204, 154);
      assert.equal(await settle(false), false, 'a move of 4 pixels on both axes leaves full screen');
      assert.equal(await browser.evaluate('tovan.state'), 'running');
    });
  },

  // In a window smaller than the screen, a move of the mouse shows the hint, which goes after
  // three still seconds; in full screen, or in a window that fills the screen (as a host that
  // shows the page as a saver has it), no move shows it.
  async hint() {
    await withBrowser({ width: 400, height: 300 }, async (browser) => {
      const screenOf = (screenWidth, screenHeight) => browser.send('Emulation.setDeviceMetricsOverride',
        { width: 400, height: 300, deviceScaleFactor: 1, mobile: false, screenWidth, screenHeight });
      await screenOf(1280, 1024);
      await browser.navigate(pageUrl('?seed=5'));
      await browser.waitUntil("tovan.state === 'running'");
      const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      const seen = () => browser.evaluate(`({ hint: tovan.hint,
        shown: getComputedStyle(document.getElementById('hint')).display !== 'none' })`);
      const move = (x, y) => browser.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
      assert.deepEqual(await seen(), { hint: false, shown: false }, 'before any move');
      await move(100, 100);
      assert.deepEqual(await seen(), { hint: true, shown: true }, 'after a move');
      assert.equal(await browser.evaluate("document.getElementById('hint').innerText"),
                   'Click or press F for full screen');
      // Moves keep it; three still seconds end it.
      for (let i = 0; i < 4; ++i) {
        await sleep(1000);
        await move(100 + i * 10, 100);
      }
      assert.equal((await seen()).shown, true, 'moving for four seconds');
      await sleep(3500);
      assert.deepEqual(await seen(), { hint: false, shown: false }, 'after 3.5 still seconds');

      // Full screen: never.
      for (const type of ['keyDown', 'keyUp'])
        await browser.send('Input.dispatchKeyEvent', { type, key: 'f', code: 'KeyF', text: type === 'keyDown' ? 'f' : undefined,
                                                       windowsVirtualKeyCode: 70 });
      await browser.waitUntil('document.fullscreenElement !== null');
      for (const [x, y] of [[200, 150], [201, 150], [202, 151]]) {
        await move(x, y);
        assert.equal((await seen()).shown, false, 'in full screen');
      }
      await browser.evaluate('document.exitFullscreen()');
      await browser.waitUntil('document.fullscreenElement === null');

      // A window as large as the screen: never.
      await screenOf(400, 300);
      await move(50, 50);
      await move(60, 60);
      assert.equal((await seen()).shown, false, 'in a window that fills the screen');
      // And a window again: it comes back.
      await screenOf(1280, 1024);
      await move(70, 70);
      assert.equal((await seen()).shown, true, 'in a window again');
      assert.equal(await browser.evaluate('tovan.state'), 'running');
    });
  },
};

const run = cases[options.case];
if (!run) {
  console.error('unknown case ' + options.case + '; cases: ' + Object.keys(cases).join(', '));
  process.exit(2);
}
run().then(() => {
  console.log('passed: ' + options.case + ' ' + options.rest.join(' '));
}, (problem) => {
  console.error('FAILED: ' + options.case + ' ' + options.rest.join(' ') + '\n' + (problem.stack || problem));
  process.exit(1);
});
