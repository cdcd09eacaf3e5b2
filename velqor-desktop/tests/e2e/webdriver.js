// A small W3C WebDriver client over node's fetch, and the start of WebKitGTK's driver with the
// window program as its browser. Only what the window tests use.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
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

// Resolves as `promise` does, or with `otherwise` once `ms` have passed. The timer goes as soon as
// the promise settles: a timer left behind would keep the test file's process for the rest of it.
function settledWithin(promise, ms, otherwise) {
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(resolve, ms, otherwise); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

class WebDriverError extends Error {}

// Every process below `pid`, from /proc: the program the driver started and the WebKit helpers
// that program started in turn.
function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // Gone meanwhile.
    }
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const found = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of children.get(queue.shift()) || []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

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

// Starts the driver on a free port with `args` after the port and `env`. Returns {child, base,
// stderr(), stop()}: base is the driver's address, stop() ends the driver.
async function spawnDriver(driver, args, env) {
  const port = await freePort();
  const child = spawn(driver, [`--port=${port}`, ...args], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    child,
    base: `http://127.0.0.1:${port}`,
    stderr: () => stderr,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await settledWithin(exited, 5000);
    },
  };
}

// Starts WebKitWebDriver with `env` (which the program inherits) and opens a session whose
// browser is `binary` started with `args`. Returns {session, stop}.
async function startSession({ driver = 'WebKitWebDriver', binary, args = [], env }) {
  const { child, base, stderr, stop } = await spawnDriver(driver, [], env);
  // The driver ends the program it started when it goes.
  try {
    // A driver starts in a fraction of a second; a busy machine may take many times that.
    const deadline = Date.now() + 30000;
    for (;;) {
      try {
        const status = await (await fetch(`${base}/status`)).json();
        if (status.value && status.value.ready) break;
      } catch {
        // Not listening yet.
      }
      if (Date.now() > deadline || child.exitCode !== null) throw new WebDriverError(`WebKitWebDriver did not start: ${stderr()}`);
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
      throw new WebDriverError(`no session: ${JSON.stringify(answer.value)} ${stderr()}`);
    }
    const session = new Session(base, answer.value.sessionId);
    return {
      session,
      // Ends the session, the driver, the program, and the WebKit helpers that would otherwise
      // outlive the program for a while and keep writing into its folders.
      stop: async () => {
        const started = descendants(child.pid);
        await session.close();
        await stop();
        const deadline = Date.now() + 5000;
        while (started.some(alive) && Date.now() < deadline) await sleep(100);
        for (const pid of started.filter(alive)) {
          try {
            process.kill(pid, 'SIGKILL');
          } catch {
            // Ended on its own meanwhile.
          }
        }
        while (started.some(alive) && Date.now() < deadline + 2000) await sleep(50);
      },
      driverLog: stderr,
      // The processes the driver started: the program and its WebKit helpers.
      processes: () => descendants(child.pid),
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Opens a session on a program that is already running with WebKit's inspector server at
// `target` ("host:port", the program's WEBKIT_INSPECTOR_SERVER) and its automation switch: the
// test starts the program itself and sees its exit code and standard error. Returns {session,
// reopen, stop}: reopen() ends the session and opens another (WebDriver ends a session whose page
// process ended), stop() ends the session and the driver, not the program.
async function attachSession({ driver = 'WebKitWebDriver', target, env, timeoutMs = 30000 }) {
  const { child, base, stderr, stop: stopDriver } = await spawnDriver(driver, [`--target=${target}`], env);
  // The program's inspector server may not listen yet: asked again until a session opens.
  const open = async () => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const response = await fetch(`${base}/session`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json; charset=utf-8' },
          body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {} } } }),
        });
        const answer = await response.json();
        if (response.ok && answer.value && answer.value.sessionId) return new Session(base, answer.value.sessionId);
      } catch {
        // The driver does not listen yet.
      }
      if (Date.now() > deadline || child.exitCode !== null) throw new WebDriverError(`no session at ${target}: ${stderr()}`);
      await sleep(200);
    }
  };
  let session;
  try {
    session = await open();
  } catch (error) {
    await stopDriver();
    throw error;
  }
  const attached = {
    session,
    reopen: async () => {
      await attached.session.close();
      attached.session = await open();
      return attached.session;
    },
    stop: async () => {
      await attached.session.close();
      await stopDriver();
    },
  };
  return attached;
}

module.exports = { startSession, attachSession, descendants, freePort, sleep, settledWithin, WebDriverError };
