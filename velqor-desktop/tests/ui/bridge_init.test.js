// The page half of the bridge, run as the web view runs it: in a fresh context whose window
// records what the page posts and dispatches DOM events.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SCRIPT = fs.readFileSync(
  path.join(__dirname, '..', '..', 'src', 'bridge', 'page', 'bridge_init.js'), 'utf8');

// The page's timers on a clock the test moves by hand.
function fakeClock() {
  let now = 0;
  let next = 1;
  const timers = new Map();
  return {
    setTimeout(fn, ms) { timers.set(next, { at: now + ms, fn }); return next++; },
    clearTimeout(handle) { timers.delete(handle); },
    advance(ms) {
      now += ms;
      for (const [handle, timer] of [...timers].sort((a, b) => a[1].at - b[1].at)) {
        if (timer.at > now || !timers.has(handle)) continue;
        timers.delete(handle);
        timer.fn();
      }
    },
    get pending() { return timers.size; },
  };
}

function loadBridge() {
  const posted = [];
  const target = new EventTarget();
  const clock = fakeClock();
  const window = {
    ipc: { postMessage: (text) => posted.push(text) },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    dispatchEvent: target.dispatchEvent.bind(target),
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
  };
  const context = vm.createContext({ window, CustomEvent, Map, Promise, JSON, Error, String, RegExp, Object });
  vm.runInContext(SCRIPT, context);
  return { window, posted, clock };
}

// Whether the promise has settled by now, and how.
async function state(promise) {
  const marker = {};
  const outcome = await Promise.race([
    promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, value: error.message })),
    new Promise((resolve) => setImmediate(() => resolve(marker))),
  ]);
  return outcome === marker ? 'pending' : outcome;
}

test('requests are numbered 1, 2, 3 per page load and posted as JSON text', () => {
  const { window, posted } = loadBridge();
  window.velqor.call('catalog');
  window.velqor.call('check', { path: '/甲.docx' });
  window.velqor.call('cancel', null);
  assert.deepEqual(posted.map((text) => JSON.parse(text)), [
    { id: 1, command: 'catalog', payload: {} },
    { id: 2, command: 'check', payload: { path: '/甲.docx' } },
    { id: 3, command: 'cancel', payload: {} },
  ]);
  assert.equal(posted[0], '{"id":1,"command":"catalog","payload":{}}');
  const fresh = loadBridge();
  fresh.window.velqor.call('app_info');
  assert.equal(JSON.parse(fresh.posted[0]).id, 1);
});

test('a reply resolves or rejects its own request only', async () => {
  const { window } = loadBridge();
  const first = window.velqor.call('catalog', {});
  const second = window.velqor.call('check', {});
  window.__velqorReply(2, false, '上一次检查还没结束');
  window.__velqorReply(1, true, { categories: [] });
  assert.deepEqual(await first, { categories: [] });
  await assert.rejects(second, (error) => {
    assert.ok(error instanceof Error);
    assert.equal(error.message, '上一次检查还没结束');
    return true;
  });
});

test('replies for unknown or settled ids are ignored', async () => {
  const { window } = loadBridge();
  const call = window.velqor.call('app_info', {});
  window.__velqorReply(0, false, '未知命令：');
  window.__velqorReply(99, true, null);
  window.__velqorReply(1, true, 'first');
  window.__velqorReply(1, false, 'second');
  assert.equal(await call, 'first');
});

test('a non-text error value becomes the message text', async () => {
  const { window } = loadBridge();
  const call = window.velqor.call('x', {});
  window.__velqorReply(1, false, 42);
  await assert.rejects(call, { message: '42' });
});

test('events are dispatched on window as CustomEvents with their detail', () => {
  const { window } = loadBridge();
  const seen = [];
  window.addEventListener('velqor-progress', (event) => seen.push([event.type, event.detail]));
  window.addEventListener('velqor-error', (event) => seen.push([event.type, event.detail]));
  window.__velqorEvent('velqor-progress', { fraction: 0.08, text: '正在读取文档…' });
  window.__velqorEvent('velqor-error', '只支持 .docx 文件。');
  window.__velqorEvent('velqor-drop', { path: '/a.docx' });
  assert.deepEqual(seen, [
    ['velqor-progress', { fraction: 0.08, text: '正在读取文档…' }],
    ['velqor-error', '只支持 .docx 文件。'],
  ]);
});

