// The check-scheme tab: saving under a name with the overwrite question, two-click delete, the
// modified mark, and a store that fails.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', 'src', 'ui');
const ribbonModule = require(path.join(UI, 'ribbon.js'));

// A preset store over a Map, in the order the host lists (sorted names).
function fakeStore() {
  const saved = new Map();
  const calls = [];
  return {
    saved,
    calls,
    failNext: null,
    // While `holdList` is set, a list answers only when the test calls `releaseList`.
    holdList: false,
    releaseList: null,
    list() {
      const names = () => [...saved.keys()].sort();
      if (!this.holdList) return Promise.resolve(names());
      return new Promise((resolve) => { this.releaseList = () => resolve(names()); });
    },
    load(name) { calls.push(['load', name]); return Promise.resolve(saved.get(name)); },
    save(name, payload) {
      calls.push(['save', name]);
      if (this.failNext) {
        const error = this.failNext;
        this.failNext = null;
        return Promise.reject(error);
      }
      saved.set(name, payload);
      return Promise.resolve(null);
    },
    remove(name) { calls.push(['remove', name]); saved.delete(name); return Promise.resolve(null); },
  };
}

function setup() {
  const store = fakeStore();
  const ribbon = {
    payload: { mode: '暗标', meta: {}, items: { 'font.bold@body': { params: {} } } },
    applied: [],
    draws: 0,
    getPayload() { return JSON.parse(JSON.stringify(this.payload)); },
    setPayload(p) { this.applied.push(p); },
    renderAll() { this.draws++; },
    renderBody() { this.draws++; },
  };
  const tab = ribbonModule.createSchemeTab(store, ribbon);
  return { store, ribbon, tab };
}

// A click on an element carrying `attrs`; closest() answers for the attribute selectors the tab
// asks about.
function clickOn(attrs) {
  const element = { getAttribute: (k) => attrs[k] };
  return { target: { closest: (sel) => (Object.hasOwn(attrs, sel.slice(1, -1)) ? element : null) } };
}
const settle = () => new Promise((resolve) => setImmediate(resolve));

async function typeAndSave(tab, text) {
  tab.onInput({ target: { hasAttribute: (a) => a === 'data-scheme-field', value: text } });
  tab.onClick(clickOn({ 'data-scheme-save': '1' }));
  await settle();
}

test('an empty name or 自定义 shows the hint and saves nothing', async () => {
  const { store, tab } = setup();
  for (const name of ['', '   ', '自定义', ' 自定义 ']) {
    await typeAndSave(tab, name);
    assert.ok(tab.html().includes('请填写方案名称（不能叫「自定义」）'), JSON.stringify(name));
    assert.equal(store.calls.length, 0);
  }
  assert.ok(tab.html().includes('value=" 自定义 "'), 'the typed text is kept');
});

test('saving an existing name asks first; the same name again overwrites', async () => {
  const { store, tab } = setup();
  await typeAndSave(tab, '甲');
  assert.deepEqual([...store.saved.keys()], ['甲']);
  assert.deepEqual(tab.scheme, { name: '甲', modified: false });
  assert.ok(tab.html().includes('>保存为方案<'));
  assert.ok(tab.html().includes('value=""'), 'the field is emptied after a save');

  await typeAndSave(tab, '甲');
  assert.ok(tab.html().includes('覆盖「甲」？'));
  assert.equal(store.calls.filter((c) => c[0] === 'save').length, 1, 'nothing saved by the question');

  await typeAndSave(tab, '甲');
  assert.equal(store.calls.filter((c) => c[0] === 'save').length, 2);
  assert.ok(tab.html().includes('>保存为方案<'));
});

test('changing the name while asked saves under the new name, or asks again for another taken one', async () => {
  const { store, tab } = setup();
  await typeAndSave(tab, '甲');
  await typeAndSave(tab, '乙');
  await typeAndSave(tab, '甲');
  assert.ok(tab.html().includes('覆盖「甲」？'));
  await typeAndSave(tab, '丙');
  assert.deepEqual([...store.saved.keys()].sort(), ['丙', '乙', '甲'].sort());
  assert.ok(tab.html().includes('>保存为方案<'));
  await typeAndSave(tab, '乙');
  assert.ok(tab.html().includes('覆盖「乙」？'));
});

