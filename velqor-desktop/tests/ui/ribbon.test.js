// The ribbon's selection model without a page: keys per scope, exclusions, availability by mode,
// chips, payloads and the display names of rule ids.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const ribbon = require(path.join(__dirname, '..', '..', 'src', 'ui', 'ribbon.js'));

const BOTH = ['暗标', '明标'];
function item(id, name, extra) {
  return Object.assign({ id, name, modes: BOTH, implemented: true, scoped: false,
    verdict: 'certain', verdict_label: '可确定判定', verdict_note: '', params: [] }, extra);
}
function param(key, label, type, def, extra) {
  return Object.assign({ key, label, type, default: def, choices: [], choice_labels: {}, hint: '' },
    extra);
}

// A few items as the host's catalog sends them.
const CATALOG = { categories: [
  { id: 'A', items: [
    item('page.size', '纸张尺寸', { params: [param('value', '纸张', 'choice', 'A4',
      { choices: ['A4', 'A3'] })] }),
    item('page.margin', '页边距（四向可分别设值）', { params: ['top', 'bottom', 'left', 'right']
      .map((side) => param(side, side, 'length', '2.5cm')) }),
    item('page.header_distance', '页眉距边界', { modes: ['明标'],
      params: [param('value', '距离', 'length', '1.5cm')] }),
    item('page.allowed_sizes', '允许的其他纸张', { verdict: 'proxy',
      params: [param('value', '允许的纸张', 'list', ['A3'])] }),
  ] },
  { id: 'B', items: [
    item('font.eastasia', '中文字体', { scoped: true,
      params: [param('value', '中文字体', 'font', '宋体')] }),
    item('font.size', '字号', { scoped: true, params: [param('value', '字号', 'size', '四号')] }),
    item('font.bold', '不得加粗', { scoped: true, modes: ['暗标'] }),
    item('font.require_bold', '必须加粗', { scoped: true, modes: ['暗标'] }),
    item('font.italic', '不得倾斜', { scoped: true, implemented: false }),
  ] },
  { id: 'C', items: [
    item('paragraph.line_spacing', '行距', { scoped: true, params: [
      param('rule', '方式', 'choice', 'auto', { choices: ['auto', 'exact', 'atLeast'],
        choice_labels: { auto: '倍数', exact: '固定值(磅)', atLeast: '最小值(磅)' } }),
      param('value', '数值', 'number', 1), param('tolerance', '容差', 'number', 0.01)] }),
    item('paragraph.alignment', '对齐方式', { scoped: true, params: [param('value', '对齐', 'choice',
      'left', { choices: ['left', 'both', 'center'],
        choice_labels: { left: '左对齐', both: '两端对齐', center: '居中' } })] }),
  ] },
  { id: 'D', items: [
    item('headerfooter.header', '页眉', { params: [param('policy', '策略', 'choice', 'forbid', {
      choices: ['forbid', 'require', 'ignore'],
      choice_labels: { forbid: '不得出现', require: '必须有内容', ignore: '不检查' } })] }),
  ] },
  { id: 'E', items: [
    item('cover.blank', '暗标封面必须空白', { modes: ['暗标'] }),
    item('cover.forbid', '不得有封面', { modes: ['暗标'] }),
  ] },
  { id: 'F', items: [
    item('identity.blacklist', '投标人名称', { modes: ['暗标'],
      params: [param('value', '身份关键词', 'list', [])] }),
    item('identity.cross_check', '明暗标内容互证', { modes: ['暗标'], verdict: 'review',
      params: [param('value', '对照的明标文件路径', 'text', '')] }),
    item('identity.revisions', '未接受的修订'),
  ] },
  { id: 'I', items: [
    item('structure.max_pages', '总页数上限 / 下限', { params: [param('max', '上限', 'number', 0),
      param('min', '下限', 'number', 0)] }),
  ] },
  { id: 'J', items: [
    item('punctuation.no_spaces', '字符间不得有空格'),
    item('punctuation.chinese_only', '中文语境须用中文标点'),
  ] },
  { id: 'K', items: [item('sealing.require_seal', '明标必须盖章', { modes: ['明标'] })] },
  { id: 'L', items: [item('layout.table_font', '图表内字体字号')] },
] };

