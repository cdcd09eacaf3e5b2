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

function loadBridge() {
  const posted = [];
  const target = new EventTarget();
  const window = {
    ipc: { postMessage: (text) => posted.push(text) },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    dispatchEvent: target.dispatchEvent.bind(target),
  };
  const context = vm.createContext({ window, CustomEvent, Map, Promise, JSON, Error, String });
  vm.runInContext(SCRIPT, context);
  return { window, posted };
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
