// The result pane's pure parts: location lines, part labels, copy or guide, the batch summary,
// the bounded "再显示" button and the head that names whose result is shown.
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
    [{ part: 'docProps', where: 'creator' }, '文档属性'],
  ];
  for (const [example, line] of cases) assert.equal(view.exampleWhere(example), line);
});

test('a header or footer is named as the host names it: by its section and its kind', () => {
  const cases = [
    // A finding in one of its paragraphs.
    [{ part: 'header2', where: '第 2 节偶数页页眉 第1段', para_index: 0 }, '第 2 节偶数页页眉 · 第 1 段'],
    [{ part: 'footer1', where: '首页页脚 第2段', para_index: 1 }, '首页页脚 · 第 2 段'],
    // A finding about the whole story.
    [{ part: 'header1', where: '第 2 节页眉', para_index: 0 }, '第 2 节页眉'],
    [{ part: 'footer3', where: '第 1 节首页页脚', para_index: 0 }, '第 1 节首页页脚'],
    // A story no section names, and one the host sent no name for.
    [{ part: 'header4', where: '页眉 第1段', para_index: 0 }, '页眉 · 第 1 段'],
    [{ part: 'footer2', where: '', para_index: 0 }, '页脚'],
    [{ part: 'header', where: ' 第3段 ' }, '页眉 · 第 3 段'],
  ];
  for (const [example, line] of cases) assert.equal(view.exampleWhere(example), line, example.where);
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
  let opened = 0;
  const opener = view.createResultOpener((command, payload) => {
    sent.push([command, payload]);
    if (command === 'reveal') return Promise.reject(new Error('找不到结果文件'));
    return refuse ? Promise.reject(new Error('NEED_OUTPUT_DIR:/home/甲/.cache')) : Promise.resolve(null);
  }, () => { asked += 1; }, (message) => shown.push(message), () => { opened += 1; });

  await opener.open('open_path', { which: 'xlsx' });
  assert.equal(asked, 1);
  assert.deepEqual(shown, []);
  refuse = false;
  await opener.retry();
  await opener.retry();
  assert.deepEqual(sent, [['open_path', { which: 'xlsx' }], ['open_path', { which: 'xlsx' }]]);
  assert.equal(opened, 1, 'the repeated request opened the file');
  await opener.open('reveal', { index: 1 });
  assert.deepEqual(shown, ['找不到结果文件']);
  assert.equal(asked, 1);
});

test('groups are shown most severe first, in the result\'s order within a severity', () => {
  const groups = [
    group('font.size.body', 41000, ['minor', 'minor']),
    group('paragraph.line_spacing.body', 10974, ['major']),
    group('identity.blacklist', 3, ['blocking']),
    group('structure.pages.review', 1, []),
    group('font.bold.table', 3, ['minor', 'major']),
    group('identity.property', 2, ['blocking', 'review']),
    group('x.unknown', 1, ['odd']),
  ];
  const order = view.orderGroups(groups);
  assert.deepEqual(order.map((e) => [e.group.rule_id, e.severity, e.severities.join(' ')]), [
    ['identity.blacklist', 'blocking', 'blocking'],
    ['identity.property', 'blocking', 'blocking review'],
    ['paragraph.line_spacing.body', 'major', 'major'],
    ['font.bold.table', 'major', 'major minor'],
    ['font.size.body', 'minor', 'minor'],
    ['structure.pages.review', 'review', ''],
    ['x.unknown', 'review', 'review'],
  ]);
  assert.equal(view.groupSeverity(groups[4]), 'major');
  assert.deepEqual(view.orderGroups(undefined), []);
});

test('the button under a group shows a bounded number more, says how many, and where the rest are', () => {
  const cases = [
    // [examples in the result, findings in all, examples shown (the first five when absent), label]
    [15, 1800, undefined, '再显示 10 条示例（全部 1800 处见问题清单）'],
    [12, 12, undefined, '再显示 7 条示例'],
    [50, 51, undefined, '再显示 45 条示例（全部 51 处见问题清单）'],
    // A group of a 全部 result: 274,345 examples beyond the first five, 100 a press.
    [274350, 274350, undefined, '再显示 100 条示例（全部 274350 处见问题清单）'],
    [274350, 274350, 105, '再显示 100 条示例（全部 274350 处见问题清单）'],
    [274350, 274350, 274250, '再显示 100 条示例'],
    [274350, 274350, 274300, '再显示 50 条示例'],
    [10974, 12000, 10905, '再显示 69 条示例（全部 12000 处见问题清单）'],
  ];
  for (const [examples, total, shown, label] of cases) {
    assert.equal(view.moreLabel(examples, total, shown), label, `${examples} / ${total} / ${shown}`);
  }
  assert.deepEqual([[274350, 5], [274350, 274300], [12, 12], [12, 20]].map(([n, shown]) => view.moreCount(n, shown)),
    [100, 50, 0, 0]);
});

