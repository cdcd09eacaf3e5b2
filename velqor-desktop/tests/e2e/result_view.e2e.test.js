// The result view in the real window under a deadline: a 全部 result of the large generated bid
// drawn without freezing the page and with the disqualifying findings first, a group of ten
// thousand examples opened in pieces, results of 100,000 findings, a click on cancel made while
// the page was busy with the answer, and an error line that goes away once its cause is gone.
// Pauses are measured by a heartbeat inside the page: a timer that notes the gaps between its
// ticks.
'use strict';

const test = require('node:test');
const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { startProgram, clickTab, settle, sleep, SAMPLE, ROOT, timed, pastEndGuard } = require('./program.js');

// The large generated bid; CI keeps the shared folder beside the clone.
const LARGE_BID = path.join(ROOT, '..', 'shared', 'bench', 'bid-xl.docx');
// The goal for the longest pause while a result is drawn or a group is opened: a quarter of a
// second.
const PAUSE_GOAL_MS = 250;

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

// Starts the heartbeat: a 10 ms timer that notes every gap between two ticks longer than
// 50 ms. The longest gap is the page's longest pause, give or take one tick.
function startHeartbeat() {
  return session.execute(`
    if (window.__e2eBeat) clearInterval(window.__e2eBeat.timer);
    var beat = {start: performance.now(), last: performance.now(), longest: 0, gaps: []};
    beat.timer = setInterval(function () {
      var now = performance.now();
      beat.longest = Math.max(beat.longest, now - beat.last);
      if (now - beat.last > 50) beat.gaps.push([Math.round(beat.last - beat.start), Math.round(now - beat.last)]);
      beat.last = now;
    }, 10);
    window.__e2eBeat = beat;`);
}

// Stops the heartbeat. Returns the longest pause in whole milliseconds and the long gaps as
// "at+length" (ms since the start), to tell where a pause was.
async function stopHeartbeat() {
  const beat = await session.execute(`var beat = window.__e2eBeat; clearInterval(beat.timer);
    var now = performance.now();
    beat.longest = Math.max(beat.longest, now - beat.last);
    if (now - beat.last > 50) beat.gaps.push([Math.round(beat.last - beat.start), Math.round(now - beat.last)]);
    return {longest: Math.round(beat.longest), gaps: beat.gaps};`);
  return { longest: beat.longest, gaps: beat.gaps.map((g) => `${g[0]}+${g[1]}`).join(' ') };
}

// Chooses this one document in place of whatever was chosen before, once a press on 开始检查
// starts a check again.
async function chooseOnly(source, name) {
  await pastEndGuard(session);
  const file = path.join(user.home, 'input', name);
  fs.copyFileSync(source, file);
  const entry = { path: file, name, size: fs.statSync(file).size };
  await session.execute("if (!document.getElementById('drop-clear').hidden) document.getElementById('drop-clear').click();");
  await session.execute("window.__velqorEvent('velqor-drop', arguments[0]);", entry);
  await session.waitFor('the run button enabled', "return !document.getElementById('run').disabled;");
}

// The comment limit the page sends to the host, confirmed by asking the host back.
async function setAnchorLimit(value) {
  await session.execute(`var s = document.getElementById('anchor-limit'); s.value = arguments[0];
    s.dispatchEvent(new Event('change', {bubbles: true}));`, String(value));
  await session.waitFor(`the comment limit ${value}`, `var done = false;
    window.velqor.call('anchor_limit_get', {}).then(function (a) { window.__e2eLimit = a && a.value; });
    return window.__e2eLimit === arguments[0];`, 15000, value);
}

const RESULT_DRAWN = `return !document.getElementById('result').hidden &&
  document.getElementById('run').textContent === '开始检查';`;

// The groups of the single result as shown: severity chip, name, total, open, examples built.
const GROUPS = `return [...document.querySelectorAll('#groups .group')].map(function (g) {
  var chip = g.querySelector('summary .sev');
  return {sev: chip ? chip.textContent : null, total: parseInt(g.querySelector('.group-total').textContent, 10),
    open: g.open, built: g.querySelectorAll('.example').length};
});`;
const SEVERITY_LABELS = ['废标风险', '严重', '轻微', '需人工复核'];

