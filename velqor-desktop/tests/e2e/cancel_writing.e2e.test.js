// A cancel while the outputs of a large result are written, in the real window: the progress line
// moves on through the writing, a click on 取消检查 there is answered at once, and no output file
// or temporary file is left in the output folder. The document is the large generated bid with
// its body repeated, checked with 每类问题最多批注 = 全部, so that writing takes a while.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, timed } = require('./program.js');
const { LARGE_BID, repeatedBid } = require('./large_bid.js');

// Times the bid's body is repeated: about 200,000 findings, over a second of writing on a quiet
// machine.
const BODY_COPIES = 5;
// A press this long after the start is a cancel, not the start's repeat.
const CANCEL_AFTER_MS = 700;
// The goal for a cancel to be answered: half a second.
const ANSWER_GOAL_MS = 500;
const WRITING_TEXT = '正在写出批注与清单…';

let program;
let session;
let user;

before(async () => {
  if (!fs.existsSync(LARGE_BID)) return;
  program = await startProgram();
  ({ session, user } = program);
});

after(async () => {
  if (program) await program.stop();
});

test('a cancel while the outputs are written is answered at once and leaves no file', async (t) => {
  if (!fs.existsSync(LARGE_BID)) {
    t.skip(`no large bid at ${LARGE_BID} (the shared folder beside the clone)`);
    return;
  }
  const input = path.join(user.home, 'input', '大标书.docx');
  repeatedBid(LARGE_BID, BODY_COPIES, input);

  // Outputs into the default folder, every finding a comment.
  const folder = await session.executeAsync(`var done = arguments[0];
    window.velqor.call('output_dir_use_default', {}).then(function (a) { done(a.dir); }, function (e) { done(null); });`);
  assert.ok(folder, 'an output folder');
  await session.execute(`var s = document.getElementById('anchor-limit'); s.value = '0';
    s.dispatchEvent(new Event('change', {bubbles: true}));`);
  await session.waitFor('the comment limit 全部', `var done = false;
    window.velqor.call('anchor_limit_get', {}).then(function (a) { window.__e2eLimit = a && a.value; });
    return window.__e2eLimit === 0;`);

  const entry = { path: input, name: '大标书.docx', size: fs.statSync(input).size };
  await session.execute("window.__velqorEvent('velqor-drop', arguments[0]);", entry);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");

  // The page notes, with their times, every width the bar takes under the writing's text, the
  // click on the button, and when the cancel is answered. It clicks 取消检查 itself once the line
  // has moved under the writing's text and the check is a moment old: on a quiet machine the
  // writing takes a second or two, which a click through the driver, made after the driver has
  // seen the line move, could miss.
  await session.execute(`
    var writing = arguments[0], cancelAfter = arguments[1];
    var seen = {widths: [], started: null, clicked: null, answered: null};
    var cancel = function () { if (seen.clicked === null) document.getElementById('run').click(); };
    window.__e2eSeen = seen;
    var fill = document.getElementById('progress-fill');
    var text = document.getElementById('progress-text');
    new MutationObserver(function () {
      if (text.textContent !== writing) return;
      var w = fill.style.width;
      if (seen.widths[seen.widths.length - 1] !== w) seen.widths.push(w);
      if (seen.widths.length === 2) setTimeout(cancel, Math.max(0, seen.started + cancelAfter - performance.now()));
    }).observe(document.getElementById('progress'), {attributes: true, childList: true, characterData: true, subtree: true});
    document.getElementById('run').addEventListener('click', function () {
      var label = document.getElementById('run').textContent;
      if (seen.started === null && label === '开始检查') seen.started = performance.now();
      if (seen.clicked === null && label === '取消检查') seen.clicked = performance.now();
    }, true);
    var note = document.getElementById('status-note');
    new MutationObserver(function () {
      if (seen.answered === null && note.textContent === '已取消') seen.answered = performance.now();
    }).observe(note, {childList: true, characterData: true, subtree: true});`, WRITING_TEXT, CANCEL_AFTER_MS);
  await session.click('#run');

  // The check's end, cancelled or not, then what the page says of it.
  await session.waitFor('the check ended', "return document.getElementById('run').textContent === '开始检查';", 240000);
  const seen = await session.execute('return window.__e2eSeen;');
  const answer = Math.round(seen.answered - seen.clicked);
  t.diagnostic(`writing widths before the cancel: ${seen.widths.join(' ')}`);
  // The line moved while the outputs were written: two widths under the writing's text.
  assert.ok(seen.widths.length >= 2, 'the line moved while the outputs were written');
  assert.ok(seen.clicked !== null, 'the cancel was clicked while the check ran');
  assert.equal(await session.text('#status-note'), '已取消');
  timed(t, 'a cancel answered while the outputs were written', answer, ANSWER_GOAL_MS);
  assert.equal(await session.execute("return document.getElementById('result').hidden;"), true);
  // Nothing in the output folder: no copy, no workbook, no temporary file, no placeholder.
  assert.deepEqual(fs.existsSync(folder) ? fs.readdirSync(folder) : [], []);
});