function model(options) {
  return ribbon.createModel(Object.assign({ catalog: CATALOG, fixedMode: '暗标',
    hiddenItems: ['identity.blacklist'] }, options));
}
const keys = (m) => [...m.selected.keys()];

test('pressing 须加粗 releases 不得加粗 of the same scope only', () => {
  const m = model();
  m.scope = 'table';
  m.toggle('font.bold');
  m.scope = 'body';
  m.toggle('font.bold');
  m.toggle('font.require_bold');
  assert.deepEqual(keys(m), ['font.bold@table', 'font.require_bold@body']);
  m.toggle('font.bold');
  assert.deepEqual(keys(m), ['font.bold@table', 'font.bold@body']);
  // A second press releases the key itself.
  m.toggle('font.bold');
  assert.deepEqual(keys(m), ['font.bold@table']);
});

test('封面空白 and 不得有封面 exclude each other', () => {
  const m = model();
  m.toggle('cover.blank');
  m.toggle('cover.forbid');
  assert.deepEqual(keys(m), ['cover.forbid']);
  m.toggle('cover.blank');
  assert.deepEqual(keys(m), ['cover.blank']);
});

test('a scoped item is keyed per scope; an unscoped item by its id', () => {
  const m = model();
  const scopes = ['body', 'attachment', 'heading1', 'heading2', 'heading3', 'heading4',
    'heading5', 'heading6', 'heading7', 'textbox', 'table', 'toc'];
  assert.deepEqual(ribbon.SCOPES.map((s) => s[0]), scopes);
  for (const scope of scopes) {
    m.scope = scope;
    m.setChecked('font.size', true);
    m.setChecked('page.size', true);
  }
  assert.deepEqual(keys(m), ['font.size@body', 'page.size',
    ...scopes.slice(1).map((s) => `font.size@${s}`)]);
});

test('availability follows the mode, the implemented flag, retirement and hidden items', () => {
  const dark = model();
  const cases = [
    ['page.size', true], ['page.header_distance', false], ['sealing.require_seal', false],
    ['font.italic', false], ['layout.table_font', false], ['identity.blacklist', false],
    ['identity.cross_check', true], ['no.such.item', false],
  ];
  for (const [id, offered] of cases) assert.equal(dark.offered(id), offered, id);
  const named = ribbon.createModel({ catalog: CATALOG, mode: '明标' });
  assert.equal(named.offered('page.header_distance'), true);
  assert.equal(named.offered('cover.blank'), false);
  // An item the layout does not place lands in 其他 of its category's tab.
  const identity = ribbon.TABS.find((t) => t.id === 'identity');
  assert.deepEqual(dark.extraItems(identity).map((r) => [r.id, r.label]),
    [['identity.cross_check', '明暗标内容互证']]);
});

test('a payload holds only what the user entered, in selection order, copied', () => {
  const m = model();
  m.setChecked('font.eastasia', true);
  assert.equal(JSON.stringify(m.getPayload()),
    '{"mode":"暗标","meta":{},"items":{"font.eastasia@body":{"params":{}}}}');
  m.scope = 'heading1';
  m.setParam('font.size', 'value', '三号');
  m.setParam('page.allowed_sizes', 'value', ['A3', 'B5']);
  const taken = m.getPayload({ project: '甲.docx', source: '客户端设定' });
  m.setParam('font.size', 'value', '二号');
  m.selected.get('page.allowed_sizes').value.push('A2');
  assert.deepEqual(taken, { mode: '暗标', meta: { project: '甲.docx', source: '客户端设定' },
    items: { 'font.eastasia@body': { params: {} }, 'font.size@heading1': { params: { value: '三号' } },
      'page.allowed_sizes': { params: { value: ['A3', 'B5'] } } } });
});