// A page state: `chosen` and `checked` are file names, a result of `kind` 'single', 'batch' (one
// row per checked document) or none.
function pageState({ chosen, checked = [], checking = [], kind = null, running = false }) {
  const entry = (name) => ({ path: '/标书/' + name, name, size: 1 });
  const files = chosen.map(entry);
  return {
    file: files.length === 1 ? files[0] : null, files, running,
    checking: checking.map(entry), checked: checked.map(entry),
    result: kind === 'single' ? { counts: {}, groups: [] } : null,
    results: kind === 'batch' ? checked.map((name) => ({ ok: true, name })) : [],
  };
}

test('the result is headed with the documents it belongs to, and says when others wait for the next check', () => {
  const cases = [
    [{ chosen: ['甲.docx'], checked: ['甲.docx'], kind: 'single' }, { title: '「甲.docx」的检查结果', note: '' }],
    [{ chosen: ['甲.docx', '乙.docx'], checked: ['甲.docx', '乙.docx'], kind: 'batch' },
      { title: '2 份文档的检查结果', note: '' }],
    // A document dropped during the check, or just after it.
    [{ chosen: ['甲.docx', '乙.docx'], checked: ['甲.docx'], kind: 'single' },
      { title: '「甲.docx」的检查结果', note: '所选文档已更改：点「开始检查」检查现在所选的 2 份文档。' }],
    [{ chosen: ['丙.docx', '乙.docx', '甲.docx'], checked: ['甲.docx', '乙.docx'], kind: 'batch' },
      { title: '2 份文档的检查结果', note: '所选文档已更改：点「开始检查」检查现在所选的 3 份文档。' }],
    // Another document picked in place of the one checked.
    [{ chosen: ['乙.docx'], checked: ['甲.docx'], kind: 'single' },
      { title: '「甲.docx」的检查结果', note: '所选文档已更改：点「开始检查」检查「乙.docx」。' }],
    // While a check runs: a note only for documents added since it started.
    [{ chosen: ['甲.docx', '乙.docx'], checking: ['甲.docx', '乙.docx'], running: true }, { title: '', note: '' }],
    [{ chosen: ['甲.docx', '乙.docx', '丙.docx'], checking: ['甲.docx', '乙.docx'], running: true },
      { title: '', note: '检查中加入的文档，等这次检查结束后再点「开始检查」检查。' }],
    // No result, or a cancelled one: nothing to head.
    [{ chosen: ['甲.docx'] }, { title: '', note: '' }],
    [{ chosen: ['甲.docx', '乙.docx'], checked: ['甲.docx'] }, { title: '', note: '' }],
  ];
  for (const [state, head] of cases) assert.deepEqual(view.resultHead(pageState(state)), head, JSON.stringify(state));
  const cancelled = pageState({ chosen: ['乙.docx'], checked: ['甲.docx'] });
  cancelled.result = { cancelled: true };
  assert.deepEqual(view.resultHead(cancelled), { title: '', note: '' });
});

test('a result checked with other check items than those set now says so in its head', () => {
  const { itemsKey } = require(path.join(UI, 'page.js'));
  const payload = (items, mode = '暗标') => ({ mode, meta: { project: '甲.docx' }, items });
  const checkedWith = itemsKey(payload({ 'page.size': { params: { value: 'A4' } }, 'font.bold@body': { params: {} } }));
  const ITEMS_NOTE = '检查项已更改：点「开始检查」按现在的检查项检查。';
  const cases = [
    // The same items, set in another order or loaded again from a scheme, under other meta data.
    [{ chosen: ['甲.docx'], checked: ['甲.docx'], kind: 'single' },
      payload({ 'font.bold@body': { params: {} }, 'page.size': { params: { value: 'A4' } } }),
      { title: '「甲.docx」的检查结果', note: '' }],
    // An item added, a parameter changed, everything cleared.
    [{ chosen: ['甲.docx'], checked: ['甲.docx'], kind: 'single' },
      payload({ 'page.size': { params: { value: 'A4' } }, 'font.bold@body': { params: {} }, 'cover.blank': { params: {} } }),
      { title: '「甲.docx」的检查结果', note: ITEMS_NOTE }],
    [{ chosen: ['甲.docx', '乙.docx'], checked: ['甲.docx', '乙.docx'], kind: 'batch' },
      payload({ 'page.size': { params: { value: 'A3' } }, 'font.bold@body': { params: {} } }),
      { title: '2 份文档的检查结果', note: ITEMS_NOTE }],
    [{ chosen: ['乙.docx'], checked: ['甲.docx'], kind: 'single' }, payload({}),
      { title: '「甲.docx」的检查结果', note: '所选文档已更改：点「开始检查」检查「乙.docx」。' + ITEMS_NOTE }],
    // While a check runs there is no result to head.
    [{ chosen: ['甲.docx'], checking: ['甲.docx'], running: true }, payload({}), { title: '', note: '' }],
  ];
  for (const [shape, now, head] of cases) {
    const state = pageState(shape);
    state.checkedItems = checkedWith;
    assert.deepEqual(view.resultHead(state, itemsKey(now)), head, JSON.stringify(now.items));
  }
  // Before the ribbon is built nothing is known of the items set now.
  const state = pageState({ chosen: ['甲.docx'], checked: ['甲.docx'], kind: 'single' });
  state.checkedItems = checkedWith;
  assert.deepEqual(view.resultHead(state, null), { title: '「甲.docx」的检查结果', note: '' });
});
