// The help and feedback panels: the form's checks in their order, the request it builds, and how
// every kind of answer to the one network request ends.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', 'src', 'ui');
const support = require(path.join(UI, 'support.js'));

const image = (size) => ({ name: 'shot.png', size });

test('feedback checks report the first problem, in the order text, length, count, size', () => {
  const long = 'x'.repeat(2001);
  const cases = [
    ['blank text', { content: '   ', images: [] }, '请填写反馈内容'],
    ['full-width blank text', { content: '\u3000\n\t', images: [] }, '请填写反馈内容'],
    ['blank text before too many pictures', { content: ' ', images: [1, 2, 3, 4].map(() => image(9e6)) },
      '请填写反馈内容'],
    ['2001 characters with four pictures', { content: long, images: [1, 2, 3, 4].map(() => image(1)) },
      '反馈内容不能超过 2000 字'],
    ['four pictures', { content: '好用', images: [1, 2, 3, 4].map(() => image(1)) }, '截图最多 3 张'],
    ['four oversized pictures', { content: '好用', images: [1, 2, 3, 4].map(() => image(2097153)) },
      '截图最多 3 张'],
    ['one picture of 2,097,153 bytes', { content: '好用', images: [image(2097153)] }, '单张截图不能超过 2MB'],
    ['the last of three pictures too big', { content: '好用', images: [image(1), image(2), image(2097153)] },
      '单张截图不能超过 2MB'],
    ['one picture of exactly 2,097,152 bytes', { content: '好用', images: [image(2097152)] }, null],
    ['exactly 2000 characters and three pictures', { content: 'x'.repeat(2000), images: [image(1), image(1), image(1)] },
      null],
    ['no pictures at all', { content: '好用' }, null],
  ];
  for (const [name, input, expected] of cases) {
    assert.equal(support.validateFeedback(input), expected, name);
  }
});

test('the length limit counts UTF-16 code units, as the text area does', () => {
  // 1000 characters outside the BMP are 2000 code units: still allowed; one more is not.
  assert.equal(support.validateFeedback({ content: '😀'.repeat(1000), images: [] }), null);
  assert.equal(support.validateFeedback({ content: '😀'.repeat(1000) + 'a', images: [] }),
    '反馈内容不能超过 2000 字');
});

test('the request carries the trimmed texts, the version with the program name and the OS', () => {
  const request = support.buildFeedbackPayload(
    { content: '  导出很慢\n', contact: ' me@example.org ', images: ['iVBORw0K', '/9j/4AAQ'] },
    { version: '0.3.0', os: 'Windows 10.0.19045' });
  assert.deepEqual(Object.keys(request), ['content', 'contact', 'app_version', 'android_version', 'images']);
  assert.deepEqual(request, {
    content: '导出很慢',
    contact: 'me@example.org',
    app_version: 'Tarnwick 0.3.0',
    android_version: 'Windows 10.0.19045',
    images: ['iVBORw0K', '/9j/4AAQ'],
  });
});

test('without application info the request still goes out with the bare program name', () => {
  const request = support.buildFeedbackPayload({ content: '好', contact: '', images: [] }, { version: '', os: '' });
  assert.equal(request.app_version, 'Tarnwick ');
  assert.equal(request.android_version, '');
  assert.equal(request.contact, '');
  assert.deepEqual(request.images, []);
});

test('a picked file becomes the Base64 text after the data URL comma', () => {
  assert.equal(support.dataUrlPayload('data:image/png;base64,iVBORw0KGgo='), 'iVBORw0KGgo=');
  assert.equal(support.dataUrlPayload('data:,a,b'), 'a,b');
  assert.equal(support.dataUrlPayload('no comma here'), 'no comma here');
});

// A fetch that records what it was asked and answers with `answer` (a Response, or an Error to
// reject with).
function stubFetch(answer) {
  const calls = [];
  const fetchFn = (url, options) => {
    calls.push({ url, options });
    return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
  };
  return { calls, fetchFn };
}

const jsonBody = (value, status) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });

test('the request is one JSON POST to the feedback path on HTTPS', async () => {
  const { calls, fetchFn } = stubFetch(new Response('', { status: 200 }));
  const request = { content: '好', contact: '', app_version: 'Tarnwick 0.3.0', android_version: '', images: [] };
  assert.deepEqual(await support.submitFeedback(fetchFn, request), { ok: true });
  assert.equal(calls.length, 1);
  assert.match(calls[0].url, /^https:\/\/[^/]+\/api\/app\/feedback$/);
  assert.equal(calls[0].options.method, 'POST');
  assert.equal(calls[0].options.headers['Content-Type'], 'application/json');
  assert.equal(calls[0].options.body, JSON.stringify(request));
});

