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

      document.addEventListener('keydown', function (event) {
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
          run.run(event);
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

  var VelqorApp = { start: start };
  globalThis.VelqorApp = VelqorApp;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorApp;
  if (typeof document !== 'undefined' && typeof window !== 'undefined') {
    document.addEventListener('DOMContentLoaded', start);
  }
})();
