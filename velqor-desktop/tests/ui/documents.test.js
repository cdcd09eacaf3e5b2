// The documents pane's names: every name is shown as the host sends it for showing, escaped, and
// the path the host sends for sending back is never shown in its place. With the bridge harness
// built, a document named in GBK travels from the host to the page and back.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const UI = path.join(__dirname, '..', '..', 'src', 'ui');
const { fileRowHtml } = require(path.join(UI, 'documents.js'));

const HARNESS = process.env.VELQOR_BRIDGE_HARNESS ||
  path.join(__dirname, '..', '..', '..', 'build', 'velqor-desktop', 'velqor-bridge-harness');
const SAMPLE = path.join(__dirname, '..', '..', '..', 'samples', '样例技术标.docx');

// 投标文件 in GBK, as an archive made on Chinese Windows stores the name.
const GBK_STEM = Buffer.from([0xCD, 0xB6, 0xB1, 0xEA, 0xCE, 0xC4, 0xBC, 0xFE]);

test('a row shows the name and the display path, escaped, never the path sent back', () => {
  const row = fileRowHtml({ path: '/d/\uFFFDCD\uFFFDB6.docx', name: 'Ͷ<b>.docx', size: 2048,
    display_path: '/d/"甲"&.docx' }, 3);
  assert.match(row, /<span class="file-name" title="\/d\/&quot;甲&quot;&amp;\.docx">Ͷ&lt;b&gt;\.docx<\/span>/);
  assert.match(row, /aria-label="移除 Ͷ&lt;b&gt;\.docx"/);
  assert.match(row, /data-index="3"/);
  assert.match(row, /2 KB/);
  assert.doesNotMatch(row, /\uFFFDCD/);
  // An entry from a host that sends no display path shows its path.
  assert.match(fileRowHtml({ path: '/d/a.docx', name: 'a.docx', size: 1 }, 0), /title="\/d\/a\.docx"/);
});

// Runs the host's bridge on the requests, one harness per request (one check at a time), for a
// fresh user in `home`; the answers in order.
function askHarness(home, requests, dialogs) {
  const env = Object.assign({}, process.env, { HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_DATA_HOME: path.join(home, 'data'), VELQOR_HARNESS_DIALOGS: JSON.stringify(dialogs || []) });
  return requests.map((request) => {
    const run = spawnSync(HARNESS, [], { env, encoding: 'utf8', timeout: 120000,
      input: JSON.stringify(Object.assign({ id: 1 }, request)) + '\n', maxBuffer: 64 << 20 });
    const m = /^window\.__velqorReply\(1, (true|false), (.*)\);$/m.exec(run.stdout);
    assert.ok(m, run.stdout + run.stderr);
    return { ok: m[1] === 'true', value: JSON.parse(m[2]) };
  });
}

// Every file name below the folder, as raw bytes.
function namesBelow(folder) {
  const names = [];
  for (const entry of fs.readdirSync(folder, { encoding: 'buffer', withFileTypes: true })) {
    const full = Buffer.concat([Buffer.from(folder + '/'), entry.name]);
    if (entry.isDirectory()) names.push(...namesBelow(full));
    else names.push(entry.name);
  }
  return names;
}

