// The list of documents changed while a result is shown or a check runs, in the real window: a
// removal takes away the removed document's result only, and the dialogs work during a check as
// a drop does. The dialogs' answers are given in the page in place of the host's dialogs.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { startProgram, visible, dropFiles, copySamples, holdNextAnswer, releaseAnswer, pastEndGuard, openedPaths } = require('./program.js');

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

const IDLE = "return document.getElementById('run').textContent === '开始检查';";

const SHOWN = `var el = function (id) { return document.getElementById(id); };
  var shown = function (id) { return !!el(id) && !el(id).hidden && el(id).offsetParent !== null; };
  return {drop: el('drop-text').textContent,
    cards: [...document.querySelectorAll('#results .card-name')].map(function (c) { return c.textContent; }),
    result: shown('result'), title: shown('result-title') ? el('result-title').textContent : null,
    note: shown('result-note') ? el('result-note').textContent : null, status: el('status-note').textContent};`;

async function clearAll() {
  await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
}

async function choose(entries) {
  await clearAll();
  await dropFiles(session, entries.map((e) => e.path));
  await session.waitFor('the documents chosen', "return !document.getElementById('run').disabled;");
}

// Presses the remove button of the list's row for `name`.
async function removeRow(name) {
  await session.click(`#file-list [aria-label="移除 ${name}"]`);
}

// Starts a check whose answer the page holds back, and waits until the host has answered it and
// the check is past the moment in which a second press counts as the first one's repeat.
async function startHeldCheck() {
  await holdNextAnswer(session);
  await pastEndGuard(session);
  await session.execute('window.__e2eStartedAt = performance.now();');
  await session.click('#run');
  await session.waitFor('the host\'s answer', 'return !!window.__e2eHeld;', 120000);
  await session.waitFor('the check a moment old', 'return performance.now() - window.__e2eStartedAt > 700;');
}

// Every command the page sends from now on, in window.__e2eSent.
async function noteCommands() {
  await session.execute(`window.__e2eSent = [];
    var call = window.__e2eNoted = window.__e2eNoted || window.velqor.call;
    window.velqor.call = function (command, payload, whenArriving) {
      window.__e2eSent.push(command);
      return call.call(window.velqor, command, payload, whenArriving);
    };`);
}

test('removing documents after a result takes away their own cards only; the others open their own files', async () => {
  const docs = copySamples(user, ['甲.docx', '乙.docx', '丙.docx', '丁.docx']);
  await choose(docs.slice(0, 3));
  await pastEndGuard(session);
  await session.click('#run');
  await session.waitFor('the batch result', `return !document.getElementById('results').hidden && ${IDLE.slice(7)}`, 120000);

  // A document dropped after the result waits; removed again, it takes nothing with it.
  await dropFiles(session, [docs[3].path]);
  assert.equal((await session.execute(SHOWN)).note, '所选文档已更改：点「开始检查」检查现在所选的 4 份文档。');
  await removeRow('丁.docx');
  assert.deepEqual(await session.execute(SHOWN), { drop: '已选 3 份文档', cards: ['丙.docx', '乙.docx', '甲.docx'],
    result: false, title: '3 份文档的检查结果', note: null, status: '已完成 3 份' });

  // One of the documents checked: its card goes, the others stay.
  await removeRow('乙.docx');
  assert.deepEqual(await session.execute(SHOWN), { drop: '已选 2 份文档', cards: ['丙.docx', '甲.docx'],
    result: false, title: '2 份文档的检查结果', note: null, status: '已完成 2 份' });
  assert.match(await session.text('.batch-head'), /^共 2 份文档 · 2 份完成 · 合计 \d+ 处问题$/);

  // The last card opens the last document's workbook, not the one that stood second.
  const cards = await session.execute("return document.querySelectorAll('#results .card').length;");
  await session.execute("document.querySelectorAll('#results .card')[arguments[0] - 1].open = true;", cards);
  await session.click(`#results .card:nth-of-type(${cards}) [data-open="xlsx"]`);
  await session.waitFor('the folder chooser', visible('#overlay [data-dir-default]'));
  await session.click('#overlay [data-dir-default]');
  assert.deepEqual(await openedPaths(user), [path.join(user.docs, '技术标检查结果', '甲-问题清单.xlsx')]);

  // Removing them all takes every result, and the page keeps nothing of it.
  await clearAll();
  assert.deepEqual(await session.execute(`return {cards: document.querySelectorAll('#results *').length,
    groups: document.querySelectorAll('#groups *, #tiles *').length, empty: !document.getElementById('result-empty').hidden};`),
  { cards: 0, groups: 0, empty: true });
});