test('a 全部 result of the large bid is drawn without a long pause, disqualifying findings first', async (t) => {
  if (!fs.existsSync(LARGE_BID)) {
    t.skip(`no large bid at ${LARGE_BID} (the shared folder beside the clone)`);
    return;
  }
  await setAnchorLimit(0);
  await chooseOnly(LARGE_BID, '大标.docx');
  await startHeartbeat();
  await session.click('#run');
  await session.waitFor('the result drawn', RESULT_DRAWN, 300000);
  await settle(session);
  const drawn = await stopHeartbeat();
  t.diagnostic(`gaps while the result was checked and drawn: ${drawn.gaps}`);
  timed(t, 'the longest pause while the large bid was checked and its result drawn', drawn.longest, PAUSE_GOAL_MS);

  const groups = await session.execute(GROUPS);
  const tiles = await session.execute(
    "return [...document.querySelectorAll('#tiles .tile-num')].map(function (n) { return Number(n.textContent); });");
  t.diagnostic(`${groups.length} groups, ${tiles.reduce((a, b) => a + b, 0)} findings`);
  assert.ok(tiles[0] > 0 && tiles.reduce((a, b) => a + b, 0) > 30000, JSON.stringify(tiles));
  // Every header carries its severity, the most severe groups first; the first one is open.
  const ranks = groups.map((g) => SEVERITY_LABELS.indexOf(g.sev));
  assert.ok(ranks.every((r) => r >= 0), JSON.stringify(groups));
  assert.deepEqual(ranks, [...ranks].sort((a, b) => a - b), JSON.stringify(groups));
  assert.equal(groups[0].sev, '废标风险');
  assert.deepEqual(groups.map((g) => g.open), groups.map((g, i) => i === 0));
  // Only what is shown is built: the open group's first five examples.
  assert.equal(groups.reduce((n, g) => n + g.built, 0), Math.min(5, groups[0].total));

  // A tile jumps to the first group of its severity, opened and in view.
  await session.click('#tiles [data-jump="minor"]');
  const jumped = await session.execute(`var g = [...document.querySelectorAll('#groups .group')]
    .find(function (g) { return g.querySelector('summary .sev').textContent === '轻微'; });
    var r = g.querySelector('summary').getBoundingClientRect();
    return {open: g.open, built: g.querySelectorAll('.example').length > 0,
      inView: r.top >= 0 && r.bottom <= innerHeight};`);
  assert.deepEqual(jumped, { open: true, built: true, inView: true });

  // The largest group opened: a press shows 100 more, built in pieces, the page never pausing
  // long; 收起 goes back to the first five.
  const largest = groups.reduce((best, g, i) => (g.total > groups[best].total ? i : best), 0);
  const total = groups[largest].total;
  assert.ok(total > 105, `the largest group has ${total} findings`);
  await session.execute('var g = document.querySelectorAll("#groups .group")[arguments[0]]; g.open = true;', largest);
  const group = `document.querySelectorAll('#groups .group')[${largest}]`;
  const more = `${group}.querySelector('[data-more]')`;
  await session.waitFor('the group\'s first examples', `return !!${more};`);
  const label = await session.execute(`return ${more}.textContent;`);
  assert.equal(label, `再显示 100 条示例（全部 ${total} 处见问题清单）`);
  await startHeartbeat();
  await session.execute(`${more}.click();`);
  await session.waitFor('100 more examples built', `return ${group}.querySelectorAll('.example').length === 105;`, 30000);
  await settle(session);
  const expanded = await stopHeartbeat();
  t.diagnostic(`gaps while 100 more examples were built: ${expanded.gaps}`);
  timed(t, 'the longest pause while 100 more examples of the large bid were built', expanded.longest, PAUSE_GOAL_MS);
  assert.equal(await session.execute(`return ${more}.textContent;`),
    total > 205 ? `再显示 100 条示例（全部 ${total} 处见问题清单）` : `再显示 ${total - 105} 条示例`);

  await session.execute(`${group}.querySelector('[data-less]').click();`);
  assert.equal(await session.execute(`return ${group}.querySelectorAll('.example').length;`), 5);
  assert.equal(await session.execute(`return ${more}.textContent;`), label);
  await setAnchorLimit(15);
});

