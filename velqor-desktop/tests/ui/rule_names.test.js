// Display names of rule ids: the names a result shows for each rule, their distinguishing part
// when two ids would read alike, and a name for every rule id the checks can produce.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..', '..', '..');
const names = require(path.join(ROOT, 'velqor-desktop', 'src', 'ui', 'rule_names.js'));

const HARNESS = process.env.VELQOR_BRIDGE_HARNESS ||
  path.join(ROOT, 'build', 'velqor-desktop', 'velqor-bridge-harness');
const CHECKS = path.join(ROOT, 'velqor-core', 'src', 'checks');

// A few catalog items as the host sends them (only what naming reads).
const ITEMS = {
  'page.margin': { id: 'page.margin', name: '页边距（四向可分别设值）' },
  'font.size': { id: 'font.size', name: '字号' },
  'identity.rsid': { id: 'identity.rsid', name: 'rsid 指纹' },
  'identity.cross_check': { id: 'identity.cross_check', name: '明暗标互证（需对照文件）' },
};

test('ids shown together get their distinguishing part only when their names collide', () => {
  const cases = [
    ['one margin side keeps the plain name', ['page.margin.left', 'font.size.body'],
      { 'page.margin.left': '页边距', 'font.size.body': '字号·正文' }],
    ['the four margin sides', ['page.margin.top', 'page.margin.bottom', 'page.margin.left', 'page.margin.right'],
      { 'page.margin.top': '页边距（上）', 'page.margin.bottom': '页边距（下）',
        'page.margin.left': '页边距（左）', 'page.margin.right': '页边距（右）' }],
    ['document properties', ['identity.property.creator', 'identity.property.Company', 'identity.comments'],
      { 'identity.property.creator': '文档属性（作者）', 'identity.property.Company': '文档属性（公司）',
        'identity.comments': '遗留批注' }],
    ['the cross-check and its file', ['identity.cross_check', 'identity.cross_check.missing_file'],
      { 'identity.cross_check': '明暗标互证', 'identity.cross_check.missing_file': '明暗标互证（对照文件不存在）' }],
    // Scopes of a rule file that the ribbon does not know are shown by their own names.
    ['scopes the ribbon does not name', ['font.size.caption', 'font.size.note', 'font.size.heading1'],
      { 'font.size.caption': '字号（caption）', 'font.size.note': '字号（note）',
        'font.size.heading1': '字号·标题 1' }],
    // One name in two check groups: the group tells them apart.
    ['one name in two groups', ['sealing.rsid', 'identity.rsid'],
      { 'sealing.rsid': 'rsid 指纹（签章）', 'identity.rsid': 'rsid 指纹（身份痕迹）' }],
    ['a repeated id counts once', ['page.margin.top', 'page.margin.top'], { 'page.margin.top': '页边距' }],
    ['an unnamed id stays as it is', ['no.such.rule'], { 'no.such.rule': 'no.such.rule' }],
  ];
  for (const [what, ids, expected] of cases) {
    assert.deepEqual(names.distinctNames(ids, ITEMS), expected, what);
  }
});

test('a result view and a batch summary name colliding rows apart', async () => {
  // The ribbon's handle gives the result view these names; a batch with four margin rows and two
  // property rows was the report that showed 页边距 four times.
  const ribbon = require(path.join(ROOT, 'velqor-desktop', 'src', 'ui', 'ribbon.js'));
  const handle = ribbon.create({ catalog: { categories: [{ id: 'A', items: [
    { id: 'page.margin', name: '页边距', modes: ['暗标'], implemented: true, params: [] }] }] },
  fixedMode: '暗标' });
  const shown = handle.ruleNames(['page.margin.top', 'page.margin.left', 'identity.property.creator',
    'identity.property.lastModifiedBy', 'identity.pattern.mobile']);
  assert.deepEqual(Object.values(shown), ['页边距（上）', '页边距（左）', '文档属性（作者）',
    '文档属性（最后修改者）', '手机号码']);
});

// -------------------------------------------------------------------------------------------------
// Every rule id the checks can produce, read from the library's check sources. The library keeps
// no table of its rule ids: each check writes its ids where it makes its findings. They take three
// forms there, and this reading knows each:
// - a whole id as a string literal, "structure.toc.forbidden" (the group first, as in the group
//   table of checks/groups.h); paragraph checks append the scope to such an id;
// - a template, "identity.pattern.{}", whose members are the keys of the table rows of the same
//   file ({…, "mobile", "手机号", …}: a key followed by its Chinese label);
// - a prefix, "font.", to which the font checks append a key ("eastasia", or a key passed with its
//   label) and the scope.
// A literal of another form makes the reading fail, so a new way of making ids cannot slip past.

function sourceFiles(folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.(cpp|h)$/.test(entry.name) ? [full] : [];
  });
}