test('a request that cannot be posted rejects and leaves nothing pending', async () => {
  const { window } = loadBridge();
  window.ipc.postMessage = () => { throw new Error('no host'); };
  await assert.rejects(window.velqor.call('catalog'), { message: 'no host' });
  window.ipc.postMessage = () => {};
  const next = window.velqor.call('catalog');
  window.__velqorReply(1, true, 'stale');
  window.__velqorReply(2, true, 'fresh');
  assert.equal(await next, 'fresh');
});

test('the host\'s reply scripts evaluate in the page as sent', async () => {
  const { window } = loadBridge();
  const context = vm.createContext({ window });
  const call = window.velqor.call('check', {});
  vm.runInContext(
    'window.__velqorReply(1, true, {"docx_name":"甲\\"引号\\\\-带批注.docx","n":1.0});', context);
  // The value was built in the page's own context: compare it as data.
  assert.equal(JSON.stringify(await call), '{"docx_name":"甲\\"引号\\\\-带批注.docx","n":1}');
});

test('the page posts only well-formed text: lone halves of surrogate pairs become U+FFFD', () => {
  const { window, posted } = loadBridge();
  window.velqor.call('check', {
    blacklist: ['公司\ud83d', '\ude00尾', '整个😀', '\\ud83d 是文字'],
    ['键\ud83d']: 1,
  });
  const text = posted[0];
  assert.deepEqual(JSON.parse(text).payload, {
    blacklist: ['公司\ufffd', '\ufffd尾', '整个😀', '\\ud83d 是文字'],
    ['键\ufffd']: 1,
  });
  // No escape in the text stands for half a pair.
  assert.ok(!/\\u[dD][89a-fA-F]/.test(text.replace(/\\\\/g, '').replace(/\\ud83d\\ude00/g, '')));
});

// The probes the page has posted since the last look: requests of app_info, by id.
function probesIn(posted) {
  return posted.splice(0).map((text) => JSON.parse(text)).filter((m) => m.command === 'app_info').map((m) => m.id);
}

test('a reply that never comes ends the wait only once the host does not answer a probe either', async () => {
  const { window, posted, clock } = loadBridge();
  const presets = window.velqor.call('presets_list');
  const picked = window.velqor.call('pick_docx');
  const check = window.velqor.call('check', { path: '/甲.docx' });
  posted.length = 0;
  clock.advance(59999);
  assert.deepEqual(probesIn(posted), []);
  // A minute without an answer: the page asks whether the host is there.
  clock.advance(1);
  assert.deepEqual(probesIn(posted), [4]);
  clock.advance(9999);
  assert.equal(await state(presets), 'pending');
  // No answer to the probe either: the host is gone.
  clock.advance(1);
  assert.deepEqual(await state(presets), { ok: false, value: '程序没有回应，已停止等待' });
  // A dialog and a check wait as long as they take, and ask nothing.
  clock.advance(3600 * 1000);
  assert.deepEqual(probesIn(posted), []);
  assert.equal(await state(picked), 'pending');
  assert.equal(await state(check), 'pending');
  // A late reply finds nothing waiting; the dialog's own reply settles it.
  window.__velqorReply(4, true, { version: '1' });
  window.__velqorReply(1, true, []);
  window.__velqorReply(2, true, null);
  assert.deepEqual(await state(picked), { ok: true, value: null });
  assert.deepEqual(await state(presets), { ok: false, value: '程序没有回应，已停止等待' });
});

