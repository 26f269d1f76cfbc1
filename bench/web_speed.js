// Time per tick inside tovan.html at 1920x1080 in headless Chromium, to set next to the native
// benchmark (tovan_bench --benchmark_filter=StepAndDraw). Run after building the web preset:
//   node bench/web_speed.js [build/web/web/tovan.html] [TICKS]
// The page ticks as fast as its timer allows (delay=1); after the same 400 ticks of warm-up as the
// native benchmark, the page's own sums of performance.now() over the next TICKS ticks give the
// mean time in the core's tick (step and draw), in the conversion of its damage to RGBA, in
// putImageData, and in the whole tick from its start to its end.
'use strict';

const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { Browser } = require('../tests/web/browser.js');

const page = path.resolve(process.argv[2] || path.join(__dirname, '../build/web/web/tovan.html'));
const ticks = Number(process.argv[3] || 300);
const warmUp = 400;

(async () => {
  const browser = await Browser.launch({ width: 1920, height: 1080, scale: 1 });
  try {
    await browser.navigate(pathToFileURL(page).href + '?seed=1&delay=1');
    const read = () => browser.evaluate(
      '[tovan.ticks, tovan.tickMs, tovan.convertMs, tovan.putMs, tovan.totalMs, tovan.width, tovan.height]');
    await browser.waitUntil('tovan.ticks >= ' + warmUp, 120000);
    const before = await read();
    await browser.waitUntil('tovan.ticks >= ' + (before[0] + ticks), 120000);
    const after = await read();
    const n = after[0] - before[0];
    const [tick, convert, put, whole] = [1, 2, 3, 4].map((i) => (after[i] - before[i]) / n);
    console.log(`${after[5]}x${after[6]}, ${n} ticks after ${before[0]}, ms per tick: ` +
                `step and draw ${tick.toFixed(3)}, conversion ${convert.toFixed(3)}, ` +
                `putImageData ${put.toFixed(3)}, whole tick ${whole.toFixed(3)}`);
  } finally {
    await browser.close();
  }
})().catch((problem) => {
  console.error(problem);
  process.exit(1);
});
