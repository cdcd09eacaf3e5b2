// The page's pure helpers: sizes, keywords, the merged document list, the progress bar and the
// one HTML escape.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', 'src', 'ui');
const { formatSize } = require(path.join(UI, 'page.js'));
const { mergeFiles } = require(path.join(UI, 'documents.js'));
const { splitKeywords, progressWidth } = require(path.join(UI, 'runner.js'));
const { esc } = require(path.join(UI, 'icons.js'));

test('file sizes read in KB below one MiB and in MB with one decimal from there on', () => {
  const cases = [
    [0, '1 KB'], [1, '1 KB'], [511, '1 KB'], [1536, '2 KB'], [1048575, '1024 KB'],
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
