// A headless Chromium driven through the DevTools protocol over a pipe (--remote-debugging-pipe):
// no port to pick or share, no WebSocket, no package to install. Each Browser has a profile
// folder of its own and is ended by its own process id.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const CHROMIUM = process.env.TOVAN_CHROMIUM || '/usr/bin/chromium';

class Browser {
  // Starts Chromium at a window of width x height CSS pixels and the given device scale factor.
  static async launch({ width, height, scale = 1 }) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tovan-web-test-'));
    const args = [
      '--headless', '--disable-gpu', '--remote-debugging-pipe',
      '--user-data-dir=' + profile,
      '--no-first-run', '--no-default-browser-check', '--disable-extensions',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--window-size=' + width + ',' + height,
      '--force-device-scale-factor=' + scale,
      'about:blank',
    ];
    // Chromium's sandbox refuses to run as root; anyone else keeps it.
    if (process.getuid && process.getuid() === 0)
      args.unshift('--no-sandbox');
    const child = spawn(CHROMIUM, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Browser(child, profile);
    try {
      await browser.attachToPage();
      await browser.send('Emulation.setDeviceMetricsOverride',
                         { width, height, deviceScaleFactor: scale, mobile: false });
    } catch (problem) {
      await browser.close();
      throw problem;
    }
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.sessionId = undefined;
    this.virtualTime = false;  // set once the page's timers run on virtual time
    this.stderr = '';
    this.exited = false;
    child.stderr.on('data', (data) => { this.stderr += data; });
    child.on('exit', () => {
      this.exited = true;
      for (const { reject } of this.pending.values())
        reject(new Error('chromium ended: ' + this.stderr.slice(-2000)));
      this.pending.clear();
    });
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (data) => {
      buffer = Buffer.concat([buffer, data]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.dispatch(message);
      }
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting)
        return;
      if (message.error)
        waiting.reject(new Error(waiting.method + ': ' + message.error.message));
      else
        waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners.slice())
      listener(message.method, message.params || {});
  }

  // A command to the page's session (or the browser's, with browserLevel).
  send(method, params = {}, browserLevel = false) {
    if (this.exited)
      return Promise.reject(new Error('chromium has ended'));
    const id = this.nextId++;
    const message = { id, method, params };
    if (!browserLevel && this.sessionId)
      message.sessionId = this.sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) {
    this.listeners.push(listener);
  }

  // Resolves with the event's parameters when `method` arrives and `accept` takes them.
  waitFor(method, accept = () => true, timeoutMs = 30000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners = this.listeners.filter((l) => l !== listener);
        reject(new Error('no ' + method + ' within ' + timeoutMs + ' ms'));
      }, timeoutMs);
      const listener = (name, params) => {
        if (name === method && accept(params)) {
          clearTimeout(timer);
          this.listeners = this.listeners.filter((l) => l !== listener);
          resolve(params);
        }
      };
      this.listeners.push(listener);
    });
  }

  async attachToPage() {
    const { targetInfos } = await this.send('Target.getTargets', {}, true);
    let page = targetInfos.find((t) => t.type === 'page');
    if (!page) {
      const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' }, true);
      page = { targetId };
    }
    const { sessionId } = await this.send('Target.attachToTarget',
                                          { targetId: page.targetId, flatten: true }, true);
    this.sessionId = sessionId;
    await this.send('Page.enable');
    await this.send('Runtime.enable');
  }

  // Opens the URL and waits for its load event. Once virtual time has been used, the page's clock
  // stands still between budgets, so it is moved on in small steps until the page has loaded.
  async navigate(url) {
    let loaded = false;
    const load = this.waitFor('Page.loadEventFired').then(() => { loaded = true; });
    const { errorText } = await this.send('Page.navigate', { url });
    if (errorText)
      throw new Error('cannot open ' + url + ': ' + errorText);
    while (this.virtualTime && !loaded) {
      await this.advanceVirtualTime(10);
      await sleep(5);
    }
    await load;
  }

  // The value of a JavaScript expression in the page.
  async evaluate(expression) {
    const { result, exceptionDetails } =
      await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (exceptionDetails)
      throw new Error(expression + ': ' + JSON.stringify(exceptionDetails));
    return result.value;
  }

  // Lets the page's timers run for `ms` of virtual time, as fast as the machine goes.
  async advanceVirtualTime(ms) {
    this.virtualTime = true;
    const expired = this.waitFor('Emulation.virtualTimeBudgetExpired');
    await this.send('Emulation.setVirtualTimePolicy', { policy: 'advance', budget: ms });
    await expired;
  }

  // Advances virtual time in steps until the expression is true; a real-time limit catches a
  // page that never gets there.
  async runUntil(expression, { stepMs = 500, limitMs = 60000 } = {}) {
    const end = Date.now() + limitMs;
    for (;;) {
      if (await this.evaluate(expression))
        return;
      if (Date.now() > end)
        throw new Error('still not ' + expression + ' after ' + limitMs + ' ms');
      await this.advanceVirtualTime(stepMs);
      // Time for work that virtual time does not drive (compiling the WebAssembly).
      await sleep(5);
    }
  }

  // Polls in real time until the expression is true; for pages that run on the wall clock.
  async waitUntil(expression, limitMs = 30000) {
    const end = Date.now() + limitMs;
    while (!(await this.evaluate(expression))) {
      if (Date.now() > end)
        throw new Error('still not ' + expression + ' after ' + limitMs + ' ms');
      await sleep(10);
    }
  }

  // The viewport as a PNG, at device pixels.
  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }

  // Asks Chromium to quit, and kills it (by its own process id) if it has not within 5 s.
  async close() {
    if (!this.exited) {
      const ended = new Promise((resolve) => this.child.once('exit', resolve));
      this.send('Browser.close', {}, true).catch(() => {});
      const timer = setTimeout(() => {
        try {
          process.kill(this.child.pid, 'SIGKILL');
        } catch (e) {
          // already gone
        }
      }, 5000);
      await ended;
      clearTimeout(timer);
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

module.exports = { Browser };
