// The check flow in the real window: a dropped document, the run button, the result, the first
// opening of a result file, which asks where results are kept, a press meant for 取消检查 that
// reaches the page only once the check has ended, and Ctrl+Enter held down. A drop is the host's
// event, faked the way the host raises it; native dialogs and real drags are not driven.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, visible, sleep, copySamples, holdNextAnswer: holdAnswer, releaseAnswer: releaseHeld,
  pastEndGuard, useDefaultOutputDir, folderNames, openedPaths, keysInX, SAMPLE } = require('./program.js');

let program;
let session;
let user;

before(async () => {
  program = await startProgram();
  ({ session, user } = program);
});

after(async () => {
  if (program) await program.stop();
});

test('the page starts in the window with its title and without an error', async () => {
  const state = await session.execute(
    "return {title: document.title, error: document.getElementById('error').hidden, note: document.getElementById('status-note').textContent, run: document.getElementById('run').disabled};");
  assert.deepEqual(state, { title: 'Tarnwick', error: true, note: '本机处理，不联网', run: true });
});

test('a dropped document is checked: the button cancels while running, then the result shows', async () => {
  const input = path.join(user.home, 'input', '样例技术标.docx');
  fs.copyFileSync(SAMPLE, input);
  const entry = { path: input, name: '样例技术标.docx', size: fs.statSync(input).size };
  await session.execute("window.__velqorEvent('velqor-drop', arguments[0]);", entry);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");
  assert.equal(await session.text('#drop-text'), '样例技术标.docx');

  // Every text the button takes is recorded, so a quick check cannot slip past the test.
  await session.execute(`
    var button = document.getElementById('run');
    window.__e2eRunTexts = [];
    new MutationObserver(function () { window.__e2eRunTexts.push(button.textContent); })
      .observe(button, {childList: true, characterData: true, subtree: true});`);
  await session.click('#run');
  await session.waitFor('the result', "var r = document.getElementById('result'); return !r.hidden;", 120000);
  // The button turns back once the result is drawn.
  await session.waitFor('the run button back', "return document.getElementById('run').textContent === '开始检查';");
  const texts = await session.execute('return window.__e2eRunTexts;');
  assert.ok(texts.includes('取消检查'), `button texts: ${JSON.stringify(texts)}`);
  assert.equal(await session.execute("return document.getElementById('status-note').textContent;"),
    '已生成：样例技术标-带批注.docx / 样例技术标-问题清单.xlsx');
  assert.equal(await session.execute("return document.querySelectorAll('#tiles > *').length > 0;"), true);
});

test('opening the workbook without an output folder asks for one, then opens it', async () => {
  assert.equal(fs.existsSync(user.xdgLog), false, 'nothing opened yet');
  const label = await session.execute("return document.querySelector('#outputs [data-open=\"xlsx\"]').textContent;");
  assert.equal(label, '打开问题清单');
  await session.click('#outputs [data-open="xlsx"]');
  await session.waitFor('the folder chooser', visible('#overlay [data-dir-default]'));
  const chooser = await session.execute("return document.getElementById('overlay').textContent;");
  assert.ok(chooser.includes('检查结果保存到哪里？'), chooser);
  assert.equal(fs.existsSync(user.xdgLog), false, 'the refused request opened nothing');

  await session.click('#overlay [data-dir-default]');
  const opened = await openedPaths(user);
  const workbook = path.join(user.docs, '技术标检查结果', '样例技术标-问题清单.xlsx');
  assert.deepEqual(opened, [workbook]);
  assert.ok(fs.existsSync(workbook), 'the workbook moved into the chosen folder');
  assert.equal(await session.execute("return document.getElementById('overlay').hidden;"), true);
  const note = await session.execute("return document.getElementById('outputs').textContent;");
  assert.ok(note.includes(path.join(user.docs, '技术标检查结果')), note);
});


