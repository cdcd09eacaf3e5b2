// The result view in the real window under a deadline: a 全部 result of the large generated bid
// drawn without freezing the page and with the disqualifying findings first, a group of ten
// thousand examples opened in pieces, a click on cancel made while the page was busy with the
// answer, and an error line that goes away once its cause is gone. Pauses are measured by a
// heartbeat inside the page: a timer that notes the longest gap between two of its ticks.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, clickTab, settle, sleep, SAMPLE, ROOT } = require('./program.js');

// The large generated bid; CI keeps the shared folder beside the clone.
const LARGE_BID = path.join(ROOT, '..', 'shared', 'bench', 'bid-xl.docx');
// The longest pause allowed while a result is drawn or a group is opened, under Xvfb.
const PAUSE_LIMIT_MS = 250;

let program;
let session;
let user;

before(async () => {
  program = await startProgram();
  ({ session, user } = program);
});

after(async () => {
  if (program) await program.stop();
});

// Starts the heartbeat: a 10 ms timer that notes every gap between two ticks longer than
// 50 ms. The longest gap is the page's longest pause, give or take one tick.
function startHeartbeat() {
  return session.execute(`
    if (window.__e2eBeat) clearInterval(window.__e2eBeat.timer);
    var beat = {start: performance.now(), last: performance.now(), gaps: []};
    beat.timer = setInterval(function () {
      var now = performance.now();
      if (now - beat.last > 50) beat.gaps.push([Math.round(beat.last - beat.start), Math.round(now - beat.last)]);
      beat.last = now;
    }, 10);
    window.__e2eBeat = beat;`);
}

// Stops the heartbeat. Returns the longest pause in whole milliseconds and the long gaps as
// "at+length" (ms since the start), to tell where a pause was.
async function stopHeartbeat() {
  const gaps = await session.execute(`var beat = window.__e2eBeat; clearInterval(beat.timer);
    var now = performance.now();
    if (now - beat.last > 50) beat.gaps.push([Math.round(beat.last - beat.start), Math.round(now - beat.last)]);
    return beat.gaps;`);
  return { longest: Math.max(0, ...gaps.map((g) => g[1])), gaps: gaps.map((g) => `${g[0]}+${g[1]}`).join(' ') };
}

// Chooses this one document in place of whatever was chosen before.
async function chooseOnly(source, name) {
  const file = path.join(user.home, 'input', name);
  fs.copyFileSync(source, file);
  const entry = { path: file, name, size: fs.statSync(file).size };
  await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
  await session.execute("window.__velqorEvent('velqor-drop', arguments[0]);", entry);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");
}

// The comment limit the page sends to the host, confirmed by asking the host back.
async function setAnchorLimit(value) {
  await session.execute(`var s = document.getElementById('anchor-limit'); s.value = arguments[0];
    s.dispatchEvent(new Event('change', {bubbles: true}));`, String(value));
  await session.waitFor(`the comment limit ${value}`, `var done = false;
    window.velqor.call('anchor_limit_get', {}).then(function (a) { window.__e2eLimit = a && a.value; });
    return window.__e2eLimit === arguments[0];`, 15000, value);
}

const RESULT_DRAWN = `return !document.getElementById('result').hidden &&
  document.getElementById('run').textContent === '开始检查';`;

// The groups of the single result as shown: severity chip, name, total, open, examples built.
const GROUPS = `return [...document.querySelectorAll('#groups .group')].map(function (g) {
  var chip = g.querySelector('summary .sev');
  return {sev: chip ? chip.textContent : null, total: parseInt(g.querySelector('.group-total').textContent, 10),
    open: g.open, built: g.querySelectorAll('.example').length};
});`;
const SEVERITY_LABELS = ['废标风险', '严重', '轻微', '需人工复核'];

