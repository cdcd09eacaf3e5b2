// The help and feedback panels: their markup, the feedback form's checks, the request it sends
// and the one network request of the program. The markup builders and the checks are pure; the
// bind functions wire a drawn panel to the page's overlay and bridge when the page asks.
(function () {
  'use strict';

  // The build replaces these two defaults with its configured endpoint origin and contact
  // address, in this file and in the page's content security policy alike.
  var FEEDBACK_ORIGIN = 'https://feedback.example.com';
  var CONTACT_EMAIL = 'tarnwick@example.com';

  var FEEDBACK_URL = FEEDBACK_ORIGIN + '/api/app/feedback';
  var MAX_CONTENT = 2000;
  var MAX_IMAGES = 3;
  var MAX_IMAGE_BYTES = 2 * 1024 * 1024;
  var APP_NAME = 'Tarnwick';
  var QR_SRC = 'assets/ovk-qr.jpg';

  var NETWORK_FAILURE = '反馈没有发出去（网络不可用），可以直接发邮件到 ';
  var HANDLER_FAILURE = '反馈没有发出去，可以直接发邮件到 ';

  var STEPS = [
    { numeral: '一', title: '选择文档', text: '把 .docx 拖进来，或点击选择' },
    { numeral: '二', title: '检查方案', text: '在前面各选项卡里勾选要查的项' },
    { numeral: '三', title: '开始检查', text: '点「开始检查」，全部在本机完成' },
    { numeral: '四', title: '看结果', text: '打开批注版与问题清单，按批注逐条改' }
  ];

  var FAQ = [
    { q: '会改我的原文件吗？',
      a: '不会。选中的文档只被读取；检查结果写进另外两个文件：批注版和问题清单。' },
    { q: '检查要联网吗？', a: '不要。文档不会离开这台电脑，断网也能正常检查。' },
    { q: '批注版怎么看？',
      a: '用 Word 打开。右侧的批注与问题一一对应，第一页的批注是整份文档的汇总。' },
    { q: '问题清单怎么看？', a: '这是一张 Excel 表，每行一个问题。按清单改好后，再检查一遍。' }
  ];

  var esc = (globalThis.VelqorIcons || require('./icons.js')).esc;

  function helpTabHtml() {
    var steps = STEPS.map(function (step) {
      return '<li class="sp-step"><span class="sp-badge" aria-hidden="true">' + step.numeral + '</span><span class="sp-step-body"><b class="sp-step-title">' + step.title + '</b><span class="sp-step-text">' + step.text + '</span></span></li>';
    }).join('');
    return '<div class="sp-panel sp-help"><ol class="sp-steps">' + steps + '</ol>' +
      '<button type="button" class="sp-button" data-support="help-full">查看完整说明</button></div>';
  }

  function helpFullHtml() {
    var faq = FAQ.map(function (item) {
      return '<dt>' + item.q + '</dt><dd>' + item.a + '</dd>';
    }).join('');
    return '<div class="sp-full"><h2>完整说明</h2>' +
      '<p>程序按你勾选的检查项，找出可能不合要求的段落，把它们标在批注版和问题清单里。' +
      '<strong>凡是标着「需人工复核」的地方，都请人逐一看过：程序判断不了的，交给你来判断。</strong></p>' +
      '<h3>常见问题</h3><dl class="sp-faq">' + faq + '</dl></div>';
  }

  function feedbackTabHtml() {
    return '<div class="sp-panel sp-feedback">' +
      '<div class="sp-contact"><div class="sp-contact-line">' +
      '<span class="sp-label">邮箱</span>' +
      '<button type="button" class="sp-link" data-support="email">' +
      esc(CONTACT_EMAIL) + '</button></div><div class="sp-contact-line sp-small">' +
      '扫码即可得到邮箱地址，手机上也能写信给我们</div></div>' +
      '<button type="button" class="sp-qr" data-support="qr" title="点击放大" aria-label="放大二维码">' +
      '<img src="' + QR_SRC + '" alt="联系邮箱二维码" height="108"></button>' +
      '<button type="button" class="sp-button" data-support="feedback-form">写反馈</button></div>';
  }

  function endpointHost() {
    return FEEDBACK_ORIGIN.replace(/^[a-z]+:\/\//, '');
  }

  function feedbackFormHtml() {
    var field = '<label class="sp-field">';
    return '<form class="sp-form" id="fb-form" novalidate><h2>写反馈</h2>' +
      '<p class="sp-notice">点「提交」后，下面填写的内容（含截图），连同程序版本和系统版本，会发送到开发者的服务器 ' +
      esc(endpointHost()) + '，只用于改进软件。文档本身不会发送。</p>' +
      field + '<span>反馈内容（最多 2000 字）</span>' +
      '<textarea id="fb-content" rows="5" maxlength="' + MAX_CONTENT +
      '" placeholder="哪里好用、哪里不好用，都可以写"></textarea></label>' +
      field + '<span>联系邮箱（选填，留下邮箱我们才能回复你）</span>' +
      '<input type="text" id="fb-contact" inputmode="email" autocomplete="email" ' +
      'placeholder="你的邮箱，如 name@example.com"></label>' +
      field + '<span>截图（选填，最多 3 张，每张不超过 2MB）</span>' +
      '<input type="file" id="fb-images" multiple accept="image/png,image/jpeg"></label>' +
      '<div class="sp-submit-row"><button type="button" class="primary" id="fb-submit">提交</button>' +
      '<span id="fb-status" class="sp-status" role="status" aria-live="polite"></span></div></form>';
  }

  // `images` is whatever the file picker holds (a FileList or an array of objects with a size).
  function validateFeedback(input) {
    var content = String((input && input.content) || '');
    var images = (input && input.images) || [];
    if (content.trim() === '') return '请填写反馈内容';
    if (content.length > MAX_CONTENT) return '反馈内容不能超过 2000 字';
    if (images.length > MAX_IMAGES) return '截图最多 3 张';
    for (var i = 0; i < images.length; i++) {
      if (Number(images[i] && images[i].size) > MAX_IMAGE_BYTES) return '单张截图不能超过 2MB';
    }
    return null;
  }

  // `images` here are the Base64 texts already read from the picked files.
  function buildFeedbackPayload(form, info) {
    return {
      content: String(form.content || '').trim(),
      contact: String(form.contact || '').trim(),
      app_version: APP_NAME + ' ' + String((info && info.version) || ''),
      android_version: String((info && info.os) || ''),
      images: (form.images || []).map(String)
    };
  }

  function statusMessage(status) { return '提交失败（HTTP ' + status + '）'; }

  // Resolves with {ok: true} or {ok: false, message}; never rejects, so a failed request can
  // only ever end in the form's status line.
  function submitFeedback(fetchFn, request) {
    return Promise.resolve().then(function () {
      return fetchFn(FEEDBACK_URL, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(request),
        credentials: 'omit',
        cache: 'no-store'
      });
    }).then(function (response) {
      if (response.ok) return { ok: true };
      var fallback = { ok: false, message: statusMessage(response.status) };
      return Promise.resolve().then(function () { return response.json(); }).then(function (body) {
        var error = body && typeof body === 'object' ? body.error : undefined;
        return typeof error === 'string' && error.trim() !== '' ? { ok: false, message: error } : fallback;
      }, function () { return fallback; });
    }, function () {
      return { ok: false, message: NETWORK_FAILURE + CONTACT_EMAIL };
    });
  }

  // What a data URL carries after its first comma; a text without one is taken whole.
  function dataUrlPayload(text) {
    var s = String(text);
    var comma = s.indexOf(',');
    return comma < 0 ? s : s.slice(comma + 1);
  }

  function readAsBase64(file) {
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () { resolve(dataUrlPayload(reader.result)); };
      reader.onerror = function () { reject(reader.error || new Error('read failed')); };
      reader.readAsDataURL(file);
    });
  }

  // `page` is the page's service object: openOverlay, call, appInfo() and, for the form, fetch.
  function bindHelpTab(body, page) {
    var button = body.querySelector('[data-support="help-full"]');
    if (button) button.addEventListener('click', function () { page.openOverlay(helpFullHtml()); });
  }

  // The ribbon reuses one body element for every tab, so the handlers go on the drawn buttons,
  // which a redraw replaces, never on the body itself.
  function bindFeedbackTab(body, page) {
    function on(what, handler) {
      var button = body.querySelector('[data-support="' + what + '"]');
      if (button) button.addEventListener('click', handler);
    }
    on('email', function () { page.call('open_link', { key: 'email' }).catch(function () {}); });
    on('qr', function () {
      page.openOverlay('<img class="sp-qr-large" src="' + QR_SRC + '" alt="联系邮箱二维码">');
    });
    on('feedback-form', function () {
      page.openOverlay(feedbackFormHtml());
      bindFeedbackForm(document.getElementById('fb-form'), page);
    });
  }

  function bindFeedbackForm(form, page) {
    if (!form) return;
    var $ = function (id) { return form.querySelector('#' + id); };
    var button = $('fb-submit');
    var status = $('fb-status');
    var fetchFn = page.fetch || globalThis.fetch.bind(globalThis);
    button.addEventListener('click', function () {
      var files = Array.prototype.slice.call($('fb-images').files || []);
      var problem = validateFeedback({ content: $('fb-content').value, images: files });
      if (problem) {
        status.textContent = problem;
        return;
      }
      var label = button.textContent;
      button.disabled = true;
      button.textContent = '正在提交…';
      status.textContent = '';
      Promise.all(files.map(readAsBase64)).then(function (images) {
        var request = buildFeedbackPayload(
          { content: $('fb-content').value, contact: $('fb-contact').value, images: images },
          page.appInfo ? page.appInfo() : null);
        return submitFeedback(fetchFn, request);
      }).then(function (result) {
        if (result.ok) {
          $('fb-content').value = '';
          $('fb-contact').value = '';
          $('fb-images').value = '';
          status.textContent = '已收到，谢谢！';
        } else {
          status.textContent = result.message;
        }
      }, function () {
        status.textContent = HANDLER_FAILURE + CONTACT_EMAIL;
      }).then(function () {
        button.disabled = false;
        button.textContent = label;
      });
    });
  }

  var VelqorSupport = {
    FEEDBACK_URL: FEEDBACK_URL,
    CONTACT_EMAIL: CONTACT_EMAIL,
    MAX_CONTENT: MAX_CONTENT,
    MAX_IMAGES: MAX_IMAGES,
    MAX_IMAGE_BYTES: MAX_IMAGE_BYTES,
    helpTabHtml: helpTabHtml,
    helpFullHtml: helpFullHtml,
    feedbackTabHtml: feedbackTabHtml,
    feedbackFormHtml: feedbackFormHtml,
    validateFeedback: validateFeedback,
    buildFeedbackPayload: buildFeedbackPayload,
    submitFeedback: submitFeedback,
    dataUrlPayload: dataUrlPayload,
    bindHelpTab: bindHelpTab,
    bindFeedbackTab: bindFeedbackTab,
    bindFeedbackForm: bindFeedbackForm
  };
  globalThis.VelqorSupport = VelqorSupport;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorSupport;
})();
