// The first window on a screen lower than the window's minimum: a 1024×600 screen with a 48 px
// panel above the work area. The window fits the work area, and the run button stays in view
// while the page scrolls, a result's length of it included. The screen is an X server of this test's own, where a stand-in panel
// announces the work area as a window manager would.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');

const { startProgram, startScreen, settle, dropFiles, REACHABLE, SAMPLE } = require('./program.js');

const SCREEN = { width: 1024, height: 600 };
const WORK_AREA = { x: 0, y: 48, width: 1024, height: 552 };
// Page lines that define whole(): 开始检查 (run) is reachable and whole inside the scrolled
// panes (panes), above the status bar.
const RUN_WHOLE = `${REACHABLE}
    var panes = document.querySelector('.panes');
    var run = document.getElementById('run');
    function whole() {
      var r = run.getBoundingClientRect();
      var box = panes.getBoundingClientRect();
      return reachable(run) && r.top >= box.top && r.bottom <= box.bottom &&
        r.bottom <= document.querySelector('.statusbar').getBoundingClientRect().top;
    }`;

let screen;
let program;

before(async () => {
  screen = await startScreen(SCREEN, WORK_AREA);
  // This test file runs in a process of its own: the program and its driver inherit this display.
  process.env.DISPLAY = screen.display;
  delete process.env.WAYLAND_DISPLAY;
  program = await startProgram();
});

after(async () => {
  if (program) await program.stop();
  if (screen) await screen.stop();
});

test('the first window fits the work area and 开始检查 stays whole in view as the page scrolls', async () => {
  const { session } = program;
  const rect = await session.request('GET', '/window/rect');
  assert.ok(rect.x >= WORK_AREA.x && rect.y >= WORK_AREA.y, JSON.stringify(rect));
  assert.ok(rect.x + rect.width <= WORK_AREA.x + WORK_AREA.width, JSON.stringify(rect));
  assert.ok(rect.y + rect.height <= WORK_AREA.y + WORK_AREA.height, JSON.stringify(rect));
  assert.ok(await session.execute('return innerHeight;') <= WORK_AREA.height);

  await settle(session);
  // Reachable, and whole: above the status bar, inside the scrolled panes.
  const seen = await session.execute(`${RUN_WHOLE}
    var seen = {text: run.textContent, scrolls: panes.scrollHeight > panes.clientHeight};
    panes.scrollTop = 0;
    seen.top = whole();
    panes.scrollTop = panes.scrollHeight;
    seen.bottom = whole();
    seen.scrolled = panes.scrollTop > 0;
    panes.scrollTop = 0;
    return seen;`);
  assert.deepEqual(seen, { text: '开始检查', scrolls: true, top: true, bottom: true, scrolled: true });
});

test('with a result shown, 开始检查 stays whole in view wherever the page is scrolled', async () => {
  const { session, user } = program;
  const input = path.join(user.home, 'input', '样例技术标.docx');
  fs.copyFileSync(SAMPLE, input);
  await dropFiles(session, [input]);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");
  await session.click('#run');
  await session.waitFor('the result', `return !document.getElementById('result').hidden &&
    document.getElementById('run').textContent === '开始检查';`, 120000);
  await settle(session);
  const seen = await session.execute(`${RUN_WHOLE}
    // From the top to the end of the result, a quarter of the view at a time.
    var failed = [];
    var steps = 0;
    for (var y = 0; ; y += Math.max(1, Math.floor(panes.clientHeight / 4))) {
      panes.scrollTop = y;
      steps += 1;
      if (!whole()) failed.push(panes.scrollTop);
      if (panes.scrollTop + panes.clientHeight >= panes.scrollHeight) break;
    }
    panes.scrollTop = 0;
    return {failed: failed, long: steps > 4};`);
  assert.deepEqual(seen, { failed: [], long: true });
});