test('a 全部 result of the large bid is drawn without a long pause, disqualifying findings first', async (t) => {
  if (!fs.existsSync(LARGE_BID)) {
    t.skip(`no large bid at ${LARGE_BID} (the shared folder beside the clone)`);
    return;
  }
  await setAnchorLimit(0);
  await chooseOnly(LARGE_BID, '大标.docx');
  await startHeartbeat();
  await session.click('#run');
  await session.waitFor('the result drawn', RESULT_DRAWN, 300000);
  await settle(session);
  const drawn = await stopHeartbeat();
  const drawPause = drawn.longest;
  t.diagnostic(`longest pause while the result was checked and drawn: ${drawPause} ms (gaps: ${drawn.gaps})`);

  const groups = await session.execute(GROUPS);
  const tiles = await session.execute(
    "return [...document.querySelectorAll('#tiles .tile-num')].map(function (n) { return Number(n.textContent); });");
  t.diagnostic(`${groups.length} groups, ${tiles.reduce((a, b) => a + b, 0)} findings`);
  assert.ok(tiles[0] > 0 && tiles.reduce((a, b) => a + b, 0) > 30000, JSON.stringify(tiles));
  // Every header carries its severity, the most severe groups first; the first one is open.
  const ranks = groups.map((g) => SEVERITY_LABELS.indexOf(g.sev));
  assert.ok(ranks.every((r) => r >= 0), JSON.stringify(groups));
  assert.deepEqual(ranks, [...ranks].sort((a, b) => a - b), JSON.stringify(groups));
  assert.equal(groups[0].sev, '废标风险');
  assert.deepEqual(groups.map((g) => g.open), groups.map((g, i) => i === 0));
  // Only what is shown is built: the open group's first five examples.
  assert.equal(groups.reduce((n, g) => n + g.built, 0), Math.min(5, groups[0].total));
  assert.ok(drawPause < PAUSE_LIMIT_MS, `the page paused ${drawPause} ms`);

  // A tile jumps to the first group of its severity, opened and in view.
  await session.click('#tiles [data-jump="minor"]');
  const jumped = await session.execute(`var g = [...document.querySelectorAll('#groups .group')]
    .find(function (g) { return g.querySelector('summary .sev').textContent === '轻微'; });
    var r = g.querySelector('summary').getBoundingClientRect();
    return {open: g.open, built: g.querySelectorAll('.example').length > 0,
      inView: r.top >= 0 && r.bottom <= innerHeight};`);
  assert.deepEqual(jumped, { open: true, built: true, inView: true });

  // The largest group opened in full: built in pieces, the page never pausing long.
  const largest = groups.reduce((best, g, i) => (g.total > groups[best].total ? i : best), 0);
  await session.execute('var g = document.querySelectorAll("#groups .group")[arguments[0]]; g.open = true;', largest);
  const more = `document.querySelectorAll('#groups .group')[${largest}].querySelector('[data-more]')`;
  await session.waitFor('the group\'s first examples', `return !!${more};`);
  const label = await session.execute(`return ${more}.textContent;`);
  assert.equal(label, `再显示 ${groups[largest].total - 5} 条示例`);
  await startHeartbeat();
  await session.execute(`${more}.click();`);
  await session.waitFor('every example built',
    `return document.querySelectorAll('#groups .group')[${largest}].querySelectorAll('.example').length === ${groups[largest].total};`,
    120000);
  await settle(session);
  const expanded = await stopHeartbeat();
  const expandPause = expanded.longest;
  t.diagnostic(`longest pause while ${groups[largest].total} examples were built: ${expandPause} ms (gaps: ${expanded.gaps})`);
  assert.equal(await session.execute(`return ${more}.textContent;`), '收起');
  assert.ok(expandPause < PAUSE_LIMIT_MS, `the page paused ${expandPause} ms`);

  await session.execute(`${more}.click();`);
  assert.equal(await session.execute(
    `return document.querySelectorAll('#groups .group')[${largest}].querySelectorAll('.example').length;`), 5);
  await setAnchorLimit(15);
});

