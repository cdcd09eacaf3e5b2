// The page in the real window at the default size and at the minimum size: never wider than the
// window, every ribbon control reachable, errors in view, and a page that shows it is busy and
// acknowledges a cancel at once. One window serves both sizes: it is resized between them.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, clickTab, resizeWindow, settle, dropFiles, REACHABLE, SAMPLE, ROOT, pastEndGuard } = require('./program.js');

const SIZES = [[1240, 820], [880, 600]];
// The large generated bid; CI keeps the shared folder beside the clone.
const LARGE_BID = path.join(ROOT, '..', 'shared', 'bench', 'bid-xl.docx');

let program;
let session;
let user;

before(async () => {
  program = await startProgram();
  ({ session, user } = program);
});

after(async () => {
  if (program) await program.stop();
});

const CONTROLS = '#rb-body button, #rb-body input, #rb-body select, #rb-body textarea, #rb-body [role="button"]';
const TAB = '\uE004';

async function copyInto(folder, source, names) {
  return names.map((name) => {
    const file = path.join(folder, name);
    fs.copyFileSync(source, file);
    return file;
  });
}

test('nine items set and a batch result shown', async () => {
  await clickTab(session, 'font');
  for (const id of ['font.bold', 'font.italic', 'font.underline', 'font.highlight', 'font.black', 'font.hidden']) {
    await session.click(`#rb-body [data-toggle="${id}"]`);
  }
  await session.click('#rb-body input[data-check="font.eastasia"]');
  await clickTab(session, 'structure');
  for (const id of ['structure.blank_pages', 'punctuation.multiple_spaces']) {
    await session.click(`#rb-body [data-toggle="${id}"]`);
  }
  assert.equal(await session.execute("return document.querySelectorAll('#rb-status [data-chip]').length;"), 9);

  const files = await copyInto(path.join(user.home, 'input'), SAMPLE, ['甲公司技术标.docx', '乙公司技术标.docx']);
  await dropFiles(session, files);
  await session.click('#run');
  await session.waitFor('the batch result', "return !document.getElementById('results').hidden && !document.getElementById('run').classList.contains('is-cancel');", 120000);
  assert.match(await session.text('.batch-head'), /^共 2 份文档 · 2 份完成/);
});

for (const [width, height] of SIZES) {
  test(`at ${width}×${height} every ribbon tab fits the window and every control can be reached and clicked`, async () => {
    await resizeWindow(session, width, height);
    const tabs = await session.execute(
      "return [...document.querySelectorAll('#rb-tabs [data-tab]')].map(function (b) { return b.getAttribute('data-tab'); });");
    assert.ok(tabs.length >= 10, JSON.stringify(tabs));
    for (const tab of tabs) {
      await clickTab(session, tab);
      await settle(session);
      const seen = await session.execute(`${REACHABLE}
        var body = document.getElementById('rb-body');
        var controls = [...body.querySelectorAll('button, input, select, textarea, [role="button"]')];
        var unreachable = [];
        controls.forEach(function (el) {
          el.scrollIntoView({block: 'nearest', inline: 'nearest'});
          if (!reachable(el)) unreachable.push(el.outerHTML.slice(0, 90));
        });
        // The keyboard starts from the next to last control, where the body is not scrolled.
        body.scrollLeft = 0;
        if (controls.length > 1) controls[controls.length - 2].focus({preventScroll: true});
        return {
          controls: controls.length, unreachable: unreachable,
          widths: [document.documentElement.scrollWidth, document.body.scrollWidth,
            document.querySelector('.app').scrollWidth]
        };`);
      const where = `${tab} at ${width}×${height}`;
      assert.ok(seen.controls > 0, where);
      assert.deepEqual(seen.unreachable, [], where);
      for (const w of seen.widths) assert.ok(w <= width, `${where}: the page is ${w} px wide`);

      // Tab moves the focus to the last control: the ribbon body scrolls to it, the page never
      // moves sideways.
      if (seen.controls > 1) {
        await session.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard',
          actions: [{ type: 'keyDown', value: TAB }, { type: 'keyUp', value: TAB }] }] });
        const focus = await session.execute(`${REACHABLE}
          var c = document.querySelectorAll('${CONTROLS}'); var last = c[c.length - 1];
          var state = {focused: document.activeElement === last && reachable(last),
            page: [window.scrollX, document.scrollingElement.scrollLeft, document.body.scrollLeft,
              document.querySelector('.app').scrollLeft]};
          last.blur();
          return state;`);
        assert.ok(focus.focused, `${where}: the focused control is in view`);
        assert.deepEqual(focus.page, [0, 0, 0, 0], `${where}: the page did not scroll sideways`);
      }

      // A real click on the last control, which the driver first scrolls into view; it fails when
      // anything else would take the click. A toggle is clicked twice to leave it as it was.
      const lastControl = `var c = document.querySelectorAll('${CONTROLS}'); return c[c.length - 1];`;
      const last = await session.execute(lastControl);
      const toggles = await session.execute(
        'return arguments[0].hasAttribute("data-toggle") || arguments[0].hasAttribute("data-check");', last);
      await session.clickElement(last);
      if (toggles) await session.clickElement(await session.execute(lastControl));
      if (!(await session.execute("return document.getElementById('overlay').hidden;"))) {
        await session.click('#overlay [data-overlay-close]');
      }
    }
    assert.equal(await session.execute("return document.querySelectorAll('#rb-status [data-chip]').length;"), 9,
      'the clicks left the nine items as they were');

    // The result: its tiles, rows and the status bar stay inside the window.
    const result = await session.execute(`
      var outside = [];
      document.querySelectorAll('#results .tile, #results .rule-lines li, #results .card > summary, .statusbar, #status-note, #rb-status').forEach(function (el) {
        var r = el.getBoundingClientRect();
        if (r.width && (r.left < 0 || r.right > innerWidth + 0.5)) outside.push(el.className || el.id);
      });
      var panes = document.querySelector('.panes');
      var status = document.querySelector('.statusbar');
      return {outside: outside, panes: panes.scrollWidth <= panes.clientWidth,
        status: status.scrollWidth <= status.clientWidth, tiles: document.querySelectorAll('#results .tile').length};`);
    assert.deepEqual(result.outside, [], `at ${width}×${height}`);
    assert.ok(result.panes && result.status, JSON.stringify(result));
    assert.ok(result.tiles >= 4);
  });
}