const samples = (names) => copySamples(user, names);
const drop = (entry) => session.execute("window.__velqorEvent('velqor-drop', arguments[0]);", entry);
const holdNextAnswer = () => holdAnswer(session);
const releaseAnswer = () => releaseHeld(session);

const SHOWN = `var el = function (id) { return document.getElementById(id); };
  var shown = function (id) { return !!el(id) && !el(id).hidden && el(id).offsetParent !== null; };
  return {run: el('run').textContent, drop: el('drop-text').textContent,
    result: shown('result'), results: shown('results'), cards: document.querySelectorAll('#results .card').length,
    title: shown('result-title') ? el('result-title').textContent : null,
    note: shown('result-note') ? el('result-note').textContent : null,
    status: el('status-note').textContent};`;
const IDLE = "return document.getElementById('run').textContent === '开始检查';";

test('documents dropped while a check runs wait for the next 开始检查; the check\'s result stays, headed with its documents', async (t) => {
  const [a, b, c, d] = samples(['甲.docx', '乙.docx', '丙.docx', '丁.docx']);
  await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
  t.after(async () => {
    await releaseAnswer();
    await session.waitFor('the check ended', IDLE, 60000);
  });
  await drop(a);
  await holdNextAnswer();
  await pastEndGuard(session);
  await session.click('#run');
  await session.waitFor('the host\'s answer', 'return !!window.__e2eHeld;', 60000);

  // A second document dropped during the check: listed, and said to wait.
  await drop(b);
  assert.deepEqual(await session.execute(SHOWN), { run: '取消检查', drop: '已选 2 份文档', result: false, results: false,
    cards: 0, title: null, note: '检查中加入的文档，等这次检查结束后再点「开始检查」检查。', status: '本机处理，不联网' });
  await releaseAnswer();
  await session.waitFor('the check ended', IDLE, 30000);
  assert.deepEqual(await session.execute(SHOWN), { run: '开始检查', drop: '已选 2 份文档', result: true, results: false,
    cards: 0, title: '「甲.docx」的检查结果', note: '所选文档已更改：点「开始检查」检查现在所选的 2 份文档。',
    status: '已生成：甲-带批注.docx / 甲-问题清单.xlsx' });

  // A drop just after the result leaves it on screen.
  await drop(c);
  assert.deepEqual(await session.execute(SHOWN), { run: '开始检查', drop: '已选 3 份文档', result: true, results: false,
    cards: 0, title: '「甲.docx」的检查结果', note: '所选文档已更改：点「开始检查」检查现在所选的 3 份文档。',
    status: '已生成：甲-带批注.docx / 甲-问题清单.xlsx' });

  // The next 开始检查 checks all three; a fourth dropped during that batch waits in turn.
  await holdNextAnswer();
  await pastEndGuard(session);
  await session.click('#run');
  await session.waitFor('the host\'s answer to the batch', 'return !!window.__e2eHeld;', 120000);
  await drop(d);
  assert.equal(await session.text('#drop-text'), '已选 4 份文档');
  await releaseAnswer();
  await session.waitFor('the batch ended', IDLE, 30000);
  assert.deepEqual(await session.execute(SHOWN), { run: '开始检查', drop: '已选 4 份文档', result: false, results: true,
    cards: 3, title: '3 份文档的检查结果', note: '所选文档已更改：点「开始检查」检查现在所选的 4 份文档。',
    status: '已完成 3 份' });
  assert.match(await session.text('.batch-head'), /^共 3 份文档 · 3 份完成/);
});

