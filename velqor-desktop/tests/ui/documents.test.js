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