test('a click on cancel made while the page is busy with the answer starts no second check', async () => {
  await chooseOnly(SAMPLE, '样例技术标.docx');
  // Every check the page sends is counted, and the check's answer is held back until the test
  // lets it through behind a page that is busy for a second and a half.
  await session.execute(`
    window.__e2eChecks = 0;
    var call = window.velqor.call;
    window.velqor.call = function (command, payload) {
      if (command === 'check') window.__e2eChecks += 1;
      return call.call(window.velqor, command, payload);
    };
    var reply = window.__e2eReply = window.__velqorReply;
    window.__e2eHeld = null;
    window.__velqorReply = function (id, ok, value) {
      if (ok && value && value.groups && !window.__e2eHeld) {
        window.__e2eHeld = [id, ok, value];
        return;
      }
      reply(id, ok, value);
    };`);
  await session.click('#run');
  await session.waitFor('the held answer', 'return !!window.__e2eHeld;', 60000);
  assert.equal(await session.text('#run'), '取消检查');

  // Two clicks on 取消检查, made now and reaching the page late, as clicks made while it is busy
  // do: one as soon as the page is free after taking the answer, one just after the button has
  // turned back into 开始检查. A driver's click cannot be held back like that: it is sent only
  // once the page answers again, so these are made here.
  await session.execute(`
    var run = document.getElementById('run');
    var early = [new MouseEvent('click', {bubbles: true}), new MouseEvent('click', {bubbles: true})];
    new MutationObserver(function (changes, observer) {
      if (run.textContent !== '开始检查') return;
      observer.disconnect();
      run.dispatchEvent(early[1]);
    }).observe(run, {childList: true, characterData: true, subtree: true});
    var held = window.__e2eHeld;
    setTimeout(function () {
      var end = performance.now() + 1500;
      while (performance.now() < end) {}
      window.__e2eReply.apply(null, held);
      setTimeout(function () { run.dispatchEvent(early[0]); }, 0);
    }, 0);`);
  await session.waitFor('the result drawn', RESULT_DRAWN, 60000);
  await sleep(1000);
  const after = await session.execute(`return {checks: window.__e2eChecks, run: document.getElementById('run').textContent,
    progress: document.getElementById('progress').hidden, result: !document.getElementById('result').hidden};`);
  assert.deepEqual(after, { checks: 1, run: '开始检查', progress: true, result: true });

  // A click made now starts the check again.
  await session.click('#run');
  await session.waitFor('the second check', 'return window.__e2eChecks === 2;');
  await session.waitFor('the result drawn again', RESULT_DRAWN, 60000);
});

test('a stale error is gone after a successful save and after a scheme is applied', async () => {
  await clickTab(session, 'scheme');
  const typeAndSave = async (name) => {
    await session.execute(`var f = document.querySelector('#rb-body [data-scheme-field]'); f.value = arguments[0];
      f.dispatchEvent(new Event('input', {bubbles: true}));`, name);
    await session.click('#rb-body [data-scheme-save]');
  };
  const errorShown = () => session.waitFor('the error', `var e = document.getElementById('error');
    return !e.hidden && !document.getElementById('error-bar').hidden && e.textContent;`);
  const errorGone = (what) => session.waitFor(what, `return document.getElementById('error').hidden &&
    document.getElementById('error-bar').hidden;`);

  await typeAndSave('a:b');
  await session.waitFor('the saved scheme', "return !!document.querySelector('#rb-body [data-scheme=\"a:b\"]');");
  // Another name that makes the same file name: the host refuses and says why.
  await typeAndSave('a?b');
  const conflict = await errorShown();
  assert.match(conflict, /^方案名「a\?b」与已有方案「a:b」冲突：.*a_b\.json/);
  await typeAndSave('乙');
  await errorGone('the error gone after a successful save');

  await typeAndSave('a?b');
  await errorShown();
  await session.click('#rb-body [data-scheme="乙"]');
  await errorGone('the error gone after a scheme was applied');
});