test('a cancelled check is waited for as long as the host answers the probes, whatever its answer', async () => {
  const { window, posted, clock } = loadBridge();
  const check = window.velqor.call('check_many', { paths: ['/甲.docx', '/乙.docx', '/丙.docx'] });
  const cancel = window.velqor.call('cancel');
  window.__velqorReply(2, true, null);
  assert.deepEqual(await state(cancel), { ok: true, value: null });
  posted.length = 0;
  // Ten seconds after the cancel the page asks; the host answers, so the check goes on.
  clock.advance(10000);
  assert.deepEqual(probesIn(posted), [3]);
  window.__velqorReply(3, true, { version: '1', os: 'Linux' });
  clock.advance(60000);
  assert.equal(await state(check), 'pending');
  // Asked again every ten seconds; an error is an answer too.
  const asked = probesIn(posted);
  assert.equal(asked.length, 1);
  window.__velqorReply(asked[0], false, '未知命令：app_info');
  clock.advance(10000);
  const again = probesIn(posted);
  assert.equal(again.length, 1);
  window.__velqorReply(again[0], true, {});
  // The document being checked when the cancel came is finished: the answer is taken.
  window.__velqorReply(1, true, { cancelled: true, results: [{ ok: true, name: '甲.docx' }] });
  assert.deepEqual(await state(check), { ok: true, value: { cancelled: true, results: [{ ok: true, name: '甲.docx' }] } });
  assert.equal(clock.pending, 0);
});

test('a document taken out of a running batch leaves the batch untimed: it goes on for the others', async () => {
  const { window, posted, clock } = loadBridge();
  const check = window.velqor.call('check_many', { paths: ['/甲.docx', '/乙.docx'] });
  const removal = window.velqor.call('cancel', { path: '/乙.docx' });
  assert.deepEqual(JSON.parse(posted[1]), { id: 2, command: 'cancel', payload: { path: '/乙.docx' } });
  window.__velqorReply(2, true, null);
  assert.deepEqual(await state(removal), { ok: true, value: null });
  posted.length = 0;
  clock.advance(120000);
  assert.deepEqual(probesIn(posted), []);
  assert.equal(clock.pending, 0);
  assert.equal(await state(check), 'pending');
});

test('one probe serves every request waiting at once, and a host that is gone fails them all', async () => {
  const { window, posted, clock } = loadBridge();
  const check = window.velqor.call('check', {});
  const save = window.velqor.call('preset_save', { name: '甲' });
  window.velqor.call('cancel');
  window.__velqorReply(3, true, null);
  posted.length = 0;
  // The check's probes every ten seconds are answered...
  for (let t = 10000; t < 60000; t += 10000) {
    clock.advance(10000);
    const asked = probesIn(posted);
    assert.equal(asked.length, 1, `at ${t} ms`);
    window.__velqorReply(asked[0], true, {});
  }
  // ...until the minute of the save is up with the check's next one: one probe for both, which
  // goes unanswered.
  clock.advance(10000);
  assert.equal(probesIn(posted).length, 1);
  assert.equal(await state(save), 'pending');
  clock.advance(10000);
  assert.deepEqual(await state(check), { ok: false, value: '程序没有回应，已停止等待' });
  assert.deepEqual(await state(save), { ok: false, value: '程序没有回应，已停止等待' });
  assert.equal(clock.pending, 0);
});

test('a cancelled check that answers in time is answered, and nothing is left timed', async () => {
  const { window, clock } = loadBridge();
  const check = window.velqor.call('check_many', { paths: [] });
  window.velqor.call('cancel');
  window.__velqorReply(2, true, null);
  clock.advance(500);
  window.__velqorReply(1, true, { cancelled: true, results: [] });
  assert.deepEqual(await state(check), { ok: true, value: { cancelled: true, results: [] } });
  assert.equal(clock.pending, 0);
});

// The host's scripts of a long reply, as reply_scripts writes them.
const start = (id, count, value, reply = 1) =>
  `window.__velqorReplyStart(${id}, ${count}, ${JSON.stringify(JSON.stringify(value))}, ${reply});`;
const piece = (id, k, path, items) =>
  `window.__velqorReplyPiece(${id}, ${k}, ${JSON.stringify(path)}, ${JSON.stringify(JSON.stringify(items))});`;

