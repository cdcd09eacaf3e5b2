// Keys held down on the page: Enter and Space act on a focused button, box, tab or link once
// however long they are held, as on a desktop button, also when Ctrl is let go before Enter; the
// next press after they were let go acts as ever; in a text field they type.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { startTestApp, entries, pageClock } = require('./fake_page.js');

const { pressedByKeys, createHeldKeys } = require(path.join(__dirname, '..', '..', 'src', 'ui', 'app.js'));

test('Enter and Space act on buttons, boxes, tabs, links, lists and summaries, not on text fields', () => {
  const withRole = (tagName, role) => ({ tagName, getAttribute: (name) => (name === 'role' ? role : null) });
  const cases = [
    // [the element, whether Enter and Space act on it]
    [{ tagName: 'BUTTON', type: 'button' }, true],
    [{ tagName: 'INPUT', type: 'checkbox' }, true],
    [{ tagName: 'INPUT', type: 'radio' }, true],
    [{ tagName: 'INPUT', type: 'file' }, true],
    [{ tagName: 'INPUT', type: 'submit' }, true],
    [{ tagName: 'SELECT' }, true],
    [{ tagName: 'SUMMARY' }, true],
    [{ tagName: 'A' }, true],
    [withRole('BUTTON', 'tab'), true],
    // The scheme cards.
    [withRole('DIV', 'button'), true],
    [{ tagName: 'INPUT', type: 'text' }, false],
    [{ tagName: 'INPUT', type: 'number' }, false],
    [{ tagName: 'INPUT', type: 'search' }, false],
    [{ tagName: 'TEXTAREA' }, false],
    [{ tagName: 'DIV', isContentEditable: true }, false],
    [withRole('DIV', 'status'), false],
    [{ tagName: 'BODY' }, false],
    [null, false],
  ];
  for (const [el, acted] of cases) assert.equal(pressedByKeys(el), acted, JSON.stringify(el));
});

test('Enter or Space pressed again before it was let go is held, whether or not the web view calls it a repeat', () => {
  const cases = [
    // [what happens, the events in order ([type, key, the web view's repeat flag, when in ms]),
    // whether each keydown is Enter or Space held down]
    ['Enter pressed, repeated, let go and pressed again',
      [['keydown', 'Enter', false, 0], ['keydown', 'Enter', true, 660], ['keydown', 'Enter', true, 700],
        ['keyup', 'Enter', false, 720], ['keydown', 'Enter', false, 800]],
      [false, true, true, false]],
    // The web view sends the first Enter after Ctrl's release as a new press.
    ['Ctrl+Enter pressed, Ctrl let go first',
      [['keydown', 'Control', false, 0], ['keydown', 'Enter', false, 0], ['keyup', 'Control', false, 500],
        ['keydown', 'Enter', false, 660], ['keydown', 'Enter', true, 700], ['keyup', 'Enter', false, 2500],
        ['keydown', 'Enter', false, 2600]],
      [false, false, true, true, false]],
    ['Space held, Enter pressed meanwhile',
      [['keydown', ' ', false, 0], ['keydown', ' ', true, 660], ['keydown', 'Enter', false, 680],
        ['keydown', ' ', false, 700], ['keyup', ' ', false, 800], ['keydown', ' ', false, 900]],
      [false, true, false, true, false]],
    // Pressed before the window had the focus.
    ['only the repeats reach the page', [['keydown', 'Enter', true, 0], ['keydown', 'Enter', true, 40]], [true, true]],
    // Let go while another window had the focus.
    ['the page loses the focus while Enter is down',
      [['keydown', 'Enter', false, 0], ['blur'], ['keydown', 'Enter', false, 100]], [false, false]],
    // Let go in a popup menu.
    ['Enter not seen to come up, pressed again 1.5 s later',
      [['keydown', 'Enter', false, 0], ['keydown', 'Enter', false, 1500]], [false, false]],
    ['other keys are never held',
      [['keydown', 'Escape', false, 0], ['keydown', 'Escape', true, 660], ['keydown', 'a', true, 700]],
      [false, false, false]],
  ];
  for (const [what, events, expected] of cases) {
    const keys = createHeldKeys();
    const held = [];
    // The page's clock starts at 1000 ms.
    for (const [type, key, repeat, at] of events) {
      if (type === 'blur') keys.forget();
      else if (type === 'keyup') keys.released({ key, timeStamp: 1000 + at });
      else held.push(keys.pressed({ key, repeat, timeStamp: 1000 + at }));
    }
    assert.deepEqual(held, expected, what);
  }
});