// Makes a result of `findings` findings in the page, as window.__e2eResults[name]: six small
// disqualifying groups last in the result's order, behind two groups holding most findings.
const MAKE_RESULT = `
  var name = arguments[0], findings = arguments[1];
  var sizes = [0.45, 0.35, 0.1, 0.06, 0.03].map(function (f) { return Math.floor(findings * f); });
  var kinds = [['font.size.body', 'major'], ['paragraph.line_spacing.body', 'major'], ['font.size.table', 'minor'],
    ['structure.pages.review', 'review'], ['font.bold.heading3', 'minor']];
  var groups = kinds.map(function (kind, g) { return {rule_id: kind[0], total: sizes[g], severity: kind[1]}; });
  var left = findings - sizes.reduce(function (a, b) { return a + b; }, 0);
  for (var b = 0; b < 6; b++) groups.push({rule_id: 'identity.blacklist@' + b, total: b < 5 ? Math.floor(left / 6) : left - 5 * Math.floor(left / 6), severity: 'blocking'});
  var counts = {blocking: 0, major: 0, minor: 0, review: 0};
  var p = 0;
  var result = {counts: counts, groups: groups.map(function (g) {
    counts[g.severity] += g.total;
    var examples = new Array(g.total);
    for (var i = 0; i < g.total; i++, p++) {
      examples[i] = {severity: g.severity, expected: '小四', actual: '五号', message: '正文字号应为小四，实为五号 <b>' + i + '</b>',
        where: '第' + (p % 150 + 1) + '章 > 3.2 施工组织 > 第' + (i + 1) + '段', preview: '本工程施工组织设计依据招标文件要求编制' + i,
        part: 'document', para_index: p};
    }
    return {rule_id: g.rule_id, total: g.total, advice: '', examples: examples};
  }), docx_name: '生成-带批注.docx', xlsx_name: '生成-问题清单.xlsx', comments_written: 1, issues_anchored: 1, redirected: 0, truncated: 0};
  (window.__e2eResults = window.__e2eResults || {})[name] = result;`;

// The page's next check (or batch) is answered with the made results in place of the host's.
const ANSWER_WITH = `
  var answers = arguments[0];
  var call = window.velqor.call;
  window.__e2eCall = call;
  window.velqor.call = function (command, payload) {
    if (command === 'check') return Promise.resolve(window.__e2eResults[answers[0]]);
    if (command === 'check_many') {
      return Promise.resolve({cancelled: false, results: answers.map(function (n, i) {
        return Object.assign({ok: true, name: '生成' + i + '.docx'}, window.__e2eResults[n]);
      })});
    }
    return call.call(window.velqor, command, payload);
  };`;

test('results of 100,000 findings are drawn without a long pause, alone and in a batch', async (t) => {
  await chooseOnly(SAMPLE, '样例技术标.docx');
  await session.execute(MAKE_RESULT, 'large', 100000);
  await session.execute(MAKE_RESULT, 'half', 50000);
  try {
    await session.execute(ANSWER_WITH, ['large']);
    await startHeartbeat();
    await session.click('#run');
    await session.waitFor('the result drawn', RESULT_DRAWN, 60000);
    await settle(session);
    const single = await stopHeartbeat();
    t.diagnostic(`gaps while 100,000 findings were drawn: ${single.gaps}`);
    timed(t, 'the longest pause while a result of 100,000 findings was drawn', single.longest, PAUSE_GOAL_MS);
    const groups = await session.execute(GROUPS);
    assert.equal(groups.length, 11);
    assert.deepEqual(groups.slice(0, 7).map((g) => g.sev), ['废标风险', '废标风险', '废标风险', '废标风险', '废标风险', '废标风险', '严重']);
    assert.equal(groups.reduce((n, g) => n + g.total, 0), 100000);
    // The page escaped what the result holds.
    assert.equal(await session.execute("return document.querySelectorAll('#groups .message b').length;"), 0);

    // Two documents of 50,000 findings each, checked together.
    await session.execute(`window.velqor.call = window.__e2eCall;`);
    await session.execute(ANSWER_WITH, ['half', 'half']);
    const second = path.join(user.home, 'input', '另一份.docx');
    fs.copyFileSync(SAMPLE, second);
    await session.execute("window.__velqorEvent('velqor-drop', arguments[0]);",
      { path: second, name: '另一份.docx', size: fs.statSync(second).size });
    await session.waitFor('two documents', "return document.getElementById('drop-text').textContent === '已选 2 份文档';");
    await pastEndGuard(session);
    await startHeartbeat();
    await session.click('#run');
    await session.waitFor('the batch drawn', `return !document.getElementById('results').hidden &&
      document.getElementById('run').textContent === '开始检查';`, 60000);
    await settle(session);
    const batch = await stopHeartbeat();
    t.diagnostic(`gaps while a batch of 2 × 50,000 findings was drawn: ${batch.gaps}`);
    timed(t, 'the longest pause while a batch of 2 × 50,000 findings was drawn', batch.longest, PAUSE_GOAL_MS);
    assert.match(await session.text('.batch-head'), /^共 2 份文档 · 2 份完成 · 合计 100000 处问题/);
    assert.equal(await session.execute("return document.querySelectorAll('#results .example').length;"), 0);
  } finally {
    await session.execute('if (window.__e2eCall) window.velqor.call = window.__e2eCall; window.__e2eResults = null;');
  }
});

