// Loading payloads into the ribbon: migration of older presets, members that are not offered,
// clearing, saved schemes applied through the real loader, and jumping to an item.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const ribbon = require(path.join(__dirname, '..', '..', 'src', 'ui', 'ribbon.js'));

const BOTH = ['暗标', '明标'];
function item(id, extra) {
  return Object.assign({ id, name: id, modes: BOTH, implemented: true, scoped: false,
    verdict: 'certain', verdict_label: '可确定判定', verdict_note: '', params: [] }, extra);
}
function param(key, type, def, extra) {
  return Object.assign({ key, label: key, type, default: def, choices: [], choice_labels: {},
    hint: '' }, extra);
}

// The items concerned, with the defaults the catalog gives them.
function catalog(eastasiaDefault) {
  return { categories: [
    { id: 'A', items: [item('page.gutter', { params: [param('min', 'length', '0cm'),
      param('max', 'length', '0cm'), param('position', 'choice', 'left',
        { choices: ['left', 'top', 'any'] })] }),
    item('page.size', { params: [param('value', 'choice', 'A4', { choices: ['A4', 'A3'] })] })] },
    { id: 'B', items: [
      item('font.eastasia', { scoped: true, params: [param('value', 'font', eastasiaDefault)] }),
      item('font.size', { scoped: true, params: [param('value', 'size', '四号')] }),
      item('font.black', { scoped: true, modes: ['暗标'] }),
      item('font.italic', { scoped: true, implemented: false }),
    ] },
    { id: 'F', items: [item('identity.blacklist', { modes: ['暗标'] })] },
    { id: 'K', items: [item('sealing.require_seal', { modes: ['明标'] })] },
    { id: 'L', items: [item('layout.table_font', { params: [param('eastasia', 'font', '仿宋'),
      param('size', 'size', '五号'), param('require_black', 'bool', true)] })] },
  ] };
}
const CATALOG = catalog('宋体');

function model(options) {
  return ribbon.createModel(Object.assign({ catalog: CATALOG, fixedMode: '暗标',
    hiddenItems: ['identity.blacklist'] }, options));
}
function loaded(items, options) {
  const m = model(options);
  m.setPayload({ mode: '暗标', meta: {}, items });
  return m.getPayload().items;
}

test('an old table-font preset loads as the table scope of the font items', () => {
  const m = model();
  m.setPayload(JSON.parse('{"items":{"layout.table_font":{"params":{"eastasia":"仿宋"}}}}'));
  assert.deepEqual(m.getPayload().items, {
    'font.eastasia@table': { params: { value: '仿宋' } },
    'font.size@table': { params: { value: '四号' } },
  });
  assert.deepEqual(m.chips().map((c) => c.text), ['中文字体·表格内：仿宋', '字号·表格内：四号']);
});

test('the table-font migration keeps the order and never overrides a key the payload holds', () => {
  const cases = [
    ['size and black colour',
      { 'page.size': {}, 'layout.table_font': { params: { eastasia: '黑体', size: '小五',
        require_black: true } }, 'font.size@body': { params: { value: '三号' } } },
      { 'page.size': { params: {} }, 'font.eastasia@table': { params: { value: '黑体' } },
        'font.size@table': { params: { value: '小五' } }, 'font.black@table': { params: {} },
        'font.size@body': { params: { value: '三号' } } }],
    ['black only when asked for',
      { 'layout.table_font': { params: { require_black: false } } },
      { 'font.eastasia@table': { params: { value: '宋体' } },
        'font.size@table': { params: { value: '四号' } } }],
    ['no params at all',
      { 'layout.table_font': {} },
      { 'font.eastasia@table': { params: { value: '宋体' } },
        'font.size@table': { params: { value: '四号' } } }],
    ['keys already present win, wherever they stand',
      { 'font.black@table': {}, 'layout.table_font': { params: { eastasia: '黑体', size: '小五',
        require_black: true } }, 'font.size@table': { params: { value: '六号' } } },
      { 'font.black@table': { params: {} }, 'font.eastasia@table': { params: { value: '黑体' } },
        'font.size@table': { params: { value: '六号' } } }],
  ];
  for (const [name, items, expected] of cases) {
    const got = loaded(items);
    assert.deepEqual(got, expected, name);
    assert.deepEqual(Object.keys(got), Object.keys(expected), name);
  }
  // Without an own value and without a catalog default, the key is set with no value.
  const m = model({ catalog: catalog(null) });
  m.setPayload({ items: { 'layout.table_font': { params: {} } } });
  assert.deepEqual(m.getPayload().items['font.eastasia@table'], { params: {} });
});

