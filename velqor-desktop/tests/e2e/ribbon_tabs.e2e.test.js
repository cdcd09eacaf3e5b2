// The ribbon's own tabs in the real window: saving check schemes, the help tab and the feedback
// tab with its form, which is never sent: that would reach the maker's server.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');

const { startProgram, visible, clickTab, closeOverlay } = require('./program.js');

let program;
let session;

before(async () => {
  program = await startProgram();
  ({ session } = program);
});

after(async () => {
  if (program) await program.stop();
});

test('the scheme tab saves under a name and asks before overwriting it', async () => {
  await clickTab(session, 'scheme');
  const field = "document.querySelector('#rb-body input[type=\"text\"]')";
  const save = "[...document.querySelectorAll('#rb-body button')].find(function (b) { return /保存为方案|覆盖「/.test(b.textContent); })";
  // Each save is answered by the host: what it changed is waited for, however long the answer takes.
  const typeAndSave = async (name) => {
    await session.execute(`var f = ${field}; f.value = arguments[0]; f.dispatchEvent(new Event('input', {bubbles: true}));`, name);
    const button = await session.execute(`return ${save};`);
    await session.clickElement(button);
  };
  const saveTextIs = (text) => session.waitFor(`the save button reading ${text}`, `return ${save}.textContent === arguments[0];`,
    15000, text);

  await typeAndSave(' 自定义 ');
  await session.waitFor('the hint', "return document.getElementById('rb-body').textContent.includes('请填写方案名称（不能叫「自定义」）');");

  await typeAndSave('甲');
  await session.waitFor('the saved card', "return document.getElementById('rb-body').textContent.includes('甲');");
  await saveTextIs('保存为方案');

  await typeAndSave('甲');
  await saveTextIs('覆盖「甲」？');
  await typeAndSave('甲');
  await saveTextIs('保存为方案');
  const names = await session.execute(
    "return [...document.querySelectorAll('#rb-body [data-scheme]')].map(function (c) { return c.getAttribute('data-scheme'); });");
  assert.equal(names.filter((n) => n === '甲').length, 1, JSON.stringify(names));
});

test('the help tab shows the four steps and opens the full help', async () => {
  await clickTab(session, 'help');
  const body = await session.execute("return document.getElementById('rb-body').textContent;");
  for (const piece of ['选择文档', '检查方案', '开始检查', '看结果', '查看完整说明']) assert.ok(body.includes(piece), piece);
  await session.click('#rb-body [data-support="help-full"]');
  await session.waitFor('the full help', visible('#overlay .sp-full'));
  const overlay = await session.execute("return document.getElementById('overlay').textContent;");
  assert.ok(overlay.includes('完整说明') && overlay.includes('常见问题'), overlay);
  await closeOverlay(session);
});

test('the feedback tab shows the address and its picture, and the form checks before sending', async () => {
  await clickTab(session, 'feedback');
  await session.waitFor('the picture loaded',
    "var img = document.querySelector('#rb-body [data-support=\"qr\"] img'); return !!img && img.complete && img.naturalWidth > 0;");
  const body = await session.execute("return document.getElementById('rb-body').textContent;");
  assert.ok(body.includes('邮箱') && body.includes('@'), body);

  await session.click('#rb-body [data-support="feedback-form"]');
  await session.waitFor('the form', visible('#fb-submit'));
  // An empty text is refused in the form itself; nothing leaves the machine.
  await session.click('#fb-submit');
  await session.waitFor('the form status', "return document.getElementById('fb-status').textContent !== '';");
  assert.equal(await session.text('#fb-status'), '请填写反馈内容');
  assert.equal(await session.execute("return document.getElementById('error').hidden;"), true);
  await closeOverlay(session);
});
