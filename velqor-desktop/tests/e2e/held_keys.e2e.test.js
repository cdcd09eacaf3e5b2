// Keys held down on the page's buttons in the real window, through the X server, which repeats a
// held key as a keyboard does: the focused button acts once, however long the key is held. Enter
// held on 开始检查 starts one check, which runs to its result (the large generated bid with its
// body repeated, so that the check still runs when the first repeats come); Enter and Space held
// on 清除检查规则 clear the check items once.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, clickTab, sleep, dropDocument, pastEndGuard, useDefaultOutputDir, folderNames, keysInX } =
  require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

// Times the bid's body is repeated: a check of about two seconds on a quiet machine, still running
// when the first repeat comes, past the page's guard of 600 ms after the start.
const BODY_COPIES = 8;
// How long a key is held down: well past the keyboard's repeat delay (660 ms in Xvfb) and the
// page's guards of 600 ms, as a user who leans on the key holds it.
const HOLD_MS = 2500;
const IDLE = "return document.getElementById('run').textContent === '开始检查';";

let program;
let session;
let user;

before(async () => {
  program = await startProgram();
  ({ session, user } = program);
  // Every Enter and Space that goes down or comes up in the page is noted, with whether the web
  // view calls it a repeat, whether Ctrl was down and when it came, and every click on the two
  // buttons counted.
  await session.execute(`
    window.__e2eKeys = [];
    window.__e2eLetGo = false;
    window.__e2eClicks = {run: 0, 'clear-rules': 0};
    ['keydown', 'keyup'].forEach(function (type) {
      document.addEventListener(type, function (event) {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        window.__e2eKeys.push([type, event.key, event.repeat, event.ctrlKey, event.timeStamp]);
        if (type === 'keyup') window.__e2eLetGo = true;
      }, true);
    });
    Object.keys(window.__e2eClicks).forEach(function (id) {
      document.getElementById(id).addEventListener('click', function () { window.__e2eClicks[id] += 1; }, true);
    });`);
});

after(async () => {
  if (program) await program.stop();
});

// Gives the program's window the X server's focus and the button `id` the page's, as a press of
// Tab or of the mouse leaves it, then presses `keys` through the X server: xdotool's keydown and
// keyup commands with their pauses, in seconds. Returns once the page has seen the keys let go.
async function pressInX(id, keys) {
  await keysInX(program, keys, async () => {
    await session.execute(`window.__e2eKeys = []; window.__e2eLetGo = false;
      Object.keys(window.__e2eClicks).forEach(function (id) { window.__e2eClicks[id] = 0; });
      document.getElementById(arguments[0]).focus();`, id);
    assert.equal(await session.execute('return document.activeElement && document.activeElement.id;'), id);
  });
  await session.waitFor('the key let go', 'return window.__e2eLetGo;', 60000);
}

// Asserts that `key` reached the page held down for HOLD_MS: pressed, then repeated (at least ten
// times, over more than 1.5 s) and let go once at the end. An X server that does not repeat held
// keys fails here, not passes. Returns its keydowns as [key, repeat, ctrl, time].
async function assertHeld(key, what) {
  const keys = await session.execute('return window.__e2eKeys;');
  const downs = keys.filter(([type]) => type === 'keydown').map((k) => k.slice(1));
  const repeats = downs.filter(([, repeat]) => repeat);
  const letGo = keys.findIndex(([type]) => type === 'keyup');
  assert.ok(keys.length > 2 && keys.every(([, k]) => k === key) && letGo === keys.length - 1 && !downs[0][1] &&
    repeats.length >= 10 && downs[downs.length - 1][3] - downs[0][3] > 1500,
  `${what}: the press, its repeats for ${HOLD_MS} ms and the key let go: ${JSON.stringify(keys)}`);
  return downs;
}

// `ms` in seconds, as xdotool takes a pause.
const seconds = (ms) => String(ms / 1000);

