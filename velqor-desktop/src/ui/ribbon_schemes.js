// The ribbon's first tab: check schemes, the named payloads kept by the host's preset store.
(function () {
  'use strict';

  var esc = (globalThis.VelqorIcons || require('./icons.js')).esc;

  var SCHEME_TAB = { id: 'scheme', name: '检查方案' };
  var CUSTOM_SCHEME = '自定义';
  // The scheme tab's state and actions. `ribbon` gives getPayload, setPayload, renderAll and
  // renderBody; `store` is the preset store {list, load, save, remove}, each returning a promise.
  // A failed store call leaves the state as it was: the page has already shown the host's message.
  function createSchemeTab(store, ribbon) {
    var tab = {
      scheme: { name: null, modified: false },
      names: [],
      pendingDelete: null,
      pendingOverwrite: null,
      fieldText: '',
      hint: false
    };
    function ignore() {}

    tab.markModified = function () { if (tab.scheme.name !== null) tab.scheme.modified = true; };
    tab.setCustom = function () { tab.scheme = { name: null, modified: false }; };
    // The status head names the scheme only while the settings are exactly the saved ones.
    tab.statusPrefix = function () {
      return tab.scheme.name !== null && !tab.scheme.modified
        ? '方案：' + esc(tab.scheme.name) + ' · ' : '';
    };

    tab.refresh = function () {
      return Promise.resolve(store.list()).then(function (names) {
        tab.names = Array.isArray(names) ? names.map(String) : [];
        tab.pendingDelete = null;
        ribbon.renderAll();
      });
    };

    tab.apply = function (name) {
      return Promise.resolve(store.load(name)).then(function (payload) {
        ribbon.setPayload(payload || {});
        tab.scheme = { name: name, modified: false };
        tab.pendingDelete = null;
        ribbon.renderAll();
      });
    };

    tab.save = function (name, overwrite) {
      var trimmed = String(name === null || name === undefined ? '' : name).trim();
      if (trimmed === '' || trimmed === CUSTOM_SCHEME) return Promise.resolve('invalid');
      if (!overwrite && tab.names.indexOf(trimmed) >= 0) return Promise.resolve('exists');
      return Promise.resolve(store.save(trimmed, ribbon.getPayload())).then(function () {
        return store.list();
      }).then(function (names) {
        tab.names = Array.isArray(names) ? names.map(String) : [];
        tab.scheme = { name: trimmed, modified: false };
        ribbon.renderAll();
        return 'saved';
      });
    };

    tab.remove = function (name) {
      return Promise.resolve(store.remove(name)).then(function () {
        return store.list();
      }).then(function (names) {
        tab.names = Array.isArray(names) ? names.map(String) : [];
        if (tab.scheme.name === name) tab.setCustom();
        ribbon.renderAll();
      });
    };

    function card(attrs, active, title, line, extra) {
      return '<div class="rb-scheme-card' + (active ? ' is-active' : '') + '"' + attrs +
        ' role="button" tabindex="0"><span class="rb-scheme-name">' + title + '</span>' +
        (line ? '<span class="rb-scheme-line">' + line + '</span>' : '') +
        (extra || '') + '</div>';
    }

    tab.html = function () {
      var s = tab.scheme;
      var custom = card(' data-scheme-custom="1"', s.name === null || s.modified, CUSTOM_SCHEME,
        s.name !== null && s.modified ? '基于「' + esc(s.name) + '」修改' : '在后面各选项卡里自己勾选');
      var cards = tab.names.map(function (name) {
        var confirming = tab.pendingDelete === name;
        var del = '<button type="button" class="rb-scheme-delete' + (confirming ? ' is-confirm' : '') +
          '" data-scheme-delete="' + esc(name) + '" aria-label="删除方案「' + esc(name) + '」">' +
          (confirming ? '确认删除' : '×') + '</button>';
        return card(' data-scheme="' + esc(name) + '" title="' + esc(name) + '"',
          s.name === name && !s.modified, esc(name), '', del);
      }).join('');
      var empty = tab.names.length ? ''
        : '<p class="rb-note rb-scheme-empty">' +
          '还没有保存的方案。设定好检查项后，在右边起个名字保存。</p>';
      var saveLabel = tab.pendingOverwrite !== null ? '覆盖「' + esc(tab.pendingOverwrite) + '」？' : '保存为方案';
      return '<div class="rb-group rb-schemes"><div class="rb-group-body rb-scheme-cards">' + custom +
        cards + empty + '</div><div class="rb-caption">已保存方案</div></div>' +
        '<div class="rb-group rb-scheme-save"><div class="rb-group-body rb-scheme-form">' +
        '<input type="text" class="rb-field" data-scheme-field="1" placeholder="方案名称，如：天山区" value="' +
        esc(tab.fieldText) + '">' +
        '<button type="button" class="rb-scheme-save-button" data-scheme-save="1">' + saveLabel + '</button>' +
        (tab.hint ? '<div class="rb-scheme-hint" role="alert">请填写方案名称（不能叫「自定义」）</div>' : '') +
        '</div><div class="rb-caption">保存当前设定</div></div>';
    };

    // A save of `name` finished. The field is emptied only while it still holds that name: the
    // user may have typed the next one while the host was storing and listing.
    function saved(name) {
      tab.pendingOverwrite = null;
      tab.hint = false;
      if (tab.fieldText.trim() === name) tab.fieldText = '';
    }

    function onSave() {
      var name = tab.fieldText.trim();
      if (tab.pendingOverwrite !== null && tab.pendingOverwrite === name) {
        tab.save(name, true).then(function () {
          saved(name);
          ribbon.renderBody();
        }, ignore);
        return;
      }
      tab.save(name, false).then(function (result) {
        if (result === 'invalid') {
          tab.hint = true;
          tab.pendingOverwrite = null;
        } else if (result === 'exists') {
          tab.pendingOverwrite = name;
          tab.hint = false;
        } else {
          saved(name);
        }
        ribbon.renderBody();
      }, ignore);
    }

    // Clicks inside the tab's body.
    tab.onClick = function (event) {
      var del = event.target.closest('[data-scheme-delete]');
      if (del) {
        var name = del.getAttribute('data-scheme-delete');
        if (tab.pendingDelete === name) {
          tab.pendingDelete = null;
          tab.remove(name).catch(ignore);
        } else {
          tab.pendingDelete = name;
          ribbon.renderBody();
        }
        return;
      }
      var hadPending = tab.pendingDelete !== null;
      tab.pendingDelete = null;
      var custom = event.target.closest('[data-scheme-custom]');
      var named = event.target.closest('[data-scheme]');
      var save = event.target.closest('[data-scheme-save]');
      if (save) {
        onSave();
      } else if (custom) {
        tab.setCustom();
        ribbon.renderAll();
      } else if (named) {
        tab.apply(named.getAttribute('data-scheme')).catch(function () {
          if (hadPending) ribbon.renderBody();
        });
      } else if (hadPending) {
        ribbon.renderBody();
      }
    };

    tab.onInput = function (event) {
      if (event.target.hasAttribute('data-scheme-field')) tab.fieldText = event.target.value;
    };

    return tab;
  }

  var VelqorRibbonSchemes = { SCHEME_TAB: SCHEME_TAB, createSchemeTab: createSchemeTab };
  globalThis.VelqorRibbonSchemes = VelqorRibbonSchemes;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRibbonSchemes;
})();
