// The page's start: one shared page state, the documents pane, the runner and the result view
// made over it, the ribbon built from the host's catalog, and the page-wide keys. Nothing runs
// before DOMContentLoaded.
(function () {
  'use strict';

  function need(name, file) { return globalThis[name] || require('./' + file); }
  var icons = need('VelqorIcons', 'icons.js');
  var pageModule = need('VelqorPage', 'page.js');
  var documents = need('VelqorDocuments', 'documents.js');
  var runner = need('VelqorRunner', 'runner.js');
  var resultView = need('VelqorResultView', 'result_view.js');

  // Keys held down. A held key repeats, the first time after the desktop's repeat delay (some
  // half a second, 660 ms in Xvfb), then tens of milliseconds apart. The web view clicks a focused
  // button as Enter goes down, at each repeat too, and those clicks do not say they came of a
  // repeat; Space clicks as it is let go. A desktop button takes a held key as one press, and so
  // does the page: the repeats of Enter and Space on a control are cancelled before the web view
  // acts on them. In a text field they type as ever.

  // The inputs that are pressed, not typed into.
  var PRESSED_INPUTS = {
    button: true, submit: true, reset: true, image: true, checkbox: true, radio: true, file: true,
    color: true, range: true
  };
  // The other elements Enter or Space act on, by tag and by role.
  var CONTROL_TAGS = { BUTTON: true, SELECT: true, SUMMARY: true, A: true };
  var CONTROL_ROLES = {
    button: true, tab: true, link: true, checkbox: true, radio: true, switch: true, menuitem: true,
    option: true
  };
  // The keys that act on the focused control, by KeyboardEvent.key.
  var ACTING_KEYS = { Enter: true, ' ': true };

  // Whether Enter or Space pressed on the element `el` acts on it as on a button (a box, a tab, a
  // link, a list, a summary), not on a text field that they type into.
  function pressedByKeys(el) {
    if (!el || el.isContentEditable === true) return false;
    var tag = String(el.tagName || '').toUpperCase();
    if (tag === 'INPUT') return PRESSED_INPUTS[String(el.type || '').toLowerCase()] === true;
    var role = typeof el.getAttribute === 'function' ? el.getAttribute('role') : null;
    return CONTROL_TAGS[tag] === true || CONTROL_ROLES[role] === true;
  }

  // How long after a key last went down a keydown of it is still its repeat, the key not seen to
  // come up meanwhile: longer than the repeat delays desktops use. A key down for longer without
  // a repeat was let go where the page could not see it (in a popup menu, a dialog).
  var REPEAT_WITHIN_MS = 1000;

  // When `event` reached the page, on its clock: the time WebKit gave it, or now.
  function keyTime(event) {
    var t = Number(event.timeStamp);
    if (Number.isFinite(t) && t > 0) return t;
    return globalThis.performance ? globalThis.performance.now() : Date.now();
  }

  // Enter and Space as the page saw them go down and come up. One that goes down again before it
  // was let go, within REPEAT_WITHIN_MS, is held: a repeat. The web view marks its repeats, but
  // not the first one after another key went down or up meanwhile: with Ctrl let go while Enter
  // is still held, Enter repeats on as if pressed anew. A key let go while the page had no focus
  // is not seen, so the page forgets the keys when it loses the focus.
  function createHeldKeys() {
    // The keys down, each with the time it last went down.
    var down = {};
    return {
      // Notes the keydown `event`; whether it is Enter or Space held down.
      pressed: function (event) {
        if (ACTING_KEYS[event.key] !== true) return false;
        var at = keyTime(event);
        var last = down[event.key];
        var held = event.repeat === true || (typeof last === 'number' && at - last <= REPEAT_WITHIN_MS);
        down[event.key] = at;
        return held;
      },
      // Notes the keyup `event`.
      released: function (event) {
        if (ACTING_KEYS[event.key] === true) delete down[event.key];
      },
      forget: function () { down = {}; }
    };
  }

  function start() {
    var page = pageModule.createPage(document, window.velqor);
    var $ = page.$;
    var undoPayload = null;

    var view = resultView.createResultView(page);
    var run = runner.createRunner(page, view);
    var docs = documents.createDocumentsPane(page, view, run);

    // The clear-rules button follows the ribbon: it clears what is set, and undoes that clearing
    // until something is set again.
    function syncClear(info) {
      view.renderHead();
      var button = $('clear-rules');
      if (info.count > 0) {
        undoPayload = null;
        button.textContent = '清除检查规则';
        button.disabled = false;
      } else if (undoPayload) {
        button.textContent = '撤销清除';
        button.disabled = false;
      } else {
        button.textContent = '清除检查规则';
        button.disabled = true;
      }
    }

    function onClearRules() {
      if (!page.ribbon) return;
      if (undoPayload) {
        var restore = undoPayload;
        undoPayload = null;
        page.ribbon.setPayload(restore);
        $('clear-rules').textContent = '清除检查规则';
        return;
      }
      var taken = page.ribbon.clearAll();
      undoPayload = taken;
      $('clear-rules').textContent = '撤销清除';
      $('clear-rules').disabled = false;
    }

    function bind() {
      $('clear-rules').addEventListener('click', onClearRules);
      $('anchor-limit').addEventListener('change', function () {
        page.call('anchor_limit_set', { value: Number($('anchor-limit').value) }).catch(function () {});
      });

      var overlay = $('overlay');
      overlay.addEventListener('click', function (event) {
        if (event.target === overlay || event.target.closest('[data-overlay-close]')) {
          page.closeOverlay();
        }
      });

      var keys = createHeldKeys();
      document.addEventListener('keyup', keys.released);
      window.addEventListener('blur', keys.forget);
      document.addEventListener('keydown', function (event) {
        var held = keys.pressed(event);
        if (held && pressedByKeys(event.target)) event.preventDefault();
        var mod = event.ctrlKey || event.metaKey;
        if (event.key === 'Escape') {
          if (!$('overlay').hidden) {
            page.closeOverlay();
            event.preventDefault();
          }
        } else if (mod && (event.key === 'o' || event.key === 'O')) {
          event.preventDefault();
          docs.pickFile();
        } else if (mod && event.key === 'Enter') {
          event.preventDefault();
          if (!held) run.run(event);
        } else if (event.altKey && !mod && /^Digit[1-9]$/.test(event.code || '')) {
          var tabs = document.querySelectorAll('#rb-tabs [role="tab"]');
          var n = parseInt(event.code.slice(5), 10);
          if (tabs[n - 1]) {
            event.preventDefault();
            tabs[n - 1].click();
          }
        }
      });
    }

    // The help and feedback tabs, drawn by support.js when it is loaded.
    function supportTabs() {
      var support = globalThis.VelqorSupport;
      if (!support) return [];
      var supportPage = {
        openOverlay: page.openOverlay, call: page.call, appInfo: function () { return page.appInfo; }
      };
      return [
        { id: 'help', name: '帮助', render: support.helpTabHtml,
          bind: function (body) { support.bindHelpTab(body, supportPage); } },
        { id: 'feedback', name: '反馈', render: support.feedbackTabHtml,
          bind: function (body) { support.bindFeedbackTab(body, supportPage); } }
      ];
    }

    function buildRibbon(catalog) {
      page.ribbon = globalThis.VelqorRibbon.create({
        tabs: $('rb-tabs'),
        body: $('rb-body'),
        status: $('rb-status'),
        icon: icons.icon,
        catalog: catalog,
        fixedMode: '暗标',
        hiddenItems: ['identity.blacklist'],
        emptyHint: '未设定检查项：将按通用基线规则检查（在上方选项卡里可逐项设定）',
        clearLink: false,
        onChange: syncClear,
        schemes: {
          list: function () { return page.call('presets_list'); },
          load: function (name) { return page.call('preset_load', { name: name }); },
          save: function (name, payload) {
            return page.call('preset_save', { name: name, payload: payload });
          },
          remove: function (name) { return page.call('preset_delete', { name: name }); }
        },
        extraTabs: supportTabs()
      });
    }

    bind();
    page.call('catalog').then(function (catalog) {
      return page.quiet('app_info').then(function (info) {
        if (info && info.version) {
          page.appInfo = { version: String(info.version), os: info.os ? String(info.os) : '' };
        }
      }, function () {}).then(function () {
        return page.quiet('output_dir_status').then(view.useFolder, function () {});
      }).then(function () {
        return page.quiet('anchor_limit_get').then(function (answer) {
          var value = answer && answer.value;
          if (value === 0 || value === 15 || value === 50) $('anchor-limit').value = String(value);
        }, function () {});
      }).then(function () { buildRibbon(catalog); });
    }, function () {});
  }

  var VelqorApp = { pressedByKeys: pressedByKeys, createHeldKeys: createHeldKeys, start: start };
  globalThis.VelqorApp = VelqorApp;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorApp;
  if (typeof document !== 'undefined' && typeof window !== 'undefined') {
    document.addEventListener('DOMContentLoaded', start);
  }
})();
