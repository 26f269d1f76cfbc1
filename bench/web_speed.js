// Time per tick inside tovan.html at 1920x1080 in headless Chromium, to set next to the native
// benchmark (tovan_bench --benchmark_filter=StepAndDraw). Run after building the web preset:
//   node bench/web_speed.js [build/web/web/tovan.html] [TICKS] [RATIO] [PARAMETERS]
// The page ticks as fast as its timer allows (PARAMETERS, the address's settings after the seed,
// are delay=1 unless given, e.g. "delay=50&scale=2"); after the same 400 ticks of warm-up as the
// native benchmark, the page's own sums of performance.now() over the next TICKS ticks give the
// mean time in the core's tick (step and draw), in the conversion of its damage to RGBA, in
// putImageData, and in the whole tick from its start to its end. RATIO is the device pixel ratio (default 1: a 1920x1080 canvas; 2 gives
// 3840x2160, where scale=2 shows the 1920x1080 picture in blocks). Beside the page's own times
// it prints the CPU time of all of Chromium's processes per tick (what the compositor spends in
// showing the canvas included), from /proc.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { Browser } = require('../tests/web/browser.js');

const page = path.resolve(process.argv[2] || path.join(__dirname, '../build/web/web/tovan.html'));
const ticks = Number(process.argv[3] || 300);
const ratio = Number(process.argv[4] || 1);
const parameters = process.argv[5] || 'delay=1';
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
    await browser.waitUntil('tovan.ticks >= ' + (before[0] + ticks), 300000);
    const after = await read();
    const cpuAfter = treeCpuMs(browser.child.pid);
    const n = after[0] - before[0];
    const [tick, convert, put, whole] = [1, 2, 3, 4].map((i) => (after[i] - before[i]) / n);
    console.log(`${after[5]}x${after[6]}, ${n} ticks after ${before[0]}, ms per tick: ` +
                `step and draw ${tick.toFixed(3)}, conversion ${convert.toFixed(3)}, ` +
                `putImageData ${put.toFixed(3)}, whole tick ${whole.toFixed(3)}; ` +
                `CPU of the browser's processes ${((cpuAfter - cpuBefore) / n).toFixed(3)}`);
  } finally {
    await browser.close();
  }
})().catch((problem) => {
  console.error(problem);
  process.exit(1);
});
