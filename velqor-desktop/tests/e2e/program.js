// The window program under test: a fresh user for it, its start through WebKitGTK's WebDriver,
// and the few page actions the end-to-end tests share. Needs a display (run under xvfb-run),
// WebKitWebDriver, and the program in VELQOR_CHECK_EXE (default build/velqor-desktop/velqor-check).
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { spawn, execFile } = require('node:child_process');
const { promisify } = require('node:util');

const { startSession, attachSession, descendants, freePort, sleep, settledWithin, WebDriverError } = require('./webdriver.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const EXE = path.resolve(process.env.VELQOR_CHECK_EXE || path.join(ROOT, 'build', 'velqor-desktop', 'velqor-check'));
const SAMPLE = path.join(ROOT, 'samples', '样例技术标.docx');
// The program's test-only switch that lets WebDriver drive its own web view.
const AUTOMATION_FLAG = '--automation';

// How the program under test was built, read from the CMake cache of its build folder (the one
// above velqor-desktop/). A sanitizer build (VELQOR_SANITIZE, VELQOR_FUZZ) or a Debug build runs
// many times slower than the program a user gets; a program outside a build folder is taken for
// one as users get it. {normal, name}: name says which, for the tests' diagnostics.
function buildOf(exe) {
  let cache;
  try {
    cache = fs.readFileSync(path.join(path.dirname(path.dirname(exe)), 'CMakeCache.txt'), 'utf8');
  } catch {
    return { normal: true, name: 'no build folder' };
  }
  const value = (name) => {
    const m = new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm').exec(cache);
    return m ? m[1].trim() : '';
  };
  const on = (name) => /^(ON|TRUE|YES|Y|1)$/i.test(value(name));
  const slow = [];
  if (on('VELQOR_SANITIZE')) slow.push('VELQOR_SANITIZE');
  if (on('VELQOR_FUZZ')) slow.push('VELQOR_FUZZ');
  if (/^debug$/i.test(value('CMAKE_BUILD_TYPE'))) slow.push('Debug');
  return slow.length ? { normal: false, name: `${slow.join(', ')} build` } : { normal: true, name: 'normal build' };
}

const BUILD = buildOf(EXE);

// How much longer than its goal a timed figure may be in a test (a cancel answered within half a
// second is held to five seconds): a busy machine stretches every figure, and a test held to the
// goal itself measures the machine, not the program. A sanitizer or Debug build runs the program
// several times slower again. The goal's own figure is measured by scripts/goal-times, from the
// figures the tests write with timed().
const GOAL_MARGIN = 10;
const SLOW_BUILD_MARGIN = 3;

// The limit of a time whose goal is `goalMs`.
function goalLimit(goalMs) {
  return goalMs * GOAL_MARGIN * (BUILD.normal ? 1 : SLOW_BUILD_MARGIN);
}

// Writes the figure `ms` of `what` to the diagnostics of test `t`, as scripts/goal-times reads it,
// and holds it to the limit of its goal.
function timed(t, what, ms, goalMs) {
  const limit = goalLimit(goalMs);
  const figure = Math.round(ms);
  t.diagnostic(`timed: ${what}: ${figure} ms (goal ${goalMs} ms, limit ${limit} ms, ${BUILD.name})`);
  assert.ok(figure < limit, `${what}: ${figure} ms, over the limit of ${limit} ms (goal ${goalMs} ms, ${BUILD.name})`);
}

// A fresh user: its own HOME and XDG folders, a Documents folder, and an xdg-open on PATH that
// only writes down what it was asked to open.
function freshUser() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velqor-e2e-'));
  const docs = path.join(home, 'Documents');
  const bin = path.join(home, 'bin');
  for (const dir of [docs, bin, path.join(home, 'input')]) fs.mkdirSync(dir, { recursive: true });
  const xdgLog = path.join(home, 'xdg-open.log');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${xdgLog}'\n`, { mode: 0o755 });
  const env = { ...process.env };
  for (const key of Object.keys(env)) if (key.startsWith('XDG_') && key !== 'XDG_RUNTIME_DIR') delete env[key];
  Object.assign(env, {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DOCUMENTS_DIR: docs,
    PATH: `${bin}:${env.PATH || '/usr/bin:/bin'}`,
    // No user's accessibility bus in a test.
    NO_AT_BRIDGE: '1',
  });
  return { home, docs, xdgLog, env };
}

// Whether process `pid` is a running WebKit web process (false once it has ended, also while its
// parent has not yet collected it).
function isWebProcess(pid) {
  try {
    // "pid (name) state ...", the name cut to 15 bytes.
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.startsWith(`${pid} (WebKitWebProces)`) && stat[stat.lastIndexOf(')') + 2] !== 'Z';
  } catch {
    return false;
  }
}

