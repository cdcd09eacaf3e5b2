// The run button and the check flows over a stand-in window: a press repeated just after the
// start, a press meant for 取消检查 that reaches the page just after the check ended, Ctrl+Enter
// held down, the busy look's steps, the stretch where a long answer is read in pieces, and a
// cancelled batch that answers with the documents it finished.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');

const { createTestPage, entries, settled, pageClock } = require('./fake_page.js');

// Waits for the answer to be drawn and the button to turn back (the page waits one frame, or a
// quarter of a second where no frames are drawn).
async function drawn(t) {
  await settled();
  t.mock.timers.tick(250);
  await settled();
}

test('a press repeated just after the start of a check does not cancel it; a later one does', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const cases = [
    // [how the presses come, the second press's delay after the first in ms, cancels]
    ['Ctrl+Enter', 250, false],
    ['click', 120, false],
    ['Ctrl+Enter', 5000, true],
  ];
  const clock = pageClock(t);
  for (const [how, delay, cancels] of cases) {
    const { el, bridge, runner, docs } = createTestPage();
    docs.addFiles(entries('甲.docx'));
    const press = (event) => (how === 'click' ? el.run.fire('click', event) : runner.run(event));
    press({ timeStamp: clock.now() });
    press({ timeStamp: clock.advance(delay) });
    assert.deepEqual(bridge.commands(), cancels ? ['check', 'cancel'] : ['check'], `${how} after ${delay} ms`);
    assert.equal(el.run.textContent, cancels ? '正在取消…' : '取消检查');
  }
});

// Ends the running check (request 0) as `ending` says: with `result`, cancelled by a press on
// 取消检查 (request 1), or failed.
function endCheck(runner, bridge, ending, result) {
  if (ending === 'cancelled') {
    runner.run();
    bridge.answer(1, null);
    bridge.answer(0, { cancelled: true });
  } else if (ending === 'failed') {
    bridge.fail(0, '检查失败');
  } else {
    bridge.answer(0, result);
  }
}

test('a press that reaches the page within 600 ms after a check ended starts nothing; a later one starts a check', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const RESULT = { counts: { blocking: 1 }, groups: [], docx_name: '甲-带批注.docx', xlsx_name: '甲-问题清单.xlsx' };
  const cases = [
    // [how the check ends, how the press comes, when it reaches the page in ms after the button
    // turned back, how far its timeStamp reads ahead of the page's clock, starts a check]
    ['result', 'click', 0, 0, false],
    ['result', 'Ctrl+Enter', 200, 0, false],
    ['cancelled', 'click', 100, 0, false],
    ['failed', 'Ctrl+Enter', 0, 0, false],
    ['result', 'click', 599, 0, false],
    // Stamped by the X server's clock, ahead of the page's.
    ['result', 'click', 100, 600, false],
    ['result', 'click', 600, 0, true],
    ['cancelled', 'Ctrl+Enter', 5000, 0, true],
  ];
  const clock = pageClock(t);
  for (const [ending, how, after, ahead, starts] of cases) {
    const { el, state, bridge, runner, docs } = createTestPage();
    docs.addFiles(entries('甲.docx'));
    runner.run();
    endCheck(runner, bridge, ending, RESULT);
    await drawn(t);
    assert.equal(el.run.textContent, '开始检查');
    const event = { timeStamp: clock.advance(after) + ahead };
    if (how === 'click') el.run.fire('click', event); else runner.run(event);
    const what = `${how} ${after} ms after a check that ended with ${ending}, stamped ${ahead} ms ahead`;
    const sent = bridge.commands().filter((c) => c === 'check').length;
    assert.equal(sent, starts ? 2 : 1, what);
    assert.equal(el.run.textContent, starts ? '取消检查' : '开始检查', what);
    if (!starts && ending === 'result') assert.equal(state.result.docx_name, '甲-带批注.docx', what);
  }
});

// Ctrl+Enter held as the X server repeats it: from its repeat delay (660 ms) after the press,
// a repeat every 40 ms until `heldMs`; the page's clock ends at `heldMs` after the press.
function holdCtrlEnter(runner, clock, heldMs) {
  const pressed = clock.now();
  for (let at = 660; at <= heldMs; at += 40) {
    runner.run({ key: 'Enter', ctrlKey: true, repeat: true, timeStamp: clock.advance(pressed + at - clock.now()) });
  }
  clock.advance(pressed + heldMs - clock.now());
}