test('chips read the layout label, the scope name and the visible values', () => {
  const m = model();
  m.scope = 'heading1';
  m.setParam('font.size', 'value', '三号');
  m.setChecked('paragraph.line_spacing', true);
  m.scope = 'body';
  m.setParam('paragraph.line_spacing', 'rule', 'exact');
  m.setParam('paragraph.line_spacing', 'value', 28);
  m.pressAlignment('both');
  m.setChecked('page.allowed_sizes', true);
  m.setChecked('structure.max_pages', true);
  m.setChecked('headerfooter.header', true);
  m.setChecked('identity.cross_check', true);
  m.toggle('font.bold');
  assert.deepEqual(m.chips().map((c) => c.text), [
    '字号·标题 1：三号',
    '行距·标题 1：倍数 1倍',
    '行距·正文：固定值(磅) 28磅',
    '对齐·正文：两端对齐',
    '另允许：A3',
    '页数',
    '页眉：不得出现',
    '明暗标内容互证',
    '不得加粗·正文',
  ]);
  m.setParam('structure.max_pages', 'max', 120);
  assert.equal(m.chips()[5].text, '页数：上限 120');
});

test('the alignment buttons set a value and release it when pressed again', () => {
  const m = model();
  m.pressAlignment('center');
  assert.deepEqual(m.getPayload().items, { 'paragraph.alignment@body': { params: { value: 'center' } } });
  m.pressAlignment('both');
  assert.deepEqual(m.getPayload().items, { 'paragraph.alignment@body': { params: { value: 'both' } } });
  m.pressAlignment('both');
  assert.deepEqual(m.getPayload().items, {});
});

test('setPayload drops what is not offered; clearAll hands back what was set', () => {
  const m = model();
  m.setPayload({ mode: '明标', items: {
    'font.size@table': { params: { value: '五号' } }, 'sealing.require_seal': { params: {} },
    'no.such.item': {}, 'cover.blank': {} } });
  assert.equal(m.mode, '暗标');
  assert.deepEqual(keys(m), ['font.size@table', 'cover.blank']);
  assert.deepEqual(m.selected.get('cover.blank'), {});
  const taken = m.clearAll();
  assert.deepEqual(taken.items, { 'font.size@table': { params: { value: '五号' } },
    'cover.blank': { params: {} } });
  assert.equal(m.selected.size, 0);
  assert.deepEqual(m.clearAll(), { mode: '暗标', meta: {}, items: {} });
});

test('rule ids and ribbon keys get their display names', () => {
  const m = model();
  const cases = [
    ['font.size.body', '字号·正文'],
    ['font.size@heading2', '字号·标题 2'],
    ['font.size.heading7', '字号·标题 7'],
    ['page.margin.left', '页边距'],
    ['punctuation.no_spaces', '字符间有空格'],
    ['punctuation.chinese_only', '中文标点'],
    ['identity.cross_check', '明暗标互证'],
    ['identity.blacklist', '身份关键词'],
    ['structure.cover.not_blank', '封面不是空白页'],
    ['identity.pattern.mobile', '手机号码'],
    ['identity.pattern.no_such', 'identity.pattern.no_such'],
    ['paragraph.alignment@toc', '对齐·目录'],
    ['font.size@elsewhere', '字号·elsewhere'],
    ['table.header_repeat', '标题行重复'],
    ['layout.figure_alignment', '图表未居中'],
    ['identity.drawing_text.unread', '图形文字未检查'],
  ];
  for (const [id, name] of cases) assert.equal(m.ruleName(id), name, id);
  assert.equal(Object.keys(ribbon.ENGINE_RULE_NAMES).length, 93);
});

test('every icon the ribbon asks for is in the icon set', () => {
  const icons = require(path.join(__dirname, '..', '..', 'src', 'ui', 'icons.js'));
  const missing = ribbon.iconNames().filter((name) => !icons.names.includes(name));
  assert.deepEqual(missing, []);
  for (const name of ['word', 'excel', 'reveal', 'copy', 'chevron', 'docx', 'close', 'folder']) {
    assert.ok(icons.names.includes(name), name);
  }
  assert.match(icons.icon('no-such-icon'), /<rect x="5" y="5" width="14" height="14" rx="2"\/>/);
  assert.match(icons.icon('bold'), /^<svg[^>]* viewBox="0 0 24 24"[^>]* aria-hidden="true"/);
});