function libraryRuleIds() {
  const groupTable = fs.readFileSync(path.join(CHECKS, 'groups.h'), 'utf8');
  const groups = [...groupTable.matchAll(/\{"([a-z]+)", "[^"]+", &check_\w+\}/g)].map((m) => m[1]);
  assert.equal(groups.length, 9, 'the nine check groups read from checks/groups.h');
  const literal = new RegExp(`"((?:${groups.join('|')})\\.[^"\\s]*)"`, 'g');
  const ids = new Map();  // id → where it was found
  const problems = [];
  const add = (id, where) => { if (!ids.has(id)) ids.set(id, where); };
  for (const file of sourceFiles(CHECKS)) {
    const text = fs.readFileSync(file, 'utf8');
    const where = path.relative(ROOT, file);
    for (const [, id] of text.matchAll(literal)) {
      if (/^[a-z]+(\.[a-z0-9_]+)+$/.test(id)) {
        add(id, where);
      } else if (/^[a-z]+(\.[a-z0-9_]+)*\.\{\}(\.[a-z0-9_]+)*$/.test(id)) {
        const keys = [...text.matchAll(/\{\s*(?:[^{}",;]*\([^()"]*\)\s*,\s*|[A-Za-z_:]+\s*,\s*)?"([A-Za-z][A-Za-z0-9_]*)",\s*"[^"]*[\u4e00-\u9fff]/g)]
          .map((m) => m[1]);
        if (keys.length === 0) problems.push(`${where}: no table rows for ${id}`);
        for (const key of keys) add(id.replace('{}', key), where);
      } else if (/^[a-z]+\.$/.test(id)) {
        const keys = new Set([
          ...[...text.matchAll(/\bscoped_id\("([a-z][a-z0-9_]*)"/g)].map((m) => m[1]),
          ...[...text.matchAll(/,\s*"([a-z][a-z0-9_]*)",\s*"[^"]*[\u4e00-\u9fff]/g)].map((m) => m[1]),
        ]);
        if (keys.size === 0) problems.push(`${where}: no keys for the prefix ${id}`);
        for (const key of keys) add(id + key, where);
      } else {
        problems.push(`${where}: a rule id of a form this reading does not know: ${id}`);
      }
    }
  }
  assert.deepEqual(problems, []);
  return ids;
}

function programCatalog() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velqor-rule-names-'));
  try {
    const env = Object.assign({}, process.env, { HOME: home,
      XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_DATA_HOME: path.join(home, 'data') });
    const run = spawnSync(HARNESS, [], { env, input: '{"id":1,"command":"catalog","payload":{}}\n',
      encoding: 'utf8', timeout: 60000, maxBuffer: 16 * 1024 * 1024 });
    const m = /^window\.__velqorReply\(1, true, (.*)\);$/m.exec(run.stdout);
    assert.ok(m, `the catalog from ${HARNESS}: ${run.stderr}`);
    return JSON.parse(m[1]);
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
}

test('every rule id the checks can produce has a name, and no two read alike', (t) => {
  if (!fs.existsSync(HARNESS)) {
    t.skip(`no harness at ${HARNESS} (set VELQOR_BRIDGE_HARNESS)`);
    return;
  }
  const items = {};
  for (const category of programCatalog().categories) {
    for (const item of category.items) items[item.id] = item;
  }
  const ids = libraryRuleIds();
  // The reading must find what the library is known to emit, so it cannot pass by finding nothing.
  for (const id of ['structure.toc.forbidden', 'page.margin.left', 'identity.pattern.mobile',
    'identity.property.creator', 'structure.header.forbidden', 'font.eastasia', 'font.bold']) {
    assert.ok(ids.has(id), `the reading finds ${id}`);
  }

  const unnamed = [...ids].filter(([id]) => names.ruleName(id, items) === id)
    .map(([id, where]) => `${id} (${where})`);
  assert.deepEqual(unnamed, [], 'rule ids without a display name (add them to ENGINE_RULE_NAMES)');

  // Shown all at once, as in a batch that hit every rule, each id reads differently, and the part
  // that tells two ids apart is Chinese, never a piece of the id.
  const shown = names.distinctNames([...ids.keys()], items);
  const byName = new Map();
  for (const [id, name] of Object.entries(shown)) byName.set(name, (byName.get(name) || []).concat(id));
  assert.deepEqual([...byName].filter(([, alike]) => alike.length > 1), []);
  const raw = Object.entries(shown).filter(([, name]) => /（[A-Za-z0-9_.@]+）$/.test(name))
    .map(([id, name]) => `${id} → ${name} (${ids.get(id)})`);
  assert.deepEqual(raw, [], 'distinguishing parts that are pieces of the id (add them to QUALIFIERS)');
});