test('an old gutter value becomes the same minimum and maximum at any position', () => {
  const cases = [
    [{ value: '1cm' }, { min: '1cm', max: '1cm', position: 'any' }],
    [{ value: '1cm', position: 'left' }, { min: '1cm', max: '1cm', position: 'any' }],
    [{ value: '1cm', min: '0.5cm' }, { value: '1cm', min: '0.5cm' }],
    [{ value: '1cm', max: '2cm' }, { value: '1cm', max: '2cm' }],
    [{ min: '0cm', max: '1cm', position: 'top' }, { min: '0cm', max: '1cm', position: 'top' }],
    [{}, {}],
  ];
  for (const [params, expected] of cases) {
    assert.deepEqual(loaded({ 'page.gutter': { params } }), { 'page.gutter': { params: expected } },
      JSON.stringify(params));
  }
});

test('members that are not offered are dropped silently; the fixed mode stays', () => {
  const items = { 'sealing.require_seal': { params: {} }, 'font.italic@body': {},
    'identity.blacklist': { params: { value: ['甲'] } }, 'no.such.item': { params: {} },
    'font.size@heading1': { params: { value: '三号' } }, 'page.size': { params: 'A3' },
    'font.black@toc': null };
  const m = model();
  m.setPayload({ mode: '明标', items });
  assert.equal(m.mode, '暗标');
  assert.deepEqual(m.getPayload().items, { 'font.size@heading1': { params: { value: '三号' } },
    'page.size': { params: {} }, 'font.black@toc': { params: {} } });
  // A named-bid ribbon keeps the seal and drops what only anonymous bids check.
  const named = model({ fixedMode: '明标' });
  named.setPayload({ items });
  assert.deepEqual(Object.keys(named.getPayload().items),
    ['sealing.require_seal', 'font.size@heading1', 'page.size']);
  // Without a fixed mode the payload's mode is taken.
  const free = ribbon.createModel({ catalog: CATALOG });
  free.setPayload({ mode: '明标', items });
  assert.equal(free.mode, '明标');
  for (const payload of [null, {}, { items: null }, { items: [] }]) {
    m.setPayload(payload);
    assert.deepEqual(m.getPayload().items, {}, JSON.stringify(payload));
  }
});

test('loading copies the parameters: editing the ribbon leaves the given payload alone', () => {
  const payload = { items: { 'font.size@table': { params: { value: '五号' } } } };
  const m = model();
  m.setPayload(payload);
  m.scope = 'table';
  m.setParam('font.size', 'value', '小五');
  assert.equal(payload.items['font.size@table'].params.value, '五号');
});

// A ribbon without a page: the tab strip, body and status are bare holders of markup.
function holder() {
  return { innerHTML: '', addEventListener() {}, querySelector: () => null, querySelectorAll: () => [] };
}
function store(saved) {
  return {
    list: () => Promise.resolve(Object.keys(saved).sort()),
    load: (name) => Promise.resolve(JSON.parse(JSON.stringify(saved[name]))),
    save: (name, payload) => { saved[name] = payload; return Promise.resolve(null); },
    remove: (name) => { delete saved[name]; return Promise.resolve(null); },
  };
}
function page(saved) {
  const parts = { tabs: holder(), body: holder(), status: holder() };
  const counts = [];
  const handle = ribbon.create(Object.assign({ catalog: CATALOG, fixedMode: '暗标',
    hiddenItems: ['identity.blacklist'], schemes: store(saved),
    onChange: (info) => counts.push(info.count) }, parts));
  return { handle, parts, counts };
}
const head = (parts) => /<span class="rb-status-head[^>]*>(.*?)<\/span>/.exec(parts.status.innerHTML)[1];
const currentTab = (parts) => /is-current[^>]*data-tab="([^"]+)"/.exec(parts.tabs.innerHTML)[1];