// One group of `n` examples, as window.__e2eResults.one: a 全部 result of a bid of a million
// findings holds groups that large.
const MAKE_ONE_GROUP = `
  var n = arguments[0];
  var examples = new Array(n);
  for (var i = 0; i < n; i++) {
    examples[i] = {severity: 'major', expected: '小四', actual: '五号', message: '正文字号应为小四，实为五号',
      where: '第' + (i % 150 + 1) + '章 > 3.2 施工组织 > 第' + (i + 1) + '段', preview: '本工程施工组织设计依据招标文件要求编制' + i,
      part: 'document', para_index: i};
  }
  (window.__e2eResults = window.__e2eResults || {}).one = {counts: {blocking: 0, major: n, minor: 0, review: 0},
    groups: [{rule_id: 'font.size.body', total: n, advice: '', examples: examples}],
    docx_name: '生成-带批注.docx', xlsx_name: '生成-问题清单.xlsx', truncated: 0};`;

test('each press of 再显示 on a group of 274,350 examples shows 100 more', async (t) => {
  await chooseOnly(SAMPLE, '样例技术标.docx');
  await session.execute(MAKE_ONE_GROUP, 274350);
  try {
    await session.execute(ANSWER_WITH, ['one']);
    await session.click('#run');
    await session.waitFor('the result drawn', RESULT_DRAWN, 60000);
    const group = "document.querySelector('#groups .group')";
    const count = `return ${group}.querySelectorAll('.example').length;`;
    const label = `return ${group}.querySelector('[data-more]').textContent;`;
    assert.equal(await session.execute(label), '再显示 100 条示例（全部 274350 处见问题清单）');

    // One press, timed from the click to the frame that shows the last example it added (a
    // figure to read, not a limit: the bound is in how many it adds).
    const memoryBefore = program.pageMemoryMiB();
    await session.execute(`window.__e2eClickAt = null;
      document.addEventListener('click', function (e) { window.__e2eClickAt = e.timeStamp; }, {capture: true, once: true});`);
    await settle(session);
    await startHeartbeat();
    await session.click('#groups .group [data-more]');
    const took = await session.executeAsync(`var done = arguments[0];
      (function wait() {
        if (${group}.querySelectorAll('.example').length >= 105) {
          requestAnimationFrame(function () { done(Math.round(performance.now() - window.__e2eClickAt)); });
        } else {
          setTimeout(wait, 5);
        }
      })();`);
    await settle(session);
    const pause = await stopHeartbeat();
    const memoryAfter = program.pageMemoryMiB();
    t.diagnostic(`one press: ${took} ms to the last example drawn, longest pause ${pause.longest} ms, ` +
      `page memory ${memoryBefore} → ${memoryAfter} MiB`);
    await sleep(300);
    assert.equal(await session.execute(count), 105);
    assert.equal(await session.execute(label), '再显示 100 条示例（全部 274350 处见问题清单）');

    // Each press adds as many again; 收起 goes back to the first five. The page presses them: the
    // lists are laid out as they come near the view, which on a busy machine can move a button
    // between the driver's aim and its click.
    await session.execute(`${group}.querySelector('[data-more]').click();`);
    await session.waitFor('100 more again', `return ${group}.querySelectorAll('.example').length === 205;`);
    await session.execute(`${group}.querySelector('[data-less]').click();`);
    assert.equal(await session.execute(count), 5);
    assert.equal(await session.execute(label), '再显示 100 条示例（全部 274350 处见问题清单）');
  } finally {
    await session.execute('if (window.__e2eCall) window.velqor.call = window.__e2eCall; window.__e2eResults = null;');
  }
});

