#!/usr/bin/env node
// The window program's main loop timed through checks of the large bid with its body repeated, in
// the real window under a window manager: how long the host leaves the page's messages
// unanswered while a check runs, how long a real press on 取消检查 takes to reach the page and
// to become a click and a cancel the host has answered, whether it was honoured or started a
// check nobody asked for, and what the X server and the web process spend meanwhile. Run by hand,
// as often as wanted; it asserts nothing.
//
//   node velqor-desktop/bench/main_loop.js [--runs N] [--copies N] [--limit 0|15|50]
//       [--cancel-at MS] [--press webdriver|x11] [--load N] [--load-sessions S]
//       [--wm openbox|none] [--x-in-session] [--json FILE]
//
// It starts an X server of its own (Xvfb) in a session of its own, as a desktop's display server
// runs (--x-in-session: in this script's session), openbox on it (--wm none: no window manager),
// N busy loops spread over S sessions of their own (--load, --load-sessions; 0 sessions: in this
// script's session, beside the program), and the program for a fresh user through WebKitGTK's
// WebDriver (VELQOR_CHECK_EXE, default build/velqor-desktop/velqor-check). Each run starts a check
// of the bid with its body repeated --copies times (8) with a press on 开始检查 and, --cancel-at
// ms after that press was made (1200; 0: never), presses 取消检查 on the same pixel, as a user
// who saw the button turn does. The button's place is read once before the first press, and
// nothing asks the page anything between the two presses. A press goes through WebDriver's
// actions, which the window makes up itself, or with --press x11 through the X server as a
// mouse's does (xdotool: the pointer is put on the button before the check, each press is a
// click there). --limit sets 每类问题最多批注 first (0: every finding).
//
// The heartbeat: every 10 ms the page posts a `reply_piece` request for a reply that does not
// exist. The host reads it and answers it on its UI thread, without a thread of its own, so its
// round trip is the time the host's main loop, and the page's, took to come round to it; the
// longest time no answer came back is the longest the host was held. Beside it the page's own
// timer notes how late it ran, which tells a stall of the page from one of the host. Each run's
// line gives the round trips' percentiles, the longest gap between answers (when it began and what
// the progress said then), the page's own longest gap, the progress events and the most that came
// within 5 ms of each other, and for the cancel: the press→the page's mousedown (its handler, and
// the event's own timeStamp), what the button read then, mousedown→click, click→the host's answer
// to the cancel, click→the check's answer, the check's time and its outcome (cancelled, or a
// result: the check ended first), and how many checks the page sent (more than one: a check
// nobody asked for). The CPU of the X server, the web process and the program is read from
// /proc over the stretch between the two presses, inside the check. Needs
// ../shared/bench/bid-xl.docx beside the clone, Xvfb, openbox, WebKitWebDriver, and xdotool for
// --press x11 (scripts/setup installs them).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawn, execFile } = require('node:child_process');

const E2E = path.join(__dirname, '..', 'tests', 'e2e');
const { startProgram, dropDocument, setAnchorLimit, useDefaultOutputDir, sleep, settledWithin, BUILD } = require(path.join(E2E, 'program.js'));
const { LARGE_BID, repeatedBid } = require(path.join(E2E, 'large_bid.js'));

const HEARTBEAT_MS = 10;
// Request ids of the heartbeat: far above the page's own, which count up from 1.
const PING_BASE = 2e9;

