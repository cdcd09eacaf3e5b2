// The window program end to end: the real velqor-check with its embedded page, driven through
// WebKitGTK's WebDriver. Needs a display (run under xvfb-run), WebKitWebDriver, and the program
// in VELQOR_CHECK_EXE (default build/velqor-desktop/velqor-check). Native dialogs and real drags
// are not driven: a drop is the host's event, faked the way the host raises it.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { startSession, sleep } = require('./webdriver.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const EXE = path.resolve(process.env.VELQOR_CHECK_EXE || path.join(ROOT, 'build', 'velqor-desktop', 'velqor-check'));
const SAMPLE = path.join(ROOT, 'samples', '样例技术标.docx');
// The program's test-only switch that lets WebDriver drive its own web view.
const AUTOMATION_FLAG = '--automation';

let home;
let docs;
let xdgLog;
let run;
let session;

// A fresh user: its own HOME and XDG folders, a Documents folder, and an xdg-open on PATH that
// only writes down what it was asked to open.
function freshUser() {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'velqor-e2e-'));
  docs = path.join(home, 'Documents');
  const bin = path.join(home, 'bin');
  for (const dir of [docs, bin, path.join(home, 'input')]) fs.mkdirSync(dir, { recursive: true });
  xdgLog = path.join(home, 'xdg-open.log');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${xdgLog}'\n`, { mode: 0o755 });
  const env = { ...process.env };
  for (const key of Object.keys(env)) if (key.startsWith('XDG_') && key !== 'XDG_RUNTIME_DIR') delete env[key];
  return {
    ...env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DOCUMENTS_DIR: docs,
    PATH: `${bin}:${env.PATH || '/usr/bin:/bin'}`,
    // The test never reaches a file manager over D-Bus, nor a user's accessibility bus.
    NO_AT_BRIDGE: '1',
  };
}

const visible = (css) => `var el = document.querySelector(${JSON.stringify(css)}); return !!el && !el.hidden && el.offsetParent !== null;`;

async function clickTab(id) {
  await session.click(`#rb-tabs [data-tab="${id}"]`);
  await session.waitFor(`tab ${id} shown`, `return document.querySelector('#rb-tabs [data-tab="${id}"]').classList.contains('is-current');`);
}

async function closeOverlay() {
  await session.click('#overlay [data-overlay-close]');
  await session.waitFor('overlay closed', "return document.getElementById('overlay').hidden;");
}

before(async () => {
  assert.ok(fs.existsSync(EXE), `the program at ${EXE}`);
  const env = freshUser();
  run = await startSession({ binary: EXE, args: [AUTOMATION_FLAG], env });
  session = run.session;
  // The ribbon exists once the page has its catalog from the host.
  await session.waitFor('the ribbon', "return document.querySelectorAll('#rb-tabs [role=\"tab\"]').length > 3;", 30000);
});

after(async () => {
  if (run) await run.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

test('the page starts in the window with its title and without an error', async () => {
  const state = await session.execute(
    "return {title: document.title, error: document.getElementById('error').hidden, note: document.getElementById('status-note').textContent, run: document.getElementById('run').disabled};");
  assert.deepEqual(state, { title: 'Tarnwick', error: true, note: '本机处理，不联网', run: true });
});

test('a dropped document is checked: the button cancels while running, then the result shows', async () => {
  const input = path.join(home, 'input', '样例技术标.docx');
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
  const texts = await session.execute('return window.__e2eRunTexts;');
  assert.ok(texts.includes('取消检查'), `button texts: ${JSON.stringify(texts)}`);
  assert.equal(await session.text('#run'), '开始检查');
  assert.equal(await session.execute("return document.getElementById('status-note').textContent;"),
    '已生成：样例技术标-带批注.docx / 样例技术标-问题清单.xlsx');
  assert.equal(await session.execute("return document.querySelectorAll('#tiles > *').length > 0;"), true);
});

test('opening the workbook without an output folder asks for one, then opens it', async () => {
  assert.equal(fs.existsSync(xdgLog), false, 'nothing opened yet');
  const label = await session.execute("return document.querySelector('#outputs [data-open=\"xlsx\"]').textContent;");
  assert.equal(label, '打开问题清单');
  await session.click('#outputs [data-open="xlsx"]');
  await session.waitFor('the folder chooser', visible('#overlay [data-dir-default]'));
  const chooser = await session.execute("return document.getElementById('overlay').textContent;");
  assert.ok(chooser.includes('检查结果保存到哪里？'), chooser);
  assert.equal(fs.existsSync(xdgLog), false, 'the refused request opened nothing');

  await session.click('#overlay [data-dir-default]');
  const deadline = Date.now() + 15000;
  while (!fs.existsSync(xdgLog) && Date.now() < deadline) await sleep(100);
  const opened = fs.readFileSync(xdgLog, 'utf8').trim().split('\n');
  const workbook = path.join(docs, '技术标检查结果', '样例技术标-问题清单.xlsx');
  assert.deepEqual(opened, [workbook]);
  assert.ok(fs.existsSync(workbook), 'the workbook moved into the chosen folder');
  assert.equal(await session.execute("return document.getElementById('overlay').hidden;"), true);
  const note = await session.execute("return document.getElementById('outputs').textContent;");
  assert.ok(note.includes(path.join(docs, '技术标检查结果')), note);
});

test('the scheme tab saves under a name and asks before overwriting it', async () => {
  await clickTab('scheme');
  const field = "document.querySelector('#rb-body input[type=\"text\"]')";
  const save = "[...document.querySelectorAll('#rb-body button')].find(function (b) { return /保存为方案|覆盖「/.test(b.textContent); })";
  const typeAndSave = async (name) => {
    await session.execute(`var f = ${field}; f.value = arguments[0]; f.dispatchEvent(new Event('input', {bubbles: true}));`, name);
    const button = await session.execute(`return ${save};`);
    await session.clickElement(button);
    await sleep(300);
  };
  const saveText = () => session.execute(`return ${save}.textContent;`);

  await typeAndSave(' 自定义 ');
  assert.ok((await session.execute("return document.getElementById('rb-body').textContent;"))
    .includes('请填写方案名称（不能叫「自定义」）'));

  await typeAndSave('甲');
  await session.waitFor('the saved card', "return document.getElementById('rb-body').textContent.includes('甲');");
  assert.equal(await saveText(), '保存为方案');

  await typeAndSave('甲');
  assert.equal(await saveText(), '覆盖「甲」？');
  await typeAndSave('甲');
  assert.equal(await saveText(), '保存为方案');
  const names = await session.execute(
    "return [...document.querySelectorAll('#rb-body [data-scheme]')].map(function (c) { return c.getAttribute('data-scheme'); });");
  assert.equal(names.filter((n) => n === '甲').length, 1, JSON.stringify(names));
});

test('the help tab shows the four steps and opens the full help', async () => {
  await clickTab('help');
  const body = await session.execute("return document.getElementById('rb-body').textContent;");
  for (const piece of ['选择文档', '检查方案', '开始检查', '看结果', '查看完整说明']) assert.ok(body.includes(piece), piece);
  await session.click('#rb-body [data-support="help-full"]');
  await session.waitFor('the full help', visible('#overlay .sp-full'));
  const overlay = await session.execute("return document.getElementById('overlay').textContent;");
  assert.ok(overlay.includes('完整说明') && overlay.includes('常见问题'), overlay);
  await closeOverlay();
});

test('the feedback tab shows the address and its picture, and the form checks before sending', async () => {
  await clickTab('feedback');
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
  await closeOverlay();
});
