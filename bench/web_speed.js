// Time per tick inside tovan.html at 1920x1080 in headless Chromium, beside the CPU the browser
// spends on it. Run after building the web preset:
//   node bench/web_speed.js [build/web/web/tovan.html] [TICKS] [RATIO] [PARAMETERS]
// The page ticks at its own 50 ms (PARAMETERS, the address's settings after the seed, are delay=50
// unless given, e.g. "delay=50&scale=2"; delay=1 runs a 1 kHz tick, which keeps the caches warm and
// spreads the browser's cost over twenty times the ticks, so it reads cheaper than the page is).
// After 400 ticks of warm-up, the page's own sums of performance.now() over the next TICKS ticks
// (default 300) give the mean time in the core's tick (step and draw), in the conversion of its
// damage to RGBA, in putImageData, and in the whole tick from its start to its end. RATIO is the
// device pixel ratio (default 1: a 1920x1080 canvas; 2 gives 3840x2160, where scale=2 shows the
// 1920x1080 picture in blocks). Beside the page's own times it prints the CPU time of all of
// Chromium's processes per tick (the compositing of the canvas included) and as % of one core,
// from /proc over the same ticks, and the share of it that is the page's own tick.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { Browser } = require('../tests/web/browser.js');

const page = path.resolve(process.argv[2] || path.join(__dirname, '../build/web/web/tovan.html'));
const ticks = Number(process.argv[3] || 300);
const ratio = Number(process.argv[4] || 1);
const parameters = process.argv[5] || 'delay=50';
const warmUp = 400;

// utime + stime in ms of a process and all its descendants.
function treeCpuMs(root) {
  const hz = 100;  // USER_HZ on Linux
  const parents = new Map();
  const cpu = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name))
      continue;
    let stat;
    try {
      stat = fs.readFileSync('/proc/' + name + '/stat', 'latin1');
    } catch (gone) {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(name), Number(fields[1]));
    cpu.set(Number(name), (Number(fields[11]) + Number(fields[12])) * 1000 / hz);
  }
  let sum = 0;
  for (const [pid, ms] of cpu) {
    for (let p = pid; p > 1; p = parents.get(p) || 0) {
      if (p === root) {
        sum += ms;
        break;
      }
    }
  }
  return sum;
}

(async () => {
  const browser = await Browser.launch({ width: 1920, height: 1080, scale: ratio });
  try {
    await browser.navigate(pathToFileURL(page).href + '?seed=1&' + parameters);
    const read = () => browser.evaluate(
      '[tovan.ticks, tovan.tickMs, tovan.convertMs, tovan.putMs, tovan.totalMs, tovan.width, tovan.height]');
    await browser.waitUntil('tovan.ticks >= ' + warmUp, 300000);
    const before = await read();
    const cpuBefore = treeCpuMs(browser.child.pid);
    const wallBefore = performance.now();
    await browser.waitUntil('tovan.ticks >= ' + (before[0] + ticks), 300000);
    const after = await read();
    const cpuAfter = treeCpuMs(browser.child.pid);
    const wallMs = performance.now() - wallBefore;
    const n = after[0] - before[0];
    const browserMs = (cpuAfter - cpuBefore) / n;
    const [tick, convert, put, whole] = [1, 2, 3, 4].map((i) => (after[i] - before[i]) / n);
    console.log(`${after[5]}x${after[6]}, ${n} ticks after ${before[0]}, ms per tick: ` +
                `step and draw ${tick.toFixed(3)}, conversion ${convert.toFixed(3)}, ` +
                `putImageData ${put.toFixed(3)}, whole tick ${whole.toFixed(3)}; ` +
                `CPU of the browser's processes ${browserMs.toFixed(2)} ms a tick ` +
                `(${((cpuAfter - cpuBefore) / wallMs * 100).toFixed(1)} % of a core over ${(wallMs / 1000).toFixed(1)} s, ` +
                `the page's tick ${(whole / browserMs * 100).toFixed(0)} % of it)`);
  } finally {
    await browser.close();
  }
})().catch((problem) => {
  console.error(problem);
  process.exit(1);
});
