// A document removed from a running batch, in the real window: removed before its turn it is
// skipped, removed while it is checked it is stopped within half a second; either way nothing of
// it is written, in the cache or in the chosen output folder, the batch goes on for the others,
// whose cards are shown, and the progress line counts only them.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, useDefaultOutputDir, dropFiles, SAMPLE, timed, pastEndGuard } = require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

// Times the large document repeats the bid's body: two or three seconds of checking, time to
// remove a document during it.
const BODY_COPIES = 8;
// The goal for a removed document being checked to stop: half a second.
const STOP_GOAL_MS = 500;

let program;

before(async () => {
  if (fs.existsSync(LARGE_BID)) program = await startProgram();
});

after(async () => {
  if (program) await program.stop();
});

const IDLE = "return document.getElementById('run').textContent === '开始检查';";

// Every file under `folder`, by its path below it, sorted; none when the folder is not there.
function filesUnder(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { recursive: true })
    .filter((name) => !fs.statSync(path.join(folder, name)).isDirectory())
    .map((name) => path.basename(name)).sort();
}

// The two outputs of each document named.
function outputsOf(...stems) {
  return stems.flatMap((stem) => [`${stem}-带批注.docx`, `${stem}-问题清单.xlsx`]).sort();
}

// Drops `files`, then runs the batch; the page removes the document named `removed` as soon as
// the progress line starts with `removeAt`, and notes every progress line shown and the times of
// the removal and of the line `stoppedAt`. Returns what it noted once the batch has ended.
async function runAndRemove(session, files, removed, removeAt, stoppedAt) {
  await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
  await dropFiles(session, files);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");
  await session.execute(`
    var seen = {lines: [], removed: null, stopped: null};
    window.__e2eSeen = seen;
    var text = document.getElementById('progress-text');
    var removed = arguments[0], removeAt = arguments[1], stoppedAt = arguments[2];
    if (window.__e2eWatch) window.__e2eWatch.disconnect();
    window.__e2eWatch = new MutationObserver(function () {
      var line = text.textContent;
      if (seen.lines[seen.lines.length - 1] !== line) seen.lines.push(line);
      if (seen.removed === null && line.indexOf(removeAt) === 0) {
        document.querySelector('#file-list [aria-label="移除 ' + removed + '"]').click();
        seen.removed = performance.now();
      }
      if (seen.removed !== null && seen.stopped === null && line === stoppedAt) seen.stopped = performance.now();
    });
    window.__e2eWatch.observe(text, {childList: true, characterData: true, subtree: true});`, removed, removeAt, stoppedAt);
  await pastEndGuard(session);
  await session.click('#run');
  await session.waitFor('the batch ended', `return window.__e2eSeen.removed !== null && !document.getElementById('results').hidden && ${IDLE.slice(7)}`, 120000);
  return session.execute(`var seen = window.__e2eSeen;
    return {lines: seen.lines, stopped: seen.stopped === null ? null : Math.round(seen.stopped - seen.removed),
      cards: [...document.querySelectorAll('#results .card .card-name')].map(function (n) { return n.textContent; }),
      status: document.getElementById('status-note').textContent};`);
}

// The lines shown from the first that counts `after` documents on: every one counts them.
function countedFrom(lines, after) {
  const from = lines.findIndex((line) => line.startsWith(`第 1/${after} 份`) || line.startsWith(`第 2/${after} 份`));
  assert.ok(from >= 0, `a line counting ${after} documents among ${JSON.stringify(lines)}`);
  return lines.slice(from);
}

test('a document removed before its turn is skipped: the cache holds the others\' files only', async (t) => {
  if (!haveLargeBid(t)) return;
  const { session, user } = program;
  const input = path.join(user.home, 'input', 'before');
  fs.mkdirSync(input, { recursive: true });
  const first = path.join(input, '第1份 大标书.docx');
  const second = path.join(input, '第2份 样例.docx');
  const third = path.join(input, '第3份 样例.docx');
  repeatedBid(LARGE_BID, BODY_COPIES, first);
  fs.copyFileSync(SAMPLE, second);
  fs.copyFileSync(SAMPLE, third);
  const cache = path.join(user.home, '.cache', 'velqor-check');

  const seen = await runAndRemove(session, [first, second, third], '第2份 样例.docx', '第 1/3 份 · 正在检查',
    '第 2/2 份 · 正在读取文档…');
  t.diagnostic(`progress lines: ${JSON.stringify(seen.lines)}`);
  assert.deepEqual(seen.cards, ['第1份 大标书.docx', '第3份 样例.docx']);
  assert.equal(seen.status, '已完成 2 份');
  const counted = countedFrom(seen.lines, 2);
  assert.ok(counted.every((line) => /^第 [12]\/2 份 · /.test(line)), JSON.stringify(counted));
  assert.ok(counted.includes('第 2/2 份 · 正在读取文档…'), JSON.stringify(counted));
  assert.equal(counted[counted.length - 1].startsWith('第 2/2 份'), true);
  assert.deepEqual(filesUnder(cache), outputsOf('第1份 大标书', '第3份 样例'));
  assert.deepEqual(filesUnder(path.join(user.docs, '技术标检查结果')), []);
});

test('a document removed while it is checked is stopped at once: the output folder holds the others\' files only', async (t) => {
  if (!haveLargeBid(t)) return;
  const { session, user } = program;
  const input = path.join(user.home, 'input', 'during');
  fs.mkdirSync(input, { recursive: true });
  const first = path.join(input, '第1份 样例.docx');
  const second = path.join(input, '第2份 大标书.docx');
  const third = path.join(input, '第3份 样例.docx');
  fs.copyFileSync(SAMPLE, first);
  repeatedBid(LARGE_BID, BODY_COPIES, second);
  fs.copyFileSync(SAMPLE, third);
  const cache = path.join(user.home, '.cache', 'velqor-check');
  const cached = filesUnder(cache);
  const folder = await useDefaultOutputDir(session);

  const seen = await runAndRemove(session, [first, second, third], '第2份 大标书.docx', '第 2/3 份 · 正在检查',
    '第 2/2 份 · 正在读取文档…');
  t.diagnostic(`progress lines: ${JSON.stringify(seen.lines)}`);
  assert.ok(seen.stopped !== null, 'the next document started after the removal');
  timed(t, 'a document removed while it was checked stopped', seen.stopped, STOP_GOAL_MS);
  assert.deepEqual(seen.cards, ['第1份 样例.docx', '第3份 样例.docx']);
  assert.equal(seen.status, '已完成 2 份');
  const counted = countedFrom(seen.lines, 2);
  assert.ok(counted.every((line) => /^第 2\/2 份 · /.test(line)), JSON.stringify(counted));
  // No copy, no workbook, no temporary file and no claim of the removed document, here or in the
  // cache.
  assert.deepEqual(filesUnder(folder), outputsOf('第1份 样例', '第3份 样例'));
  assert.deepEqual(filesUnder(cache), cached);
});
