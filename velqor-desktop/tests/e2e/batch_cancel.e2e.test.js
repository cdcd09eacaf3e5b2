// A cancel during a batch, in the real window: a batch of the sample, the large bid with its body
// repeated and the large bid, every finding a comment; 取消检查 while the second document is
// checked stops that document as a single check's cancel does: the host answers at once, nothing
// of it is written, and the first document's card is shown with the note of what was finished.
// How soon it answered is in the diagnostics, held to the limit of the goal of half a second.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, useDefaultOutputDir, setAnchorLimit, folderNames, dropFiles, SAMPLE, timed } = require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

// Times the second document repeats the bid's body: two or three seconds of checking, time to
// click during it.
const BODY_COPIES = 8;
// The second document's outputs being written: nothing of them may stay.
const SECOND_WRITING = '第 2/3 份 · 正在写出批注与清单…';
// The goal for the host to answer a cancel: half a second.
const ANSWER_GOAL_MS = 500;

let program;

before(async () => {
  if (fs.existsSync(LARGE_BID)) program = await startProgram();
});

after(async () => {
  if (program) await program.stop();
});

test('a cancel during the second document of a batch stops it and shows the first', async (t) => {
  if (!haveLargeBid(t)) return;
  const { session, user } = program;
  // Named so that the page's natural order is the order given.
  const first = path.join(user.home, 'input', '第1份 样例技术标.docx');
  const second = path.join(user.home, 'input', '第2份 大标书.docx');
  const third = path.join(user.home, 'input', '第3份 标书.docx');
  fs.copyFileSync(SAMPLE, first);
  repeatedBid(LARGE_BID, BODY_COPIES, second);
  fs.copyFileSync(LARGE_BID, third);
  const folder = await useDefaultOutputDir(session);
  await setAnchorLimit(session, 0);
  await dropFiles(session, [first, second, third]);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");

  // The page clicks 取消检查 as soon as the second document's outputs are being written (a click
  // through the driver could come after that short stretch), and notes when it clicked, when the
  // batch's reply came and when the note of the cancelled batch was shown.
  await session.execute(`
    var seen = {clicked: null, replied: null, answered: null};
    window.__e2eSeen = seen;
    // The batch's reply: the start of a long one, or a short one that holds rows (not the cancel's
    // own null).
    ['__velqorReply', '__velqorReplyStart'].forEach(function (name) {
      var original = window[name];
      window[name] = function (id, second, value) {
        var batch = name === '__velqorReplyStart' || (value !== null && typeof value === 'object' && 'results' in value);
        if (batch && seen.clicked !== null && seen.replied === null) seen.replied = performance.now();
        return original.apply(this, arguments);
      };
    });
    document.getElementById('run').addEventListener('click', function () {
      if (seen.clicked === null && document.getElementById('run').textContent === '取消检查') seen.clicked = performance.now();
    }, true);
    var text = document.getElementById('progress-text');
    var writing = arguments[0];
    new MutationObserver(function () {
      if (seen.clicked === null && text.textContent === writing) document.getElementById('run').click();
    }).observe(text, {childList: true, characterData: true, subtree: true});
    var note = document.getElementById('status-note');
    new MutationObserver(function () {
      if (seen.answered === null && note.textContent.indexOf('已取消') === 0) seen.answered = performance.now();
    }).observe(note, {childList: true, characterData: true, subtree: true});`, SECOND_WRITING);
  await session.click('#run');
  await session.waitFor('the cancel answered', `return window.__e2eSeen.answered !== null &&
    document.getElementById('run').textContent === '开始检查';`, 60000);
  const seen = await session.execute('return window.__e2eSeen;');
  const answer = Math.round(seen.answered - seen.clicked);
  const replied = Math.round(seen.replied - seen.clicked);
  const written = folderNames(folder);
  assert.ok(seen.clicked !== null, 'the cancel was clicked while the second document was written');
  t.diagnostic(`cancelled while the second document was written, shown ${answer} ms after the click; written: ${JSON.stringify(written)}`);

  // The host's answer; the page then reads the finished document's result and draws its card.
  timed(t, 'a batch\'s cancel answered while its second document was written', replied, ANSWER_GOAL_MS);
  assert.equal(await session.text('#status-note'), '已取消 · 已完成 1 / 3 份');
  assert.deepEqual(await session.execute(
    "return [...document.querySelectorAll('#results .card .card-name')].map(function (n) { return n.textContent; });"),
  ['第1份 样例技术标.docx']);
  // The first document's two files, nothing of the second: no copy, no workbook, no temporary
  // file, no claim.
  assert.deepEqual(written, ['第1份 样例技术标-问题清单.xlsx', '第1份 样例技术标-带批注.docx'].sort());
});
