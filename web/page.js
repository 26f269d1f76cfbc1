// tovan's page: the URL's settings, a canvas at the window's device pixels showing the picture at
// the picture scale, a tick of the core every `delay` ms with only the changed rectangles put,
// full screen on a click or F, and in a window a hint that says so while the mouse moves.
'use strict';

(function () {
  const DEFAULT_DELAY_MS = 50;
  // What the page shows of itself, read by its tests and handy in the console.
  const tovan = window.tovan = {
    state: 'starting',  // then 'running', 'done' (frames reached, last picture held) or 'error'
    problem: '',
    seed: 0, frames: -1, delay: DEFAULT_DELAY_MS,
    scaleSetting: 'auto',  // the scale parameter: 'auto' or 1 to 8
    scale: 1,              // the picture scale in use: each picture pixel as scale x scale device pixels
    width: 0, height: 0,   // the canvas, in device pixels
    ticks: 0,
    hint: false,           // whether the hint "Click or press F for full screen" is shown
    resizedAfterTick: -1,  // the tick count at the last resize, -1 before any
    // Time spent in the core's ticks (step and the one pass that draws the damaged rectangles into the
    // staging buffer), in converting (none since the core draws RGBA itself) and in putImageData (the whole picture's
    // at the start and after a resize included), and in the whole of each tick, summed.
    tickMs: 0, convertMs: 0, putMs: 0, totalMs: 0,
  };

  // One clear line on the page instead of a picture, and no animation.
  function showProblem(text) {
    tovan.state = 'error';
    tovan.problem = text;
    const line = document.getElementById('problem');
    line.textContent = 'tovan: ' + text;
    line.style.display = 'block';
    document.title = 'tovan: ' + text;
    console.error('tovan: ' + text);
  }

  // A value from the address as the one-line message shows it, as the Linux programs show
  // theirs: a backslash doubled, \n, \r and \t, other control characters as \xHH, and the C1
  // controls, the line and paragraph separators and the bidirectional overrides and isolates
  // (which would reorder the rest of the line) as \uHHHH.
  function shown(text) {
    return text.replace(/[\\\u0000-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g, function (c) {
      const code = c.charCodeAt(0);
      if (c === '\\')
        return '\\\\';
      if (c === '\n')
        return '\\n';
      if (c === '\r')
        return '\\r';
      if (c === '\t')
        return '\\t';
      if (code < 0x20 || code === 0x7f)
        return '\\x' + code.toString(16).padStart(2, '0');
      return '\\u' + code.toString(16).padStart(4, '0');
    });
  }

  // A whole decimal number from min to max, or a thrown Error that names the parameter. Leading
  // zeros are taken, however many, as the Linux programs take them: the value is bounded, not the
  // count of its digits (a run of digits too long for a double is far above every max).
  function wholeNumber(params, name, min, max, fallback) {
    if (!params.has(name))
      return fallback;
    const text = params.get(name);
    if (!/^[0-9]+$/.test(text) || Number(text) < min || Number(text) > max)
      throw new Error(name + ' must be a whole number from ' + min + ' to ' + max +
                      ', not "' + shown(text) + '"');
    return Number(text);
  }

  // The parameters the address may hold; any other name (a misspelt one such as "sed", or "Seed":
  // names are case-sensitive) is refused, so that it cannot quietly leave a setting at its default.
  const KNOWN_PARAMETERS = ['seed', 'frames', 'delay', 'scale'];

  // The picture scale: a whole number from 1 to 8, or auto (the default).
  function scaleSetting(params) {
    if (params.get('scale') === 'auto')
      return 'auto';
    try {
      return wholeNumber(params, 'scale', 1, 8, 'auto');
    } catch (bad) {
      throw new Error('scale must be a whole number from 1 to 8 or auto, not "' + shown(params.get('scale')) + '"');
    }
  }

  function readSettings() {
    const params = new URLSearchParams(window.location.search);
    // Each name once: params.get() reads only the first of a repeated one, so seed=7&seed=abc
    // would run as 7 with the bad value never looked at.
    const seen = new Set();
    for (const name of params.keys()) {
      if (!KNOWN_PARAMETERS.includes(name))
        throw new Error('unknown parameter "' + shown(name) + '"; the parameters are ' +
                        KNOWN_PARAMETERS.join(', '));
      if (seen.has(name))
        throw new Error('parameter "' + name + '" is given more than once; give it once');
      seen.add(name);
    }
    // The default seed: a fresh one from the browser's random source, so pages opened in the
    // same second (one per screen) differ.
    const freshSeed = crypto.getRandomValues(new Uint32Array(1))[0];
    tovan.seed = wholeNumber(params, 'seed', 0, 4294967295, freshSeed);
    tovan.frames = wholeNumber(params, 'frames', 0, 2147483647, -1);  // -1: no end
    tovan.delay = wholeNumber(params, 'delay', 1, 10000, DEFAULT_DELAY_MS);
    tovan.scaleSetting = scaleSetting(params);
  }

  try {
    readSettings();
  } catch (problem) {
    showProblem(problem.message);
    return;
  }
  document.title = 'tovan, seed ' + tovan.seed;
  console.log('tovan: seed ' + tovan.seed + ' (repeat this run with ?seed=' + tovan.seed + ')');

  let core = null;     // the WebAssembly instance
  let canvas = null;
  let context = null;
  // ImageData views of the core's staging buffer, one per width: the rectangles of a frame that
  // width lie whole in it at a row of their own (their offset over 4 times the width), each put
  // with a dirty rectangle. Made anew when the buffer changes (a start, a resize, grown memory).
  let views = new Map();
  let viewBuffer = null;
  let viewPixels = 0;
  let timer = 0;
  let due = 0;         // performance.now() of the next tick
  let extentAsked = [0, 0];  // the canvas's size in device pixels that the picture was made for

  // The window's size in device pixels: the canvas has the screen's own pixels at every scale.
  function deviceExtent() {
    const ratio = window.devicePixelRatio || 1;
    return [Math.max(1, Math.round(window.innerWidth * ratio)),
            Math.max(1, Math.round(window.innerHeight * ratio))];
  }

  // The view of the staging buffer for rectangles `width` pixels wide, as many rows as it holds.
  function stagingView(width) {
    if (viewBuffer !== core.HEAPU8.buffer || viewPixels !== core._tovan_pixels()) {
      viewBuffer = core.HEAPU8.buffer;
      viewPixels = core._tovan_pixels();
      views = new Map();
    }
    let view = views.get(width);
    if (view === undefined) {
      const rows = Math.floor(core._tovan_staging_bytes() / (4 * width));
      view = new ImageData(new Uint8ClampedArray(viewBuffer, viewPixels, rows * width * 4), width, rows);
      views.set(width, view);
    }
    return view;
  }

  // Puts a rectangle of the canvas from its place in the core's staging buffer, which the tick
  // drew it into (so convertMs stays 0); the time is added up.
  function putArea(left, top, right, bottom, offset) {
    const started = performance.now();
    const width = right - left;
    const row = offset / (4 * width);
    context.putImageData(stagingView(width), left, top - row, 0, row, width, bottom - top);
    tovan.putMs += performance.now() - started;
  }

  // After a start or a resize: the canvas takes the picture's size (which clears it), and the
  // views, of the buffer the core made anew, are dropped.
  function sizeCanvas() {
    if (canvas.width !== tovan.width || canvas.height !== tovan.height) {
      canvas.width = tovan.width;
      canvas.height = tovan.height;
    }
    views = new Map();
    viewBuffer = null;
  }

  // Presents the core's frame: its damaged rectangles, one after another, which are the whole
  // picture after a start or a resize.
  function presentFrame() {
    const count = core._tovan_damage_count();
    const at = core._tovan_damage_rects() >> 2;
    const offsets = core._tovan_damage_offsets() >> 2;
    const heap = core.HEAP32;
    for (let i = 0; i < count; ++i)
      putArea(heap[at + 4 * i], heap[at + 4 * i + 1], heap[at + 4 * i + 2], heap[at + 4 * i + 3],
              heap[offsets + i]);
  }

  function stop() {
    clearTimeout(timer);
    timer = 0;
  }

  function fail(text) {
    stop();
    if (canvas !== null)
      canvas.remove();
    showProblem(text);
  }

  function tick() {
    const started = performance.now();
    core._tovan_tick();
    tovan.tickMs += performance.now() - started;
    presentFrame();
    tovan.totalMs += performance.now() - started;
    ++tovan.ticks;
    if (tovan.ticks === tovan.frames) {
      tovan.state = 'done';
      console.log('tovan: ' + tovan.ticks + ' ticks done, holding the last picture');
    }
  }

  // A tick every `delay` ms of wall time. A tick that comes late (a busy machine) is followed by
  // the next one sooner, so the pace holds; but after a gap of more than a tick (a hidden tab's
  // throttled timers, a sleeping machine) the missed ticks are dropped, not caught up: one tick,
  // then the pace again from now. While the tab is hidden the timer is off altogether.
  function onTimer() {
    timer = 0;
    tick();
    if (tovan.state !== 'running')
      return;
    const now = performance.now();
    due += tovan.delay;
    if (due < now)
      due = now + tovan.delay;
    schedule();
  }

  function schedule() {
    if (timer === 0 && tovan.state === 'running' && !document.hidden)
      timer = setTimeout(onTimer, Math.max(0, due - performance.now()));
  }

  document.addEventListener('visibilitychange', function () {
    if (document.hidden) {
      stop();
    } else {
      due = performance.now() + tovan.delay;
      schedule();
    }
  });

  // The canvas's size in device pixels, first or anew: the first starts the animation, each
  // later one changes its extent.
  function onExtent(width, height) {
    if (tovan.state === 'error' || width < 1 || height < 1)
      return;
    if (tovan.state === 'starting')
      begin(width, height);
    else
      resizeTo(width, height);
  }

  // The scale for the screen the page is on now: auto follows its device pixel ratio, through the
  // core's one rounding (so 1.5 stays 1 and 2 gives 2).
  function pictureScale() {
    return tovan.scaleSetting === 'auto' ? core._tovan_picture_scale(window.devicePixelRatio || 1)
                                         : tovan.scaleSetting;
  }

  function begin(width, height) {
    extentAsked = [width, height];
    tovan.scale = pictureScale();
    if (!core._tovan_start(width, height, tovan.seed, tovan.scale)) {
      fail('cannot make a ' + width + 'x' + height + ' picture (too large for this browser\'s memory)');
      return;
    }
    tovan.width = core._tovan_width();  // at most 32767 a side: the rest of the page stays black
    tovan.height = core._tovan_height();
    sizeCanvas();
    presentFrame();
    tovan.state = tovan.frames === 0 ? 'done' : 'running';
    due = performance.now() + tovan.delay;
    schedule();
  }

  function resizeTo(width, height) {
    const scale = pictureScale();
    if (width === extentAsked[0] && height === extentAsked[1] && scale === tovan.scale)
      return;
    tovan.scale = scale;
    if (!core._tovan_resize(width, height, scale)) {
      fail('cannot make a ' + width + 'x' + height + ' picture (too large for this browser\'s memory)');
      return;
    }
    extentAsked = [width, height];
    tovan.width = core._tovan_width();
    tovan.height = core._tovan_height();
    tovan.resizedAfterTick = tovan.ticks;
    sizeCanvas();
    presentFrame();
  }

  // Where the browser tells the canvas's exact size in device pixels (a ResizeObserver's
  // device-pixel-content-box), that is the extent; elsewhere it is the window's size times the
  // pixel ratio, on each resize and on each change of ratio (a move to another screen, a zoom).
  // Only one of the two, so that their roundings never argue.
  function watchSize() {
    if (typeof ResizeObserver === 'function') {
      try {
        let exact = true;
        const observer = new ResizeObserver(function (entries) {
          const box = entries[entries.length - 1].devicePixelContentBoxSize;
          if (exact && box && box[0]) {
            onExtent(box[0].inlineSize, box[0].blockSize);
          } else if (exact) {
            // This browser knows the option but reports no such size: the window's, from now on.
            exact = false;
            observer.disconnect();
            watchWindow();
          }
        });
        observer.observe(canvas, { box: 'device-pixel-content-box' });
        return;
      } catch (unknownBox) {
        // The option is unknown here: the window's size, below.
      }
    }
    watchWindow();
  }

  function watchWindow() {
    window.addEventListener('resize', function () {
      onExtent(...deviceExtent());
    });
    (function watchPixelRatio() {
      const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      query.addEventListener('change', function () {
        onExtent(...deviceExtent());
        watchPixelRatio();
      }, { once: true });
    })();
    onExtent(...deviceExtent());
  }

  // Full screen on a click or F; in full screen, as in the saver, a key, a click or a clear
  // movement of the mouse leaves it. The first few moves after entering never count (the browser
  // reports some as the page changes under a still pointer); after them, leaving takes more than
  // a few pixels from where the pointer was first seen on both axes, so a nudge along one axis
  // does not.
  const MOUSE_MOVE_GRACE = 6;
  const MOUSE_MOVE_SLACK = 3;
  let mouseMoves = 0;
  let firstPointer = null;

  function fullScreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }

  function enterFullScreen() {
    const root = document.documentElement;
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (request) {
      const done = request.call(root);
      if (done && done.catch)
        done.catch(function () {});  // refused (not allowed here): the page goes on in the window
    }
  }

  function leaveFullScreen() {
    const exit = document.exitFullscreen || document.webkitExitFullscreen;
    if (exit) {
      const done = exit.call(document);
      if (done && done.catch)
        done.catch(function () {});
    }
  }

  // A hint for whoever opened the page in a window: shown while the mouse moves, gone after a
  // few still seconds, and never in full screen or in a window that fills the screen, which is
  // how a host that shows the page as a screen saver shows it.
  const HINT_STILL_MS = 3000;
  const hint = document.getElementById('hint');
  let hintTimer = 0;

  function hideHint() {
    clearTimeout(hintTimer);
    hintTimer = 0;
    hint.hidden = true;
    tovan.hint = false;
  }

  function fillsScreen() {
    return fullScreenElement() !== null ||
           (window.innerWidth >= screen.width && window.innerHeight >= screen.height);
  }

  function showHint() {
    if (tovan.state === 'error' || fillsScreen()) {
      hideHint();
      return;
    }
    hint.hidden = false;
    tovan.hint = true;
    clearTimeout(hintTimer);
    hintTimer = setTimeout(hideHint, HINT_STILL_MS);
  }

  function onFullScreenChange() {
    mouseMoves = 0;
    firstPointer = null;
    hideHint();
  }
  document.addEventListener('fullscreenchange', onFullScreenChange);
  document.addEventListener('webkitfullscreenchange', onFullScreenChange);

  document.addEventListener('keydown', function (event) {
    if (fullScreenElement() !== null) {
      leaveFullScreen();
      event.preventDefault();
    } else if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.metaKey &&
               !event.altKey) {
      // F alone: Ctrl+F or Cmd+F is still the browser's find.
      enterFullScreen();
    }
  });
  // In full screen the press leaves, so the click that follows must not enter again.
  let pressLeft = false;
  document.addEventListener('mousedown', function () {
    pressLeft = fullScreenElement() !== null;
    if (pressLeft)
      leaveFullScreen();
  });
  document.addEventListener('click', function () {
    if (!pressLeft && fullScreenElement() === null)
      enterFullScreen();
    pressLeft = false;
  });
  document.addEventListener('mousemove', function (event) {
    if (fullScreenElement() === null) {
      showHint();
      return;
    }
    if (firstPointer === null)
      firstPointer = [event.screenX, event.screenY];
    if (++mouseMoves <= MOUSE_MOVE_GRACE)
      return;
    if (Math.abs(event.screenX - firstPointer[0]) > MOUSE_MOVE_SLACK &&
        Math.abs(event.screenY - firstPointer[1]) > MOUSE_MOVE_SLACK)
      leaveFullScreen();
  });

  // The module is ready: the canvas goes in, and the animation starts once its size is known.
  function start(instance) {
    core = instance;
    canvas = document.createElement('canvas');
    document.body.appendChild(canvas);
    context = canvas.getContext('2d', { alpha: false });
    watchSize();
  }

  createTovanModule().then(start, function (problem) {
    console.error(problem);
    fail('this browser cannot run the page\'s WebAssembly code (it takes WebAssembly SIMD: ' +
         'Chrome or Edge 91, Firefox 89, Safari 16.4 or later)');
  });
})();
