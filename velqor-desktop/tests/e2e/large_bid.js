// The large generated bid of the shared bench folder, and larger bids made from it by repeating
// its body, for the window tests of large results. CI keeps the shared folder beside the clone;
// where it is absent the tests that need it are skipped.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const { ROOT } = require('./program.js');

const LARGE_BID = path.join(ROOT, '..', 'shared', 'bench', 'bid-xl.docx');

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

// Whether the large bid is there; skips the test `t` with a note when it is not.
function haveLargeBid(t) {
  if (fs.existsSync(LARGE_BID)) return true;
  t.skip(`no large bid at ${LARGE_BID} (the shared folder beside the clone)`);
  return false;
}

module.exports = { LARGE_BID, repeatedBid, haveLargeBid };
