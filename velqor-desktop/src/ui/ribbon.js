// The check-item ribbon: tabs of captioned groups built from the host's catalog, the status chips,
// and the rule payload they produce. This file draws the ribbon and binds its controls; the tables
// (ribbon_tables.js), the selection model (ribbon_model.js), the scheme tab (ribbon_schemes.js)
// and the rule names (rule_names.js) are modules of their own.
(function () {
  'use strict';

  function need(name, file) { return globalThis[name] || require('./' + file); }
  var icons = need('VelqorIcons', 'icons.js');
  var tables = need('VelqorRibbonTables', 'ribbon_tables.js');
  var names = need('VelqorRuleNames', 'rule_names.js');
  var ribbonModel = need('VelqorRibbonModel', 'ribbon_model.js');
  var ribbonSchemes = need('VelqorRibbonSchemes', 'ribbon_schemes.js');
  var esc = icons.esc;
  var has = tables.has;
  var SCOPES = tables.SCOPES;
  var SCOPE_NAMES = tables.SCOPE_NAMES;
  var EASTASIA_FONTS = tables.EASTASIA_FONTS;
  var WESTERN_FONTS = tables.WESTERN_FONTS;
  var SIZE_OPTIONS = tables.SIZE_OPTIONS;
  var CUSTOM_VALUE = tables.CUSTOM_VALUE;
  var NUMBERING_FORMATS = tables.NUMBERING_FORMATS;
  var NUMBERING_SEPARATORS = tables.NUMBERING_SEPARATORS;
  var NUMBERING_MAX_LEVELS = tables.NUMBERING_MAX_LEVELS;
  var ALIGN_ICONS = tables.ALIGN_ICONS;
  var TABS = tables.TABS;
  var createModel = ribbonModel.createModel;
  var splitList = ribbonModel.splitList;
  var visibleParams = ribbonModel.visibleParams;
  var choiceLabel = ribbonModel.choiceLabel;
  var isLevelObject = ribbonModel.isLevelObject;
  var SCHEME_TAB = ribbonSchemes.SCHEME_TAB;
  var createSchemeTab = ribbonSchemes.createSchemeTab;

  function create(options) {
    var model = createModel(options);
    var icon = options.icon || function () { return ''; };
    var extraTabs = options.extraTabs || [];
    var state = { tab: options.schemes ? 'scheme' : 'font', free: {} };
    var handle = {};
    var schemes = options.schemes ? createSchemeTab(options.schemes, {
      getPayload: function () { return model.getPayload(); },
      setPayload: function (payload) { handle.setPayload(payload); },
      renderAll: function () { render(); },
      renderBody: function () { renderBody(); }
    }) : null;

    function freeKey(key, pkey) { return key + '\u0000' + pkey; }

    // -- Numbering editor ------------------------------------------------------------------------
    // Levels left without a separator are only marked, never stored: the stored array stays the
    // last valid one. Keyed like the free fields, by ribbon key and level index.
    state.invalid = {};

    function invalidKey(key, index) { return key + '\u0000' + index; }

    function clearInvalid(key) {
      Object.keys(state.invalid).forEach(function (k) {
        if (key === undefined || k.slice(0, key.length + 1) === key + '\u0000') delete state.invalid[k];
      });
    }

    function numberingLevelHtml(key, level, index) {
      var head = '<span class="rb-num-n">' + (index + 1) + ' 级</span>';
      if (!isLevelObject(level)) {
        return '<span class="rb-num-level is-legacy" data-num-level="' + index + '">' + head +
          '<span class="rb-num-legacy">' + esc('旧写法：' + String(level)) + '</span>' +
          '<button type="button" class="rb-link" data-num-convert="' + index + '">改为新写法</button>' +
          '</span>';
      }
      var format = String(level.format);
      var formats = NUMBERING_FORMATS.indexOf(format) >= 0 ? NUMBERING_FORMATS
        : [format].concat(NUMBERING_FORMATS);
      var seps = Array.isArray(level.separators) ? level.separators : [];
      var invalid = has(state.invalid, invalidKey(key, index));
      return '<span class="rb-num-level' + (invalid ? ' is-invalid' : '') + '" data-num-level="' +
        index + '">' + head + '<select class="rb-field rb-num-format" data-num-format="1">' +
        formats.map(function (f) {
          return '<option value="' + esc(f) + '"' + (f === format ? ' selected' : '') + '>' + esc(f) +
            '</option>';
        }).join('') + '</select>' + NUMBERING_SEPARATORS.map(function (s) {
          return '<label class="rb-num-sep"><input type="checkbox" data-num-sep="' + s.id + '"' +
            (seps.indexOf(s.id) >= 0 ? ' checked' : '') + '>' + esc(s.label) + '</label>';
        }).join('') + '</span>';
    }

    function numberingEditorHtml(item, key, param) {
      var levels = model.numberingLevels(key, param);
      return '<span class="rb-numbering" data-num-item="' + esc(item.id) + '" data-num-param="' +
        esc(param.key) + '"><span class="rb-num-levels">' +
        levels.map(function (level, i) { return numberingLevelHtml(key, level, i); }).join('') +
        '</span><span class="rb-num-actions">' +
        '<button type="button" class="rb-link" data-num-add="1"' +
        (levels.length >= NUMBERING_MAX_LEVELS ? ' disabled' : '') + '>＋ 加一级</button>' +
        '<button type="button" class="rb-link" data-num-remove="1"' +
        (levels.length <= 1 ? ' disabled' : '') + '>－ 删末级</button></span></span>';
    }

    // Where a numbering control sits: the item, its parameter key, the ribbon key and the level.
    function numberingTarget(el) {
      var editor = el.closest('[data-num-item]');
      if (!editor) return null;
      var levelEl = el.closest('[data-num-level]');
      var id = editor.getAttribute('data-num-item');
      return {
        id: id, pkey: editor.getAttribute('data-num-param'), key: model.keyFor(id),
        levelEl: levelEl, index: levelEl ? Number(levelEl.getAttribute('data-num-level')) : -1
      };
    }

    // After a stored edit the marks go, the body is redrawn from the stored levels and the focus
    // returns to the control that was used.
    function numberingStored(target, focusSelector) {
      clearInvalid(target.key);
      changed(true);
      if (!options.body) return;
      var again = null;
      options.body.querySelectorAll('[data-num-item]').forEach(function (editor) {
        if (editor.getAttribute('data-num-item') === target.id) again = editor;
      });
      var focus = again && again.querySelector(focusSelector);
      if (focus) focus.focus();
    }

    function onNumberingChange(el) {
      var target = numberingTarget(el);
      if (!target || !target.levelEl) return;
      var formatEl = target.levelEl.querySelector('[data-num-format]');
      var ticked = [];
      target.levelEl.querySelectorAll('[data-num-sep]').forEach(function (box) {
        if (box.checked) ticked.push(box.getAttribute('data-num-sep'));
      });
      var level = { format: formatEl ? formatEl.value : '', separators: ticked };
      if (!model.editNumberingLevel(target.id, target.pkey, target.index, level)) {
        if (!ticked.length) {
          state.invalid[invalidKey(target.key, target.index)] = true;
          target.levelEl.classList.add('is-invalid');
        }
        return;
      }
      var control = el.hasAttribute('data-num-format') ? '[data-num-format]'
        : '[data-num-sep="' + el.getAttribute('data-num-sep') + '"]';
      numberingStored(target, '[data-num-level="' + target.index + '"] ' + control);
    }

    function onNumberingClick(el) {
      var target = numberingTarget(el);
      if (!target) return;
      if (el.hasAttribute('data-num-add')) {
        if (model.addNumberingLevel(target.id, target.pkey)) numberingStored(target, '[data-num-add]');
      } else if (el.hasAttribute('data-num-remove')) {
        if (model.removeNumberingLevel(target.id, target.pkey)) {
          // With one level left the remove link is disabled and cannot hold the focus.
          var left = model.selected.get(target.key)[target.pkey].length;
          numberingStored(target, left > 1 ? '[data-num-remove]' : '[data-num-add]');
        }
      } else if (el.hasAttribute('data-num-convert')) {
        var index = Number(el.getAttribute('data-num-convert'));
        if (model.convertNumberingLevel(target.id, target.pkey, index)) {
          numberingStored(target, '[data-num-level="' + index + '"] [data-num-format]');
        }
      }
    }

    function bindNumbering() {
      if (!options.body) return;
      options.body.addEventListener('change', function (event) {
        var el = event.target;
        if (el.hasAttribute('data-num-format') || el.hasAttribute('data-num-sep')) {
          onNumberingChange(el);
        }
      });
      options.body.addEventListener('click', function (event) {
        var el = event.target.closest('[data-num-add],[data-num-remove],[data-num-convert]');
        if (el && !el.disabled) onNumberingClick(el);
      });
    }

    // -- Jumping to a key ------------------------------------------------------------------------
    var FLASH_MS = 900;

    function jumpTo(key) {
      key = String(key);
      var item = model.itemOfKey(key);
      if (!item) return;
      var tab = model.tabOfCategory(item.category);
      if (tab) state.tab = tab.id;
      var at = key.indexOf('@');
      if (at >= 0 && has(SCOPE_NAMES, key.slice(at + 1))) model.scope = key.slice(at + 1);
      renderTabs();
      renderBody();
      if (!options.body) return;
      var found = null;
      options.body.querySelectorAll('[data-key]').forEach(function (el) {
        if (!found && el.getAttribute('data-key') === key) found = el;
      });
      if (!found) return;
      // The alignment buttons carry the key on their strip; the flash belongs to the whole group.
      var flash = found.classList.contains('rb-aligns') && found.closest('.rb-group-body')
        ? found.closest('.rb-group-body') : found;
      flash.classList.add('is-flash');
      if (flash.scrollIntoView) flash.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      setTimeout(function () { flash.classList.remove('is-flash'); }, FLASH_MS);
    }

    function bindChips() {
      if (!options.status) return;
      options.status.addEventListener('click', function (event) {
        var chip = event.target.closest('[data-chip]');
        if (chip) jumpTo(chip.getAttribute('data-chip'));
      });
    }

    function fieldsOf(item, key, entry) {
      var params = visibleParams(item);
      var withLabels = params.length > 1 && item.id !== 'paragraph.line_spacing';
      var rule = null;
      params.forEach(function (p) { if (p.key === 'rule') rule = model.paramValue(key, p); });
      var html = '';
      params.forEach(function (p) {
        var value = model.paramValue(key, p);
        var attrs = ' data-item="' + esc(item.id) + '" data-param="' + esc(p.key) +
          '" data-type="' + esc(p.type) + '"';
        var field = '';
        if (p.type === 'choice') {
          field = '<select class="rb-field"' + attrs + '>' + (p.choices || []).filter(function (c) {
            return c !== 'ignore';
          }).map(function (c) {
            return '<option value="' + esc(c) + '"' + (c === value ? ' selected' : '') + '>' +
              esc(choiceLabel(p, c)) + '</option>';
          }).join('') + '</select>';
        } else if (p.type === 'bool') {
          field = '<label class="rb-bool"><input type="checkbox"' + attrs +
            (value === true ? ' checked' : '') + '>' + esc(p.label) + '</label>';
        } else if (p.type === 'number') {
          field = '<input class="rb-field rb-num" type="number" step="any" inputmode="decimal"' +
            attrs + ' value="' + esc(value) + '">';
        } else if (p.type === 'length') {
          field = '<input class="rb-field rb-len" type="text" placeholder="如 2.5cm"' + attrs +
            ' value="' + esc(value) + '">';
        } else if (p.type === 'list') {
          field = '<input class="rb-field rb-wide" type="text" placeholder="' +
            esc(p.hint || '空格分隔') + '"' + attrs + ' value="' +
            esc(Array.isArray(value) ? value.join(' ') : value) + '">';
        } else if (p.type === 'font' || p.type === 'size') {
          var list = p.type === 'size' ? SIZE_OPTIONS
            : (item.id === 'font.ascii' || p.key === 'ascii' ? WESTERN_FONTS : EASTASIA_FONTS);
          var text = value === null || value === undefined ? '' : String(value);
          var open = has(state.free, freeKey(key, p.key)) || (text !== '' && list.indexOf(text) < 0);
          field = '<select class="rb-field"' + attrs + '>' + list.map(function (o) {
            return '<option value="' + esc(o) + '"' + (!open && o === text ? ' selected' : '') + '>' +
              esc(o) + '</option>';
          }).join('') + '<option value="' + CUSTOM_VALUE + '"' + (open ? ' selected' : '') +
            '>其他…</option></select>';
          if (open) {
            field += '<input class="rb-field rb-free" type="text" data-free="1"' + attrs +
              ' value="' + esc(list.indexOf(text) < 0 ? text : '') + '">';
          }
        } else if (p.type === 'numbering') {
          field = numberingEditorHtml(item, key, p);
        } else {
          field = '<input class="rb-field rb-wide" type="text"' + attrs + ' value="' +
            esc(value) + '">';
        }
        if (withLabels && p.type !== 'bool') {
          field = '<label class="rb-param"><span>' + esc(p.label) + '</span>' + field + '</label>';
        }
        if (item.id === 'paragraph.line_spacing' && p.key === 'value') {
          field += '<span class="rb-unit">' + (rule === 'auto' ? '倍' : '磅') + '</span>';
        }
        html += field;
      });
      var before = entry.unitBefore ? '<span class="rb-unit">' + esc(entry.unitBefore) + '</span>' : '';
      var after = entry.unitAfter ? '<span class="rb-unit">' + esc(entry.unitAfter) + '</span>' : '';
      var cls = 'rb-fields' + (entry.side ? ' rb-side' : '') + (entry.grid ? ' rb-grid' : '');
      return html ? '<span class="' + cls + '">' + before + html + after + '</span>' : '';
    }

    function rowHtml(entry) {
      var item = model.items[entry.id];
      var key = model.keyFor(entry.id);
      var on = model.isSelected(key);
      var review = item.verdict && item.verdict !== 'certain'
        ? '<span class="rb-review" title="' + esc((item.verdict_label || '') + '：' +
          String(item.verdict_note || '').trim()) + '">' + icon('question') + '</span>' : '';
      return '<div class="rb-row' + (on ? ' is-set' : '') + (entry.grid ? ' rb-row-above' : '') +
        '" data-key="' + esc(key) + '"><label class="rb-check" title="' + esc(item.name) + '">' +
        '<input type="checkbox" data-check="' + esc(entry.id) + '"' + (on ? ' checked' : '') + '>' +
        '<span>' + esc(entry.label) + '</span></label>' + review + fieldsOf(item, key, entry) +
        '</div>';
    }

    function toggleHtml(entry, large) {
      var item = model.items[entry.id];
      var key = model.keyFor(entry.id);
      var on = model.isSelected(key);
      var title = item.name + (item.verdict && item.verdict !== 'certain'
        ? '（' + (item.verdict_label || '') + '）' : '');
      return '<button type="button" class="rb-toggle' + (large ? ' is-large' : '') +
        (on ? ' is-on' : '') + '" aria-pressed="' + on + '" data-toggle="' + esc(entry.id) +
        '" data-key="' + esc(key) + '" title="' + esc(title) + '"><span class="rb-ticon">' +
        icon(entry.icon) + (entry.swatch ? '<span class="rb-swatch"></span>' : '') +
        '</span><span class="rb-tlabel">' + esc(entry.label) + '</span></button>';
    }

    // Entries fill columns of three from top to bottom, so a group grows sideways only.
    function columns(htmls, cls) {
      var out = '';
      for (var i = 0; i < htmls.length; i += 3) {
        out += '<div class="' + cls + '">' + htmls.slice(i, i + 3).join('') + '</div>';
      }
      return out;
    }

    function groupHtml(group) {
      var inner = '';
      if (group.scope) {
        inner = '<label class="rb-scope">设置对象<select data-scope="1">' +
          SCOPES.map(function (s) {
            var marked = false;
            model.selected.forEach(function (params, key) {
              if (key.slice(-(s[0].length + 1)) === '@' + s[0]) marked = true;
            });
            return '<option value="' + s[0] + '"' + (s[0] === model.scope ? ' selected' : '') + '>' +
              esc(s[1] + (marked ? ' ●' : '')) + '</option>';
          }).join('') + '</select></label>';
      } else if (group.note) {
        inner = '<p class="rb-note">' + esc(group.note) + '</p>';
      } else if (group.align) {
        var item = model.items[group.align];
        var param = visibleParams(item)[0];
        var key = model.keyFor(group.align);
        var on = model.isSelected(key);
        var current = param ? model.paramValue(key, param) : null;
        var buttons = ((param && param.choices) || []).filter(function (c) {
          return c !== 'ignore';
        }).map(function (c) {
          var pressed = on && c === current;
          return '<button type="button" class="rb-align' + (pressed ? ' is-on' : '') +
            '" aria-pressed="' + pressed + '" data-align="' + esc(c) + '" title="' +
            esc(choiceLabel(param, c)) + '">' + icon(has(ALIGN_ICONS, c) ? ALIGN_ICONS[c] : 'align-left') +
            '</button>';
        }).join('');
        inner = '<div class="rb-aligns" data-key="' + esc(key) + '">' + buttons + '</div>' +
          '<div class="rb-align-note">' + (on ? esc('须为「' + choiceLabel(param, current) + '」')
            : '不检查') + '</div>';
      } else {
        var rows = (group.rows || []).filter(function (e) { return model.offered(e.id); });
        var toggles = (group.toggles || []).filter(function (e) { return model.offered(e.id); });
        var large = (group.toggles || []).some(function (t) { return t.large; });
        var rowPart = columns(rows.map(rowHtml), 'rb-col');
        var togglePart = large
          ? '<div class="rb-large">' + toggles.map(function (t) { return toggleHtml(t, true); }).join('') + '</div>'
          : columns(toggles.map(function (t) { return toggleHtml(t, false); }), 'rb-tcol');
        inner = '<div class="rb-content' + (group.inline ? ' rb-inline' : '') + '">' + rowPart +
          (rows.length && toggles.length ? '<div class="rb-divider"></div>' : '') + togglePart +
          '</div>';
      }
      return '<section class="rb-group"><div class="rb-group-body">' + inner + '</div>' +
        '<div class="rb-caption">' + esc(group.caption) + '</div></section>';
    }

    function visibleTabs() {
      var tabs = [];
      if (options.schemes) tabs.push({ id: 'scheme', name: '检查方案', kind: 'scheme' });
      TABS.forEach(function (tab) { if (model.tabVisible(tab)) tabs.push(tab); });
      extraTabs.forEach(function (tab) { tabs.push({ id: tab.id, name: tab.name, extra: tab }); });
      return tabs;
    }

    // Where the strip is narrower than its tabs, it scrolls sideways so that `tab` is in full
    // view.
    function revealTab(tab) {
      var strip = options.tabs;
      if (!tab || typeof strip.getBoundingClientRect !== 'function') return;
      if (strip.scrollWidth <= strip.clientWidth) return;
      var edges = strip.getBoundingClientRect();
      var box = tab.getBoundingClientRect();
      if (box.left < edges.left) {
        strip.scrollLeft -= edges.left - box.left;
      } else if (box.right > edges.right) {
        strip.scrollLeft += box.right - edges.right;
      }
    }

    function renderTabs() {
      var tabs = visibleTabs();
      if (!tabs.some(function (t) { return t.id === state.tab; }) && tabs.length) {
        state.tab = tabs[0].id;
      }
      if (!options.tabs) return tabs;
      options.tabs.innerHTML = tabs.map(function (tab) {
        var n = tab.categories ? model.badge(tab) : 0;
        var current = tab.id === state.tab;
        return '<button type="button" role="tab" class="rb-tab' + (current ? ' is-current' : '') +
          '" aria-selected="' + current + '" tabindex="' + (current ? '0' : '-1') +
          '" data-tab="' + esc(tab.id) + '">' + esc(tab.name) +
          (n ? '<span class="rb-badge">' + n + '</span>' : '') + '</button>';
      }).join('');
      revealTab(options.tabs.querySelector('.is-current'));
      return tabs;
    }

    function renderBody() {
      if (!options.body) return;
      var tabs = visibleTabs();
      var tab = null;
      tabs.forEach(function (t) { if (t.id === state.tab) tab = t; });
      if (!tab) {
        options.body.innerHTML = '';
        return;
      }
      if (tab.extra) {
        options.body.innerHTML = '<div class="rb-extra">' + tab.extra.render() + '</div>';
        if (tab.extra.bind) tab.extra.bind(options.body);
        return;
      }
      if (tab.kind === 'scheme') {
        options.body.innerHTML = schemes.html();
        return;
      }
      options.body.innerHTML = model.groupsOf(tab).filter(model.groupHasContent)
        .map(groupHtml).join('');
    }

    function renderStatus() {
      var count = model.selected.size;
      if (options.status) {
        var head;
        if (count) {
          head = '<span class="rb-status-head">' + (schemes ? schemes.statusPrefix() : '') + '已设定 <b>' + count + '</b> 项检查</span>' +
            (options.clearLink === false ? ''
              : ' <button type="button" class="rb-link" data-clear-all="1">全部清除</button>');
        } else {
          head = '<span class="rb-status-head rb-empty">' +
            esc(options.emptyHint || '尚未设定检查项：在上方各选项卡中勾选') + '</span>';
        }
        options.status.innerHTML = head + model.chips().map(function (chip) {
          return '<button type="button" class="rb-chip" title="定位到此项" data-chip="' +
            esc(chip.key) + '">' + esc(chip.text) + '</button>';
        }).join('');
      }
      if (options.onChange) options.onChange({ count: count });
    }

    function changed(redrawBody) {
      if (schemes) schemes.markModified();
      renderTabs();
      if (redrawBody) renderBody();
      renderStatus();
    }

    function render() {
      renderTabs();
      renderBody();
      renderStatus();
    }

    function fieldValue(el) {
      var type = el.getAttribute('data-type');
      if (type === 'bool') return { ok: true, value: el.checked };
      if (type === 'number') {
        if (el.value === '') return { ok: false };
        var n = Number(el.value);
        return Number.isFinite(n) ? { ok: true, value: n } : { ok: false };
      }
      if (type === 'list') return { ok: true, value: splitList(el.value) };
      if (type === 'choice') return { ok: true, value: el.value };
      return { ok: true, value: String(el.value).trim() };
    }

    function markRowSet(el) {
      var rowEl = el.closest('.rb-row');
      if (!rowEl) return;
      rowEl.classList.add('is-set');
      var box = rowEl.querySelector('input[data-check]');
      if (box) box.checked = true;
    }

    function onField(el, committed) {
      var id = el.getAttribute('data-item');
      var pkey = el.getAttribute('data-param');
      var type = el.getAttribute('data-type');
      var key = model.keyFor(id);
      if (el.tagName === 'SELECT' && el.value === CUSTOM_VALUE) {
        if (!committed) return;
        state.free[freeKey(key, pkey)] = true;
        render();
        var free = options.body.querySelector('input[data-free][data-item="' + id + '"][data-param="' +
          pkey + '"]');
        if (free) free.focus();
        return;
      }
      var read = fieldValue(el);
      if (!read.ok) return;
      model.setParam(id, pkey, read.value);
      if (el.tagName === 'SELECT' || committed) delete state.free[freeKey(key, pkey)];
      markRowSet(el);
      var redraw = committed && ((id === 'paragraph.line_spacing' && pkey === 'rule') ||
        type === 'font' || type === 'size');
      changed(redraw);
    }

    function bind() {
      if (options.tabs) {
        options.tabs.addEventListener('click', function (event) {
          var button = event.target.closest('[data-tab]');
          if (!button) return;
          handle.selectTab(button.getAttribute('data-tab'));
        });
        options.tabs.addEventListener('focusin', function (event) {
          revealTab(event.target.closest('[data-tab]'));
        });
        options.tabs.addEventListener('keydown', function (event) {
          if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
          var tabs = visibleTabs();
          var index = 0;
          tabs.forEach(function (t, i) { if (t.id === state.tab) index = i; });
          index = (index + (event.key === 'ArrowRight' ? 1 : -1) + tabs.length) % tabs.length;
          handle.selectTab(tabs[index].id);
          var focus = options.tabs.querySelector('[data-tab="' + tabs[index].id + '"]');
          if (focus) focus.focus();
          event.preventDefault();
        });
      }
      if (options.body) {
        options.body.addEventListener('click', function (event) {
          if (schemes && state.tab === SCHEME_TAB.id) {
            schemes.onClick(event);
            return;
          }
          var toggle = event.target.closest('[data-toggle]');
          if (toggle) {
            model.toggle(toggle.getAttribute('data-toggle'));
            changed(true);
            return;
          }
          var align = event.target.closest('[data-align]');
          if (align) {
            model.pressAlignment(align.getAttribute('data-align'));
            changed(true);
          }
        });
        options.body.addEventListener('change', function (event) {
          var el = event.target;
          if (el.hasAttribute('data-check')) {
            model.setChecked(el.getAttribute('data-check'), el.checked);
            changed(true);
          } else if (el.hasAttribute('data-scope')) {
            model.scope = el.value;
            renderBody();
          } else if (el.hasAttribute('data-param')) {
            onField(el, true);
          }
        });
        // A mouse wheel turns sideways over a tab wider than the window, except over the
        // numbering levels, which scroll up and down.
        options.body.addEventListener('wheel', function (event) {
          var body = options.body;
          if (body.scrollWidth <= body.clientWidth || event.deltaX !== 0 || event.deltaY === 0) return;
          if (event.target.closest && event.target.closest('.rb-num-levels')) return;
          body.scrollLeft += event.deltaMode === 1 ? event.deltaY * 16 : event.deltaY;
          event.preventDefault();
        }, { passive: false });
        // Keyboard focus brings its control into view inside the body, never by moving the page
        // (WebKit leaves a focused text field where it is).
        options.body.addEventListener('focusin', function (event) {
          var body = options.body;
          var edge = 24;
          var box = body.getBoundingClientRect();
          var r = event.target.getBoundingClientRect();
          if (r.left < box.left) {
            body.scrollLeft -= box.left - r.left + edge;
          } else if (r.right > box.right) {
            body.scrollLeft += r.right - box.right + edge;
          }
        });
        options.body.addEventListener('input', function (event) {
          if (schemes && state.tab === SCHEME_TAB.id) {
            schemes.onInput(event);
            return;
          }
          var el = event.target;
          if (el.hasAttribute('data-param') && el.tagName === 'INPUT' && el.type !== 'checkbox') {
            onField(el, false);
          }
        });
      }
      if (options.status) {
        options.status.addEventListener('click', function (event) {
          if (event.target.closest('[data-clear-all]')) handle.clearAll();
        });
      }
    }

    handle.setCatalog = function (catalog) { model.setCatalog(catalog); render(); };
    handle.setMode = function (mode) {
      if (model.fixedMode) return;
      model.mode = mode;
      render();
    };
    handle.getPayload = function (meta) { return model.getPayload(meta); };
    handle.setPayload = function (payload) {
      if (schemes) schemes.setCustom();
      clearInvalid();
      model.setPayload(payload);
      render();
    };
    handle.clearAll = function () {
      if (schemes) schemes.markModified();
      clearInvalid();
      var payload = model.clearAll();
      render();
      return payload;
    };
    handle.ruleName = function (id) { return model.ruleName(id); };
    handle.ruleNames = function (ids) { return names.distinctNames(ids, model.items); };
    handle.jumpTo = jumpTo;
    handle.selectTab = function (id) {
      state.tab = id;
      renderTabs();
      renderBody();
    };
    handle.render = render;
    Object.defineProperty(handle, 'mode', { get: function () { return model.mode; } });
    Object.defineProperty(handle, 'count', { get: function () { return model.selected.size; } });
    handle.refreshSchemes = function () { return schemes ? schemes.refresh() : Promise.resolve(); };
    handle.applyScheme = function (name) { return schemes.apply(name); };
    handle.saveScheme = function (name, overwrite) { return schemes.save(name, overwrite); };
    handle.removeScheme = function (name) { return schemes.remove(name); };
    Object.defineProperty(handle, 'scheme', {
      get: function () {
        return schemes ? { name: schemes.scheme.name, modified: schemes.scheme.modified }
          : { name: null, modified: false };
      }
    });

    bind();
    bindNumbering();
    bindChips();
    render();
    if (schemes) schemes.refresh().catch(function () {});
    return handle;
  }

  var VelqorRibbon = {
    create: create,
    createModel: createModel,
    createSchemeTab: createSchemeTab,
    SCHEME_TAB: SCHEME_TAB,
    TABS: TABS,
    SCOPES: SCOPES,
    SCOPE_NAMES: SCOPE_NAMES,
    ENGINE_RULE_NAMES: names.ENGINE_RULE_NAMES,
    EASTASIA_FONTS: EASTASIA_FONTS,
    WESTERN_FONTS: WESTERN_FONTS,
    SIZE_OPTIONS: SIZE_OPTIONS,
    NUMBERING_FORMATS: NUMBERING_FORMATS,
    NUMBERING_MAX_LEVELS: NUMBERING_MAX_LEVELS,
    numberingSummary: ribbonModel.numberingSummary,
    numberingLevelValid: ribbonModel.numberingLevelValid,
    nextNumberingLevel: ribbonModel.nextNumberingLevel,
    convertLegacyLevel: ribbonModel.convertLegacyLevel,
    migratePayloadItems: ribbonModel.migratePayloadItems,
    esc: esc,
    splitList: splitList,
    iconNames: tables.iconNames
  };
  globalThis.VelqorRibbon = VelqorRibbon;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRibbon;
})();