test('a document named in GBK reads as its owner wrote it on the page and in its outputs', (t) => {
  if (!fs.existsSync(HARNESS)) {
    t.skip(`no harness at ${HARNESS} (set VELQOR_BRIDGE_HARNESS)`);
    return;
  }
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velqor-documents-'));
  try {
    const folder = path.join(home, '标书');
    fs.mkdirSync(folder);
    const document = Buffer.concat([Buffer.from(folder + '/'), GBK_STEM, Buffer.from('.docx')]);
    fs.copyFileSync(SAMPLE, document);

    const [picked] = askHarness(home, [{ command: 'pick_folder', payload: {} }], [folder]);
    assert.equal(picked.ok, true);
    assert.equal(picked.value.length, 1);
    const entry = picked.value[0];
    assert.equal(entry.name, '投标文件.docx');
    assert.equal(entry.display_path, folder + '/投标文件.docx');
    assert.match(fileRowHtml(entry, 0), /title="[^"]*\/标书\/投标文件\.docx">投标文件\.docx</);

    // The page sends back the path it was given; the host finds the GBK bytes from it.
    const [single, batch] = askHarness(home, [
      { command: 'check', payload: { path: entry.path } },
      { command: 'check_many', payload: { paths: [entry.path] } },
    ]);
    assert.equal(single.ok, true, JSON.stringify(single.value));
    assert.equal(single.value.docx_name, '投标文件-带批注.docx');
    assert.equal(single.value.xlsx_name, '投标文件-问题清单.xlsx');
    assert.equal(batch.ok, true, JSON.stringify(batch.value));
    const row = batch.value.results[0];
    assert.equal(row.name, '投标文件.docx');
    assert.equal(row.path, entry.path);
    assert.equal(row.docx_name, '投标文件-带批注.docx');

    // On disk the outputs are named in UTF-8; the document keeps its own bytes.
    const outputs = namesBelow(path.join(home, 'cache')).map((name) => name.toString('utf8')).sort();
    assert.deepEqual(outputs, ['投标文件-带批注.docx', '投标文件-带批注.docx',
      '投标文件-问题清单.xlsx', '投标文件-问题清单.xlsx']);
    assert.ok(fs.existsSync(document));
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});

const { createTestPage, entries, settled } = require('./fake_page.js');

// The batch row the host sends for a document that was checked.
function row(name) {
  name = name.replace('/标书/', '');
  return { ok: true, name, path: '/标书/' + name, counts: { blocking: 0, major: 1, minor: 0, review: 0 }, groups: [],
    docx_name: name.replace('.docx', '-带批注.docx'), xlsx_name: name.replace('.docx', '-问题清单.xlsx') };
}

// The cards shown: each card's name with the index its buttons send the host.
function cards(el) {
  const html = el.results.innerHTML;
  return [...html.matchAll(/class="card-name">([^<]*)<[\s\S]*?data-open="docx" data-index="(\d+)"/g)]
    .map((m) => `${m[1]}#${m[2]}`);
}

// Presses the remove button of the list's row `index`.
function removeRow(el, index) {
  el['file-list'].fire('click', { target: { closest: () => ({ getAttribute: () => String(index) }) } });
}

async function checkedBatch(t, names) {
  const testPage = createTestPage();
  testPage.docs.addFiles(entries(...names));
  testPage.runner.run();
  testPage.bridge.answer(0, { cancelled: false, results: testPage.bridge.calls[0].payload.paths.map(row) });
  await settled();
  t.mock.timers.tick(250);
  return testPage;
}

test('removing a document takes away its own result only, and one that was waiting takes nothing', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const names = Array.from({ length: 20 }, (_, i) => `第${String(i + 1).padStart(2, '0')}章.docx`);
  const { el, state, docs } = await checkedBatch(t, names);
  assert.equal(cards(el).length, 20);

  // A document dropped after the result, removed again: the cards stay as the user left them,
  // not drawn anew.
  docs.addFiles(entries('附件.docx'));
  el.results.innerHTML += '<!-- as the user left it -->';
  removeRow(el, 20);
  assert.equal(cards(el).length, 20);
  assert.match(el.results.innerHTML, /as the user left it/);
  assert.equal(el['result-note'].hidden, true);

  // The seventh and then the first: the others stay, each opening its own files.
  removeRow(el, 6);
  removeRow(el, 0);
  const left = cards(el);
  assert.equal(left.length, 18);
  assert.deepEqual(left.slice(0, 6), ['第02章.docx#1', '第03章.docx#2', '第04章.docx#3', '第05章.docx#4',
    '第06章.docx#5', '第08章.docx#7']);
  assert.equal(el['result-title'].textContent, '18 份文档的检查结果');
  assert.match(el.results.innerHTML, /共 18 份文档 · 18 份完成/);
  assert.equal(el['result-note'].hidden, true);
  assert.equal(state.files.length, 18);
});

test('the last card of a batch stays with the one document left; a single result goes with its document', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  // The list is in code-unit order: 乙 before 甲.
  const { el, state, bridge, runner } = await checkedBatch(t, ['甲.docx', '乙.docx']);
  removeRow(el, 0);
  assert.deepEqual(cards(el), ['甲.docx#1']);
  assert.equal(el['drop-text'].textContent, '甲.docx');

  runner.run();
  bridge.answer(1, { counts: { major: 1 }, groups: [], docx_name: '甲-带批注.docx', xlsx_name: '甲-问题清单.xlsx' });
  await settled();
  t.mock.timers.tick(250);
  assert.equal(state.result.docx_name, '甲-带批注.docx');
  el['drop-clear'].fire('click', { stopPropagation() {} });
  assert.deepEqual({ result: state.result, shown: el.result.hidden, groups: el.groups.innerHTML, tiles: el.tiles.innerHTML,
    empty: el['result-empty'].hidden }, { result: null, shown: true, groups: '', tiles: '', empty: false });
});

test('removing documents while a check runs: the others\' results are shown, and a check left without any is cancelled', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const batch = createTestPage();
  batch.docs.addFiles(entries('甲.docx', '乙.docx', '丙.docx'));
  batch.runner.run();
  removeRow(batch.el, 1);
  assert.deepEqual(batch.bridge.commands(), ['check_many', 'cancel']);
  assert.deepEqual(batch.bridge.calls[1].payload, { path: '/标书/乙.docx' });
  assert.equal(batch.el['status-note'].textContent, '已移除「乙.docx」：检查照常进行，结果里不显示它');
  batch.bridge.answer(0, { cancelled: false, results: batch.bridge.calls[0].payload.paths.map(row) });
  await settled();
  t.mock.timers.tick(250);
  assert.deepEqual(cards(batch.el), ['丙.docx#0', '甲.docx#2']);
  assert.equal(batch.el['status-note'].textContent, '已完成 2 份');

  const single = createTestPage();
  single.docs.addFiles(entries('甲.docx'));
  single.runner.run();
  single.el['drop-clear'].fire('click', { stopPropagation() {} });
  assert.deepEqual(single.bridge.commands(), ['check', 'cancel']);
  single.bridge.answer(1, null);
  single.bridge.answer(0, { cancelled: true });
  await settled();
  assert.deepEqual({ run: single.el.run.textContent, note: single.el['status-note'].textContent, result: single.state.result },
    { run: '开始检查', note: '正在检查的文档已移除，检查已取消', result: null });
});