function options(argv) {
  const o = { runs: 5, copies: 8, limit: null, cancelAt: 1200, load: 0, sessions: 1, xsession: true, wm: 'openbox', press: 'webdriver', json: null };
  for (let i = 0; i < argv.length; i += 1) {
    const value = () => {
      i += 1;
      if (i >= argv.length) throw new Error(`${argv[i - 1]} needs a value`);
      return argv[i];
    };
    switch (argv[i]) {
      case '--runs': o.runs = Number(value()); break;
      case '--copies': o.copies = Number(value()); break;
      case '--limit': o.limit = value(); break;
      case '--cancel-at': o.cancelAt = Number(value()); break;
      case '--load': o.load = Number(value()); break;
      case '--load-sessions': o.sessions = Number(value()); break;
      case '--press': o.press = value(); break;
      case '--wm': o.wm = value(); break;
      case '--x-in-session': o.xsession = false; break;
      case '--json': o.json = value(); break;
      default: throw new Error(`unknown option ${argv[i]}`);
    }
  }
  return o;
}

function waitForLine(child, stream, what) {
  return new Promise((resolve, reject) => {
    let seen = '';
    stream.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('\n')) resolve(seen.trim());
    });
    child.once('exit', (code) => reject(new Error(`${what} ended with ${code}`)));
  });
}

