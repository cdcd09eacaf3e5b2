// The numbering editor's rules without a page: the level "＋ 加一级" appends, the conversion of
// plain-text levels kept from older presets, level summaries, and the edits on a ribbon's model.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const ribbon = require(path.join(__dirname, '..', '..', 'src', 'ui', 'ribbon.js'));

// The item as the catalog sends it, with the catalog's three default levels.
const DEFAULT_LEVELS = [
  { format: '一', separators: ['dunhao'] },
  { format: '1.1', separators: ['none', 'space'] },
  { format: '1.1.1', separators: ['none', 'space'] },
];
const CATALOG = { categories: [{ id: 'I', items: [{
  id: 'structure.numbering_style', name: '编号层级规范', modes: ['暗标', '明标'], implemented: true,
  scoped: false, verdict: 'certain', verdict_label: '可确定判定', verdict_note: '',
  params: [{ key: 'value', label: '各级编号', type: 'numbering', default: DEFAULT_LEVELS,
    choices: [], choice_labels: {}, hint: '' }],
}] }] };
const ID = 'structure.numbering_style';

function model() {
  return ribbon.createModel({ catalog: CATALOG, fixedMode: '暗标' });
}
const stored = (m) => (m.selected.has(ID) ? m.selected.get(ID).value : undefined);
const level = (format, ...separators) => ({ format, separators });

test('a new level goes one step deeper than the last and keeps its separators', () => {
  const cases = [
    [[level('1', 'dunhao', 'dot')], level('1.1', 'dunhao', 'dot')],
    [[level('一', 'dunhao'), level('1.1', 'none', 'space')], level('1.1.1', 'none', 'space')],
    [[level('1.1.1', 'space')], level('1.1.1.1', 'space')],
    // The deepest dotted form and the forms without depth repeat themselves.
    [[level('1.1.1.1', 'none', 'space')], level('1.1.1.1', 'none', 'space')],
    [[level('一', 'dunhao')], level('一', 'dunhao')],
    [[level('(1)', 'none')], level('(1)', 'none')],
    [[level('①', 'space')], level('①', 'space')],
    // After a plain-text level the usual second level follows.
    [[level('一', 'dunhao'), '1.1 '], level('1.1', 'none', 'space')],
  ];
  for (const [levels, next] of cases) {
    const before = JSON.stringify(levels);
    assert.deepEqual(ribbon.nextNumberingLevel(levels), next, before);
    assert.equal(JSON.stringify(levels), before, 'the levels themselves are left alone');
  }
  // The new level has separators of its own.
  const source = [level('1', 'dot')];
  ribbon.nextNumberingLevel(source).separators.push('space');
  assert.deepEqual(source[0].separators, ['dot']);
  const six = Array.from({ length: 6 }, () => level('1', 'dot'));
  assert.equal(ribbon.nextNumberingLevel(six), null);
  assert.equal(ribbon.nextNumberingLevel(six.slice(0, 5)).format, '1.1');
});

test('a plain-text level converts by its first piece, or stays as it is', () => {
  const cases = [
    ['一、', level('一', 'dunhao', 'dot')],
    ['十二，总则', level('一', 'dunhao', 'dot')],
    ['〇', level('一', 'dunhao', 'dot')],
    ['3', level('1', 'dunhao', 'dot')],
    ['12、概述', level('1', 'dunhao', 'dot')],
    [' 1.2 标题', level('1.1', 'none', 'space')],
    ['1．2．3', level('1.1.1', 'none', 'space')],
    ['2.10.3.4,附件', level('1.1.1.1', 'none', 'space')],
    ['1.2.3.4.5', null],
    ['1.', null],
    ['1..2', null],
    ['(一)', null],
    ['第一章', null],
    ['一.', null],
    ['①', null],
    ['', null],
  ];
  for (const [text, converted] of cases) {
    assert.deepEqual(ribbon.convertLegacyLevel(text), converted, text);
  }
});

test('a level sums up as its format and the first separator character in table order', () => {
  const cases = [
    [level('一', 'dunhao', 'dot'), '一、'],
    [level('1', 'space', 'dot'), '1.'],
    [level('1.1', 'none', 'space'), '1.1'],
    [level('(一)', 'none'), '(一)'],
    [level('①', 'space'), '①'],
    ['旧写法 1.1', '旧写法 1.1'],
  ];
  for (const [value, summary] of cases) {
    assert.equal(ribbon.numberingSummary(value), summary, JSON.stringify(value));
  }
  const m = model();
  m.setChecked(ID, true);
  assert.deepEqual(m.chips().map((c) => c.text), ['编号层级：一、 / 1.1 / 1.1.1']);
});

test('levels grow to six and shrink to one, storing the whole array each time', () => {
  const m = model();
  assert.equal(m.addNumberingLevel(ID, 'value'), true);
  assert.deepEqual(stored(m), [...DEFAULT_LEVELS, level('1.1.1.1', 'none', 'space')]);
  assert.equal(m.addNumberingLevel(ID, 'value'), true);
  assert.equal(m.addNumberingLevel(ID, 'value'), true);
  assert.equal(stored(m).length, 6);
  assert.equal(m.addNumberingLevel(ID, 'value'), false, 'a seventh level');
  assert.equal(stored(m).length, 6);
  for (let n = 5; n >= 1; n--) {
    assert.equal(m.removeNumberingLevel(ID, 'value'), true);
    assert.equal(stored(m).length, n);
  }
  assert.equal(m.removeNumberingLevel(ID, 'value'), false, 'the last level');
  assert.deepEqual(stored(m), [DEFAULT_LEVELS[0]]);
  // The catalog's default is copied, never changed in place.
  assert.equal(CATALOG.categories[0].items[0].params[0].default.length, 3);
});

test('a level left without a separator is refused; a valid edit stores every level', () => {
  const m = model();
  assert.equal(m.editNumberingLevel(ID, 'value', 1, level('1.1')), false);
  assert.equal(m.selected.has(ID), false, 'an invalid edit selects nothing');
  m.setPayload({ items: { [ID]: { params: { value: [level('一', 'dunhao'), '1.1'] } } } });
  const before = JSON.stringify(stored(m));
  assert.equal(m.editNumberingLevel(ID, 'value', 0, level('(一)')), false);
  assert.equal(JSON.stringify(stored(m)), before, 'stored levels unchanged');
  // Separators are stored in the table's order, whatever order they were ticked in.
  assert.equal(m.editNumberingLevel(ID, 'value', 0, level('(一)', 'none', 'space', 'dunhao')), true);
  assert.deepEqual(stored(m), [level('(一)', 'dunhao', 'space', 'none'), '1.1']);
  assert.equal(m.editNumberingLevel(ID, 'value', 5, level('1', 'dot')), false, 'no such level');
});

test('改为新写法 replaces a convertible plain-text level in the stored array', () => {
  const m = model();
  m.setPayload({ items: { [ID]: { params: { value: ['一、', '1.1', '附件一', level('1', 'dot')] } } } });
  assert.equal(m.convertNumberingLevel(ID, 'value', 1), true);
  assert.deepEqual(stored(m), ['一、', level('1.1', 'none', 'space'), '附件一', level('1', 'dot')]);
  assert.equal(m.convertNumberingLevel(ID, 'value', 2), false, 'not a known form');
  assert.equal(m.convertNumberingLevel(ID, 'value', 3), false, 'already a level object');
  assert.equal(m.convertNumberingLevel(ID, 'value', 0), true);
  assert.deepEqual(m.chips().map((c) => c.text), ['编号层级：一、 / 1.1 / 附件一 / 1.']);
});