test('a finished save empties the field only while it still holds the name saved', async () => {
  const field = (text) => ({ target: { hasAttribute: (a) => a === 'data-scheme-field', value: text } });
  // [what is saved, whether as the answer to the overwrite question, what is typed while the
  // save's list is on its way, what the field holds after].
  const cases = [
    ['乙', false, null, ''],
    ['乙', false, '丙', '丙'],
    ['甲', true, null, ''],
    ['甲', true, '丙', '丙'],
  ];
  for (const [name, overwrite, typed, after] of cases) {
    const what = JSON.stringify([name, overwrite, typed]);
    const { store, tab } = setup();
    store.saved.set('甲', {});
    await tab.refresh();
    if (overwrite) await typeAndSave(tab, name);
    assert.equal(tab.html().includes(`覆盖「${name}」？`), overwrite, what);
    store.holdList = true;
    await typeAndSave(tab, name);
    assert.ok(store.releaseList, `the save lists the schemes: ${what}`);
    assert.ok(tab.html().includes(`value="${name}"`), `the field holds the name until the list answers: ${what}`);
    if (typed !== null) tab.onInput(field(typed));
    store.releaseList();
    await settle();
    assert.deepEqual(tab.scheme, { name, modified: false }, what);
    const html = tab.html();
    assert.ok(html.includes(`value="${after}"`), `${what}: ${html}`);
    assert.ok(html.includes('>保存为方案<'), what);
    assert.ok(!html.includes('请填写方案名称'), what);
    // The next click saves what the field shows: the name typed meanwhile, or nothing.
    store.holdList = false;
    const saves = store.calls.filter((c) => c[0] === 'save').length;
    tab.onClick(clickOn({ 'data-scheme-save': '1' }));
    await settle();
    if (typed === null) {
      assert.equal(store.calls.filter((c) => c[0] === 'save').length, saves, what);
      assert.ok(tab.html().includes('请填写方案名称'), what);
    } else {
      assert.deepEqual(store.calls.at(-1), ['save', typed], what);
    }
  }
});

test('deleting takes two clicks; any other click restores the ×', async () => {
  const { store, tab } = setup();
  await typeAndSave(tab, '甲');
  tab.onClick(clickOn({ 'data-scheme-delete': '甲' }));
  assert.ok(tab.html().includes('确认删除'));
  tab.onClick(clickOn({}));
  assert.ok(!tab.html().includes('确认删除'));
  assert.ok(tab.html().includes('>×<'));

  tab.onClick(clickOn({ 'data-scheme-delete': '甲' }));
  tab.onClick(clickOn({ 'data-scheme-delete': '甲' }));
  await settle();
  assert.deepEqual([...store.saved.keys()], []);
  // It was the active scheme: 自定义 is active again, the settings were not touched.
  assert.deepEqual(tab.scheme, { name: null, modified: false });
  assert.ok(tab.html().includes('还没有保存的方案。设定好检查项后，在右边起个名字保存。'));
});

test('applying a scheme names it in the status until the settings change', async () => {
  const { store, ribbon, tab } = setup();
  store.saved.set('甲', { mode: '暗标', meta: {}, items: { 'cover.blank': { params: {} } } });
  await tab.refresh();
  tab.onClick(clickOn({ 'data-scheme': '甲' }));
  await settle();
  assert.deepEqual(ribbon.applied, [store.saved.get('甲')]);
  assert.equal(tab.statusPrefix(), '方案：甲 · ');
  assert.ok(tab.html().includes('在后面各选项卡里自己勾选'));

  tab.markModified();
  assert.equal(tab.statusPrefix(), '');
  assert.ok(tab.html().includes('基于「甲」修改'));

  tab.onClick(clickOn({ 'data-scheme-custom': '1' }));
  assert.deepEqual(tab.scheme, { name: null, modified: false });
});

test('a scheme is saved without meta data', async () => {
  const { store, tab } = setup();
  await typeAndSave(tab, '甲');
  assert.deepEqual(store.saved.get('甲'), { mode: '暗标', meta: {}, items: { 'font.bold@body': { params: {} } } });
});

test('a failed save leaves the question and the typed name as they were', async () => {
  const { store, tab } = setup();
  await typeAndSave(tab, '甲');
  await typeAndSave(tab, '甲');
  store.failNext = new Error('保存方案失败');
  await typeAndSave(tab, '甲');
  assert.ok(tab.html().includes('覆盖「甲」？'));
  assert.ok(tab.html().includes('value="甲"'));
});

test('names from the host are escaped in the cards', async () => {
  const { store, tab } = setup();
  store.saved.set('<b>"x"</b>', {});
  await tab.refresh();
  const html = tab.html();
  assert.ok(!html.includes('<b>"x"</b>'));
  assert.ok(html.includes('&lt;b&gt;&quot;x&quot;&lt;/b&gt;'));
});
