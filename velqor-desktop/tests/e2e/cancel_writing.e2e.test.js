// A cancel while the outputs of a large result are written, in the real window: the progress line
// moves on through the writing, a click on 取消检查 there is answered at once, and no output file
// or temporary file is left in the output folder. The document is the large generated bid with
// its body repeated, checked with 每类问题最多批注 = 全部, so that writing takes seconds.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const { startProgram, ROOT } = require('./program.js');

// The large generated bid; CI keeps the shared folder beside the clone.
const LARGE_BID = path.join(ROOT, '..', 'shared', 'bench', 'bid-xl.docx');
// Times the bid's body is repeated: about 120,000 findings, some seconds of writing.
const BODY_COPIES = 3;
// The longest a cancel may take to be answered.
const ANSWER_LIMIT_MS = 500;
const WRITING_TEXT = '正在写出批注与清单…';

let program;
let session;
let user;

before(async () => {
  if (!fs.existsSync(LARGE_BID)) return;
  program = await startProgram();
  ({ session, user } = program);
});

after(async () => {
  if (program) await program.stop();
});

// The entries of a ZIP archive (no ZIP64, as a .docx is): name, method, CRC-32, sizes, the
// stored data and the external attributes.
function readZip(bytes) {
  let end = bytes.length - 22;
  while (end >= 0 && bytes.readUInt32LE(end) !== 0x06054b50) end -= 1;
  assert.ok(end >= 0, 'an end of central directory');
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const entries = [];
  for (let i = 0; i < count; i += 1) {
    const nameLength = bytes.readUInt16LE(at + 28);
    const extraLength = bytes.readUInt16LE(at + 30);
    const commentLength = bytes.readUInt16LE(at + 32);
    const local = bytes.readUInt32LE(at + 42);
    const compressedSize = bytes.readUInt32LE(at + 20);
    const dataStart = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    entries.push({
      name: bytes.subarray(at + 46, at + 46 + nameLength),
      flags: bytes.readUInt16LE(at + 8),
      method: bytes.readUInt16LE(at + 10),
      crc: bytes.readUInt32LE(at + 16),
      size: bytes.readUInt32LE(at + 24),
      external: bytes.readUInt32LE(at + 38),
      data: bytes.subarray(dataStart, dataStart + compressedSize),
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

function crc32(bytes) {
  let crc = ~0;
  for (let i = 0; i < bytes.length; i += 1) {
    crc ^= bytes[i];
    for (let k = 0; k < 8; k += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function writeZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const e of entries) {
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(e.flags & 0x0800, 6);
    local.writeUInt16LE(e.method, 8);
    local.writeUInt32LE(0x00210000, 10);
    local.writeUInt32LE(e.crc, 14);
    local.writeUInt32LE(e.data.length, 18);
    local.writeUInt32LE(e.size, 22);
    local.writeUInt16LE(e.name.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(e.flags & 0x0800, 8);
    central.writeUInt16LE(e.method, 10);
    central.writeUInt32LE(0x00210000, 12);
    central.writeUInt32LE(e.crc, 16);
    central.writeUInt32LE(e.data.length, 20);
    central.writeUInt32LE(e.size, 24);
    central.writeUInt16LE(e.name.length, 28);
    central.writeUInt32LE(e.external, 38);
    central.writeUInt32LE(offset, 42);
    locals.push(local, e.name, e.data);
    centrals.push(central, e.name);
    offset += 30 + e.name.length + e.data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// The bid with its body (everything before the final section properties) repeated.
function repeatedBid(source, copies, target) {
  const entries = readZip(fs.readFileSync(source));
  const main = entries.find((e) => e.name.toString() === 'word/document.xml');
  const text = (main.method === 8 ? zlib.inflateRawSync(main.data) : main.data).toString('utf8');
  const start = text.indexOf('<w:body>') + '<w:body>'.length;
  const end = text.lastIndexOf('<w:sectPr');
  const repeated = Buffer.from(text.slice(0, start) + text.slice(start, end).repeat(copies) + text.slice(end), 'utf8');
  Object.assign(main, { method: 8, crc: crc32(repeated), size: repeated.length,
    data: zlib.deflateRawSync(repeated, { level: 1 }) });
  fs.writeFileSync(target, writeZip(entries));
}

test('a cancel while the outputs are written is answered at once and leaves no file', async (t) => {
  if (!fs.existsSync(LARGE_BID)) {
    t.skip(`no large bid at ${LARGE_BID} (the shared folder beside the clone)`);
    return;
  }
  const input = path.join(user.home, 'input', '大标书.docx');
  repeatedBid(LARGE_BID, BODY_COPIES, input);

  // Outputs into the default folder, every finding a comment.
  const folder = await session.executeAsync(`var done = arguments[0];
    window.velqor.call('output_dir_use_default', {}).then(function (a) { done(a.dir); }, function (e) { done(null); });`);
  assert.ok(folder, 'an output folder');
  await session.execute(`var s = document.getElementById('anchor-limit'); s.value = '0';
    s.dispatchEvent(new Event('change', {bubbles: true}));`);
  await session.waitFor('the comment limit 全部', `var done = false;
    window.velqor.call('anchor_limit_get', {}).then(function (a) { window.__e2eLimit = a && a.value; });
    return window.__e2eLimit === 0;`);

  const entry = { path: input, name: '大标书.docx', size: fs.statSync(input).size };
  await session.execute("window.__velqorEvent('velqor-drop', arguments[0]);", entry);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");

  // The page notes, with their times, every width the bar takes under the writing's text, the
  // click on the button, and when the cancel is answered.
  await session.execute(`
    var writing = arguments[0];
    var seen = {widths: [], clicked: null, answered: null};
    window.__e2eSeen = seen;
    var fill = document.getElementById('progress-fill');
    var text = document.getElementById('progress-text');
    new MutationObserver(function () {
      if (text.textContent !== writing) return;
      var w = fill.style.width;
      if (seen.widths[seen.widths.length - 1] !== w) seen.widths.push(w);
    }).observe(document.getElementById('progress'), {attributes: true, childList: true, characterData: true, subtree: true});
    document.getElementById('run').addEventListener('click', function () {
      if (seen.clicked === null && document.getElementById('run').textContent === '取消检查') seen.clicked = performance.now();
    }, true);
    var note = document.getElementById('status-note');
    new MutationObserver(function () {
      if (seen.answered === null && note.textContent === '已取消') seen.answered = performance.now();
    }).observe(note, {childList: true, characterData: true, subtree: true});`, WRITING_TEXT);
  await session.click('#run');

  // The line moves while the outputs are written: two widths under the writing's text.
  await session.waitFor('the writing under way', `return window.__e2eSeen.widths.length >= 2 ||
    document.getElementById('run').textContent === '开始检查';`, 180000);
  assert.ok((await session.execute('return window.__e2eSeen.widths.length;')) >= 2,
    'the line moved while the outputs were written');
  await session.click('#run');
  await session.waitFor('the cancel answered', `return window.__e2eSeen.answered !== null &&
    document.getElementById('run').textContent === '开始检查';`, 60000);
  const seen = await session.execute('return window.__e2eSeen;');
  const answer = Math.round(seen.answered - seen.clicked);
  t.diagnostic(`writing widths before the cancel: ${seen.widths.join(' ')}; answered in ${answer} ms`);
  assert.ok(seen.clicked !== null, 'the cancel was clicked while the check ran');
  assert.ok(answer < ANSWER_LIMIT_MS, `the cancel was answered in ${answer} ms`);
  assert.equal(await session.execute("return document.getElementById('result').hidden;"), true);
  // Nothing in the output folder: no copy, no workbook, no temporary file, no placeholder.
  assert.deepEqual(fs.existsSync(folder) ? fs.readdirSync(folder) : [], []);
});
