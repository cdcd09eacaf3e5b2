// The page's pure helpers: sizes, keywords, the merged document list, the progress bar, the
// one HTML escape, when a press may start a check, and the error line's life.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', 'src', 'ui');
const { formatSize, createPage } = require(path.join(UI, 'page.js'));
const { mergeFiles } = require(path.join(UI, 'documents.js'));
const { splitKeywords, progressWidth, clickMayStart, pressTime } = require(path.join(UI, 'runner.js'));
const { esc } = require(path.join(UI, 'icons.js'));
const { fakeDocument } = require('./fake_page.js');

test('file sizes read in KB below one MiB and in MB with one decimal from there on', () => {
  const cases = [
    // An empty document reads as empty; a small one does not.
    [0, '0 KB'], [1, '1 KB'], [511, '1 KB'], [1536, '2 KB'], [1048575, '1024 KB'],
    [1048576, '1.0 MB'], [1572864, '1.5 MB'], [25 * 1048576 + 104858, '25.1 MB'],
  ];
  for (const [bytes, text] of cases) assert.equal(formatSize(bytes), text, `${bytes} bytes`);
});

test('keywords split at white space, ASCII commas, Chinese commas and enumeration commas', () => {
  assert.deepEqual(splitKeywords('某某集团，某某公司、张三'), ['某某集团', '某某公司', '张三']);
  assert.deepEqual(splitKeywords('  甲建工 ,乙集团\t\n丙 '), ['甲建工', '乙集团', '丙']);
  assert.deepEqual(splitKeywords('，、 ,'), []);
  assert.deepEqual(splitKeywords(''), []);
});

test('chosen documents merge without duplicate paths, sorted code unit by code unit', () => {
  const a = { path: 'D:\\b.docx', name: 'b.docx', size: 1 };
  const b = { path: 'D:\\B2.docx', name: 'B2.docx', size: 2 };
  const c = { path: 'D:\\a\\甲.docx', name: '甲.docx', size: 3 };
  const merged = mergeFiles([a], [b, c, { path: 'D:\\b.docx', name: 'again', size: 9 }]);
  assert.deepEqual(merged.map((f) => f.path), ['D:\\B2.docx', 'D:\\a\\甲.docx', 'D:\\b.docx']);
  // The first entry for a path wins; a later duplicate is dropped.
  assert.equal(merged[2].name, 'b.docx');
  // Dropping documents that are all present already leaves the list as it was.
  assert.deepEqual(mergeFiles(merged, [a, c]), merged);
});

test('the progress fill is clamped to 3..100 percent and rounded', () => {
  const cases = [[0, '3%'], [0.02, '3%'], [0.05, '5%'], [0.504, '50%'], [0.995, '100%'],
    [1.7, '100%'], [-1, '3%']];
  for (const [fraction, width] of cases) assert.equal(progressWidth(fraction), width);
});

test('esc replaces the five markup characters and turns none into empty text', () => {
  assert.equal(esc('<img src=x onerror="a()">&\'b\''),
    '&lt;img src=x onerror=&quot;a()&quot;&gt;&amp;&#39;b&#39;');
  assert.equal(esc(null), '');
  assert.equal(esc(undefined), '');
  assert.equal(esc(0), '0');
  assert.equal(esc('&amp;'), '&amp;amp;');
});

test('a press made before the run button turned back into 开始检查, or within 600 ms after, starts nothing', () => {
  const cases = [
    // [the press's timeStamp, when the button turned back, may start]
    // Made while the check ran, reaching the page late.
    [1200.5, 1300, false],
    // Made as the button turned back and up to 600 ms after: aimed at 取消检查.
    [1300, 1300, false],
    [1400, 1300, false],
    [1899.9, 1300, false],
    // From then on, meant for a new check.
    [1900, 1300, true],
    [9000, 1300, true],
    // No check has ended on this page.
    [1200, -Infinity, true],
    [40, -Infinity, true],
    // Events without a time of their own.
    [0, 1300, true],
    [undefined, 1300, true],
    [NaN, 1300, true],
  ];
  for (const [time, idleSince, may] of cases) assert.equal(clickMayStart(time, idleSince), may, `${time} / ${idleSince}`);
});

