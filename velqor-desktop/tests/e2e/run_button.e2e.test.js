// 开始检查 and 取消检查 stand on one spot: in the real window, at the default size, at the
// minimum size and in a work area lower than that, a user who starts a check, cancels it and
// starts it again clicks the same pixel each time, and the run row and the controls around it stay where they were when the check
// starts, is cancelled and ends. The document is the large generated bid with its body repeated,
// so that the check still runs while the button and its neighbours are measured.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, startScreen, resizeWindow, settle, dropDocument, pastEndGuard } = require('./program.js');
const { LARGE_BID, repeatedBid, haveLargeBid } = require('./large_bid.js');

// Times the bid's body is repeated: a check of about two seconds on a quiet machine, so that it
// still runs when it is cancelled (four copies could end first).
const BODY_COPIES = 8;
// A press this long after the start is a cancel, not the start's repeat.
const CANCEL_AFTER_MS = 700;

// The controls measured: the run row, and those of the documents pane a missed click would hit.
const CONTROLS = ['#run', '#clear-rules', '.kbd-hint', '#anchor-limit', '#blacklist', '#drop', '#pick-many', '#pick-folder'];
const RUN_ROW = CONTROLS.slice(0, 3);

let program;
// The window the steps below drive, and the bid in its user's input folder.
let session;
let bid;

async function open() {
  const started = await startProgram();
  session = started.session;
  bid = path.join(started.user.home, 'input', '大标书.docx');
  repeatedBid(LARGE_BID, BODY_COPIES, bid);
  return started;
}

before(async () => {
  if (fs.existsSync(LARGE_BID)) program = await open();
});

after(async () => {
  if (program) await program.stop();
});

// Where the controls are, after the page has drawn what changed: each control's rectangle, the
// button a press at `point` (by default the run button's centre) would reach, the run button's
// text and the comment limit.
async function measure(point) {
  await settle(session);
  return session.execute(`
    var rects = {};
    arguments[0].forEach(function (css) {
      var r = document.querySelector(css).getBoundingClientRect();
      rects[css] = [r.left, r.top, r.width, r.height];
    });
    var run = rects['#run'];
    var point = arguments[1] || [run[0] + run[2] / 2, run[1] + run[3] / 2];
    var hit = document.elementFromPoint(point[0], point[1]);
    return {rects: rects, hit: hit && hit.closest('button') ? hit.closest('button').id : String(hit && hit.tagName),
      text: document.getElementById('run').textContent, limit: document.getElementById('anchor-limit').value};`,
  CONTROLS, point || null);
}

// A real press of the mouse's left button at the point (x, y) of the window.
async function clickAt(x, y) {
  await session.request('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
    actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x, y },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
  await session.request('DELETE', '/actions');
}

// Scrolls the panes (and the documents pane, where it scrolls on its own) to the top or to the end.
function scrollPanes(where) {
  return session.execute(`var end = arguments[0] === 'end';
    ['.panes', '.pane-docs'].forEach(function (css) {
      var el = document.querySelector(css);
      el.scrollTop = end ? el.scrollHeight : 0;
    });`, where);
}

function pick(seen, keys) {
  return Object.fromEntries(keys.map((k) => [k, seen.rects[k]]));
}

// With the panes scrolled to `where` ('top' or 'end'): start, cancel, start again and let the
// check end, every press on the pixel where 开始检查 was first seen. Each press must reach the
// run button, and the controls stand where they stood idle at every step; once the check has
// ended, those named in `stillAtEnd`.
async function cycle(where, stillAtEnd) {
  // A fresh choice: no result, the empty result pane.
  await session.execute("document.getElementById('drop-clear').click();");
  await dropDocument(session, bid);
  await scrollPanes(where);
  const idle = await measure();
  assert.equal(idle.text, '开始检查');
  const [left, top, width, height] = idle.rects['#run'];
  const x = Math.round(left + width / 2);
  const y = Math.round(top + height / 2);
  const steps = { idle };
  // Measures after a step; the button must read `text` (one of them, for a list) and still take
  // a press at its first pixel.
  const step = async (name, text) => {
    const seen = await measure([x, y]);
    steps[name] = seen;
    const texts = [].concat(text);
    assert.deepEqual([texts.includes(seen.text) ? texts[0] : seen.text, seen.hit, seen.limit], [texts[0], 'run', '15'],
      `${where}, ${name}: the button, what a press at (${x}, ${y}) reaches, the comment limit; ` +
      `the button ${JSON.stringify(seen.rects['#run'])}, idle ${JSON.stringify(idle.rects['#run'])}`);
  };

  // The check of the cycle before has ended: a press just after its end would be refused.
  await pastEndGuard(session);
  await session.execute('window.__e2eStartedAt = performance.now();');
  await clickAt(x, y);
  await step('running', '取消检查');
  await session.waitFor('the check a moment old',
    `return performance.now() - window.__e2eStartedAt > ${CANCEL_AFTER_MS};`);
  await step('running later', '取消检查');
  await clickAt(x, y);
  // The host may have answered the cancel by the time the page is measured.
  await step('cancel pressed', ['正在取消…', '开始检查']);
  await session.waitFor('the cancelled check', `return document.getElementById('run').textContent === '开始检查' &&
    document.getElementById('status-note').textContent === '已取消';`, 120000);
  await step('cancelled', '开始检查');

  await pastEndGuard(session);
  await clickAt(x, y);
  await step('started again', '取消检查');
  await session.waitFor('the result', `return !document.getElementById('result').hidden &&
    document.getElementById('run').textContent === '开始检查';`, 300000);
  await step('finished', '开始检查');

  for (const [name, seen] of Object.entries(steps)) {
    const keys = name === 'finished' ? stillAtEnd : CONTROLS;
    assert.deepEqual(pick(seen, keys), pick(idle, keys), `${where}: the controls ${name} stand where they stood idle`);
  }
}

test('at 1240×820 the run row and the documents pane stand still through a start, a cancel and a finished check', async (t) => {
  if (!haveLargeBid(t)) return;
  await resizeWindow(session, 1240, 820);
  await cycle('top', CONTROLS);
});

// Stacked, the pane is scrolled up to a result that ends below the fold: the run row stays, the
// documents pane moves out of the way by design.
test('at 880×600 the run row and the documents pane stand still through a start, a cancel and a finished check', async (t) => {
  if (!haveLargeBid(t)) return;
  await resizeWindow(session, 880, 600);
  await cycle('top', RUN_ROW);
  await cycle('end', CONTROLS);
});

// The first window on a 1024×600 screen with a 48 px panel above its work area: it fits the work
// area, lower than the minimum size, with the panes stacked.
test('in a work area lower than the minimum size the run row and the documents pane stand still through a start, a cancel and a finished check', async (t) => {
  if (!haveLargeBid(t)) return;
  const screen = await startScreen({ width: 1024, height: 600 }, { x: 0, y: 48, width: 1024, height: 552 });
  const display = process.env.DISPLAY;
  const first = { session, bid };
  let low;
  try {
    process.env.DISPLAY = screen.display;
    low = await open();
    assert.deepEqual(await session.execute('return [innerWidth <= 1024, innerHeight <= 552];'), [true, true]);
    await cycle('top', RUN_ROW);
    await cycle('end', CONTROLS);
  } finally {
    process.env.DISPLAY = display;
    if (low) await low.stop();
    await screen.stop();
    ({ session, bid } = first);
  }
});
