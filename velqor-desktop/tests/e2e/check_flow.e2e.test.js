// The check flow in the real window: a dropped document, the run button, the result, and the
// first opening of a result file, which asks where results are kept. A drop is the host's event,
// faked the way the host raises it; native dialogs and real drags are not driven.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, visible, sleep, SAMPLE } = require('./program.js');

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
  const deadline = Date.now() + 15000;
  while (!fs.existsSync(user.xdgLog) && Date.now() < deadline) await sleep(100);
  const opened = fs.readFileSync(user.xdgLog, 'utf8').trim().split('\n');
  const workbook = path.join(user.docs, '技术标检查结果', '样例技术标-问题清单.xlsx');
  assert.deepEqual(opened, [workbook]);
  assert.ok(fs.existsSync(workbook), 'the workbook moved into the chosen folder');
  assert.equal(await session.execute("return document.getElementById('overlay').hidden;"), true);
  const note = await session.execute("return document.getElementById('outputs').textContent;");
  assert.ok(note.includes(path.join(user.docs, '技术标检查结果')), note);
});