test('a document picked after a failed check clears the error about the one it replaced; an empty one reads 0 KB', async () => {
  await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
  // A document that is gone by the time it is checked.
  const gone = path.join(user.home, 'input', '例.docx');
  await drop({ path: gone, name: '例.docx', size: 0 });
  const hint = await session.text('#drop-hint');
  await pastEndGuard(session);
  await session.click('#run');
  const error = await session.waitFor('the error', `var e = document.getElementById('error');
    return !e.hidden && document.getElementById('run').textContent === '开始检查' && e.textContent;`, 30000);
  assert.equal(error, '找不到文件「例.docx」，它可能已被移动、改名或删除。请确认文件所在的位置后重新选择。');

  // The open dialog answers with another document.
  const [picked] = samples(['戊.docx']);
  await session.execute(`var call = window.velqor.call, entry = arguments[0];
    window.velqor.call = function (command, payload) {
      if (command !== 'pick_docx') return call.call(window.velqor, command, payload);
      window.velqor.call = call;
      return Promise.resolve(entry);
    };`, picked);
  await session.click('#drop');
  await session.waitFor('the picked document', "return document.getElementById('drop-text').textContent === '戊.docx';");
  assert.deepEqual(await session.execute(`return {error: document.getElementById('error').hidden,
    bar: document.getElementById('error-bar').hidden};`), { error: true, bar: true });
  // The size of the document gone, as the host reports a file it cannot read or an empty one.
  assert.equal(hint, '0 KB · 点击更换 · 只读取，不修改原文件');
});

test('a press that reaches the page just as a check\'s result is shown starts no second check; the result stays', async () => {
  await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
  const folder = await useDefaultOutputDir(session);
  const [doc] = samples(['己.docx']);
  await drop(doc);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");
  // Every check the page sends is counted. Once the check has run and the button turns back into
  // 开始检查, the page itself presses it at once, with a click and with Ctrl+Enter, as a press
  // made on 取消检查 arrives when the window was too busy to take it in time: made here, the
  // presses arrive within moments of the turn however busy the machine is.
  await session.execute(`
    window.__e2eChecks = 0;
    var call = window.__e2eCounted = window.__e2eCounted || window.velqor.call;
    window.velqor.call = function (command, payload, whenArriving) {
      if (command === 'check' || command === 'check_many') window.__e2eChecks += 1;
      return call.call(window.velqor, command, payload, whenArriving);
    };
    var run = document.getElementById('run');
    var started = false;
    window.__e2ePressed = false;
    new MutationObserver(function (changes, observer) {
      if (run.textContent === '取消检查') started = true;
      if (!started || run.textContent !== '开始检查') return;
      observer.disconnect();
      run.dispatchEvent(new MouseEvent('click', {bubbles: true}));
      run.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', ctrlKey: true, bubbles: true}));
      window.__e2ePressed = true;
    }).observe(run, {childList: true, characterData: true, subtree: true});`);
  await pastEndGuard(session);
  await session.click('#run');
  await session.waitFor('the result and the presses', "return window.__e2ePressed && !document.getElementById('result').hidden;", 120000);
  // Time for a check started by mistake to show and to write its files.
  await sleep(2000);
  try {
    assert.deepEqual(await session.execute(`return {checks: window.__e2eChecks, run: document.getElementById('run').textContent,
      progress: document.getElementById('progress').hidden, result: !document.getElementById('result').hidden,
      status: document.getElementById('status-note').textContent};`),
    { checks: 1, run: '开始检查', progress: true, result: true, status: '已生成：己-带批注.docx / 己-问题清单.xlsx' });
    assert.deepEqual(folderNames(folder).filter((name) => name.startsWith('己')), ['己-带批注.docx', '己-问题清单.xlsx']);
  } finally {
    await session.execute('window.velqor.call = window.__e2eCounted;');
  }
});

// How long Ctrl+Enter is held down: well past the keyboard's repeat delay (660 ms in Xvfb) and
// the page's guards of 600 ms, as a user who leans on the keys holds them.
const HOLD_MS = 2500;

// Holds Ctrl+Enter down in the window for HOLD_MS through the X server, which repeats held keys
// as a keyboard does, then lets Enter go before Ctrl (a plain Enter repeated would press the
// focused button). xdotool presses the keys in the window it gives the focus to.
async function holdInX() {
  await keysInX(program, ['keydown', 'ctrl+Return', 'sleep', String(HOLD_MS / 1000), 'keyup', 'Return', 'keyup', 'ctrl']);
}