// The host's row of a document taken out of a running batch.
function removedRow(name) {
  return { path: '/标书/' + name, name, ok: false, error: '已从这次检查中移除' };
}

test('a document removed from a running batch is taken out of it once; put back, it waits for the next check', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { el, state, bridge, runner, docs } = createTestPage();
  docs.addFiles(entries('甲.docx', '乙.docx', '丙.docx', '丁.docx'));
  runner.run();
  assert.equal(el['result-running-text'].textContent, '正在检查 4 份文档…');
  // The list is in code-unit order: 丁 丙 乙 甲.
  removeRow(el, 2);
  assert.deepEqual(bridge.calls.slice(1).map((c) => [c.command, c.payload]), [['cancel', { path: '/标书/乙.docx' }]]);
  assert.equal(el['result-running-text'].textContent, '正在检查 3 份文档…');
  // The host's counter is shown as it comes.
  window.dispatchEvent(new CustomEvent('velqor-progress', { detail: { fraction: 0.4, text: '第 2/3 份 · 正在检查字体…' } }));
  assert.equal(el['progress-text'].textContent, '第 2/3 份 · 正在检查字体…');

  // Put back and removed again: the host has it already.
  docs.addFiles(entries('乙.docx'));
  removeRow(el, 2);
  docs.addFiles(entries('乙.docx'));
  assert.deepEqual(bridge.commands(), ['check_many', 'cancel']);
  assert.equal(el['result-running-text'].textContent, '正在检查 3 份文档…');
  bridge.answer(1, null);
  bridge.answer(0, { cancelled: false, results: [row('丁.docx'), row('丙.docx'), removedRow('乙.docx'), row('甲.docx')] });
  await settled();
  t.mock.timers.tick(250);
  assert.deepEqual(cards(el), ['丁.docx#0', '丙.docx#1', '甲.docx#3']);
  assert.equal(el['status-note'].textContent, '已完成 3 份');
  assert.equal(state.files.length, 4);
  assert.equal(el['result-note'].textContent, '所选文档已更改：点「开始检查」检查现在所选的 4 份文档。');
});

test('the documents of a running batch removed to the last: each is taken out, then the batch is cancelled', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { el, state, bridge, runner, docs } = createTestPage();
  docs.addFiles(entries('甲.docx', '乙.docx', '丙.docx'));
  runner.run();
  removeRow(el, 1);
  removeRow(el, 0);
  assert.equal(el['drop-text'].textContent, '甲.docx');
  el['drop-clear'].fire('click', { stopPropagation() {} });
  assert.deepEqual(bridge.calls.slice(1).map((c) => [c.command, c.payload]), [
    ['cancel', { path: '/标书/乙.docx' }], ['cancel', { path: '/标书/丙.docx' }], ['cancel', { path: '/标书/甲.docx' }],
    ['cancel', {}]]);
  assert.deepEqual({ run: el.run.textContent, note: el['status-note'].textContent },
    { run: '正在取消…', note: '正在检查的文档已移除，检查已取消' });
  bridge.answer(0, { cancelled: true, results: [removedRow('丙.docx'), removedRow('乙.docx')] });
  await settled();
  assert.deepEqual({ run: el.run.textContent, note: el['status-note'].textContent, results: state.results, cards: cards(el) },
    { run: '开始检查', note: '正在检查的文档已移除，检查已取消', results: [], cards: [] });
});

test('the dialogs work while a check runs: what they pick waits for the next check', async (t) => {
  // The check is left running, and with it the timer of the busy look.
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { el, state, bridge, runner, docs } = createTestPage();
  docs.addFiles(entries('甲.docx'));
  runner.run();
  const picks = [
    // [how, the command, its answer]
    [() => el.drop.fire('click'), 'pick_docx', entries('乙.docx')[0]],
    [() => el['pick-many'].fire('click'), 'pick_docx_many', entries('丙.docx', '丁.docx')],
    [() => el['pick-folder'].fire('click'), 'pick_folder', entries('戊.docx')],
    [() => docs.pickFile(), 'pick_docx', entries('己.docx')[0]],
  ];
  for (const [pick, command, answer] of picks) {
    pick();
    const k = bridge.calls.length - 1;
    assert.equal(bridge.calls[k].command, command);
    bridge.answer(k, answer);
    await settled();
  }
  assert.deepEqual(state.files.map((f) => f.name), ['丁.docx', '丙.docx', '乙.docx', '己.docx', '戊.docx', '甲.docx']);
  assert.equal(el['result-note'].textContent, '检查中加入的文档，等这次检查结束后再点「开始检查」检查。');
  assert.equal(el.run.textContent, '取消检查');
});