test('a saved scheme is applied through the loader, and clearing and deleting keep it honest', async () => {
  const saved = { 甲: { mode: '明标', meta: {}, items: {
    'layout.table_font': { params: { eastasia: '仿宋' } }, 'sealing.require_seal': { params: {} },
    'page.size': { params: { value: 'A3' } } } } };
  const { handle, parts, counts } = page(saved);
  await handle.refreshSchemes();
  await handle.applyScheme('甲');
  assert.deepEqual(handle.scheme, { name: '甲', modified: false });
  assert.deepEqual(Object.keys(handle.getPayload().items),
    ['font.eastasia@table', 'font.size@table', 'page.size']);
  assert.equal(head(parts), '方案：甲 · 已设定 <b>3</b> 项检查');
  assert.equal(counts[counts.length - 1], 3);

  const taken = handle.clearAll();
  assert.deepEqual(Object.keys(taken.items), ['font.eastasia@table', 'font.size@table', 'page.size']);
  assert.deepEqual(taken.meta, {});
  assert.deepEqual(handle.scheme, { name: '甲', modified: true });
  assert.equal(handle.count, 0);
  assert.deepEqual(handle.clearAll().items, {});

  // Restoring what was cleared brings the settings back but not the scheme.
  handle.setPayload(taken);
  assert.deepEqual(handle.getPayload(), taken);
  assert.deepEqual(handle.scheme, { name: null, modified: false });

  await handle.applyScheme('甲');
  await handle.removeScheme('甲');
  assert.deepEqual(handle.scheme, { name: null, modified: false });
  assert.equal(handle.count, 3);
  assert.equal(head(parts), '已设定 <b>3</b> 项检查');
});

test('jumping to a key shows its tab and, for a scoped key, its scope', async () => {
  const { handle, parts } = page({});
  await handle.refreshSchemes();
  assert.equal(currentTab(parts), 'scheme');
  handle.setPayload({ items: { 'font.size@table': { params: { value: '五号' } },
    'page.gutter': { params: {} } } });
  handle.jumpTo('font.size@table');
  assert.equal(currentTab(parts), 'font');
  assert.match(parts.body.innerHTML, /<option value="table" selected>表格内 ●<\/option>/);
  handle.jumpTo('page.gutter');
  assert.equal(currentTab(parts), 'page');
  assert.match(parts.body.innerHTML, /data-key="page.gutter"/);
  // A key of an item the catalog lacks moves nothing.
  handle.jumpTo('no.such.item');
  assert.equal(currentTab(parts), 'page');
});

// The program's own catalog, when the bridge harness is built: the old table-font preset turns
// into keys that rule generation accepts.
const HARNESS = process.env.VELQOR_BRIDGE_HARNESS ||
  path.join(__dirname, '..', '..', '..', 'build', 'velqor-desktop', 'velqor-bridge-harness');

function askHarness(home, requests) {
  const env = Object.assign({}, process.env, { HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_DATA_HOME: path.join(home, 'data') });
  const input = requests.map((r, i) => JSON.stringify(Object.assign({ id: i + 1 }, r))).join('\n');
  const run = spawnSync(HARNESS, [], { env, input: input + '\n', encoding: 'utf8',
    timeout: 120000, maxBuffer: 64 * 1024 * 1024 });
  const answers = [];
  for (const line of run.stdout.split('\n')) {
    const m = /^window\.__velqorReply\((\d+), (true|false), (.*)\);$/.exec(line);
    if (m) answers[Number(m[1]) - 1] = { ok: m[2] === 'true', value: JSON.parse(m[3]) };
  }
  return answers;
}

test('with the program catalog an old preset loads and its payload generates rules', async (t) => {
  if (!fs.existsSync(HARNESS)) {
    t.skip(`no harness at ${HARNESS} (set VELQOR_BRIDGE_HARNESS)`);
    return;
  }
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velqor-ribbon-payload-'));
  try {
    const [answer] = askHarness(home, [{ command: 'catalog', payload: {} }]);
    assert.equal(answer.ok, true);
    const m = ribbon.createModel({ catalog: answer.value, fixedMode: '暗标',
      hiddenItems: ['identity.blacklist'] });
    m.setPayload({ items: { 'layout.table_font': { params: { eastasia: '仿宋' } },
      'sealing.require_seal': { params: {} }, 'page.gutter': { params: { value: '1cm' } } } });
    const rules = m.getPayload();
    assert.deepEqual(rules.items, {
      'font.eastasia@table': { params: { value: '仿宋' } },
      'font.size@table': { params: { value: '四号' } },
      'page.gutter': { params: { min: '1cm', max: '1cm', position: 'any' } },
    });
    // An empty file fails the check itself; a payload that rule generation refused would fail
    // earlier, with its own message.
    const docx = path.join(home, '空.docx');
    fs.writeFileSync(docx, '');
    // One check at a time: the program refuses a second while the first runs.
    const [baseline] = askHarness(home, [{ command: 'check',
      payload: { path: docx, rules: { mode: '暗标', meta: {}, items: {} } } }]);
    const [migrated] = askHarness(home, [{ command: 'check', payload: { path: docx, rules } }]);
    assert.equal(baseline.ok, false);
    assert.deepEqual(migrated, baseline);
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});