// Holds Ctrl+Enter down for HOLD_MS as events the page makes itself: the press, then a repeat
// every 30 ms, then Enter let go.
async function holdInPage() {
  await session.execute(`var target = document.activeElement || document.body, holdMs = arguments[0];
    var key = function (type, repeat) {
      target.dispatchEvent(new KeyboardEvent(type, {key: 'Enter', code: 'Enter', ctrlKey: true, repeat: repeat,
        bubbles: true, cancelable: true}));
    };
    key('keydown', false);
    var pressed = performance.now();
    var timer = setInterval(function () {
      if (performance.now() - pressed < holdMs) return key('keydown', true);
      clearInterval(timer);
      key('keyup', false);
    }, 30);`, HOLD_MS);
}

test('Ctrl+Enter held down starts one check, which runs to its result: its repeats neither cancel it nor start another', async () => {
  const folder = await useDefaultOutputDir(session);
  const cases = [
    // [the document, how the keys are held: through the X server, as a user holds them, and as
    // the page's own events, which repeat whether or not the X server's autorepeat is on]
    ['庚', holdInX],
    ['辛', holdInPage],
  ];
  try {
    for (const [stem, hold] of cases) {
      const what = `${stem}.docx, Ctrl+Enter held by ${hold.name}`;
      await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
      await drop(samples([`${stem}.docx`])[0]);
      await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");
      // Every check and cancel the page sends is counted, and every Ctrl+Enter that reaches it
      // noted, with whether it is a repeat and when it came.
      await session.execute(`
        window.__e2eSent = [];
        window.__e2eKeys = [];
        window.__e2eLetGo = false;
        var call = window.__e2eCounted = window.__e2eCounted || window.velqor.call;
        window.velqor.call = function (command, payload, whenArriving) {
          if (command === 'check' || command === 'check_many' || command === 'cancel') window.__e2eSent.push(command);
          return call.call(window.velqor, command, payload, whenArriving);
        };
        if (!window.__e2eKeysNoted) {
          window.__e2eKeysNoted = true;
          document.addEventListener('keydown', function (event) {
            if (event.key === 'Enter' && event.ctrlKey) window.__e2eKeys.push([event.repeat, event.timeStamp]);
          }, true);
          document.addEventListener('keyup', function (event) {
            if (event.key === 'Enter') window.__e2eLetGo = true;
          }, true);
        }`);
      await pastEndGuard(session);
      await hold();
      await session.waitFor('Enter let go', 'return window.__e2eLetGo;', 60000);
      await session.waitFor('the check ended', IDLE, 120000);
      // Time for a check started by mistake to show and to write its files.
      await sleep(2000);
      await session.waitFor('the check ended', IDLE, 120000);
      // The keys were held: an X server that does not repeat them fails here, not passes.
      const keys = await session.execute('return window.__e2eKeys;');
      const repeats = keys.filter(([repeat]) => repeat);
      assert.ok(keys.length > 0 && !keys[0][0] && repeats.length === keys.length - 1 && repeats.length >= 10 &&
        keys[keys.length - 1][1] - keys[0][1] > 1500, `${what}: the press, then its repeats for 2.5 s: ${JSON.stringify(keys)}`);
      assert.deepEqual(await session.execute(`return {sent: window.__e2eSent, run: document.getElementById('run').textContent,
        result: !document.getElementById('result').hidden, status: document.getElementById('status-note').textContent};`),
      { sent: ['check'], run: '开始检查', result: true, status: `已生成：${stem}-带批注.docx / ${stem}-问题清单.xlsx` }, what);
      assert.deepEqual(folderNames(folder).filter((name) => name.startsWith(stem)),
        [`${stem}-带批注.docx`, `${stem}-问题清单.xlsx`], what);
    }
  } finally {
    await session.execute('if (window.__e2eCounted) window.velqor.call = window.__e2eCounted;');
  }
});