// The web view under the page, as it takes the keys on the focused element `target`: a keydown
// goes to the page first. One the page did not cancel types a space in a text field; on a control
// Enter clicks at once, and Space makes the control pressed, to click it when let go.
function webView(doc) {
  let pressed = null;
  const send = (type, target, key, repeat, ctrlKey) => {
    const event = { type, target, key, code: '', repeat, ctrlKey, metaKey: false, altKey: false,
      timeStamp: performance.now(), defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
    doc.fire(type, event);
    return event;
  };
  const click = (target) => target.fire('click', { type: 'click', target, timeStamp: performance.now() });
  return {
    keydown(target, key, repeat, ctrlKey) {
      if (send('keydown', target, key, repeat, ctrlKey).defaultPrevented) return;
      if (target.tagName === 'INPUT' && target.type === 'text') {
        if (key === ' ') target.value += ' ';
      } else if (key === 'Enter') {
        click(target);
      } else if (key === ' ') {
        pressed = target;
      }
    },
    keyup(target, key) {
      send('keyup', target, key, false, false);
      if (key !== ' ' || pressed !== target) return;
      pressed = null;
      click(target);
    },
  };
}

// Holds `key` down on `target` for `ms` as the X server repeats a held key: the press, a repeat
// every 40 ms from 660 ms on, then the key let go. With `ctrlUpAt`, Ctrl is down at the press and
// let go that many ms after it: the web view sends the next repeat as a new press. Returns the
// number of keydowns.
function hold(view, clock, target, key, ms, ctrlUpAt = null) {
  const pressed = clock.now();
  let ctrl = ctrlUpAt !== null;
  view.keydown(target, key, false, ctrl);
  let count = 1;
  for (let at = 660; at <= ms; at += 40) {
    let repeat = true;
    if (ctrl && at > ctrlUpAt) {
      clock.advance(pressed + ctrlUpAt - clock.now());
      view.keyup(target, 'Control');
      ctrl = false;
      repeat = false;
    }
    clock.advance(pressed + at - clock.now());
    view.keydown(target, key, repeat, ctrl);
    count += 1;
  }
  clock.advance(pressed + ms - clock.now());
  view.keyup(target, key);
  return count;
}

// One item the ribbon can set, as the host's catalog sends it.
const CATALOG = { categories: [{ id: 'A', items: [{ id: 'page.size', name: '纸张尺寸', modes: ['暗标', '明标'],
  implemented: true, scoped: false, verdict: 'certain', verdict_label: '可确定判定', verdict_note: '',
  params: [{ key: 'value', label: '纸张', type: 'choice', default: 'A4', choices: ['A4', 'A3'], choice_labels: {}, hint: '' }] }] }] };

// The started page with one document chosen and one check item set, its two buttons and the
// keywords field as the elements they are.
async function startPage() {
  const page = await startTestApp(CATALOG);
  const $ = (id) => page.doc.getElementById(id);
  Object.assign($('run'), { tagName: 'BUTTON', type: 'button' });
  Object.assign($('clear-rules'), { tagName: 'BUTTON', type: 'button' });
  Object.assign($('blacklist'), { tagName: 'INPUT', type: 'text' });
  window.dispatchEvent(new CustomEvent('velqor-drop', { detail: entries('甲.docx')[0] }));
  page.ribbon.setPayload({ mode: '暗标', items: { 'page.size': { params: { value: 'A3' } } } });
  return page;
}

test('Enter or Space held on a focused button acts once; the next press after it was let go acts as ever', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const clock = pageClock(t);
  const cases = [
    // [the button, the key, when Ctrl is let go (null: not down); the commands sent, the two
    // buttons and the items set once the key is let go, and the same once Enter is pressed again
    // 0.7 s later, well within a repeat's time of the last keydown]
    ['run', 'Enter', null, [['check'], '取消检查', '清除检查规则', 1], [['check', 'cancel'], '正在取消…', '清除检查规则', 1]],
    ['run', 'Enter', 500, [['check'], '取消检查', '清除检查规则', 1], [['check', 'cancel'], '正在取消…', '清除检查规则', 1]],
    ['run', ' ', null, [['check'], '取消检查', '清除检查规则', 1], [['check', 'cancel'], '正在取消…', '清除检查规则', 1]],
    ['clear-rules', 'Enter', null, [[], '开始检查', '撤销清除', 0], [[], '开始检查', '清除检查规则', 1]],
    ['clear-rules', ' ', null, [[], '开始检查', '撤销清除', 0], [[], '开始检查', '清除检查规则', 1]],
  ];
  for (const [id, key, ctrlUpAt, afterHold, afterPress] of cases) {
    const { el, doc, bridge, ribbon } = await startPage();
    const view = webView(doc);
    const asked = bridge.calls.length;
    const seen = () => [bridge.commands().slice(asked), el.run.textContent, el['clear-rules'].textContent, ribbon.count];
    const what = `${key === ' ' ? 'Space' : key} held 2.5 s on ${id}${ctrlUpAt === null ? '' : ', Ctrl down and let go first'}`;
    const keydowns = hold(view, clock, el[id], key, 2500, ctrlUpAt);
    assert.ok(keydowns > 40, `${what}: ${keydowns} keydowns`);
    assert.deepEqual(seen(), afterHold, what);
    clock.advance(700);
    view.keydown(el[id], 'Enter', false, false);
    view.keyup(el[id], 'Enter');
    assert.deepEqual(seen(), afterPress, `${what}, then Enter pressed again`);
  }
});

test('Enter let go while the window had no focus: the next press acts', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const clock = pageClock(t);
  const { el, doc, ribbon } = await startPage();
  const view = webView(doc);
  view.keydown(el['clear-rules'], 'Enter', false, false);
  window.dispatchEvent(new Event('blur'));
  clock.advance(300);
  view.keydown(el['clear-rules'], 'Enter', false, false);
  assert.deepEqual([el['clear-rules'].textContent, ribbon.count], ['清除检查规则', 1]);
});

test('keys held in a text field type as ever', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const clock = pageClock(t);
  const { el, doc } = await startPage();
  const keydowns = hold(webView(doc), clock, el.blacklist, ' ', 2500);
  assert.equal(el.blacklist.value, ' '.repeat(keydowns));
  assert.ok(keydowns > 40, `${keydowns} keydowns`);
});