test('removing documents while a check runs: the others\' results are shown; a check left without any is cancelled', async (t) => {
  t.after(async () => {
    await releaseAnswer(session);
    await session.waitFor('the check ended', IDLE, 60000);
  });
  const docs = copySamples(user, ['甲.docx', '乙.docx', '丙.docx']);
  await choose(docs);
  await noteCommands();
  await startHeldCheck();
  await removeRow('乙.docx');
  assert.deepEqual(await session.execute(SHOWN), { drop: '已选 2 份文档', cards: [], result: false, title: null,
    note: null, status: '已移除「乙.docx」：检查照常进行，结果里不显示它' });
  await releaseAnswer(session);
  await session.waitFor('the batch ended', IDLE, 30000);
  assert.deepEqual(await session.execute(SHOWN), { drop: '已选 2 份文档', cards: ['丙.docx', '甲.docx'], result: false,
    title: '2 份文档的检查结果', note: null, status: '已完成 2 份' });

  // The one document of a check removed: the check is cancelled, and the page says so.
  await choose(docs.slice(0, 1));
  await startHeldCheck();
  await clearAll();
  await releaseAnswer(session, 'value = {cancelled: true};');
  await session.waitFor('the check ended', IDLE, 30000);
  assert.deepEqual(await session.execute(SHOWN), { drop: '把 .docx 拖到这里，或点击选择', cards: [], result: false,
    title: null, note: null, status: '正在检查的文档已移除，检查已取消' });
  assert.deepEqual(await session.execute('return window.__e2eSent.filter(function (c) { return /check|cancel/.test(c); });'),
    ['check_many', 'cancel', 'check', 'cancel']);
});

test('the drop zone, 选择多份文档, 选择文件夹 and Ctrl+O work while a check runs: what they pick waits for the next check', async (t) => {
  t.after(async () => {
    await session.execute('if (window.__e2eDialogs) window.velqor.call = window.__e2eDialogs;');
    await releaseAnswer(session);
    await session.waitFor('the check ended', IDLE, 60000);
  });
  const [first, ...picked] = copySamples(user, ['甲.docx', '乙.docx', '丙.docx', '丁.docx', '戊.docx', '己.docx']);
  await choose([first]);
  // The dialogs answer from here, in turn.
  await session.execute(`var answers = arguments[0];
    var call = window.__e2eDialogs = window.__e2eDialogs || window.velqor.call;
    window.velqor.call = function (command, payload, whenArriving) {
      if (answers[command] && answers[command].length) return Promise.resolve(answers[command].shift());
      return call.call(window.velqor, command, payload, whenArriving);
    };`, { pick_docx: [picked[0], picked[4]], pick_docx_many: [[picked[1], picked[2]]], pick_folder: [[picked[3]]] });
  await startHeldCheck();

  const CTRL = '\uE009';
  const picks = [
    ['the drop zone', () => session.click('#drop'), '已选 2 份文档'],
    ['选择多份文档', () => session.click('#pick-many'), '已选 4 份文档'],
    ['选择文件夹', () => session.click('#pick-folder'), '已选 5 份文档'],
    ['Ctrl+O', () => session.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: CTRL }, { type: 'keyDown', value: 'o' }, { type: 'keyUp', value: 'o' },
      { type: 'keyUp', value: CTRL }] }] }), '已选 6 份文档'],
  ];
  for (const [how, pick, listed] of picks) {
    await pick();
    await session.waitFor(`the document ${how} picked`, `return document.getElementById('drop-text').textContent === arguments[0];`,
      15000, listed);
    assert.deepEqual(await session.execute(SHOWN), { drop: listed, cards: [], result: false, title: null,
      note: '检查中加入的文档，等这次检查结束后再点「开始检查」检查。', status: '本机处理，不联网' }, how);
  }
  await releaseAnswer(session);
  await session.waitFor('the check ended', IDLE, 30000);
  const shown = await session.execute(SHOWN);
  assert.match(shown.status, /^已生成：甲-带批注( \(\d+\))?\.docx \/ 甲-问题清单( \(\d+\))?\.xlsx$/);
  assert.deepEqual(shown, { drop: '已选 6 份文档', cards: [], result: true,
    title: '「甲.docx」的检查结果', note: '所选文档已更改：点「开始检查」检查现在所选的 6 份文档。', status: shown.status });
});

test('a result cleared away is given back: nothing in the page holds it any more', async () => {
  const [doc] = copySamples(user, ['庚.docx']);
  await choose([doc]);
  // Weak references to the answer, its first group and that group's first example.
  await session.execute(`var call = window.__e2eWeak = window.__e2eWeak || window.velqor.call;
    window.__e2eRefs = null;
    window.velqor.call = function (command, payload, whenArriving) {
      var answer = call.call(window.velqor, command, payload, whenArriving);
      if (command === 'check') {
        answer.then(function (value) {
          window.__e2eRefs = [value, value.groups[0], value.groups[0].examples[0]].map(function (v) { return new WeakRef(v); });
        });
      }
      return answer;
    };`);
  await pastEndGuard(session);
  await session.click('#run');
  await session.waitFor('the result', `return !!window.__e2eRefs && !document.getElementById('result').hidden && ${IDLE.slice(7)}`, 120000);
  await session.execute('window.velqor.call = window.__e2eWeak;');
  await clearAll();
  assert.equal(await session.execute("return document.querySelectorAll('#tiles *, #groups *, #outputs *').length;"), 0);
  // Garbage until the page's collector has run, as long as that takes on a busy machine: what is
  // still held after a minute of it is held by the page.
  const deadline = Date.now() + 60000;
  let held;
  do {
    held = await session.execute(`
      for (var k = 0; k < 20; k++) { var garbage = new Array(200000); for (var j = 0; j < garbage.length; j++) garbage[j] = {j: j}; }
      return window.__e2eRefs.map(function (r) { return r.deref() !== undefined; });`);
  } while (held.some(Boolean) && Date.now() < deadline);
  assert.deepEqual(held, [false, false, false], 'the answer, its first group and that group\'s first example still held');
});