test('a refused scheme name shows its message in view at the minimum size', async () => {
  await resizeWindow(session, 880, 600);
  await clickTab(session, 'scheme');
  const field = '#rb-body [data-scheme-field]';
  const typeAndSave = async (name) => {
    await session.execute(`var f = document.querySelector('${field}'); f.value = arguments[0];
      f.dispatchEvent(new Event('input', {bubbles: true}));`, name);
    await session.click('#rb-body [data-scheme-save]');
  };
  // The page refuses the name: the hint stands next to the button.
  await typeAndSave('自定义');
  await session.waitFor('the name hint', `${REACHABLE} var h = document.querySelector('#rb-body .rb-scheme-hint'); return !!h && reachable(h);`);

  // The host refuses to save (its presets folder is a file): the message is in view.
  const presets = path.join(user.home, '.config', 'velqor-check', 'presets');
  fs.rmSync(presets, { recursive: true, force: true });
  fs.writeFileSync(presets, '');
  try {
    await typeAndSave('乙');
    const text = await session.waitFor('the error in view', `${REACHABLE}
      var e = document.getElementById('error'); return !e.hidden && reachable(e) && e.textContent;`);
    assert.match(text, /^创建方案目录失败：/);
  } finally {
    fs.rmSync(presets, { force: true });
  }
  await session.click('#error-close');
  assert.equal(await session.execute("return document.getElementById('error-bar').hidden;"), true);
});

// A page function, inside(el, box): whether all of the element lies inside the box's visible
// rectangle (both given as elements), to the half pixel.
// Shows a tab as a click on it would, whether or not the strip lets the pointer reach it.
async function showTab(id) {
  await session.execute('document.querySelector(\'#rb-tabs [data-tab="\' + arguments[0] + \'"]\').click();', id);
  await session.waitFor(`tab ${id} shown`,
    `return document.querySelector('#rb-tabs [data-tab="${id}"]').classList.contains('is-current');`);
}

const INSIDE = `
  function inside(el, box) {
    var r = el.getBoundingClientRect();
    var b = box.getBoundingClientRect();
    return r.width > 0 && r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5;
  }`;