test('a long reply is asked for piece by piece, two ahead, and taken in a turn of its own', async () => {
  const { window, posted, clock } = loadBridge();
  const context = vm.createContext({ window });
  const check = window.velqor.call('check', { path: '/甲.docx' });
  posted.length = 0;
  vm.runInContext(start(1, 3, { groups: [{ rule_id: 'a', examples: [] }], docx_name: '甲.docx' }, 17), context);
  const asked = () => posted.splice(0).map((text) => JSON.parse(text));
  // Each piece is asked for under the reply's own number, which the start brought.
  assert.deepEqual(asked(), [
    { id: 1, command: 'reply_piece', payload: { index: 0, reply: 17 } },
    { id: 1, command: 'reply_piece', payload: { index: 1, reply: 17 } },
  ]);
  vm.runInContext(piece(1, 0, ['groups', 0, 'examples'], [{ n: 1 }, { n: '"引号"\u2028' }]), context);
  assert.deepEqual(asked(), [{ id: 1, command: 'reply_piece', payload: { index: 2, reply: 17 } }]);
  vm.runInContext(piece(1, 1, ['groups'], [{ rule_id: 'b', examples: [] }]), context);
  vm.runInContext(piece(1, 2, ['groups', 1, 'examples'], [{ n: 3 }]), context);
  assert.deepEqual(asked(), []);
  assert.equal(await state(check), 'pending');
  clock.advance(0);
  assert.equal(JSON.stringify(await check), JSON.stringify({
    groups: [{ rule_id: 'a', examples: [{ n: 1 }, { n: '"引号"\u2028' }] }, { rule_id: 'b', examples: [{ n: 3 }] }],
    docx_name: '甲.docx',
  }));
  assert.equal(clock.pending, 0);
});

test('the caller is told once when a long answer starts arriving in pieces, never for a short one', async () => {
  const { window, clock } = loadBridge();
  const context = vm.createContext({ window });
  const told = [];
  const long = window.velqor.call('check', {}, (count) => told.push(['long', count]));
  const short = window.velqor.call('check_many', {}, (count) => told.push(['short', count]));
  vm.runInContext(start(1, 2, { groups: [] }), context);
  assert.deepEqual(told, [['long', 2]]);
  vm.runInContext(piece(1, 0, ['groups'], [1]), context);
  vm.runInContext(piece(1, 1, ['groups'], [2]), context);
  clock.advance(0);
  assert.deepEqual(await long, { groups: [1, 2] });
  vm.runInContext(start(2, 0, { results: [] }), context);
  window.__velqorReply(2, true, { results: [] });
  assert.deepEqual(await short, { results: [] });
  assert.deepEqual(told, [['long', 2]]);
});

test('a long reply whose piece is missing or out of place fails, and one nobody waits for is dropped', async () => {
  const { window, posted, clock } = loadBridge();
  const context = vm.createContext({ window });
  const check = window.velqor.call('check', {});
  vm.runInContext(start(1, 2, { groups: [] }), context);
  vm.runInContext('window.__velqorReplyPiece(1, 0, null, null);', context);
  await assert.rejects(check, { message: '程序的回应不完整，请再试一次' });

  const other = window.velqor.call('check_many', {});
  vm.runInContext(start(2, 1, { results: [] }), context);
  vm.runInContext(piece(2, 0, ['results', 0], [1]), context);
  await assert.rejects(other, { message: '程序的回应不完整，请再试一次' });

  // A start for a request that timed out, or was never made, asks for nothing.
  posted.length = 0;
  vm.runInContext(start(9, 2, { groups: [] }), context);
  assert.deepEqual(posted, []);
  assert.equal(clock.pending, 0);
});

test('a long reply that stops coming gives up like any other', async () => {
  const { window, clock } = loadBridge();
  const context = vm.createContext({ window });
  const check = window.velqor.call('check', {});
  vm.runInContext(start(1, 2, { groups: [] }), context);
  vm.runInContext(piece(1, 0, ['groups'], [1]), context);
  clock.advance(60000);
  assert.equal(await state(check), 'pending');
  clock.advance(10000);
  assert.deepEqual(await state(check), { ok: false, value: '程序没有回应，已停止等待' });
  vm.runInContext(piece(1, 1, ['groups'], [2]), context);
  clock.advance(0);
  assert.equal(clock.pending, 0);
});