// Ends a child this script started, by its own pid, and waits for it.
async function end(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await settledWithin(ended, 3000);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

// An X server of its own with openbox managing it (or none); {display, children}. The server
// runs in a session of its own, as a desktop's display server does (`xsession` false: in this
// script's session, where the program and its load take their share from it).
async function startDisplay(wm, xsession) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'], detached: xsession });
  const display = `:${await waitForLine(xvfb, xvfb.stdio[3], 'Xvfb')}`;
  const children = [xvfb];
  if (wm === 'openbox') {
    const env = { ...process.env, DISPLAY: display };
    // Managing once it runs what it is told to run after its start.
    const openbox = spawn('openbox', ['--sm-disable', '--startup', 'echo managing'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    children.push(openbox);
    await waitForLine(openbox, openbox.stdout, 'openbox');
  } else if (wm !== 'none') {
    throw new Error(`--wm ${wm}: openbox or none`);
  }
  return { display, children };
}

// `count` busy loops spread over `sessions` sessions of their own, as other programs' work is (0:
// in the session of this script and the program). The kernel shares the processors between
// sessions first (autogroups): loops in the program's own session take their share from the
// program alone, and each session of loops takes as much as the program's whole session. A
// session is a shell that ends its loops when it is ended.
function startLoad(count, sessions) {
  const groups = Math.max(1, sessions);
  return Array.from({ length: Math.min(count, groups) }, (_, i) => {
    const loops = Math.floor(count / groups) + (i < count % groups ? 1 : 0);
    const script = `pids=; trap 'kill $pids; exit' TERM; for i in $(seq ${loops}); do ` +
      "sh -c 'while :; do :; done' & pids=\"$pids $!\"; done; wait";
    return spawn('sh', ['-c', script], { stdio: 'ignore', detached: sessions > 0 });
  });
}

// The page's records: the heartbeat, its timer's lateness, the progress events, the presses on
// the run button and the bridge calls with their answers. Installed once; reset() empties them.
const INSTRUMENT = `
  if (window.__mlReset) { window.__mlReset(); return true; }
  var rec;
  window.__mlReset = function () {
    rec = window.__ml = {origin: performance.timeOrigin, pings: [], ticks: [], progress: [], mouse: [], calls: []};
  };
  window.__mlReset();
  var piece = window.__velqorReplyPiece;
  window.__velqorReplyPiece = function (id, index, p, text) {
    if (id >= ${PING_BASE}) {
      var ping = rec.pings[id - ${PING_BASE}];
      if (ping && ping.back === undefined) ping.back = performance.now();
      return;
    }
    return piece.apply(this, arguments);
  };
  setInterval(function () {
    var now = performance.now();
    rec.ticks.push(now);
    var n = rec.pings.length;
    rec.pings.push({sent: now});
    window.ipc.postMessage(JSON.stringify({id: ${PING_BASE} + n, command: 'reply_piece',
      payload: {index: 0, reply: 0}}));
  }, ${HEARTBEAT_MS});
  window.addEventListener('velqor-progress', function (e) {
    rec.progress.push({at: performance.now(), text: String((e.detail || {}).text)});
  });
  ['mousedown', 'mouseup', 'click'].forEach(function (type) {
    document.addEventListener(type, function (e) {
      if (!e.target.closest || !e.target.closest('#run')) return;
      rec.mouse.push({type: type, at: performance.now(), stamp: e.timeStamp,
        text: document.getElementById('run').textContent});
    }, true);
  });
  var call = window.velqor.call;
  window.velqor.call = function (command) {
    var entry = {command: command, sent: performance.now()};
    rec.calls.push(entry);
    var answer = call.apply(this, arguments);
    answer.then(function (value) {
      entry.answered = performance.now();
      entry.cancelled = !!value && value.cancelled === true;
      entry.result = !!value && Array.isArray(value.groups);
    }, function () { entry.answered = performance.now(); entry.failed = true; });
    return answer;
  };
  return true;`;

// The run button's centre in the window, read once before a check: a press made later does not
// ask the page where it is.
function runButtonCentre(session) {
  return session.execute(`var r = document.getElementById('run').getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
}

function xdotool(args, display) {
  return new Promise((resolve, reject) => execFile('xdotool', args, { env: { ...process.env, DISPLAY: display } },
    (error) => (error ? reject(error) : resolve())));
}

// The wall clock in milliseconds with a fraction, as the page's performance.timeOrigin + now().
const wallNow = () => performance.timeOrigin + performance.now();

// Gets presses of the mouse's left button on the window's point `at` ready: through WebDriver's
// actions (`webdriver`), which the program's window makes up itself, or through the X server
// (`x11`, xdotool), as a user's mouse presses, with the pointer put there now. Returns press(),
// which makes one and resolves with {made, through}: when it was begun and when the X server or
// the driver had taken it, on the wall clock.
async function presser(session, how, display, at) {
  const [x, y] = at;
  if (how === 'x11') {
    await xdotool(['search', '--onlyvisible', '--name', '^Tarnwick$', 'mousemove', '--window', '%1', String(x), String(y)], display);
    return async () => {
      const made = wallNow();
      await xdotool(['click', '1'], display);
      return { made, through: wallNow() };
    };
  }
  return async () => {
    const made = wallNow();
    await session.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x, y },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
    const through = wallNow();
    await session.request('DELETE', '/actions');
    return { made, through };
  };
}

// The CPU time process `pid` has used, in clock ticks (utime + stime); NaN once it is gone.
function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return NaN;
  }
}

// The short name of process `pid` ('' once it is gone).
function processName(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
  } catch {
    return '';
  }
}

// The kernel's clock ticks per second, in which /proc gives CPU times.
const CLOCK_TICKS = 100;

// A reading of the CPU used so far by the processes of `groups` ({name: [pids]}), to set against
// a later one with cpuShare.
function cpuReading(groups) {
  const ticks = {};
  for (const [name, pids] of Object.entries(groups)) ticks[name] = pids.reduce((n, pid) => n + cpuTicks(pid), 0);
  return { at: wallNow(), ticks };
}

// The percentage of one processor each group used between two readings.
function cpuShare(first, second) {
  const seconds = (second.at - first.at) / 1000;
  const share = {};
  for (const name of Object.keys(first.ticks)) share[name] = ((second.ticks[name] - first.ticks[name]) / CLOCK_TICKS / seconds) * 100;
  return { seconds, share };
}

function percentile(sorted, p) {
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

const ms = (v) => (Number.isFinite(v) ? Math.round(v) : '-');

// One run's figures from the page's records, from `from` (on the page's clock, right before the
// press that starts the check) until the check's answer.
function figures(rec, from, presses, cpu) {
  const checks = rec.calls.filter((c) => c.command === 'check' && c.sent >= from);
  const check = checks[0];
  const to = check && check.answered !== undefined ? check.answered : Infinity;
  const pings = rec.pings.filter((p) => p.sent >= from && p.sent <= to);
  const trips = pings.map((p) => (p.back === undefined ? Infinity : p.back - p.sent)).sort((a, b) => a - b);
  // The longest time no heartbeat came back while one was out.
  const backs = pings.filter((p) => p.back !== undefined).map((p) => p.back).sort((a, b) => a - b);
  let pongGap = 0;
  let gapAt = NaN;
  for (let i = 1; i < backs.length; i += 1) {
    if (backs[i] - backs[i - 1] > pongGap) {
      pongGap = backs[i] - backs[i - 1];
      gapAt = backs[i - 1] - from;
    }
  }
  // What the page last heard of the check when the longest gap began.
  const before = rec.progress.filter((p) => p.at <= from + gapAt);
  const gapDuring = before.length ? before[before.length - 1].text : '(before the first progress)';
  const ticks = rec.ticks.filter((t) => t >= from && t <= to);
  let tickGap = 0;
  for (let i = 1; i < ticks.length; i += 1) tickGap = Math.max(tickGap, ticks[i] - ticks[i - 1]);
  // Progress events that came within 5 ms of the one before: a clump the host let go at once.
  let clump = 1;
  let run = 1;
  const progress = rec.progress.filter((p) => p.at >= from && p.at <= to);
  for (let i = 1; i < progress.length; i += 1) {
    run = progress[i].at - progress[i - 1].at < 5 ? run + 1 : 1;
    clump = Math.max(clump, run);
  }
  const mouse = (type) => rec.mouse.filter((m) => m.type === type && m.at >= from);
  const downs = mouse('mousedown');
  const clicks = mouse('click');
  const cancelPress = downs.length > 1 ? downs[1] : null;
  const cancelClick = clicks.length > 1 ? clicks[1] : null;
  const cancel = rec.calls.find((c) => c.command === 'cancel' && c.sent >= from);
  // A press on the wall clock, set against the page's mousedown: its handler, and the time the
  // event carries (when WebKit made it).
  const reached = (press, down) => (press && down ? rec.origin + down.at - press.made : NaN);
  const stamped = (press, down) => (press && down ? rec.origin + down.stamp - press.made : NaN);
  return {
    pings: pings.length,
    trips,
    tripP50: percentile(trips, 0.5),
    tripP90: percentile(trips, 0.9),
    tripP99: percentile(trips, 0.99),
    tripMax: trips.length ? trips[trips.length - 1] : NaN,
    pongGap,
    gapAt,
    // On the system clock, to set beside what else was recorded then.
    gapStart: rec.origin + from + gapAt,
    gapDuring,
    tickGap,
    progress: progress.length,
    clump,
    downToClick: cancelPress && cancelClick ? cancelClick.at - cancelPress.at : NaN,
    clickToCancelAnswer: cancelClick && cancel && cancel.answered !== undefined ? cancel.answered - cancelClick.at : NaN,
    clickToCheckAnswer: cancelClick && check && check.answered !== undefined ? check.answered - cancelClick.at : NaN,
    checkMs: check && check.answered !== undefined ? check.answered - check.sent : NaN,
    outcome: !check ? 'no check' : check.cancelled ? 'cancelled' : check.result ? 'result' : 'failed',
    startToDown: reached(presses[0], downs[0]),
    cancelToDown: reached(presses[1], cancelPress),
    cancelToStamp: stamped(presses[1], cancelPress),
    cancelThrough: presses[1] ? presses[1].through - presses[1].made : NaN,
    // What the button read when the cancel press reached the page.
    cancelLanded: cancelPress ? cancelPress.text : '-',
    // Presses whose mousedown never reached the page.
    lost: Math.max(0, presses.length - downs.length),
    cancelHonoured: !!check && check.cancelled,
    checks: checks.length,
    unasked: Math.max(0, checks.length - 1),
    cpuSeconds: cpu ? cpu.seconds : NaN,
    cpu: cpu ? cpu.share : {},
    // For --json: the presses on the wall clock, and the page's events on the run button on its own.
    presses,
    origin: rec.origin,
    mouse: rec.mouse.filter((m) => m.at >= from),
  };
}

// The processes whose CPU is read: the X server, the page's web process and the program.
function cpuGroups(screen, program) {
  const pids = program.processes();
  return {
    x: [screen.children[0].pid],
    web: pids.filter((pid) => processName(pid) === 'WebKitWebProces'),
    program: pids.filter((pid) => processName(pid) === 'velqor-check'),
  };
}

async function oneRun(session, o, display, groups) {
  // The pointer and the button's place, before the check; nothing asks the page anything from
  // the first press to the second.
  const press = await presser(session, o.press, display, await runButtonCentre(session));
  await session.execute(INSTRUMENT);
  const from = await session.execute('return performance.now();');
  const presses = [await press()];
  let cpu = null;
  if (o.cancelAt > 0) {
    const first = cpuReading(groups);
    await sleep(Math.max(0, presses[0].made + o.cancelAt - wallNow()));
    cpu = cpuShare(first, cpuReading(groups));
    presses.push(await press());
  } else {
    const first = cpuReading(groups);
    await sleep(1000);
    cpu = cpuShare(first, cpuReading(groups));
  }
  // Every press reached the page (one that has not within a minute is counted as lost), then
  // every check it started ended.
  try {
    await session.waitFor('the presses reached the page', `return (window.__ml.mouse || []).filter(function (m) {
      return m.type === 'mousedown'; }).length >= arguments[0];`, 60000, presses.length);
  } catch (error) {
    if (!/^timed out/.test(error.message)) throw error;
  }
  await session.waitFor('the checks ended', `return (window.__ml.calls || []).every(function (c) {
    return c.command !== 'check' || c.answered !== undefined; }) && document.getElementById('run').textContent === '开始检查';`, 600000);
  // The heartbeats sent before the answer come back, and a check started late would be seen.
  await sleep(1000);
  await session.waitFor('the checks ended', `return (window.__ml.calls || []).every(function (c) {
    return c.command !== 'check' || c.answered !== undefined; }) && document.getElementById('run').textContent === '开始检查';`, 600000);
  return figures(await session.execute('return window.__ml;'), from, presses, cpu);
}

// Busy processes and the load average, as the machine stands.
function machine() {
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  return `load average ${load}`;
}

async function main() {
  const o = options(process.argv.slice(2));
  if (!fs.existsSync(LARGE_BID)) throw new Error(`no large bid at ${LARGE_BID}`);
  const screen = await startDisplay(o.wm, o.xsession);
  const load = startLoad(o.load, o.sessions);
  let program;
  const rows = [];
  try {
    process.env.DISPLAY = screen.display;
    program = await startProgram();
    const { session, user } = program;
    const bid = path.join(user.home, 'input', '大标书.docx');
    repeatedBid(LARGE_BID, o.copies, bid);
    await useDefaultOutputDir(session);
    if (o.limit !== null) await setAnchorLimit(session, o.limit);
    await dropDocument(session, bid);
    const where = o.sessions > 0 ? `${o.sessions} session(s) of their own` : 'the program\'s session';
    console.log(`# ${BUILD.name}, window manager ${o.wm}, X server in ${o.xsession ? 'a session of its own' : 'the program\'s session'}, ` +
      `${o.load} busy loops in ${where} on ${require('node:os').cpus().length} cores, bid ×${o.copies}, presses through ${o.press}, ` +
      `cancel ${o.cancelAt > 0 ? `${o.cancelAt} ms after the start press` : 'never'}`);
    console.log('run  pings  trip p50 p90 p99 max | answers\' gap (at ms, during) page gap | progress clump | ' +
      'start press→down | cancel press→down (→stamp, press taken after) landed on | ' +
      'down→click  click→cancel answered  click→check answered  check ms  outcome  checks sent | ' +
      'CPU % over s: X web program | machine');
    const groups = cpuGroups(screen, program);
    for (let i = 0; i < o.runs; i += 1) {
      const f = await oneRun(session, o, screen.display, groups);
      rows.push(f);
      const pct = (name) => (Number.isFinite(f.cpu[name]) ? Math.round(f.cpu[name]) : '-');
      console.log(`${i + 1}  ${f.pings}  ${ms(f.tripP50)} ${ms(f.tripP90)} ${ms(f.tripP99)} ${ms(f.tripMax)}  | ${ms(f.pongGap)} (${ms(f.gapAt)}, ${f.gapDuring}) ${ms(f.tickGap)} | ` +
        `${f.progress} ${f.clump} | ${ms(f.startToDown)} | ${ms(f.cancelToDown)} (${ms(f.cancelToStamp)}, ${ms(f.cancelThrough)}) ${f.cancelLanded} | ` +
        `${ms(f.downToClick)}  ${ms(f.clickToCancelAnswer)}  ${ms(f.clickToCheckAnswer)}  ${ms(f.checkMs)}  ${f.outcome}  ${f.checks}` +
        `${f.lost ? ` (${f.lost} press lost)` : ''} | ` +
        `${pct('x')} ${pct('web')} ${pct('program')} over ${f.cpuSeconds.toFixed(2)} | ${machine()}`);
    }
    const worst = (key) => Math.max(...rows.map((r) => r[key]).filter(Number.isFinite));
    const trips = rows.flatMap((r) => r.trips).sort((a, b) => a - b);
    const outcomes = rows.reduce((n, r) => ({ ...n, [r.outcome]: (n[r.outcome] || 0) + 1 }), {});
    console.log(`# all ${rows.length} runs: heartbeat round trip p50 ${ms(percentile(trips, 0.5))} p90 ` +
      `${ms(percentile(trips, 0.9))} p99 ${ms(percentile(trips, 0.99))} max ${ms(trips[trips.length - 1])} ms ` +
      `(${trips.length} beats); longest gap between answers ${ms(worst('pongGap'))} ms; the page's own longest gap ` +
      `${ms(worst('tickGap'))} ms; mousedown→click at most ${ms(worst('downToClick'))} ms; click→cancel answered at most ` +
      `${ms(worst('clickToCancelAnswer'))} ms; outcomes ${JSON.stringify(outcomes)}`);
    const spread = (values) => {
      const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
      return sorted.length ? `median ${ms(percentile(sorted, 0.5))} (${ms(sorted[0])}–${ms(sorted[sorted.length - 1])})` : '-';
    };
    const count = (test) => rows.filter(test).length;
    console.log(`# cancel press→mousedown ${spread(rows.map((r) => r.cancelToDown))} ms; start press→mousedown ` +
      `${spread(rows.map((r) => r.startToDown))} ms; cancels honoured ${count((r) => r.cancelHonoured)}/${rows.length}; ` +
      `checks nobody asked for started in ${count((r) => r.unasked > 0)}/${rows.length}; presses lost in ` +
      `${count((r) => r.lost > 0)}/${rows.length}; cancel presses that landed on ` +
      `开始检查 ${count((r) => r.cancelLanded === '开始检查')}/${rows.length}; CPU % of a processor between the presses: ` +
      `X server ${spread(rows.map((r) => r.cpu.x))}, web process ${spread(rows.map((r) => r.cpu.web))}, ` +
      `program ${spread(rows.map((r) => r.cpu.program))}`);
    if (o.json) fs.writeFileSync(o.json, JSON.stringify({ options: o, build: BUILD.name, runs: rows }, null, 1));
  } finally {
    if (program) await program.stop();
    for (const child of load) await end(child);
    for (const child of screen.children.reverse()) await end(child);
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exitCode = 1;
});
