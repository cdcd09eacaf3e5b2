// Closing the window while a check writes its outputs, as the window's close button does: the
// window goes at once, the check is cancelled and the program ends once the check has taken away
// what it was writing, within about a second, leaving nothing of that check in the output folder
// (no commented copy, no workbook, no temporary file, no claim). How soon it ended is in the
// diagnostics; the test holds it only to ten times that second, so that a sanitizer build or a busy
// machine does not fail it.
'use strict';

const test = require('node:test');
const { after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const { EXE, startOwnProgram, useDefaultOutputDir, setAnchorLimit, dropDocument, folderNames, sleep, BUILD } = require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

// Sends the window manager's close request to the program's windows (tests/platform/fixtures).
const CLOSE_WINDOW = process.env.VELQOR_CLOSE_WINDOW || path.join(path.dirname(EXE), 'velqor-test-close-window');
// Times the bid's body is repeated: over a second of writing with every finding a comment, time
// to close the window in it.
const BODY_COPIES = 8;
// The longest the program may take to end after the close: ten times the goal.
const END_LIMIT_MS = 10000;
const WRITING_TEXT = '正在写出批注与清单…';

let program;

after(async () => {
  if (program) await program.stop();
});

test('a window closed while the outputs are written leaves nothing of that check', async (t) => {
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
  const { code } = await Promise.race([program.exited, sleep(2 * END_LIMIT_MS).then(() => ({ code: 'still running' }))]);
  const took = Date.now() - closed;
  t.diagnostic(`the program ended ${took} ms after the close (limit ${END_LIMIT_MS} ms, ${BUILD.name}); left in the output folder: ${JSON.stringify(folderNames(folder))}`);
  assert.equal(code, 0);
  assert.ok(took < END_LIMIT_MS, `the program ended ${took} ms after the close`);
  assert.deepEqual(folderNames(folder), []);
});