test('at the minimum size every tab is whole in the strip, and a focused tab is scrolled into view', async () => {
  await resizeWindow(session, 880, 600);

  // Every tab fits the strip, also with a two-digit badge on each tab of check items.
  const strip = await session.execute(`${INSIDE}
    var strip = document.getElementById('rb-tabs');
    strip.querySelectorAll('[data-tab]').forEach(function (tab) {
      if (['scheme', 'help', 'feedback'].indexOf(tab.getAttribute('data-tab')) < 0 && !tab.querySelector('.rb-badge')) {
        tab.insertAdjacentHTML('beforeend', '<span class="rb-badge">88</span>');
      }
      tab.querySelector('.rb-badge') && (tab.querySelector('.rb-badge').textContent = '88');
    });
    var seen = {scroll: strip.scrollWidth - strip.clientWidth, height: strip.scrollHeight - strip.clientHeight,
      cut: [...strip.querySelectorAll('[data-tab]')].filter(function (tab) { return !inside(tab, strip) || !inside(tab, document.body); })
        .map(function (tab) { return tab.textContent; })};
    return seen;`);

  // In a strip too narrow for its tabs, the tab the arrow keys move to is scrolled into view.
  await showTab('scheme');
  await session.execute("document.getElementById('rb-tabs').style.width = '300px'; document.querySelector('#rb-tabs .is-current').focus();");
  const names = await session.execute("return [...document.querySelectorAll('#rb-tabs [data-tab]')].map(function (t) { return t.textContent; });");
  const focused = [];
  try {
    for (let i = 1; i < names.length; i++) {
      await session.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard',
        actions: [{ type: 'keyDown', value: '\uE014' }, { type: 'keyUp', value: '\uE014' }] }] });
      focused.push(await session.execute(`${INSIDE}
        var tab = document.activeElement;
        return tab.textContent + (inside(tab, document.getElementById('rb-tabs')) ? '' : ' (cut)');`));
    }
  } finally {
    await session.execute(`var strip = document.getElementById('rb-tabs'); strip.style.width = ''; strip.scrollLeft = 0;
      document.activeElement.blur();`);
    await showTab('scheme');
  }
  assert.deepEqual({ strip, focused }, { strip: { scroll: 0, height: 0, cut: [] }, focused: names.slice(1) });
});

test('at the minimum size the scheme name field and its hint stay in view beside seven saved schemes', async () => {
  await resizeWindow(session, 880, 600);
  await showTab('scheme');
  const typeAndSave = async (name) => {
    await session.execute(`var f = document.querySelector('#rb-body [data-scheme-field]'); f.value = arguments[0];
      f.dispatchEvent(new Event('input', {bubbles: true}));`, name);
    await session.execute("document.querySelector('#rb-body [data-scheme-save]').click();");
  };
  for (const name of ['天山区', '沙依巴克区', '新市区', '水磨沟区', '头屯河区', '达坂城区', '米东区']) {
    await typeAndSave(name);
    await session.waitFor(`the scheme ${name}`, `return !!document.querySelector('#rb-body [data-scheme="${name}"]');`);
  }
  await typeAndSave('自定义');
  await session.waitFor('the name hint', "return !!document.querySelector('#rb-body .rb-scheme-hint');");
  const scheme = await session.execute(`${INSIDE}
    var body = document.getElementById('rb-body');
    body.scrollLeft = 0;
    return ['[data-scheme-field]', '[data-scheme-save]', '.rb-scheme-hint'].filter(function (css) {
      var el = body.querySelector(css);
      return !inside(el, body) || !inside(el, document.body);
    });`);
  assert.deepEqual(scheme, []);
});

test('at the minimum size 开始检查 is whole above the status bar wherever the panes are scrolled, a result shown', async () => {
  await resizeWindow(session, 880, 600);
  // 开始检查 is whole above the status bar and takes a click, with the panes scrolled to the
  // top, where it stands at their foot, to the end of the documents pane, into the batch result
  // shown by the first test, and to the end of that result.
  await session.execute("document.getElementById('error-close').click();");
  const run = await session.execute(`${INSIDE} ${REACHABLE}
    var panes = document.querySelector('.panes');
    var docs = document.querySelector('.pane-docs');
    var run = document.getElementById('run');
    var whole = function () {
      return inside(run, panes) && reachable(run) &&
        run.getBoundingClientRect().bottom <= document.querySelector('.statusbar').getBoundingClientRect().top;
    };
    panes.scrollTop = 0;
    var seen = {result: !document.getElementById('results').hidden,
      longer: docs.getBoundingClientRect().bottom > panes.getBoundingClientRect().bottom, top: whole()};
    panes.scrollTop += docs.getBoundingClientRect().bottom - panes.getBoundingClientRect().bottom;
    seen.docsEnd = whole();
    panes.scrollTop += document.querySelector('.batch-summary').getBoundingClientRect().top - panes.getBoundingClientRect().top;
    seen.result = seen.result && panes.scrollTop > 0 && whole();
    panes.scrollTop = panes.scrollHeight;
    seen.end = whole();
    panes.scrollTop = 0;
    return seen;`);
  assert.deepEqual(run, { result: true, longer: true, top: true, docsEnd: true, end: true });
});