// The resident memory of the WebKit web processes among `pids`, in MiB.
function webProcessMemoryMiB(pids) {
  let kib = 0;
  for (const pid of pids.filter(isWebProcess)) {
    try {
      const m = /^VmRSS:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) kib += Number(m[1]);
    } catch {
      // Gone meanwhile.
    }
  }
  return Math.round(kib / 1024);
}

// Whether the ribbon is there, which it is once the page has its catalog from the host.
const RIBBON_SHOWN = "return document.querySelectorAll('#rb-tabs [role=\"tab\"]').length > 3;";

// Waits for the ribbon.
async function waitForRibbon(session) {
  await session.waitFor('the ribbon', RIBBON_SHOWN, 30000);
}

// Starts the program for a fresh user and waits for the ribbon. Returns {session, user, stop}.
async function startProgram() {
  assert.ok(fs.existsSync(EXE), `the program at ${EXE}`);
  const user = freshUser();
  let run;
  try {
    run = await startSession({ binary: EXE, args: [AUTOMATION_FLAG], env: user.env });
    await waitForRibbon(run.session);
  } catch (error) {
    if (run) await run.stop();
    fs.rmSync(user.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    throw error;
  }
  return {
    session: run.session,
    user,
    // The resident memory of the web process that runs the page, in MiB.
    pageMemoryMiB: () => webProcessMemoryMiB(run.processes()),
    // The processes of the program: the program itself first, then the WebKit helpers it started.
    processes: () => run.processes(),
    // What the driver and the program it started wrote to standard error.
    driverLog: () => run.driverLog(),
    stop: async () => {
      await run.stop();
      fs.rmSync(user.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
}

// Starts the program for a fresh user as the test's own child process, so that the test sees its
// exit code and standard error, and drives it through WebDriver attached to its inspector server.
// Returns {session, user, child, exited, ended, stderr, webProcesses, reopen, stop}: exited is a
// promise of {code, signal}; ended() whether the program has ended; webProcesses() the pids of its
// WebKit web processes; reopen() a new session (after the page's web process ended); stop() ends
// the driver and the program if still running.
async function startOwnProgram() {
  assert.ok(fs.existsSync(EXE), `the program at ${EXE}`);
  const user = freshUser();
  const target = `127.0.0.1:${await freePort()}`;
  const child = spawn(EXE, [AUTOMATION_FLAG], { env: { ...user.env, WEBKIT_INSPECTOR_SERVER: target }, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const webProcesses = () => descendants(child.pid).filter(isWebProcess);
  const ended = () => child.exitCode !== null || child.signalCode !== null;
  const stop = async (attached) => {
    const helpers = descendants(child.pid);
    if (attached) await attached.stop();
    if (!ended()) child.kill('SIGTERM');
    await settledWithin(exited, 5000);
    if (!ended()) child.kill('SIGKILL');
    for (const pid of helpers) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Ended with the program.
      }
    }
    fs.rmSync(user.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  };
  let attached;
  try {
    attached = await attachSession({ target, env: user.env });
    await waitForRibbon(attached.session);
  } catch (error) {
    await stop(attached);
    throw error;
  }
  const program = {
    session: attached.session,
    user,
    child,
    exited,
    ended,
    stderr: () => stderr,
    webProcesses,
    reopen: async () => {
      program.session = await attached.reopen();
      return program.session;
    },
    stop: () => stop(attached),
  };
  return program;
}

// What the program of `program` (from startOwnProgram) does after the end of its page's web process
// `ended`: 'loading' once it loads the page again in another web process, 'ended' once it has
// ended. Fails when it does neither within `timeoutMs`.
async function afterWebProcessEnd(program, ended, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (program.ended()) return 'ended';
    if (program.webProcesses().some((pid) => pid !== ended)) return 'loading';
    if (Date.now() > deadline) {
      throw new WebDriverError(`the program neither loaded the page again nor ended within ${timeoutMs} ms of the end of ${ended}`);
    }
    await sleep(50);
  }
}

// What a WebDriver call answers when the page's web process ends while the call runs, or when it
// runs in a page that the program is loading again meanwhile: its result went with the process.
const RESULT_LOST = /: unknown error Could not parse script result$/;
// What a call answers in a session whose page's web process ended: the driver has ended it.
const SESSION_ENDED = /: invalid session id /;

// After the web process `ended` of the page of `program` (from startOwnProgram) was ended: waits
// until the program loads the page again in another web process, then opens a session on the
// new page and waits for its ribbon. Until the ribbon is there, a call whose result was lost or
// whose session was ended with the page is expected, and made again; any other error fails, as
// do the program's end and a page not back within `timeoutMs`. Returns the new session.
async function pageLoadedAgain(program, ended, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  const programEnded = () => {
    if (program.ended()) throw new WebDriverError(`the program ended instead of loading the page again: ${program.stderr()}`);
  };
  if (await afterWebProcessEnd(program, ended, timeoutMs) === 'ended') programEnded();
  let session = await program.reopen();
  let last;
  for (;;) {
    try {
      last = await session.execute(RIBBON_SHOWN);
      if (last) return session;
    } catch (error) {
      if (!RESULT_LOST.test(error.message) && !SESSION_ENDED.test(error.message)) throw error;
      last = error.message;
      programEnded();
      if (SESSION_ENDED.test(error.message)) session = await program.reopen();
    }
    if (Date.now() > deadline) throw new WebDriverError(`timed out waiting for the page loaded again (last: ${JSON.stringify(last)})`);
    await sleep(100);
  }
}

// Resolves once `child` has written `marker` on the stream; rejects when it ends first.
function waitForOutput(child, stream, marker, what) {
  return new Promise((resolve, reject) => {
    let seen = '';
    stream.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes(marker)) resolve(seen);
    });
    child.once('exit', (code) => reject(new Error(`${what} ended with ${code} before it was ready`)));
  });
}

// A screen of the test's own, `screen` {width, height}, whose work area is `workArea` {x, y,
// width, height}: an X server where a stand-in panel announces the work area as a window manager
// would. A program started while process.env.DISPLAY is `display` opens its window there.
// Returns {display, stop}.
async function startScreen(screen, workArea) {
  const panelExe = path.join(path.dirname(EXE), 'velqor-test-panel');
  assert.ok(fs.existsSync(panelExe), `the stand-in panel at ${panelExe}`);
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${screen.width}x${screen.height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let panel;
  const stop = async () => {
    if (panel && panel.exitCode === null) {
      const ended = new Promise((resolve) => panel.once('exit', resolve));
      panel.stdin.end();
      await ended;
    }
    xvfb.kill('SIGTERM');
  };
  try {
    const display = `:${(await waitForOutput(xvfb, xvfb.stdio[3], '\n', 'Xvfb')).trim()}`;
    panel = spawn(panelExe, [workArea.x, workArea.y, workArea.width, workArea.height].map(String),
      { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, DISPLAY: display } });
    await waitForOutput(panel, panel.stdout, 'ready', 'the stand-in panel');
    return { display, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Results go to the default output folder; its path.
async function useDefaultOutputDir(session) {
  const folder = await session.executeAsync(`var done = arguments[0];
    window.velqor.call('output_dir_use_default', {}).then(function (a) { done(a.dir); }, function () { done(null); });`);
  assert.ok(folder, 'an output folder');
  return folder;
}

// 每类问题最多批注 set as the page sets it: '0' (全部), '15' or '50'.
async function setAnchorLimit(session, value) {
  await session.execute(`var s = document.getElementById('anchor-limit'); s.value = arguments[0];
    s.dispatchEvent(new Event('change', {bubbles: true}));`, String(value));
  await session.waitFor(`the comment limit ${value}`, `
    window.velqor.call('anchor_limit_get', {}).then(function (a) { window.__e2eLimit = a && a.value; });
    return window.__e2eLimit === Number(arguments[0]);`, 15000, String(value));
}

// The page starts no check on a press that reaches it within this long after its run button
// turned back into 开始检查: such a press was aimed at 取消检查.
const END_GUARD_MS = 600;

// Waits until a press on 开始检查 starts a check again: the button reads it, and has for longer
// than the page's guard after a check's end. The wait counts from when this sees the button read
// 开始检查, which is after it turned: longer than needed, never shorter.
async function pastEndGuard(session) {
  await session.waitFor('the run button back', "return document.getElementById('run').textContent === '开始检查';", 600000);
  await sleep(END_GUARD_MS + 100);
}

// Drops one document on the page as the host reports a drop, and waits for the run button.
async function dropDocument(session, file) {
  const entry = { path: file, name: path.basename(file), size: fs.statSync(file).size };
  await session.execute("window.__velqorEvent('velqor-drop', arguments[0]);", entry);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");
}

// What the user's xdg-open (see freshUser) was asked to open, as its lines, once it has written
// one whole: the log is there from the moment the shell opens it, a moment before the line is in
// it. Fails when nothing is opened within `timeoutMs`.
async function openedPaths(user, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const log = fs.existsSync(user.xdgLog) ? fs.readFileSync(user.xdgLog, 'utf8') : '';
    if (log.endsWith('\n')) return log.slice(0, -1).split('\n');
    if (Date.now() > deadline) throw new WebDriverError(`timed out waiting for xdg-open (its log: ${JSON.stringify(log)})`);
    await sleep(100);
  }
}

// Runs xdotool with `args` (its keydown, keyup and sleep commands) in the program's window, once
// it has the X server's focus: the keys reach the page as a keyboard's do, a held one repeated.
// `beforeKeys`, when given, runs between the two (to focus an element of the page).
async function keysInX(program, args, beforeKeys = async () => {}) {
  const run = promisify(execFile);
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(program.processes()[0])]);
  const windowId = stdout.trim().split('\n')[0];
  assert.ok(windowId, 'the program\'s window');
  await run('xdotool', ['windowfocus', '--sync', windowId]);
  await beforeKeys();
  await run('xdotool', args);
}

// The names in a folder, hidden ones included; none when the folder is not there.
function folderNames(folder) {
  return fs.existsSync(folder) ? fs.readdirSync(folder).sort() : [];
}

const visible = (css) =>
  `var el = document.querySelector(${JSON.stringify(css)}); return !!el && !el.hidden && el.offsetParent !== null;`;

async function clickTab(session, id) {
  await session.click(`#rb-tabs [data-tab="${id}"]`);
  await session.waitFor(`tab ${id} shown`,
    `return document.querySelector('#rb-tabs [data-tab="${id}"]').classList.contains('is-current');`);
}

async function closeOverlay(session) {
  await session.click('#overlay [data-overlay-close]');
  await session.waitFor('overlay closed', "return document.getElementById('overlay').hidden;");
}

// Gives the window this inner size (no window manager runs under Xvfb, so the window's size is
// the page's) and waits until the page has been laid out and drawn at it.
async function resizeWindow(session, width, height) {
  await session.request('POST', '/window/rect', { width, height });
  await session.waitFor(`a window of ${width}×${height}`,
    'return innerWidth === arguments[0] && innerHeight === arguments[1];', 15000, width, height);
  await settle(session);
}

// Two animation frames: what the page changed has been laid out and painted.
function settle(session) {
  return session.executeAsync(
    'var done = arguments[0]; requestAnimationFrame(function () { requestAnimationFrame(function () { done(true); }); });');
}

// Drops documents on the window the way the host reports a drop of several files.
function dropFiles(session, files) {
  const fs = require('node:fs');
  const entries = files.map((file) => ({ path: file, name: path.basename(file), size: fs.statSync(file).size }));
  return session.execute("window.__velqorEvent('velqor-drop-many', arguments[0]);", entries);
}

// A page function, reachable(el), for scripts run in the window: whether the element's centre
// is inside the window and a click there reaches the element (or the label that holds it).
const REACHABLE = `
  function reachable(el) {
    var r = el.getBoundingClientRect();
    var x = r.left + r.width / 2;
    var y = r.top + r.height / 2;
    if (r.width === 0 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return false;
    var hit = document.elementFromPoint(x, y);
    return !!hit && (hit === el || el.contains(hit) || (!!hit.closest('label') && hit.closest('label').contains(el)));
  }`;

// Copies the sample under each name into the user's input folder; the file entries the host
// would send for them.
function copySamples(user, names) {
  return names.map((name) => {
    const file = path.join(user.home, 'input', name);
    fs.copyFileSync(SAMPLE, file);
    return { path: file, name, size: fs.statSync(file).size };
  });
}

// The host's next answer to a check (or batch) is held back in the page until released, so the
// check is still running for the page however quickly the host answered. Every reply that
// passes meanwhile is noted in window.__e2eReplies as {id, value, at} (at: performance.now()).
async function holdNextAnswer(session) {
  await session.execute(`
    var reply = window.__e2eReply = window.__e2eReply || window.__velqorReply;
    window.__e2eHeld = null;
    window.__e2eReplies = [];
    window.__velqorReply = function (id, ok, value) {
      if (!window.__e2eHeld && value && (value.groups || value.results)) {
        window.__e2eHeld = [id, ok, value];
        return;
      }
      window.__e2eReplies.push({id: id, value: value, at: performance.now()});
      reply(id, ok, value);
    };`);
}

// Lets a held answer through, and the next ones as they come. `change`, when given, is a script
// that changes the held answer, named `value`, first.
async function releaseAnswer(session, change = '') {
  await session.execute(`if (!window.__e2eReply) return;
    window.__velqorReply = window.__e2eReply;
    var held = window.__e2eHeld;
    window.__e2eHeld = null;
    if (held) {
      var value = held[2];
      ${change}
      window.__e2eReply(held[0], held[1], value);
    }`);
}

module.exports = {
  REACHABLE, startProgram, visible, clickTab, closeOverlay, resizeWindow, settle, dropFiles, sleep, SAMPLE, ROOT,
  copySamples, holdNextAnswer, releaseAnswer,
  EXE, startOwnProgram, waitForRibbon, useDefaultOutputDir, setAnchorLimit, dropDocument, folderNames, openedPaths, keysInX, startScreen,
  BUILD, goalLimit, timed, settledWithin, afterWebProcessEnd, pageLoadedAgain, pastEndGuard,
};
