// Every payload the ribbon can produce must turn into a rule set: payloads built from the real
// catalog go through the program's `check` command (through velqor-bridge-harness) and must fail
// only where a check of an empty file fails, never in rule generation.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');

const ribbon = require(path.join(__dirname, '..', '..', 'src', 'ui', 'ribbon.js'));

const HARNESS = process.env.VELQOR_BRIDGE_HARNESS ||
  path.join(__dirname, '..', '..', '..', 'build', 'velqor-desktop', 'velqor-bridge-harness');

// One harness for the whole test, asked one request at a time: only one check may run at once.
function startHarness(home) {
  const env = Object.assign({}, process.env, { HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_DATA_HOME: path.join(home, 'data') });
  const child = spawn(HARNESS, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = new Map();
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const m = /^window\.__velqorReply\((-?\d+), (true|false), (.*)\);$/.exec(line);
    if (!m) return;
    const resolve = waiting.get(Number(m[1]));
    waiting.delete(Number(m[1]));
    if (resolve) resolve({ ok: m[2] === 'true', value: JSON.parse(m[3]) });
  });
  let seq = 0;
  return {
    ask(command, payload) {
      seq += 1;
      const id = seq;
      return new Promise((resolve) => {
        waiting.set(id, resolve);
        child.stdin.write(JSON.stringify({ id, command, payload }) + '\n');
      });
    },
    stop() {
      child.stdin.end();
      return new Promise((resolve) => child.on('close', resolve));
    },
  };
}

// A value of the kind the ribbon's control for this parameter stores.
function editedValue(item, param) {
  switch (param.type) {
    case 'choice': return (param.choices || []).filter((c) => c !== 'ignore');
    case 'bool': return [!param.default];
    case 'number': return [typeof param.default === 'number' && param.default > 0 ? param.default * 2 : 3];
    case 'length': return ['2cm'];
    case 'list': return [['甲', '乙']];
    case 'font': return [item.id === 'font.ascii' || param.key === 'ascii'
      ? ribbon.WESTERN_FONTS[1] : ribbon.EASTASIA_FONTS[2], '方正仿宋_GBK'];
    case 'size': return ['小四', '10.5'];
    case 'numbering': return [[{ format: '一', separators: ['dunhao'] },
      { format: '1.1', separators: ['none', 'space'] }]];
    default: return ['甲'];
  }
}

function payloadsFor(catalog) {
  const model = ribbon.createModel({ catalog, fixedMode: '暗标', hiddenItems: ['identity.blacklist'] });
  const payloads = [];
  const offered = Object.keys(model.items).filter((id) => model.offered(id));
  for (const id of offered) {
    const item = model.items[id];
    const scopes = item.scoped ? ribbon.SCOPES.map((s) => s[0]) : [null];
    for (const scope of scopes) {
      if (scope) model.scope = scope;
      model.selected.clear();
      model.setChecked(id, true);
      payloads.push(model.getPayload({ project: '甲.docx', source: '客户端设定' }));
      for (const param of item.params || []) {
        if (param.key === 'tolerance') continue;
        for (const value of editedValue(item, param)) {
          model.selected.clear();
          model.setParam(id, param.key, value);
          payloads.push(model.getPayload());
        }
      }
    }
  }
  // Everything at once, as a user ticking the whole ribbon would send it.
  model.selected.clear();
  model.scope = 'body';
  for (const id of offered) model.setChecked(id, true);
  payloads.push(model.getPayload());
  return payloads;
}

test('payloads built from the catalog pass rule generation', { timeout: 600000 }, async (t) => {
  if (!fs.existsSync(HARNESS)) {
    t.skip(`no harness at ${HARNESS} (set VELQOR_BRIDGE_HARNESS)`);
    return;
  }
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velqor-payload-'));
  const docx = path.join(home, '空.docx');
  fs.writeFileSync(docx, '');
  const harness = startHarness(home);
  try {
    const catalog = await harness.ask('catalog', {});
    assert.equal(catalog.ok, true);
    const check = (rules) => harness.ask('check', { path: docx, rules, blacklist: ['甲公司'] });
    const baseline = await check({ mode: '暗标', meta: {}, items: {} });
    assert.equal(baseline.ok, false);
    assert.match(baseline.value, /docx/);
    const payloads = payloadsFor(catalog.value);
    assert.ok(payloads.length > 100, `${payloads.length} payloads`);
    const failures = [];
    for (const rules of payloads) {
      const answer = await check(rules);
      if (answer.ok !== baseline.ok || answer.value !== baseline.value) {
        failures.push(`${JSON.stringify(rules.items)} → ${answer.value}`);
      }
    }
    assert.deepEqual(failures, []);
    // The check also reports rule generation failures, so the test cannot pass vacuously.
    const broken = await check({ mode: '暗标', meta: {}, items: { 'font.size@nowhere': { params: {} } } });
    assert.match(broken.value, /^设定的检查项无法生成规则/);
  } finally {
    await harness.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});
