// Closing the window while a check writes its outputs, as the window's close button does: the
// window goes at once, the check is cancelled and the program ends once the check has taken away
// what it was writing, within about a second, leaving nothing of that check in the output folder
// (no commented copy, no workbook, no temporary file, no claim). How soon it ended is in the
// diagnostics, held to the limit of that second. The program waits only a moment for the check to
// take its files away: on a machine too busy for that, the check's claims on the two names stay,
// and the next check of a document of that name takes them over.
'use strict';

const test = require('node:test');
const { after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const {
  EXE, startOwnProgram, useDefaultOutputDir, setAnchorLimit, dropDocument, folderNames, goalLimit, timed, settledWithin,
  SAMPLE,
} = require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

// Sends the window manager's close request to the program's windows (tests/platform/fixtures).
const CLOSE_WINDOW = process.env.VELQOR_CLOSE_WINDOW || path.join(path.dirname(EXE), 'velqor-test-close-window');
// Times the bid's body is repeated: over a second of writing with every finding a comment, time
// to close the window in it.
const BODY_COPIES = 8;
// The goal for the program to end after the close: a second.
const END_GOAL_MS = 1000;
const WRITING_TEXT = '正在写出批注与清单…';

let program;

after(async () => {
  if (program) await program.stop();
});

test('a window closed while the outputs are written leaves nothing of that check but claims the next check takes over', async (t) => {
  if (!haveLargeBid(t)) return;
  program = await startOwnProgram();
  const { session, user } = program;
  const input = path.join(user.home, 'input', '大标书.docx');
  repeatedBid(LARGE_BID, BODY_COPIES, input);
  const folder = await useDefaultOutputDir(session);
  await setAnchorLimit(session, 0);
  await dropDocument(session, input);
  await session.click('#run');

  // Into the writing: the line has moved on under the writing's text.
  await session.waitFor('the writing under way', `return document.getElementById('progress-text').textContent === arguments[0] &&
    parseFloat(document.getElementById('progress-fill').style.width) > 82;`, 180000, WRITING_TEXT);
  const closed = Date.now();
  execFileSync(CLOSE_WINDOW, [String(program.child.pid)], { env: program.user.env });
  const { code } = await settledWithin(program.exited, 2 * goalLimit(END_GOAL_MS), { code: 'still running' });
  const took = Date.now() - closed;
  const left = folderNames(folder);
  t.diagnostic(`left in the output folder: ${JSON.stringify(left)}`);
  assert.equal(code, 0);
  timed(t, 'the program ended after its window was closed during a check', took, END_GOAL_MS);
  if (left.length === 0) return;

  // Only the claims, which the self-test's check of another 大标书.docx into that folder takes
  // over: its outputs get the two names, and no claim stays.
  assert.deepEqual(left, ['.大标书-带批注.docx.claim', '.大标书-问题清单.xlsx.claim']);
  const next = path.join(user.home, 'input', 'next', '大标书.docx');
  fs.mkdirSync(path.dirname(next));
  fs.copyFileSync(SAMPLE, next);
  execFileSync(EXE, ['--self-test', next, folder], { env: user.env, stdio: 'ignore', timeout: 120000 });
  assert.deepEqual(folderNames(folder).filter((name) => name.includes('大标书-')), ['大标书-带批注.docx', '大标书-问题清单.xlsx']);
});
