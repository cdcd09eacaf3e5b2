// The result pane's pure parts: location lines, part labels, copy or guide, and the batch
// summary.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', 'src', 'ui');
const view = require(path.join(UI, 'result_view.js'));

test('part labels', () => {
  const cases = [
    ['document', '正文'], ['docProps', '文档属性'], ['comments', '批注'], ['header', '页眉'],
    ['header2', '页眉'], ['footer1', '页脚'], ['footnotes', '脚注'], ['footnote3', '脚注'],
    ['endnotes', '尾注'], ['endnote', '尾注'], ['', ''], ['settings', 'settings'],
    ['headers', 'headers'],
  ];
  for (const [part, label] of cases) assert.equal(view.partLabel(part), label, part);
});

test('the location line drops the paragraph number that where already carries', () => {
  const cases = [
    [{ part: 'document', where: '第二章 > 2.1 概述 > 第3段', para_index: 2 },
      '正文 · 第二章 > 2.1 概述 · 第 3 段'],
    [{ part: 'document', where: '第二章 >  第 12 段 ', para_index: 11 }, '正文 · 第二章 · 第 12 段'],
    [{ part: 'document', where: '第3段', para_index: 2 }, '正文 · 第 3 段'],
    [{ part: 'document', where: '正文 第1段', para_index: 0 }, '正文 · 第 1 段'],
    [{ part: 'document', where: '封面', para_index: null }, '正文 · 封面'],
    [{ part: '', where: '全文', para_index: 0 }, '全文 · 第 1 段'],
    [{ part: 'header2', where: '第一节', para_index: 0 }, '页眉'],
    [{ part: 'docProps', where: 'creator' }, '文档属性'],
  ];
  for (const [example, line] of cases) assert.equal(view.exampleWhere(example), line);
});

test('an example offers a copy button for findable text and a guide elsewhere', () => {
  const cases = [
    [{ part: 'document', preview: '投标人：甲公司', where: '第一章 > 第2段' },
      { kind: 'copy', text: '投标人：甲公司' }],
    [{ part: 'document', preview: '修订会话标识 rsid', where: '修订会话标识 rsid' }, { kind: 'none' }],
    [{ part: 'document', preview: '', where: 'x' }, { kind: 'none' }],
    [{ part: 'docProps', preview: '张三' },
      { kind: 'guide', text: '在 Word 里：文件 → 信息 → 检查文档，清除文档属性和个人信息' }],
    [{ part: 'header2', preview: '甲公司' },
      { kind: 'guide', text: '这处在页眉里：在 Word 里双击页眉区域即可查看和修改' }],
    [{ part: 'footer1', preview: '' },
      { kind: 'guide', text: '这处在页脚里：在 Word 里双击页脚区域即可查看和修改' }],
    [{ part: 'comments', preview: '请核对' }, { kind: 'copy', text: '请核对' }],
    [{ part: 'footnotes', preview: '' }, { kind: 'none' }],
  ];
  for (const [example, action] of cases) assert.deepEqual(view.copyOrGuide(example), action);
});

function group(rule_id, total, severities) {
  return { rule_id, total, advice: '', examples: severities.map((severity) => ({ severity })) };
}

test('the batch summary adds counts and orders rules by severity, total, then id', () => {
  const rows = [
    { ok: true, name: '甲.docx', counts: { blocking: 1, major: 2, minor: 0, review: 1 }, groups: [
      group('font.size.body', 4, ['minor', 'major']),
      group('identity.blacklist', 1, ['blocking']),
      group('structure.pages.review', 1, []),
    ] },
    { ok: false, name: '', error: '找不到这个文件' },
    { ok: true, name: '乙.docx', counts: { blocking: 0, major: 3, minor: 5 }, groups: [
      group('font.size.body', 2, ['major']),
      group('page.margin.left', 6, ['major']),
      group('a.rule', 6, ['major', 'odd']),
    ] },
  ];
  const summary = view.batchSummary(rows);
  assert.equal(summary.head, '共 3 份文档 · 2 份完成 · 1 份失败 · 合计 12 处问题');
  assert.deepEqual(summary.counts, { blocking: 1, major: 5, minor: 5, review: 1 });
  assert.deepEqual(summary.lines.map((l) => [l.rule_id, l.severity, l.total, l.docs]), [
    ['identity.blacklist', 'blocking', 1, 1],
    ['a.rule', 'major', 6, 1],
    ['font.size.body', 'major', 6, 2],
    ['page.margin.left', 'major', 6, 1],
    ['structure.pages.review', 'review', 1, 1],
  ]);
  assert.equal(view.batchSummary([rows[0], rows[2]]).head, '共 2 份文档 · 2 份完成 · 合计 12 处问题');
});

test('an open refused for want of an output folder asks for one and is repeated once', async () => {
  const sent = [];
  let refuse = true;
  const shown = [];
  let asked = 0;
  const opener = view.createResultOpener((command, payload) => {
    sent.push([command, payload]);
    if (command === 'reveal') return Promise.reject(new Error('找不到结果文件'));
    return refuse ? Promise.reject(new Error('NEED_OUTPUT_DIR:/home/甲/.cache')) : Promise.resolve(null);
  }, () => { asked += 1; }, (message) => shown.push(message));

  await opener.open('open_path', { which: 'xlsx' });
  assert.equal(asked, 1);
  assert.deepEqual(shown, []);
  refuse = false;
  await opener.retry();
  await opener.retry();
  assert.deepEqual(sent, [['open_path', { which: 'xlsx' }], ['open_path', { which: 'xlsx' }]]);
  await opener.open('reveal', { index: 1 });
  assert.deepEqual(shown, ['找不到结果文件']);
  assert.equal(asked, 1);
});