test('the repeats of a held Ctrl+Enter neither start nor cancel a check; the next press after them acts as ever', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const RESULT = { counts: { blocking: 1 }, groups: [], docx_name: '甲-带批注.docx', xlsx_name: '甲-问题清单.xlsx' };
  const ctrlEnter = (clock) => ({ key: 'Enter', ctrlKey: true, repeat: false, timeStamp: clock.now() });
  const cases = [
    // [the page when the keys go down, the documents, whether the press itself reaches the page
    // (or only its repeats), the commands sent and the button once the keys are let go, and once
    // Ctrl+Enter is pressed again 100 ms later]
    ['nothing checked yet', ['甲.docx'], true, ['check'], '取消检查', ['check', 'cancel'], '正在取消…'],
    ['nothing checked yet', ['甲.docx'], false, [], '开始检查', ['check'], '取消检查'],
    ['a result shown', ['甲.docx'], false, ['check'], '开始检查', ['check', 'check'], '取消检查'],
    ['a check running', ['甲.docx'], false, ['check'], '取消检查', ['check', 'cancel'], '正在取消…'],
    ['a check running', ['甲.docx', '乙.docx'], false, ['check_many'], '取消检查', ['check_many', 'cancel'], '正在取消…'],
  ];
  const clock = pageClock(t);
  for (const [before, names, pressed, held, heldText, again, againText] of cases) {
    const { el, bridge, runner, docs } = createTestPage();
    docs.addFiles(entries(...names));
    if (before !== 'nothing checked yet') runner.run();
    if (before === 'a result shown') {
      bridge.answer(0, RESULT);
      await drawn(t);
    }
    if (pressed) runner.run(ctrlEnter(clock));
    holdCtrlEnter(runner, clock, 2500);
    const what = `held 2.5 s with ${before}, ${names.length} document(s), ${pressed ? 'from its press' : 'its repeats only'}`;
    assert.deepEqual([bridge.commands(), el.run.textContent], [held, heldText], what);
    clock.advance(100);
    runner.run(ctrlEnter(clock));
    assert.deepEqual([bridge.commands(), el.run.textContent], [again, againText], `${what}, then pressed again`);
  }
});

test('while a check runs the spinners step a few times a second at most, and stand still once it ends', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const cases = [
    // [how the check ends]
    'result',
    'cancelled',
    'failed',
  ];
  for (const ending of cases) {
    const { el, bridge, runner, docs } = createTestPage();
    docs.addFiles(entries('甲.docx'));
    const look = () => ['progress', 'result-running'].map((id) =>
      [1, 2, 3, 4, 5, 6, 7].filter((k) => el[id].classList.contains(`busy-step-${k}`)).join()).join('|');
    runner.run();
    // Ten seconds of a check whose host reports nothing.
    let changes = 0;
    let last = look();
    for (let ms = 0; ms < 10000; ms += 50) {
      t.mock.timers.tick(50);
      if (look() !== last) changes += 1;
      last = look();
    }
    assert.ok(changes >= 10 && changes <= 40, `${ending}: ${changes} steps in ten seconds`);
    endCheck(runner, bridge, ending, { counts: {}, groups: [], docx_name: '甲-带批注.docx', xlsx_name: '甲-问题清单.xlsx' });
    await drawn(t);
    assert.equal(el.run.textContent, '开始检查', ending);
    assert.equal(look(), '|', `${ending}: the spinners back at rest`);
    t.mock.timers.tick(5000);
    assert.equal(look(), '|', `${ending}: nothing moves after the end`);
  }
});

test('while a long answer is read in pieces the line says so and 取消检查 is not offered', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const cases = [
    // [cancel pressed before the answer started arriving]
    false,
    true,
  ];
  for (const cancelledFirst of cases) {
    const { el, state, bridge, runner, docs } = createTestPage();
    docs.addFiles(entries('甲.docx'));
    runner.run();
    if (cancelledFirst) runner.run();
    bridge.arriving(0, 40);
    assert.deepEqual({ line: el['progress-text'].textContent, pane: el['result-running-text'].textContent,
      run: el.run.textContent, disabled: el.run.disabled },
    { line: '正在显示结果…', pane: '正在显示结果…', run: '取消检查', disabled: true }, `cancelled first: ${cancelledFirst}`);
    // Neither a press nor a late report of the host changes that.
    runner.run();
    window.dispatchEvent(new CustomEvent('velqor-progress', { detail: { fraction: 0.99, text: '正在写出批注与清单…' } }));
    assert.equal(el['progress-text'].textContent, '正在显示结果…');
    assert.deepEqual(bridge.commands(), cancelledFirst ? ['check', 'cancel'] : ['check']);
    bridge.answer(0, { counts: { blocking: 1 }, groups: [], docx_name: '甲-带批注.docx', xlsx_name: '甲-问题清单.xlsx' });
    await drawn(t);
    assert.deepEqual({ run: el.run.textContent, result: state.result.docx_name, note: el['status-note'].textContent },
      { run: '开始检查', result: '甲-带批注.docx', note: '已生成：甲-带批注.docx / 甲-问题清单.xlsx' });
  }
});

test('a batch cancelled after its first document shows that document\'s card', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { el, state, bridge, runner, docs } = createTestPage();
  docs.addFiles(entries('甲.docx', '乙.docx', '丙.docx'));
  runner.run();
  runner.run();
  assert.deepEqual(bridge.commands(), ['check_many', 'cancel']);
  bridge.answer(0, { cancelled: true, results: [{ ok: true, name: '甲.docx', path: '/标书/甲.docx',
    counts: { blocking: 0, major: 2, minor: 0, review: 0 }, groups: [], docx_name: '甲-带批注.docx', xlsx_name: '甲-问题清单.xlsx' }] });
  await drawn(t);
  assert.equal(el['status-note'].textContent, '已取消 · 已完成 1 / 3 份');
  assert.equal(el.results.hidden, false);
  assert.deepEqual((el.results.innerHTML.match(/class="card-name">[^<]*/g) || []), ['class="card-name">甲.docx']);
  assert.deepEqual(state.results.map((row) => row.name), ['甲.docx']);
});