test('Enter held on the focused 开始检查 starts one check, which runs to its result: the repeats click nothing', async (t) => {
  if (!haveLargeBid(t)) return;
  const folder = await useDefaultOutputDir(session);
  const cases = [
    // [the document, the keys pressed through the X server, whether Ctrl is down at the press]
    ['甲标书', ['keydown', 'Return', 'sleep', seconds(HOLD_MS), 'keyup', 'Return'], false],
    // Ctrl+Enter, Ctrl let go first: Enter repeats on without it.
    ['乙标书', ['keydown', 'ctrl+Return', 'sleep', seconds(500), 'keyup', 'ctrl',
      'sleep', seconds(HOLD_MS - 500), 'keyup', 'Return'], true],
  ];
  for (const [stem, keys, ctrl] of cases) {
    const what = `${stem}.docx, ${keys.join(' ')}`;
    const bid = path.join(user.home, 'input', `${stem}.docx`);
    repeatedBid(LARGE_BID, BODY_COPIES, bid);
    await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
    await dropDocument(session, bid);
    // Every check and cancel the page sends is counted.
    await session.execute(`
      window.__e2eSent = [];
      var call = window.__e2eCounted = window.__e2eCounted || window.velqor.call;
      window.velqor.call = function (command, payload, whenArriving) {
        if (command === 'check' || command === 'check_many' || command === 'cancel') window.__e2eSent.push(command);
        return call.call(window.velqor, command, payload, whenArriving);
      };`);
    try {
      await pastEndGuard(session);
      await pressInX('run', keys);
      await session.waitFor('the check ended', IDLE, 600000);
      // Time for a check started by mistake to show and to write its files.
      await sleep(2000);
      await session.waitFor('the check ended', IDLE, 600000);
      const noted = await assertHeld('Enter', what);
      assert.equal(noted[0][2], ctrl, `${what}: Ctrl at the press`);
      if (ctrl) assert.ok(noted.some(([, , withCtrl]) => !withCtrl), `${what}: Enter on without Ctrl`);
      assert.deepEqual(await session.execute(`return {sent: window.__e2eSent, run: document.getElementById('run').textContent,
        result: !document.getElementById('result').hidden, status: document.getElementById('status-note').textContent};`),
      { sent: ['check'], run: '开始检查', result: true, status: `已生成：${stem}-带批注.docx / ${stem}-问题清单.xlsx` }, what);
      assert.deepEqual(folderNames(folder).filter((name) => name.startsWith(stem)),
        [`${stem}-带批注.docx`, `${stem}-问题清单.xlsx`], what);
    } finally {
      await session.execute('window.velqor.call = window.__e2eCounted;');
    }
    fs.rmSync(bid);
  }
});

test('Enter or Space held on the focused 清除检查规则 clears the check items once', async () => {
  const chips = "return document.querySelectorAll('#rb-status [data-chip]').length;";
  const cases = [
    // [the key as xdotool names it, as the page names it]
    ['Return', 'Enter'],
    ['space', ' '],
  ];
  for (const [xkey, key] of cases) {
    const what = `${key === ' ' ? 'Space' : key} held on 清除检查规则`;
    await clickTab(session, 'font');
    for (const id of ['font.bold', 'font.italic', 'font.underline']) {
      await session.click(`#rb-body [data-toggle="${id}"]`);
    }
    assert.equal(await session.execute(chips), 3, `${what}: the items set`);
    await pressInX('clear-rules', ['keydown', xkey, 'sleep', seconds(HOLD_MS), 'keyup', xkey]);
    await assertHeld(key, what);
    assert.deepEqual(await session.execute(`return {clicks: window.__e2eClicks['clear-rules'], run: window.__e2eClicks.run,
      button: document.getElementById('clear-rules').textContent};`), { clicks: 1, run: 0, button: '撤销清除' }, what);
    assert.equal(await session.execute(chips), 0, `${what}: the items cleared`);
  }
});
