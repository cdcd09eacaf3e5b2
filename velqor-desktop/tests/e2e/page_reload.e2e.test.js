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
  startProgram, startOwnProgram, waitForRibbon, useDefaultOutputDir, setAnchorLimit, dropDocument, folderNames, sleep, SAMPLE,
  BUILD, goalLimit,
} = require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

// Times the bid's body is repeated: a check of some seconds.
const BODY_COPIES = 8;
// The longest the host may stay busy with the check of a page that is gone, from the reload: the
// goal of a second in the normal build.
const FREE_LIMIT_MS = goalLimit(1000);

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
  t.diagnostic(`a check admitted ${free} ms after the reload (limit ${FREE_LIMIT_MS} ms, ${BUILD.name}); progress events of the old check on the new page: ${strays}; in the output folder: ${JSON.stringify(folderNames(folder))}`);
  assert.ok(free < FREE_LIMIT_MS, `a check admitted ${free} ms after the reload`);
  assert.equal(strays, 0);
  assert.deepEqual(folderNames(folder), []);
  assert.equal(await sampleIsChecked(session, user.home), '已生成：样例技术标-带批注.docx / 样例技术标-问题清单.xlsx');
  await program.stop();
  program = undefined;
});

test('a page whose web process ended is loaded again with a note; one that keeps ending ends the program', async (t) => {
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
  let session = await program.reopen();
  await waitForRibbon(session);
  assert.equal(await session.text('#error'), '界面的网页进程意外退出，已重新载入界面。正在进行的检查已取消，请重新开始检查。');
  const free = await untilACheckIsAdmitted(session);
  t.diagnostic(`a check admitted ${free} ms after the page was up again; in the output folder: ${JSON.stringify(folderNames(folder))}`);
  assert.deepEqual(folderNames(folder), []);
  assert.equal(await sampleIsChecked(session, user.home), '已生成：样例技术标-带批注.docx / 样例技术标-问题清单.xlsx');

  // Three more ends within the minute: two more loads, then the program gives up.
  for (let end = 2; end <= 4; end += 1) {
    const before = program.webProcesses();
    process.kill(before[0], 'SIGKILL');
    if (end === 4) break;
    session = await program.reopen();
    await waitForRibbon(session);
  }
  const ended = await Promise.race([program.exited, sleep(10000).then(() => null)]);
  t.diagnostic(`ended with ${JSON.stringify(ended)}: ${program.stderr().trim()}`);
  assert.deepEqual(ended, { code: 1, signal: null });
  assert.equal(program.stderr(), '界面的网页进程意外退出，一分钟内重新载入了 3 次仍不能恢复，程序只好退出。' +
    '请重新打开程序；若一再如此，请检查内存是否够用，或重新安装 WebKitGTK 4.1 运行库（libwebkit2gtk-4.1-0）。\n');
});
