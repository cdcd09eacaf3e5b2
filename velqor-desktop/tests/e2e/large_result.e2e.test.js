// The last stretch of a very large result in the real window, timed: the large bid with its body
// repeated 25 times (about a million findings, one rule with over a quarter of a million),
// every finding a comment. From the moment both files are written the result is shown within ten
// seconds; the page then holds less than 400 MB and the program has given the result's memory
// back. Minutes of checking: run only when VELQOR_E2E_LARGE_RESULT=1 and the large bid is there.
'use strict';

const test = require('node:test');
const { after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, useDefaultOutputDir, setAnchorLimit, dropDocument, sleep, timed } = require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

const BODY_COPIES = 25;
// The goal for the result to be shown once its files are written: ten seconds.
const SHOWN_GOAL_MS = 10000;
const PAGE_LIMIT_MIB = 400;
// The program's own memory after the result is shown: its state, the window's libraries and the
// heap's reserve, not the result.
const HOST_LIMIT_MIB = 400;

let program;

after(async () => {
  if (program) await program.stop();
});

// The resident memory of a process, in MiB.
function residentMiB(pid) {
  const m = /^VmRSS:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Math.round(Number(m[1]) / 1024) : NaN;
}

// When both files named `names` are in `folder`: polled until `done()` says stop.
async function whenWritten(folder, names, done) {
  for (;;) {
    if (names.every((name) => fs.existsSync(path.join(folder, name)))) return Date.now();
    if (done()) return null;
    await sleep(20);
  }
}

test('the result of a ×25 bid with every finding a comment is shown within ten seconds of its files', async (t) => {
  if (process.env.VELQOR_E2E_LARGE_RESULT !== '1') {
    t.skip('minutes of checking: set VELQOR_E2E_LARGE_RESULT=1 to run it');
    return;
  }
  if (!haveLargeBid(t)) return;
  program = await startProgram();
  const { session, user } = program;
  const host = program.processes()[0];
  const input = path.join(user.home, 'input', '大标书.docx');
  repeatedBid(LARGE_BID, BODY_COPIES, input);
  const folder = await useDefaultOutputDir(session);
  await setAnchorLimit(session, 0);
  await dropDocument(session, input);

  const pageBefore = program.pageMemoryMiB();
  const hostBefore = residentMiB(host);
  let shown = null;
  const started = Date.now();
  await session.click('#run');
  const written = whenWritten(folder, ['大标书-带批注.docx', '大标书-问题清单.xlsx'], () => shown !== null);
  await session.waitFor('the result shown', `return !document.getElementById('result').hidden &&
    document.querySelectorAll('#groups .group').length > 0 &&
    document.getElementById('run').textContent === '开始检查';`, 900000);
  shown = Date.now();
  const writtenAt = await written;
  assert.ok(writtenAt !== null, 'both files written');
  const stretch = shown - writtenAt;
  const largest = await session.execute(`return Math.max.apply(null, [...document.querySelectorAll('#groups .group-total')]
    .map(function (n) { return parseInt(n.textContent, 10); }));`);
  const pageAfter = program.pageMemoryMiB();
  const hostAfter = residentMiB(host);

  // Cleared: the documents removed, the result goes with them.
  await session.click('#drop-clear');
  await session.waitFor('the result cleared', "return document.getElementById('result').hidden;", 30000);
  await sleep(5000);
  const pageCleared = program.pageMemoryMiB();
  const hostCleared = residentMiB(host);
  t.diagnostic(`checked and written in ${writtenAt - started} ms; ` +
    `largest group ${largest}; page ${pageBefore} MiB before, ${pageAfter} MiB after the result, ${pageCleared} MiB cleared; ` +
    `program ${hostBefore} MiB before, ${hostAfter} MiB after the result, ${hostCleared} MiB cleared`);
  timed(t, 'the result of a ×25 bid shown after its files were written', stretch, SHOWN_GOAL_MS);
  assert.ok(pageAfter < PAGE_LIMIT_MIB, `the page holds ${pageAfter} MiB`);
  assert.ok(hostAfter < HOST_LIMIT_MIB, `the program holds ${hostAfter} MiB`);
});