test('a press reached the page at the time WebKit gave it, never later than the page\'s clock', () => {
  const cases = [
    // [the event's timeStamp, the page's clock when its handler runs, when it reached the page]
    // Held up behind a busy page: it keeps its time.
    [1000, 1900, 1000],
    [1900, 1900, 1900],
    // Stamped by the X server's clock, which reads ahead of the page's.
    [1950, 1900, 1900],
    // Events without a time of their own.
    [0, 1900, 0],
    [undefined, 1900, 0],
    [NaN, 1900, 0],
    [-5, 1900, 0],
  ];
  for (const [stamp, now, reached] of cases) assert.equal(pressTime({ timeStamp: stamp }, now), reached, `${stamp} at ${now}`);
});

// A page over stand-in elements and a bridge whose answers the test sets per command.
function fakePage() {
  const doc = fakeDocument();
  const elements = doc.elements;
  const answers = {};
  const bridge = {
    call: (command) => {
      const answer = answers[command];
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    },
  };
  const page = createPage(doc, bridge);
  const shown = () => (elements.error.hidden ? '' : elements.error.textContent);
  return { page, answers, shown };
}

test('an error goes away on the next success of the same kind of action, and stays otherwise', async () => {
  const { page, answers, shown } = fakePage();
  const ignore = () => {};
  const conflict = '方案名「a?b」与已有方案「a:b」冲突';
  answers.preset_save = new Error(conflict);
  await page.call('preset_save', { name: 'a?b' }).catch(ignore);
  assert.equal(shown(), conflict);
  // Successes of other kinds leave it for the user to read.
  answers.check = { counts: {} };
  answers.presets_list = [];
  answers.pick_docx = null;
  await page.call('check', {});
  await page.call('presets_list');
  assert.equal(shown(), conflict);
  // A save under another name, or a scheme applied, shows the cause is gone.
  answers.preset_save = null;
  await page.call('preset_save', { name: '乙' });
  assert.equal(shown(), '');
  answers.preset_save = new Error(conflict);
  await page.call('preset_save', { name: 'a?b' }).catch(ignore);
  answers.preset_load = { items: {} };
  await page.call('preset_load', { name: '乙' });
  assert.equal(shown(), '');

  // A dialog the user closed is no success; one that picked is.
  answers.pick_folder = new Error('打开文件夹失败');
  await page.call('pick_folder').catch(ignore);
  answers.pick_folder = null;
  await page.call('pick_folder');
  assert.equal(shown(), '打开文件夹失败');
  answers.pick_docx_many = [{ path: '/甲.docx', name: '甲.docx', size: 1 }];
  await page.call('pick_docx_many');
  assert.equal(shown(), '');

  // A message the page shows itself belongs to no command: a success leaves it.
  page.showError('复制失败，请手动复制定位文字：甲');
  answers.preset_save = null;
  await page.call('preset_save', { name: '丙' });
  page.succeeded('open');
  assert.equal(shown(), '复制失败，请手动复制定位文字：甲');
});

test('a removed document takes its own row of a batch, also of one cancelled before it was reached', () => {
  const { dropFromResult } = require(path.join(UI, 'page.js'));
  const doc = (name) => ({ path: '/标书/' + name, name, size: 1 });
  // A batch of four cancelled during the third document: rows for the first two, which stood
  // first and second in the host's answer.
  const batch = () => ({ result: null, checked: ['甲', '乙', '丙', '丁'].map(doc), checkedItems: 'k',
    results: [{ name: '甲' }, { name: '乙' }], rowIndexes: [0, 1] });
  const cases = [
    // [removed, rows left with their indexes, documents the result still belongs to]
    [['丙'], ['甲#0', '乙#1'], ['甲', '乙', '丁']],
    [['甲'], ['乙#1'], ['乙', '丙', '丁']],
    [['乙', '丁'], ['甲#0'], ['甲', '丙']],
    [['戊'], ['甲#0', '乙#1'], ['甲', '乙', '丙', '丁']],
    // No row left: the result is gone, unfinished documents and all.
    [['甲', '乙'], [], []],
  ];
  for (const [removed, rows, checked] of cases) {
    const state = batch();
    dropFromResult(state, removed.map(doc));
    assert.deepEqual({ rows: state.results.map((r, i) => `${r.name}#${state.rowIndexes[i]}`), checked: state.checked.map((d) => d.name) },
      { rows, checked }, removed.join(' '));
    assert.equal(state.checkedItems, rows.length ? 'k' : null);
  }
});
