// The page is the program's own, in the real window: a page loaded anew while a check runs
// cancels that check (nothing of it is written, none of its scripts reach the new page) so that
// the new page's check runs at once; a page whose web process ends is loaded again with a note,
// a check running then cancelled, and a page that keeps ending ends the program as a failed start
// does.
'use strict';

const test = require('node:test');
const { after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const {
  startProgram, startOwnProgram, waitForRibbon, useDefaultOutputDir, setAnchorLimit, dropDocument, folderNames, SAMPLE,
  BUILD, timed, afterWebProcessEnd, pageLoadedAgain,
} = require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

// Times the bid's body is repeated: a check of some seconds.
const BODY_COPIES = 8;
// The goal for the host to be free for the new page's check, from the reload: a second.
const FREE_GOAL_MS = 1000;
// The goal for the program to end once the page's web process ended once too often: at once, as
// after a failed start.
const END_GOAL_MS = 1000;
// The ends of the page's web process within which the program loads the page again, and the
// stretch they must fall in for the next one to end the program.
const LOADS = 3;
const LOADS_WITHIN_MS = 60000;
// The most ends the page is given before the program must have ended: enough for four of them to
// come within a minute on a slow machine too.
const MOST_ENDS = 8;

let program;

after(async () => {
  if (program) await program.stop();
});

// Drops `file` on the page and starts its check with every finding a comment; resolves once its
// outputs are being written (asked to stop many times a second, so a cancel there is answered at
// once also where every step takes longer, as under a sanitizer).
async function startCheck(session, file) {
  await setAnchorLimit(session, 0);
  await dropDocument(session, file);
  await session.click('#run');
  await session.waitFor('the writing under way',
    "return document.getElementById('progress-text').textContent === '正在写出批注与清单…';", 120000);
}

// Asks the host for a check of no documents until it is admitted; how long that took, in ms.
async function untilACheckIsAdmitted(session) {
  const started = Date.now();
  await session.waitFor('a check admitted', `var done = arguments[0];
    window.__e2eAdmitted = window.__e2eAdmitted || 'asking';
    if (window.__e2eAdmitted === 'asking') {
      window.__e2eAdmitted = 'waiting';
      window.velqor.call('check_many', {paths: []}).then(function () { window.__e2eAdmitted = 'yes'; },
        function (e) { window.__e2eAdmitted = String(e.message) === '上一次检查还没结束' ? 'asking' : String(e.message); });
    }
    return window.__e2eAdmitted === 'yes' || (window.__e2eAdmitted !== 'asking' && window.__e2eAdmitted !== 'waiting' && window.__e2eAdmitted);`, 60000);
  return Date.now() - started;
}

// The new page's own check of the sample runs to its result.
async function sampleIsChecked(session, home) {
  const sample = path.join(home, 'input', '样例技术标.docx');
  fs.copyFileSync(SAMPLE, sample);
  await dropDocument(session, sample);
  await session.click('#run');
  await session.waitFor('the result', "return !document.getElementById('result').hidden;", 60000);
  return session.text('#status-note');
}

test('a page reloaded while a check runs: the check is cancelled and the new page checks at once', async (t) => {
  if (!haveLargeBid(t)) return;
  program = await startProgram();
  const { session, user } = program;
  const input = path.join(user.home, 'input', '大标书.docx');
  repeatedBid(LARGE_BID, BODY_COPIES, input);
  const folder = await useDefaultOutputDir(session);
  await startCheck(session, input);

  const reloaded = Date.now();
  await session.request('POST', '/refresh', {});
  await waitForRibbon(session);
  // Every progress event the new page gets from now on is counted.
  await session.execute(`window.__e2eProgress = 0;
    window.addEventListener('velqor-progress', function () { window.__e2eProgress += 1; });`);
  await untilACheckIsAdmitted(session);
  const free = Date.now() - reloaded;
  const strays = await session.execute('return window.__e2eProgress;');
  t.diagnostic(`progress events of the old check on the new page: ${strays}; in the output folder: ${JSON.stringify(folderNames(folder))}`);
  timed(t, 'a check admitted after the page was reloaded during a check', free, FREE_GOAL_MS);
  assert.equal(strays, 0);
  assert.deepEqual(folderNames(folder), []);
  assert.equal(await sampleIsChecked(session, user.home), '已生成：样例技术标-带批注.docx / 样例技术标-问题清单.xlsx');
  await program.stop();
  program = undefined;
});

test('a page whose web process ended is loaded again with a note, and the check that ran is cancelled', async (t) => {
  if (!haveLargeBid(t)) return;
  program = await startOwnProgram();
  const { user } = program;
  const input = path.join(user.home, 'input', '大标书.docx');
  repeatedBid(LARGE_BID, BODY_COPIES, input);
  const folder = await useDefaultOutputDir(program.session);
  await startCheck(program.session, input);

  const [web] = program.webProcesses();
  assert.ok(web, 'a web process');
  process.kill(web, 'SIGKILL');
  const session = await pageLoadedAgain(program, web);
  // The program sends its note once the page has loaded, which need not be before the ribbon is
  // there: the ribbon waits on answers of its own.
  const note = await session.waitFor('the note of the page loaded again', `var e = document.getElementById('error');
    return !e.hidden && e.textContent;`);
  assert.equal(note, '界面的网页进程意外退出，已重新载入界面。正在进行的检查已取消，请重新开始检查。');
  const free = await untilACheckIsAdmitted(session);
  t.diagnostic(`a check admitted ${free} ms after the page was up again; in the output folder: ${JSON.stringify(folderNames(folder))}`);
  assert.deepEqual(folderNames(folder), []);
  assert.equal(await sampleIsChecked(session, user.home), '已生成：样例技术标-带批注.docx / 样例技术标-问题清单.xlsx');
  await program.stop();
  program = undefined;
});

// Each end comes once the page is up again, so that the program has loaded it each time. The
// program loads it again three times within any minute: the first three ends always load it
// again, and a later one ends the program once it comes within a minute of the third end before
// it. How soon that is depends on how fast the machine loads a page (a sanitizer build on two busy
// cores takes up to twenty seconds), so the page is ended until the program gives up.
test('a page whose web process keeps ending is loaded again three times, then the program ends and says why', async (t) => {
  program = await startOwnProgram();
  const ends = [];
  const gaps = () => ends.slice(1).map((at, i) => at - ends[i]).join(' ');
  for (let outcome = 'loading'; outcome === 'loading';) {
    assert.ok(ends.length < MOST_ENDS, `the program still loads the page after ${ends.length} ends (ms between them: ${gaps()})`);
    const [web] = program.webProcesses();
    assert.ok(web, `a web process before end ${ends.length + 1}`);
    process.kill(web, 'SIGKILL');
    ends.push(Date.now());
    outcome = await afterWebProcessEnd(program, web);
    const end = ends.length;
    if (end <= LOADS) assert.equal(outcome, 'loading', `end ${end} loads the page again`);
    // The program times the ends when it learns of them, which a busy machine delays by seconds:
    // an end it lets load the page again must at least not have come within half a minute of the
    // third end before it.
    if (end > LOADS && outcome === 'loading') {
      assert.ok(ends[end - 1] - ends[end - 1 - LOADS] > LOADS_WITHIN_MS / 2, `end ${end} loads the page again (ms between the ends: ${gaps()})`);
    }
    if (outcome === 'loading') await pageLoadedAgain(program, web);
  }
  const took = Date.now() - ends[ends.length - 1];
  const ended = await program.exited;
  t.diagnostic(`ended after ${ends.length} ends, ms between them: ${gaps()}; ended with ${JSON.stringify(ended)} (${BUILD.name}): ${program.stderr().trim()}`);
  assert.deepEqual(ended, { code: 1, signal: null });
  timed(t, 'the program ended after the page ended once too often', took, END_GOAL_MS);
  assert.equal(program.stderr(), '界面的网页进程意外退出，一分钟内重新载入了 3 次仍不能恢复，程序只好退出。' +
    '请重新打开程序；若一再如此，请检查内存是否够用，或重新安装 WebKitGTK 4.1 运行库（libwebkit2gtk-4.1-0）。\n');
});