test('every answer to the request ends in ok or a message, never in a rejection', async () => {
  const network = '反馈没有发出去（网络不可用），可以直接发邮件到 ' + support.CONTACT_EMAIL;
  const cases = [
    ['200 with a body', new Response('{"id":7}', { status: 200 }), { ok: true }],
    ['204 without a body', new Response(null, { status: 204 }), { ok: true }],
    ['500 naming its error', jsonBody({ error: '服务器正在维护' }, 500), { ok: false, message: '服务器正在维护' }],
    ['400 naming its error', jsonBody({ error: '内容太长' }, 400), { ok: false, message: '内容太长' }],
    ['500 with an empty error', jsonBody({ error: '' }, 500), { ok: false, message: '提交失败（HTTP 500）' }],
    ['500 with an error that is no text', jsonBody({ error: { code: 1 } }, 500),
      { ok: false, message: '提交失败（HTTP 500）' }],
    ['500 with a JSON array', jsonBody([1, 2], 500), { ok: false, message: '提交失败（HTTP 500）' }],
    ['502 with an HTML page', new Response('<html><body>Bad Gateway</body></html>', { status: 502 }),
      { ok: false, message: '提交失败（HTTP 502）' }],
    ['413 with no body', new Response(null, { status: 413 }), { ok: false, message: '提交失败（HTTP 413）' }],
    ['no network', new TypeError('Failed to fetch'), { ok: false, message: network }],
  ];
  for (const [name, answer, expected] of cases) {
    const { fetchFn } = stubFetch(answer);
    assert.deepEqual(await support.submitFeedback(fetchFn, {}), expected, name);
  }
});

test('a fetch that throws before answering counts as no network', async () => {
  const result = await support.submitFeedback(() => { throw new TypeError('blocked'); }, {});
  assert.equal(result.ok, false);
  assert.equal(result.message, '反馈没有发出去（网络不可用），可以直接发邮件到 ' + support.CONTACT_EMAIL);
});

test('the help tab shows the four steps in order and the button to the full help', () => {
  const html = support.helpTabHtml();
  const order = ['一', '选择文档', '把 .docx 拖进来，或点击选择', '二', '检查方案', '在前面各选项卡里勾选要查的项',
    '三', '开始检查', '点「开始检查」，全部在本机完成', '四', '看结果', '打开批注版与问题清单，按批注逐条改',
    '查看完整说明'];
  let at = -1;
  for (const piece of order) {
    const next = html.indexOf(piece, at + 1);
    assert.ok(next > at, `${piece} after the text before it`);
    at = next;
  }
  assert.match(html, /data-support="help-full"/);
});

test('the full help names what must be looked at by a person and answers the four questions', () => {
  const html = support.helpFullHtml();
  for (const piece of ['完整说明', '需人工复核', '常见问题', '会改我的原文件吗？', '检查要联网吗？', '批注版怎么看？',
    '问题清单怎么看？']) {
    assert.ok(html.includes(piece), piece);
  }
  assert.match(html, /<strong>[^<]*需人工复核/);
});

test('the feedback tab shows the contact address, the picture and the form button', () => {
  const html = support.feedbackTabHtml();
  assert.ok(html.includes('邮箱'));
  assert.ok(html.includes(support.CONTACT_EMAIL));
  assert.match(html, /<button[^>]*data-support="email"/);
  assert.match(html, /<img src="assets\/ovk-qr\.jpg"[^>]*height="108"/);
  assert.match(html, /data-support="feedback-form"[^>]*>写反馈</);
});

test('the form says where its content goes and limits what can be entered', () => {
  const html = support.feedbackFormHtml();
  const host = new URL(support.FEEDBACK_URL).host;
  assert.ok(html.includes(host), 'the notice names the server');
  assert.ok(html.includes('反馈内容（最多 2000 字）'));
  assert.match(html, /<textarea id="fb-content" rows="5" maxlength="2000" placeholder="哪里好用、哪里不好用，都可以写"/);
  assert.ok(html.includes('截图（选填，最多 3 张，每张不超过 2MB）'));
  assert.match(html, /<input type="file" id="fb-images" multiple accept="image\/png,image\/jpeg">/);
  assert.match(html, /id="fb-submit">提交</);
  assert.match(html, /id="fb-status"/);
});

test('loading the panels touches no page', () => {
  assert.equal(typeof globalThis.document, 'undefined');
  assert.equal(globalThis.VelqorSupport, support);
});
