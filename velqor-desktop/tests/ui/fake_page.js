// Stand-ins for what the page scripts touch in the window, for driving them under node: elements
// found by id that keep what is set on them, a window that carries events, and a bridge whose
// answers the test gives by hand.
'use strict';

const path = require('node:path');

function fakeElement(id) {
  const listeners = {};
  const classes = new Set();
  return {
    id, hidden: true, textContent: '', innerHTML: '', value: '', disabled: false, style: {},
    classList: {
      add: (name) => classes.add(name),
      remove: (name) => classes.delete(name),
      toggle: (name, on) => ((on === undefined ? !classes.has(name) : on) ? classes.add(name) : classes.delete(name)),
      contains: (name) => classes.has(name),
    },
    addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); },
    // Runs the element's listeners of `type` with `event`.
    fire(type, event) { (listeners[type] || []).forEach((fn) => fn(event)); },
    // It holds no elements.
    querySelector: () => null,
    querySelectorAll: () => [],
  };
}

// A document whose getElementById makes each element on first asking; it holds nothing else, and
// carries the events fired on it to its own listeners.
function fakeDocument() {
  const elements = {};
  const listeners = {};
  return {
    elements,
    getElementById: (id) => elements[id] || (elements[id] = fakeElement(id)),
    querySelector: () => null,
    querySelectorAll: () => [],
    addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); },
    fire(type, event) { (listeners[type] || []).forEach((fn) => fn(event)); },
  };
}

// The window the page scripts add their listeners to; installed as the global `window`.
function installWindow() {
  const target = new EventTarget();
  globalThis.window = {
    addEventListener: target.addEventListener.bind(target),
    dispatchEvent: target.dispatchEvent.bind(target),
  };
  return globalThis.window;
}

// A bridge that notes each call and leaves it open: `answer(k, value)` resolves the k-th call,
// `fail(k, message)` rejects it; `arriving(k, count)` tells the k-th call's caller that its
// answer starts arriving in pieces.
function fakeBridge() {
  const calls = [];
  return {
    calls,
    commands: () => calls.map((c) => c.command),
    call(command, payload, whenArriving) {
      return new Promise((resolve, reject) => {
        calls.push({ command, payload, whenArriving, resolve, reject });
      });
    },
    answer: (k, value) => calls[k].resolve(value),
    fail: (k, message) => calls[k].reject(new Error(message)),
    arriving: (k, count) => calls[k].whenArriving(count),
  };
}

// The page as app.js puts it together (without the ribbon), over a fake document, window and
// bridge: {page, state, el (the elements by id), bridge, view, runner, docs}.
function createTestPage() {
  const UI = path.join(__dirname, '..', '..', 'src', 'ui');
  const { createPage } = require(path.join(UI, 'page.js'));
  const { createResultView } = require(path.join(UI, 'result_view.js'));
  const { createRunner } = require(path.join(UI, 'runner.js'));
  const { createDocumentsPane } = require(path.join(UI, 'documents.js'));
  installWindow();
  const doc = fakeDocument();
  globalThis.document = doc;
  const bridge = fakeBridge();
  const page = createPage(doc, bridge);
  const view = createResultView(page);
  const runner = createRunner(page, view);
  const docs = createDocumentsPane(page, view, runner);
  return { page, state: page.state, el: doc.elements, bridge, view, runner, docs };
}

// The whole page as the window starts it (app.js), over a fake document, window and bridge, its
// ribbon built from `catalog` once the host has answered the start's questions: {el (the elements
// by id), doc, bridge, ribbon}.
async function startTestApp(catalog) {
  const UI = path.join(__dirname, '..', '..', 'src', 'ui');
  const ribbonModule = require(path.join(UI, 'ribbon.js'));
  const app = require(path.join(UI, 'app.js'));
  installWindow();
  const doc = fakeDocument();
  globalThis.document = doc;
  const bridge = fakeBridge();
  window.velqor = bridge;
  const started = { el: doc.elements, doc, bridge, ribbon: null };
  globalThis.VelqorRibbon = Object.assign({}, ribbonModule, {
    create: (options) => (started.ribbon = ribbonModule.create(options)),
  });
  app.start();
  const answers = { catalog, app_info: { version: '1.0.0', os: 'Linux' }, output_dir_status: { dir: null, default: '' },
    anchor_limit_get: { value: 15 }, presets_list: [] };
  // Each question is asked once the one before it is answered.
  for (let k = 0; ; k += 1) {
    await settled();
    if (k >= bridge.calls.length) break;
    bridge.answer(k, answers[bridge.calls[k].command]);
  }
  return started;
}

// File entries as the host sends them, one per name.
function entries(...names) {
  return names.map((name, i) => ({ path: '/标书/' + name, name, size: 1024 * (i + 1) }));
}

// The page's clock (performance.now()) held by test `t`: it reads `start` ms until moved on.
// {now(), advance(ms)}: advance returns the new time.
function pageClock(t, start = 1000) {
  let now = start;
  t.mock.method(performance, 'now', () => now);
  return { now: () => now, advance: (ms) => (now += ms) };
}

// Lets the promise callbacks queued so far run.
const settled = () => new Promise((resolve) => setImmediate(resolve));

module.exports = {
  fakeElement, fakeDocument, installWindow, fakeBridge, createTestPage, startTestApp, entries, settled, pageClock,
};