test('a check of the large bid shows it is busy, and a cancel is acknowledged before the host answers', async (t) => {
  if (!fs.existsSync(LARGE_BID)) {
    t.skip(`no large bid at ${LARGE_BID} (the shared folder beside the clone)`);
    return;
  }
  await resizeWindow(session, 880, 600);
  await session.click('#drop-clear');
  // Enough copies that the batch still runs when the cancel comes, a moment after the start.
  const files = await copyInto(path.join(user.home, 'input'), LARGE_BID,
    ['一', '二', '三', '四', '五', '六', '七', '八', '九', '十', '十一', '十二'].map((n) => `大标${n}.docx`));
  await dropFiles(session, files);
  // What the host reports, and every text of the run button, in order.
  await session.execute(`
    window.__e2eProgress = [];
    window.addEventListener('velqor-progress', function (event) { window.__e2eProgress.push(event.detail); });
    var button = document.getElementById('run');
    window.__e2eRunTexts = [];
    new MutationObserver(function () { window.__e2eRunTexts.push(button.textContent + (button.disabled ? ' (disabled)' : '')); })
      .observe(button, {childList: true, characterData: true, subtree: true, attributes: true});`);

  // Busy, and nothing animated or in transition: the window is drawn when something changes, and
  // the spinner's step (its turn) moves on by itself.
  const busy = `${REACHABLE}
    var progress = document.getElementById('progress');
    return {progress: !progress.hidden && reachable(document.getElementById('run')) && reachable(progress.querySelector('.progress-text')),
      busy: progress.classList.contains('is-busy') && document.getAnimations().length === 0,
      pane: !document.getElementById('result-running').hidden && document.getElementById('result-running-text').textContent,
      text: document.getElementById('progress-text').textContent,
      width: document.getElementById('progress-fill').style.width,
      step: getComputedStyle(progress.querySelector('.spinner')).transform};`;
  await pastEndGuard(session);
  const { step, ...started } = await session.execute(`window.__e2eStartedAt = performance.now();
    document.getElementById('run').click(); ${busy}`);
  assert.deepEqual(started, { progress: true, busy: true, pane: '正在检查 12 份文档…',
    text: '第 1 / 12 份 · 正在读取文档…', width: '3%' });
  await session.waitFor('the spinner a step on', `var spinner = document.querySelector('#progress .spinner');
    return getComputedStyle(spinner).transform !== arguments[0] && document.getAnimations().length === 0;`, 30000, step);

  // The host's first report: shown as it came, and the page is still busy.
  await session.waitFor('a report from the host', 'return window.__e2eProgress.length > 0;', 120000);
  const reported = await session.execute(`var last = window.__e2eProgress[window.__e2eProgress.length - 1];
    var state = (function () { ${busy} })();
    state.sent = last.text; state.fraction = Math.round(Math.min(1, Math.max(0.03, last.fraction)) * 100) + '%';
    return state;`);
  assert.equal(reported.busy, true);
  assert.equal(reported.progress, true);
  assert.equal(reported.text, reported.sent, 'the host\'s text as it was sent');
  assert.equal(reported.width, reported.fraction, 'the host\'s fraction as it was sent');
  assert.equal(reported.pane, '正在检查 12 份文档…');

  // The click is acknowledged in the same turn, before any answer of the host can arrive. It is
  // made a moment after the start, where a press is no longer taken for the start's repeat.
  await session.waitFor('the check a moment old', 'return performance.now() - window.__e2eStartedAt > 700;');
  const acknowledged = await session.execute(`document.getElementById('run').click();
    var b = document.getElementById('run');
    return {text: b.textContent, disabled: b.disabled, pane: document.getElementById('result-running-text').textContent};`);
  assert.deepEqual(acknowledged, { text: '正在取消…', disabled: true, pane: '正在取消…' });

  await session.waitFor('the cancelled batch', "return document.getElementById('run').textContent === '开始检查';", 300000);
  const note = await session.text('#status-note');
  assert.match(note, /^已取消/);
  const texts = await session.execute('return window.__e2eRunTexts;');
  const cancelling = texts.indexOf('正在取消… (disabled)');
  assert.ok(cancelling >= 0 && texts.indexOf('开始检查', cancelling) > cancelling, JSON.stringify(texts));
  assert.equal(await session.execute("return document.getElementById('progress').hidden && document.getElementById('result-running').hidden;"), true);
});