test('a click on cancel made while the page is busy with the answer starts no second check', async () => {
  await chooseOnly(SAMPLE, '样例技术标.docx');
  // Every check the page sends is counted, and the check's answer is held back until the test
  // lets it through behind a page that is busy for a second and a half.
  await session.execute(`
    window.__e2eChecks = 0;
    var call = window.velqor.call;
    window.velqor.call = function (command, payload) {
      if (command === 'check') window.__e2eChecks += 1;
      return call.call(window.velqor, command, payload);
    };
    var reply = window.__e2eReply = window.__velqorReply;
    window.__e2eHeld = null;
    window.__velqorReply = function (id, ok, value) {
      if (ok && value && value.groups && !window.__e2eHeld) {
        window.__e2eHeld = [id, ok, value];
        return;
      }
      reply(id, ok, value);
    };`);
  await session.click('#run');
  await session.waitFor('the held answer', 'return !!window.__e2eHeld;', 60000);
  assert.equal(await session.text('#run'), '取消检查');

  // Two clicks on 取消检查, made now and reaching the page late, as clicks made while it is busy
  // do: one as soon as the page is free after taking the answer, one just after the button has
  // turned back into 开始检查. A driver's click cannot be held back like that: it is sent only
  // once the page answers again, so these are made here.
  await session.execute(`
    var run = document.getElementById('run');
    var early = [new MouseEvent('click', {bubbles: true}), new MouseEvent('click', {bubbles: true})];
    new MutationObserver(function (changes, observer) {
      if (run.textContent !== '开始检查') return;
      observer.disconnect();
      run.dispatchEvent(early[1]);
    }).observe(run, {childList: true, characterData: true, subtree: true});
    var held = window.__e2eHeld;
    setTimeout(function () {
      var end = performance.now() + 1500;
      while (performance.now() < end) {}
      window.__e2eReply.apply(null, held);
      setTimeout(function () { run.dispatchEvent(early[0]); }, 0);
    }, 0);`);
  await session.waitFor('the result drawn', RESULT_DRAWN, 60000);
  await sleep(1000);
  const after = await session.execute(`return {checks: window.__e2eChecks, run: document.getElementById('run').textContent,
    progress: document.getElementById('progress').hidden, result: !document.getElementById('result').hidden};`);
  assert.deepEqual(after, { checks: 1, run: '开始检查', progress: true, result: true });

  // A click made now starts the check again.
  await session.click('#run');
  await session.waitFor('the second check', 'return window.__e2eChecks === 2;');
  await session.waitFor('the result drawn again', RESULT_DRAWN, 60000);
});

test('a stale error is gone after a successful save and after a scheme is applied', async () => {
  await clickTab(session, 'scheme');
  const typeAndSave = async (name) => {
    await session.execute(`var f = document.querySelector('#rb-body [data-scheme-field]'); f.value = arguments[0];
      f.dispatchEvent(new Event('input', {bubbles: true}));`, name);
    await session.click('#rb-body [data-scheme-save]');
  };
  const errorShown = () => session.waitFor('the error', `var e = document.getElementById('error');
    return !e.hidden && !document.getElementById('error-bar').hidden && e.textContent;`);
  const errorGone = (what) => session.waitFor(what, `return document.getElementById('error').hidden &&
    document.getElementById('error-bar').hidden;`);
  // A save ends when the schemes are listed again: the saved one is the active card and the
  // field is emptied. The host has stored it before that (an old error goes then), and a name
  // typed before the list's answer would race it.
  const saved = (name) => session.waitFor(`the scheme ${name} saved`, `var name = arguments[0];
    var card = [...document.querySelectorAll('#rb-body [data-scheme]')]
      .find(function (c) { return c.getAttribute('data-scheme') === name; });
    return !!card && card.classList.contains('is-active') &&
      document.querySelector('#rb-body [data-scheme-field]').value === '';`, 15000, name);

  await typeAndSave('a:b');
  await saved('a:b');
  // Another name that makes the same file name: the host refuses and says why.
  await typeAndSave('a?b');
  const conflict = await errorShown();
  assert.match(conflict, /^方案名「a\?b」与已有方案「a:b」冲突：.*a_b\.json/);
  await typeAndSave('乙');
  await errorGone('the error gone after a successful save');
  await saved('乙');

  await typeAndSave('a?b');
  await errorShown();
  await session.click('#rb-body [data-scheme="乙"]');
  await errorGone('the error gone after a scheme was applied');
});
