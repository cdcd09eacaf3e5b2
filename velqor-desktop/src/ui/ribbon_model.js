// The ribbon's selection model: which keys are set with which parameter values, what the status
// chips read, and the payload they make. It knows nothing of the DOM, so the rules of ticking,
// exclusions, chips and payloads can be exercised on their own.
(function () {
  'use strict';

  var tables = globalThis.VelqorRibbonTables || require('./ribbon_tables.js');
  var has = tables.has;
  var names = globalThis.VelqorRuleNames || require('./rule_names.js');
  var SCOPE_NAMES = tables.SCOPE_NAMES;
  var RETIRED_ITEMS = tables.RETIRED_ITEMS;
  var HIDDEN_PARAMS = tables.HIDDEN_PARAMS;
  var EXTRA_CHOICE_LABELS = tables.EXTRA_CHOICE_LABELS;
  var NUMBERING_FORMATS = tables.NUMBERING_FORMATS;
  var NUMBERING_SEPARATORS = tables.NUMBERING_SEPARATORS;
  var NUMBERING_MAX_LEVELS = tables.NUMBERING_MAX_LEVELS;
  var ALIGNMENT_ITEM = tables.ALIGNMENT_ITEM;
  var EXCLUSIONS = tables.EXCLUSIONS;
  var TABS = tables.TABS;
  var LAYOUT_LABELS = tables.LAYOUT_LABELS;
  var PLACED = tables.PLACED;
  var row = tables.row;

  // Keywords and list values may be separated by white space, ASCII commas, "，" or "、".
  function splitList(text) {
    return String(text === null || text === undefined ? '' : text)
      .split(/[\s,，、]+/).filter(function (piece) { return piece !== ''; });
  }

  function clone(value) { return value === undefined ? undefined : JSON.parse(JSON.stringify(value)); }

  function visibleParams(item) {
    return (item && item.params || []).filter(function (p) {
      return HIDDEN_PARAMS.indexOf(p.key) < 0;
    });
  }

  function choiceLabel(param, choice) {
    if (param.choice_labels && has(param.choice_labels, choice)) return param.choice_labels[choice];
    if (has(EXTRA_CHOICE_LABELS, choice)) return EXTRA_CHOICE_LABELS[choice];
    return String(choice);
  }

  function numberingSummary(level) {
    if (typeof level === 'string') return level;
    if (!level || typeof level !== 'object') return '';
    var seps = level.separators || [];
    var ch = '';
    for (var i = 0; i < NUMBERING_SEPARATORS.length; i++) {
      if (seps.indexOf(NUMBERING_SEPARATORS[i].id) >= 0) { ch = NUMBERING_SEPARATORS[i].ch; break; }
    }
    return (String(level.format || '') + ch).replace(/ +$/, '');
  }

  // ---------------------------------------------------------------------------------------------
  // Numbering levels: a level is {format, separators}, or a plain text kept from older presets.

  var DEEPER_FORMAT = { '1': '1.1', '1.1': '1.1.1', '1.1.1': '1.1.1.1' };

  function isLevelObject(level) {
    return level !== null && typeof level === 'object' && !Array.isArray(level);
  }

  // A level needs at least one separator, else the heading check could not tell where the number
  // ends.
  function numberingLevelValid(level) {
    return isLevelObject(level) && Array.isArray(level.separators) && level.separators.length > 0;
  }

  // Separator ids in the table's order, whatever order they were ticked in.
  function orderedSeparators(ids) {
    return NUMBERING_SEPARATORS.map(function (s) { return s.id; }).filter(function (id) {
      return ids.indexOf(id) >= 0;
    });
  }

  // The level that "＋ 加一级" appends after `levels`, or null when the list is full. A new level
  // usually sits one step deeper than the last, with the same separators.
  function nextNumberingLevel(levels) {
    levels = levels || [];
    if (levels.length >= NUMBERING_MAX_LEVELS) return null;
    if (!levels.length) return { format: NUMBERING_FORMATS[0], separators: ['dunhao'] };
    var last = levels[levels.length - 1];
    if (!isLevelObject(last)) return { format: '1.1', separators: ['none', 'space'] };
    var format = String(last.format);
    return {
      format: has(DEEPER_FORMAT, format) ? DEEPER_FORMAT[format] : format,
      separators: Array.isArray(last.separators) ? last.separators.slice() : []
    };
  }

  // The level object an older plain-text level stands for, judged by its first piece, or null
  // when the text does not read as a known form.
  function convertLegacyLevel(text) {
    var piece = String(text === null || text === undefined ? '' : text).trim()
      .split(/[、，,\s]+/)[0];
    if (/^[一二三四五六七八九十百零〇]+$/.test(piece)) {
      return { format: '一', separators: ['dunhao', 'dot'] };
    }
    if (/^[0-9０-９]+$/.test(piece)) return { format: '1', separators: ['dunhao', 'dot'] };
    var dotted = /^[0-9０-９]+((?:[.．][0-9０-９]+){1,3})$/.exec(piece);
    if (dotted) {
      var dots = dotted[1].replace(/[^.．]/g, '').length;
      return { format: ['1.1', '1.1.1', '1.1.1.1'][dots - 1], separators: ['none', 'space'] };
    }
    return null;
  }

  // ---------------------------------------------------------------------------------------------
  // Payloads from older setups

  // `defaultOf(itemId, paramKey)` gives a catalog default (undefined when there is none).
  // Members are rewritten in place of the old one so the selection order survives.
  function migratePayloadItems(items, defaultOf) {
    var out = {};
    var names = Object.keys(items || {});
    names.forEach(function (name) {
      var member = items[name];
      var params = member && isLevelObject(member.params) ? member.params : {};
      if (name === 'page.gutter' && has(params, 'value') && !has(params, 'min') &&
        !has(params, 'max')) {
        out[name] = { params: { min: params.value, max: params.value, position: 'any' } };
        return;
      }
      if (name !== 'layout.table_font') {
        out[name] = member;
        return;
      }
      function add(key, params) {
        if (names.indexOf(key) < 0 && !has(out, key)) out[key] = { params: params };
      }
      function valued(own, itemId) {
        var value = has(params, own) ? params[own] : defaultOf(itemId, 'value');
        return value === undefined || value === null ? {} : { value: value };
      }
      add('font.eastasia@table', valued('eastasia', 'font.eastasia'));
      add('font.size@table', valued('size', 'font.size'));
      if (params.require_black === true) add('font.black@table', {});
    });
    return out;
  }

  // ---------------------------------------------------------------------------------------------
  // Selection model

  function createModel(options) {
    options = options || {};
    var hidden = (options.hiddenItems || []).slice();
    var model = {
      items: {},
      mode: options.fixedMode || options.mode || '暗标',
      fixedMode: options.fixedMode || null,
      scope: 'body',
      selected: new Map()
    };

    model.setCatalog = function (catalog) {
      model.items = {};
      ((catalog && catalog.categories) || []).forEach(function (category) {
        (category.items || []).forEach(function (item) {
          var copy = {};
          Object.keys(item).forEach(function (k) { copy[k] = item[k]; });
          copy.category = category.id;
          model.items[item.id] = copy;
        });
      });
    };

    model.offered = function (id) {
      var item = has(model.items, id) ? model.items[id] : null;
      if (!item || RETIRED_ITEMS.indexOf(id) >= 0 || hidden.indexOf(id) >= 0) return false;
      if (item.implemented !== true) return false;
      return (item.modes || []).indexOf(model.mode) >= 0;
    };

    model.keyFor = function (id, scope) {
      var item = model.items[id];
      return item && item.scoped ? id + '@' + (scope || model.scope) : id;
    };

    function itemOfKey(key) { return model.items[String(key).split('@')[0]]; }
    model.itemOfKey = itemOfKey;

    function scopeOfKey(key) {
      var at = String(key).indexOf('@');
      return at < 0 ? '' : String(key).slice(at + 1);
    }

    model.isSelected = function (key) { return model.selected.has(key); };

    model.toggle = function (id) {
      var key = model.keyFor(id);
      if (model.selected.has(key)) {
        model.selected.delete(key);
        return false;
      }
      if (has(EXCLUSIONS, id)) model.selected.delete(model.keyFor(EXCLUSIONS[id]));
      model.selected.set(key, {});
      return true;
    };

    model.setChecked = function (id, on) {
      var key = model.keyFor(id);
      if (on) {
        if (!model.selected.has(key)) model.selected.set(key, {});
      } else {
        model.selected.delete(key);
      }
    };

    model.pressAlignment = function (choice) {
      var key = model.keyFor(ALIGNMENT_ITEM);
      var current = model.selected.get(key);
      var param = visibleParams(model.items[ALIGNMENT_ITEM])[0];
      var pkey = param ? param.key : 'value';
      var value = current ? (has(current, pkey) ? current[pkey] : (param && param.default)) : null;
      if (current && value === choice) {
        model.selected.delete(key);
        return;
      }
      var params = {};
      params[pkey] = choice;
      model.selected.set(key, params);
    };

    model.setParam = function (id, pkey, value) {
      var key = model.keyFor(id);
      var params = model.selected.get(key);
      if (!params) {
        params = {};
        model.selected.set(key, params);
      }
      params[pkey] = value;
    };

    // The value of one parameter for a key: what the user entered, else the catalog default.
    model.paramValue = function (key, param) {
      var params = model.selected.get(key);
      if (params && has(params, param.key)) return params[param.key];
      return param.default;
    };

    model.defaultOf = function (id, pkey) {
      var item = has(model.items, id) ? model.items[id] : null;
      var found;
      ((item && item.params) || []).forEach(function (p) {
        if (p.key === pkey && found === undefined) found = clone(p.default);
      });
      return found;
    };

    // The numbering levels shown for a key: a copy of the stored array, else of the default.
    model.numberingLevels = function (key, param) {
      var value = model.paramValue(key, param);
      return Array.isArray(value) ? clone(value) : [];
    };

    function paramOf(id, pkey) {
      var found = null;
      ((has(model.items, id) && model.items[id].params) || []).forEach(function (p) {
        if (p.key === pkey && !found) found = p;
      });
      return found;
    }

    // The numbering edits work on the levels shown for the current key and store the whole array,
    // which selects the item. Each answers whether it stored anything.
    function editLevels(id, pkey, edit) {
      var param = paramOf(id, pkey);
      if (!param) return false;
      var levels = model.numberingLevels(model.keyFor(id), param);
      if (!edit(levels)) return false;
      model.setParam(id, pkey, levels);
      return true;
    }

    // `level` is the edited level as the controls show it; one without a separator is refused.
    model.editNumberingLevel = function (id, pkey, index, level) {
      var edited = { format: String(level.format),
        separators: orderedSeparators(level.separators || []) };
      if (!numberingLevelValid(edited)) return false;
      return editLevels(id, pkey, function (levels) {
        if (!(index >= 0 && index < levels.length)) return false;
        levels[index] = edited;
        return true;
      });
    };

    model.addNumberingLevel = function (id, pkey) {
      return editLevels(id, pkey, function (levels) {
        var next = nextNumberingLevel(levels);
        if (next) levels.push(next);
        return next !== null;
      });
    };

    model.removeNumberingLevel = function (id, pkey) {
      return editLevels(id, pkey, function (levels) {
        if (levels.length <= 1) return false;
        levels.pop();
        return true;
      });
    };

    model.convertNumberingLevel = function (id, pkey, index) {
      return editLevels(id, pkey, function (levels) {
        if (!(index >= 0 && index < levels.length) || isLevelObject(levels[index])) return false;
        var converted = convertLegacyLevel(levels[index]);
        if (converted) levels[index] = converted;
        return converted !== null;
      });
    };

    model.getPayload = function (meta) {
      var items = {};
      model.selected.forEach(function (params, key) { items[key] = { params: clone(params) }; });
      return { mode: model.mode, meta: meta ? clone(meta) : {}, items: items };
    };

    model.clearAll = function () {
      var payload = model.getPayload();
      model.selected.clear();
      return payload;
    };

    model.setPayload = function (payload) {
      model.selected.clear();
      if (!model.fixedMode && payload && typeof payload.mode === 'string') model.mode = payload.mode;
      var items = migratePayloadItems((payload && isLevelObject(payload.items)) ? payload.items : {},
        model.defaultOf);
      Object.keys(items).forEach(function (key) {
        var id = key.split('@')[0];
        if (!model.offered(id)) return;
        var member = items[key];
        var params = member && member.params && typeof member.params === 'object'
          ? clone(member.params) : {};
        model.selected.set(key, params);
      });
    };

    model.labelOf = function (id) {
      if (has(LAYOUT_LABELS, id)) return LAYOUT_LABELS[id];
      var item = model.items[id];
      return item ? item.name : id;
    };

    model.chipParts = function (key) {
      var item = itemOfKey(key);
      if (!item) return [];
      var parts = [];
      var params = visibleParams(item);
      var rule = null;
      params.forEach(function (p) { if (p.key === 'rule') rule = model.paramValue(key, p); });
      params.forEach(function (p) {
        var value = model.paramValue(key, p);
        var part = '';
        if (item.id === 'structure.max_pages') {
          if (value !== 0 && value !== '' && value !== null && value !== undefined) {
            part = p.label + ' ' + value;
          }
        } else if (p.type === 'choice') {
          part = value === null || value === undefined ? '' : choiceLabel(p, value);
        } else if (p.type === 'bool') {
          part = value === true ? p.label : '';
        } else if (p.type === 'numbering' && Array.isArray(value)) {
          part = value.map(numberingSummary).join(' / ');
        } else if (Array.isArray(value)) {
          part = value.join('、');
        } else if (item.id === 'paragraph.line_spacing' && p.key === 'value') {
          part = value === null || value === undefined || value === '' ? ''
            : String(value) + (rule === 'auto' ? '倍' : '磅');
        } else {
          part = value === null || value === undefined ? '' : String(value);
        }
        if (part !== '') parts.push(part);
      });
      return parts;
    };

    model.chips = function () {
      var chips = [];
      model.selected.forEach(function (params, key) {
        var item = itemOfKey(key);
        var id = key.split('@')[0];
        var scope = scopeOfKey(key);
        var text = model.labelOf(id);
        if (scope) text += '·' + (has(SCOPE_NAMES, scope) ? SCOPE_NAMES[scope] : scope);
        var parts = item ? model.chipParts(key) : [];
        if (parts.length) text += '：' + parts.join(' ');
        chips.push({ key: key, text: text });
      });
      return chips;
    };

    model.tabOfCategory = function (category) {
      for (var i = 0; i < TABS.length; i++) {
        if (TABS[i].categories.indexOf(category) >= 0) return TABS[i];
      }
      return null;
    };

    model.badge = function (tab) {
      var n = 0;
      model.selected.forEach(function (params, key) {
        var item = itemOfKey(key);
        if (item && tab.categories.indexOf(item.category) >= 0) n++;
      });
      return n;
    };

    // Offered catalog items of the tab's categories that no tab places: they still get a row.
    model.extraItems = function (tab) {
      var extra = [];
      Object.keys(model.items).forEach(function (id) {
        var item = model.items[id];
        if (tab.categories.indexOf(item.category) >= 0 && !has(PLACED, id) && model.offered(id)) {
          extra.push(row(id, item.name));
        }
      });
      return extra;
    };

    model.groupsOf = function (tab) {
      var groups = tab.groups.slice();
      var extra = model.extraItems(tab);
      if (extra.length) groups.push({ caption: '其他', rows: extra });
      return groups;
    };

    model.groupHasContent = function (group) {
      if (group.scope || group.note) return true;
      if (group.align) return model.offered(group.align);
      return (group.rows || []).concat(group.toggles || []).some(function (e) {
        return model.offered(e.id);
      });
    };

    model.tabVisible = function (tab) {
      var groups = model.groupsOf(tab).filter(model.groupHasContent);
      return groups.length > 0 && groups.some(function (g) { return !g.scope; });
    };

    model.ruleName = function (value) { return names.ruleName(value, model.items); };

    if (options.catalog) model.setCatalog(options.catalog);
    return model;
  }

  var VelqorRibbonModel = {
    createModel: createModel,
    splitList: splitList,
    visibleParams: visibleParams,
    choiceLabel: choiceLabel,
    isLevelObject: isLevelObject,
    numberingSummary: numberingSummary,
    numberingLevelValid: numberingLevelValid,
    nextNumberingLevel: nextNumberingLevel,
    convertLegacyLevel: convertLegacyLevel,
    migratePayloadItems: migratePayloadItems
  };
  globalThis.VelqorRibbonModel = VelqorRibbonModel;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRibbonModel;
})();
