// A small W3C WebDriver client over node's fetch, and the start of WebKitGTK's driver with the
// window program as its browser. Only what the window tests use.
'use strict';

const { spawn } = require('node:child_process');
const net = require('node:net');

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class WebDriverError extends Error {}

class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async request(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      const v = answer.value || {};
      throw new WebDriverError(`${method} ${path}: ${v.error} ${v.message}`);
    }
    return answer.value;
  }

  // Runs `script` (a function body) in the page with `args`; its return value comes back.
  execute(script, ...args) { return this.request('POST', '/execute/sync', { script, args }); }

  // Like execute, for a script that calls its last argument once with the result.
  executeAsync(script, ...args) { return this.request('POST', '/execute/async', { script, args }); }

  async find(css) {
    const value = await this.request('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT];
  }

  async click(css) {
    await this.request('POST', `/element/${await this.find(css)}/click`, {});
  }

  // Clicks an element that a script returned.
  async clickElement(reference) {
    if (!reference || !reference[ELEMENT]) throw new WebDriverError('no element to click');
    await this.request('POST', `/element/${reference[ELEMENT]}/click`, {});
  }

  // The element's textContent: what the page put there, whether or not it is laid out yet.
  text(css) {
    return this.execute('var el = document.querySelector(arguments[0]); return el ? el.textContent : null;', css);
  }

  // Polls `script` until it returns a truthy value; that value, or an error naming `what`.
  async waitFor(what, script, timeoutMs = 15000, ...args) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      last = await this.execute(script, ...args);
      if (last) return last;
      if (Date.now() > deadline) throw new WebDriverError(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
      await sleep(100);
    }
  }

  async close() {
    try {
      await this.request('DELETE', '', undefined);
    } catch {
      // The program may already be gone.
    }
  }
}

// Starts WebKitWebDriver with `env` (which the program inherits) and opens a session whose
// browser is `binary` started with `args`. Returns {session, stop}.
async function startSession({ driver = 'WebKitWebDriver', binary, args = [], env }) {
  const port = await freePort();
  const child = spawn(driver, [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const base = `http://127.0.0.1:${port}`;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  // The driver ends the program it started when it goes.
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await Promise.race([exited, sleep(5000)]);
  };
  try {
    for (let i = 0; ; i++) {
      try {
        const status = await (await fetch(`${base}/status`)).json();
        if (status.value && status.value.ready) break;
      } catch {
        // Not listening yet.
      }
      if (i > 100 || child.exitCode !== null) throw new WebDriverError(`WebKitWebDriver did not start: ${stderr}`);
      await sleep(100);
    }
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: JSON.stringify({
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
      }),
    });
    const answer = await response.json();
    if (!response.ok || !answer.value.sessionId) {
      throw new WebDriverError(`no session: ${JSON.stringify(answer.value)} ${stderr}`);
    }
    const session = new Session(base, answer.value.sessionId);
    return {
      session,
      stop: async () => {
        await session.close();
        await stop();
      },
      driverLog: () => stderr,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

module.exports = { startSession, sleep, WebDriverError };
