// A batch cancelled in the real window while the host takes long to answer: the page does not
// give up on an answer the host will send, but asks the host whether it is there, and then shows
// the documents the batch finished.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');

const { startProgram, dropFiles, copySamples, holdNextAnswer, releaseAnswer } = require('./program.js');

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

test('a batch cancelled during its second document shows the first one\'s card, however long the host takes', async () => {
  // In the list's order: 丙, 乙, 甲.
  const files = copySamples(user, ['甲.docx', '乙.docx', '丙.docx']);
  await dropFiles(session, files.map((f) => f.path));
  await session.waitFor('three documents', "return document.getElementById('drop-text').textContent === '已选 3 份文档';");
  await holdNextAnswer(session);
  await session.execute('window.__e2eStartedAt = performance.now();');
  await session.click('#run');
  await session.waitFor('the host\'s answer', 'return !!window.__e2eHeld;', 120000);
  await session.waitFor('the check a moment old', 'return performance.now() - window.__e2eStartedAt > 700;');

  await session.execute('window.__e2eCancelAt = performance.now();');
  await session.click('#run');
  assert.equal(await session.text('#run'), '正在取消…');
  // The host answers nothing for the check for longer than a document takes: the page asks it
  // whether it is there, hears that it is, and goes on waiting.
  await session.waitFor('the host asked', `return window.__e2eReplies.some(function (r) {
    return r.at > window.__e2eCancelAt && r.value && typeof r.value.version === 'string'; });`, 30000);
  assert.deepEqual(await session.execute(`return {run: document.getElementById('run').textContent,
    error: document.getElementById('error-bar').hidden};`), { run: '正在取消…', error: true });

  // The answer of a batch whose cancel stopped its second document: the first one's row.
  await releaseAnswer(session, 'value.cancelled = true; value.results = value.results.slice(0, 1);');
  await session.waitFor('the cancelled batch shown', "return document.getElementById('run').textContent === '开始检查';", 30000);
  const shown = await session.execute(`return {note: document.getElementById('status-note').textContent,
    cards: [...document.querySelectorAll('#results .card-name')].map(function (c) { return c.textContent; }),
    results: !document.getElementById('results').hidden, error: document.getElementById('error-bar').hidden,
    title: document.getElementById('result-title').textContent};`);
  assert.deepEqual(shown, { note: '已取消 · 已完成 1 / 3 份', cards: ['丙.docx'], results: true, error: true,
    title: '1 份文档的检查结果' });
});
