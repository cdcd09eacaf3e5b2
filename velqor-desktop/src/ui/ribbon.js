// The check-item ribbon: tabs of captioned groups built from the host's catalog, and the rule
// payload they produce. The selection model (`createModel`) knows nothing of the DOM, so the
// rules of ticking, exclusions, chips and payloads can be exercised on their own.
(function () {
  'use strict';

  var SCOPES = [
    ['body', '正文'], ['attachment', '附件标题'], ['heading1', '标题 1'], ['heading2', '标题 2'],
    ['heading3', '标题 3'], ['heading4', '标题 4'], ['heading5', '标题 5'], ['heading6', '标题 6'],
    ['heading7', '标题 7'], ['textbox', '文本框内'], ['table', '表格内'], ['toc', '目录']
  ];
  var SCOPE_NAMES = {};
  SCOPES.forEach(function (pair) { SCOPE_NAMES[pair[0]] = pair[1]; });

  var RETIRED_ITEMS = ['layout.table_font'];
  var HIDDEN_PARAMS = ['tolerance'];
  var EXTRA_CHOICE_LABELS = { portrait: '纵向', landscape: '横向' };
  var EASTASIA_FONTS = ['宋体', '新宋体', '仿宋', '仿宋_GB2312', '黑体', '楷体', '楷体_GB2312',
    '微软雅黑', '等线', '方正小标宋简体', '方正仿宋_GBK', '方正仿宋简体', '方正楷体_GBK',
    '方正黑体_GBK', '方正书宋简体', '华文宋体', '华文中宋', '华文仿宋', '华文楷体', '隶书', '幼圆'];
  var WESTERN_FONTS = ['Times New Roman', 'Arial', 'Calibri', 'Cambria', 'Courier New', '宋体'];
  var SIZE_OPTIONS = ['初号', '小初', '一号', '小一', '二号', '小二', '三号', '小三', '四号', '小四',
    '五号', '小五', '六号', '小六', '七号', '八号', '9', '10', '10.5', '11', '12', '14', '16', '18'];
  var CUSTOM_VALUE = '__custom__';
  var NUMBERING_FORMATS = ['一', '(一)', '1', '1.1', '1.1.1', '1.1.1.1', '(1)', '1)', '①'];
  var NUMBERING_SEPARATORS = [
    { id: 'dunhao', label: '顿号', ch: '、' }, { id: 'dot', label: '点', ch: '.' },
    { id: 'space', label: '空格', ch: ' ' }, { id: 'none', label: '无', ch: '' }
  ];
  var ALIGN_ICONS = {
    left: 'align-left', center: 'align-center', right: 'align-right', both: 'align-justify',
    distribute: 'text-width'
  };
  var ALIGNMENT_ITEM = 'paragraph.alignment';
  // Pressing one of a pair on releases the other for the same scope: both cannot hold at once.
  var EXCLUSIONS = {
    'font.bold': 'font.require_bold', 'font.require_bold': 'font.bold',
    'cover.blank': 'cover.forbid', 'cover.forbid': 'cover.blank'
  };

  function row(id, label, extra) {
    var r = { id: id, label: label };
    if (extra) Object.keys(extra).forEach(function (k) { r[k] = extra[k]; });
    return r;
  }
  function tog(id, label, icon, extra) {
    var t = { id: id, label: label, icon: icon };
    if (extra) Object.keys(extra).forEach(function (k) { t[k] = extra[k]; });
    return t;
  }
  var SCOPE_GROUP = { caption: '设置对象', scope: true };

  var TABS = [
    { id: 'page', name: '页面布局', categories: ['A'], groups: [
      { caption: '纸张', rows: [row('page.size', '纸张大小'), row('page.orientation', '纸张方向'),
        row('page.allowed_sizes', '另允许')] },
      { caption: '页边距', rows: [row('page.margin', '页边距', { grid: true })] },
      { caption: '页眉页脚位置', rows: [row('page.header_distance', '页眉距边界'),
        row('page.footer_distance', '页脚距边界'), row('page.gutter', '装订线')] }
    ] },
    { id: 'font', name: '字体', categories: ['B'], scoped: true, groups: [
      SCOPE_GROUP,
      { caption: '字体', rows: [row('font.eastasia', '中文字体'), row('font.ascii', '西文字体'),
        row('font.size', '字号'), row('font.size_range', '字号范围', { side: true })] },
      { caption: '字形与效果', toggles: [tog('font.bold', '不得加粗', 'bold'),
        tog('font.require_bold', '须加粗', 'bold'), tog('font.italic', '不得倾斜', 'italic'),
        tog('font.underline', '不得下划线', 'underline'),
        tog('font.decorations', '不得修饰', 'strikethrough'),
        tog('font.highlight', '不得高亮', 'highlighter'),
        tog('font.black', '须为黑色', 'font-color', { swatch: true }),
        tog('font.hidden', '无隐藏文字', 'eye-slash'),
        tog('font.char_spacing', '间距标准', 'text-width'),
        tog('font.char_position', '无上下标', 'superscript'),
        tog('font.char_scale', '缩放 100%', 'arrows-horizontal')] }
    ] },
    { id: 'paragraph', name: '段落', categories: ['C'], scoped: true, groups: [
      SCOPE_GROUP,
      { caption: '行距与间距', rows: [row('paragraph.line_spacing', '行距'),
        row('paragraph.spacing', '段前段后'),
        row('paragraph.first_line_indent', '首行缩进', { unitAfter: '字符' }),
        row('paragraph.indent', '左右缩进', { unitAfter: '字符', side: true })] },
      { caption: '对齐方式', align: ALIGNMENT_ITEM },
      { caption: '大纲', rows: [row('paragraph.outline_level', '大纲级别')] },
      { caption: '全文', toggles: [tog('paragraph.no_leading_space', '不用空格缩进', 'indent'),
        tog('paragraph.no_empty', '段间无空行', 'lines')] },
      { caption: '底纹与方向', toggles: [tog('paragraph.shading', '无底纹', 'fill'),
        tog('paragraph.direction', '从左到右', 'arrows-horizontal')] }
    ] },
    { id: 'headerfooter', name: '页眉页脚', categories: ['D'], groups: [
      { caption: '页眉与页脚', rows: [row('headerfooter.header', '页眉'),
        row('headerfooter.footer', '页脚')] },
      { caption: '页码与目录', rows: [row('headerfooter.page_number', '页码'),
        row('headerfooter.toc', '目录')] },
      { caption: '域', toggles: [tog('headerfooter.page_number_field', '页码为自动域', 'hashtag'),
        tog('headerfooter.toc_field', '目录为 TOC 域', 'list-ul')] }
    ] },
    { id: 'table', name: '表格与图片', categories: ['L', 'H', 'G'], groups: [
      { caption: '表内文字',
        note: '表内文字的字体、字号、段落：到「字体」「段落」选项卡，设置对象选「表格内」' },
      { caption: '表格', rows: [row('table.header_repeat', '标题行重复', { unitBefore: '行数 ≥' }),
        row('table.vertical_alignment', '垂直对齐'), row('table.alignment', '整体对齐'),
        row('table.border_format', '边框', { side: true })],
      toggles: [tog('table.overflow', '不超出版心', 'arrows-to-line'),
        tog('table.shading', '无底纹颜色', 'fill'),
        tog('table.border_black', '边框黑色', 'font-color', { swatch: true })] },
      { caption: '图表与图片', rows: [row('layout.figures_placement', '图表位置'),
        row('layout.drawing_region', '只许矩形文本框')],
      toggles: [tog('color.image_grayscale', '图片为黑白', 'half-circle'),
        tog('structure.forbid_tables', '不得有表格', 'fill'),
        tog('structure.forbid_figures', '不得有图片', 'half-circle')] },
      { caption: '背景与居中', rows: [row('layout.shape_border', '框图边框', { side: true })],
        toggles: [tog('layout.page_background', '无页面背景', 'fill'),
          tog('layout.figure_alignment', '图表居中', 'align-center')] }
    ] },
    { id: 'structure', name: '结构与标点', categories: ['E', 'I', 'J', 'K'], groups: [
      { caption: '封面', rows: [row('cover.required_fields', '封面须含')],
        toggles: [tog('cover.blank', '封面空白', 'file'), tog('cover.forbid', '不得有封面', 'file')] },
      { caption: '篇幅', inline: true, rows: [row('structure.max_pages', '页数')],
        toggles: [tog('structure.chapter_new_page', '每章另起一页', 'file'),
          tog('structure.blank_pages', '无空白页', 'file'),
          tog('structure.duplicate_paragraphs', '重复段落', 'lines')] },
      { caption: '附件', rows: [row('structure.attachment_new_page', '附件另起页')] },
      { caption: '标题与编号', rows: [row('structure.numbering_style', '编号层级'),
        row('structure.required_phrases', '必含内容')],
      toggles: [tog('structure.heading_continuity', '标题不跳级', 'list-ol'),
        tog('structure.manual_numbering', '不手打编号', 'list-ol')] },
      { caption: '标点与空白', rows: [row('punctuation.special_symbols', '特殊符号')],
        toggles: [tog('punctuation.chinese_only', '中文标点', 'quote'),
          tog('punctuation.english_context', '英文用英文标点', 'quote'),
          tog('punctuation.multiple_spaces', '无连续空格', 'text-width'),
          tog('punctuation.no_spaces', '字符间无空格', 'text-width')] },
      { caption: '签章', toggles: [tog('sealing.require_seal', '必须盖章', 'stamp')] }
    ] },
    { id: 'identity', name: '身份痕迹', categories: ['F'], groups: [
      { caption: '修订与批注', toggles: [
        tog('identity.revisions', '未接受修订', 'compare', { large: true }),
        tog('identity.comments', '遗留批注', 'comment', { large: true })] },
      { caption: '文档信息', toggles: [tog('identity.properties', '文档属性', 'info'),
        tog('identity.image_exif', '图片 EXIF', 'camera'),
        tog('identity.field_path', '域代码路径', 'link'),
        tog('identity.rsid', 'rsid 指纹', 'fingerprint')] },
      { caption: '内容识别', inline: true, rows: [row('identity.place_names', '地名')],
        toggles: [tog('identity.patterns', '电话证件号', 'id-card'),
          tog('identity.proprietary_codes', '专有标识', 'barcode'),
          tog('identity.logo', '徽标图片', 'image'), tog('identity.seal', '印章签章', 'stamp')] }
    ] }
  ];

  var ENGINE_RULE_NAMES = {
    'font.color': '字体颜色',
    'identity.image_review': '图片需人工确认',
    'identity.property': '文档属性',
    'layout.empty_paragraphs': '连续空行',
    'layout.page_background': '页面背景',
    'layout.watermark': '水印',
    'layout.page_border': '页面边框',
    'layout.figure_alignment': '图表未居中',
    'layout.shape_border': '框图边框',
    'layout.shape_border_unknown': '框图边框待确认',
    'layout.figure_in_text': '正文中的图表',
    'layout.figures_pooled_at_end': '图表堆在文末',
    'layout.drawing_region.picture': '图中插了图片',
    'layout.drawing_region.shape': '图中有其他形状',
    'layout.drawing_region.empty_box': '图中有空矩形',
    'layout.image_color': '彩色图片',
    'layout.image_color_faint': '图片疑似淡彩色',
    'layout.image_color_unknown': '图片颜色判不了',
    'layout.shape_color': '彩色图形',
    'layout.shape_color_unknown': '图形颜色判不了',
    'page.gutter_position': '装订线位置',
    'punctuation.halfwidth': '半角标点',
    'punctuation.leading_space': '段首空格',
    'punctuation.multiple_spaces': '连续空格',
    'punctuation.no_spaces': '字符间有空格',
    'punctuation.special_symbols': '特殊符号',
    'sealing.missing': '签章缺失',
    'sealing.rsid': 'rsid 指纹',
    'structure.cover.present': '有封面',
    'structure.cover.missing_fields': '封面缺项',
    'structure.cover.not_blank': '封面不是空白页',
    'structure.footer.forbidden': '页脚有内容',
    'structure.footer.extra_content': '页脚有页码以外的内容',
    'structure.footer.page_number_missing': '页脚缺页码',
    'structure.footer.page_number_format': '页码格式',
    'structure.footer.page_number_alignment': '页码未居中',
    'structure.header.forbidden': '页眉有内容',
    'structure.header.missing': '页眉缺失',
    'structure.footer.missing': '页脚缺失',
    'structure.page_number.forbidden': '出现页码',
    'structure.page_number.missing': '页码缺失',
    'structure.page_number.not_field': '页码不是自动域',
    'structure.pages.review': '总页数需人工核对',
    'structure.pages.unknown': '总页数未知',
    'structure.required_phrase': '必含内容缺失',
    'structure.toc.forbidden': '出现目录',
    'structure.toc.missing': '目录缺失',
    'structure.toc.not_field': '目录不是 TOC 域',
    'structure.heading_continuity': '标题跳级',
    'structure.numbering_style': '编号样式',
    'structure.chapter_new_page': '每章另起一页',
    'structure.attachment_new_page': '附件未另起页',
    'structure.blank_page': '空白页',
    'structure.table_forbidden': '出现表格',
    'structure.figure_forbidden': '出现图片',
    'structure.duplicate_paragraph': '重复段落',
    'identity.blacklist': '身份关键词',
    'identity.pattern.postcode': '邮政编码',
    'identity.place_name': '地名',
    'identity.revisions': '未接受的修订',
    'identity.comments': '遗留批注',
    'identity.field_path': '域代码里的本机路径',
    'identity.image_exif': '图片 EXIF',
    'identity.cross_check': '明暗标互证',
    'sealing.digital_signature': '数字签名',
    'sealing.signature_line': '签名行',
    'sealing.seal_image': '疑似印章图片',
    'table.header_repeat': '标题行重复',
    'table.overflow': '表格超出版心',
    'table.shading': '表格底纹',
    'table.border_color': '表格边框颜色',
    'table.border_width': '表格边框宽度',
    'table.border_style': '表格边框线型',
    'table.vertical_alignment': '单元格垂直对齐',
    'font.hidden': '隐藏文字',
    'paragraph.spacing_before': '段前间距',
    'paragraph.spacing_after': '段后间距',
    'font.char_spacing': '字符间距',
    'font.char_position': '字符位置',
    'font.char_scale': '字符缩放',
    'font.decorations': '字形修饰',
    'font.highlight': '文字高亮',
    'font.shading': '字符底纹'
  };
  // These rule ids are also catalog items, but a finding reads better by what went wrong than by
  // the ribbon's wording of the requirement.
  var ENGINE_LABEL_OVERRIDES = ['punctuation.no_spaces', 'layout.page_background',
    'layout.figure_alignment', 'layout.shape_border', 'structure.attachment_new_page'];

  // Layout labels and the tab of every placed item, read once from the table.
  var LAYOUT_LABELS = {};
  var PLACED = {};
  TABS.forEach(function (tab) {
    tab.groups.forEach(function (group) {
      if (group.align) {
        PLACED[group.align] = true;
        if (!(group.align in LAYOUT_LABELS)) LAYOUT_LABELS[group.align] = '对齐';
      }
      (group.rows || []).concat(group.toggles || []).forEach(function (entry) {
        PLACED[entry.id] = true;
        if (!(entry.id in LAYOUT_LABELS)) LAYOUT_LABELS[entry.id] = entry.label;
      });
    });
  });
  function has(object, key) { return Object.prototype.hasOwnProperty.call(object, key); }

  function esc(value) {
    if (value === null || value === undefined) return '';
    return String(value).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  // Keywords and list values may be separated by white space, ASCII commas, "，" or "、".
  function splitList(text) {
    return String(text === null || text === undefined ? '' : text)
      .split(/[\s,，、]+/).filter(function (piece) { return piece !== ''; });
  }

  function iconNames() {
    var set = {};
    Object.keys(ALIGN_ICONS).forEach(function (k) { set[ALIGN_ICONS[k]] = true; });
    set.question = true;
    TABS.forEach(function (tab) {
      tab.groups.forEach(function (group) {
        (group.toggles || []).forEach(function (t) { set[t.icon] = true; });
      });
    });
    return Object.keys(set).sort();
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

  var NUMBERING_MAX_LEVELS = 6;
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

    model.ruleName = function (value) {
      var text = String(value);
      var at = text.indexOf('@');
      var base = at < 0 ? text : text.slice(0, at);
      var scope = at < 0 ? '' : text.slice(at + 1);
      function named(id) { return has(model.items, id) || has(ENGINE_RULE_NAMES, id); }
      if (at < 0 && !named(base)) {
        var cut = base.lastIndexOf('.');
        if (cut >= 0) {
          var head = base.slice(0, cut);
          var tail = base.slice(cut + 1);
          if (head !== '' && named(head)) {
            base = head;
            if (has(SCOPE_NAMES, tail)) scope = tail;
          }
        }
      }
      var label = null;
      if (ENGINE_LABEL_OVERRIDES.indexOf(base) >= 0 && has(ENGINE_RULE_NAMES, base)) {
        label = ENGINE_RULE_NAMES[base];
      } else if (has(LAYOUT_LABELS, base)) {
        label = LAYOUT_LABELS[base];
      } else if (has(ENGINE_RULE_NAMES, base)) {
        // Results name some catalog items more precisely than the catalog does
        // (identity.cross_check reads 明暗标互证); the engine's name comes first.
        label = ENGINE_RULE_NAMES[base];
      } else if (has(model.items, base)) {
        label = model.items[base].name;
      }
      if (label === null) return text;
      if (scope) return label + '·' + (has(SCOPE_NAMES, scope) ? SCOPE_NAMES[scope] : scope);
      return label;
    };

    if (options.catalog) model.setCatalog(options.catalog);
    return model;
  }

  // ---------------------------------------------------------------------------------------------
  // Check schemes: named payloads kept by the host's preset store

  var SCHEME_TAB = { id: 'scheme', name: '检查方案' };
  var CUSTOM_SCHEME = '自定义';
  // The cards lay themselves out, like the other panels of the ribbon body's extra tabs.
  var SCHEME_STYLE = {
    cards: 'display:flex;gap:8px;align-items:flex-start;flex-wrap:nowrap',
    card: 'display:flex;flex-direction:column;gap:2px;min-width:96px;max-width:160px;padding:6px 10px;' +
      'border:1px solid #d0d7e2;border-radius:6px;background:#fff;cursor:pointer;position:relative',
    active: 'border-color:#a9c6ec;background:#e6effa',
    name: 'font-weight:600;overflow:hidden;text-overflow:ellipsis;white-space:nowrap',
    line: 'font-size:12px;color:#555',
    remove: 'align-self:flex-start;border:0;background:none;color:#a4262c;cursor:pointer;padding:0;font:inherit',
    save: 'display:flex;flex-direction:column;gap:6px;align-items:flex-start',
    hint: 'color:#a4262c;font-size:12px'
  };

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
        ' role="button" tabindex="0" style="' + SCHEME_STYLE.card + (active ? ';' + SCHEME_STYLE.active : '') +
        '"><span class="rb-scheme-name" style="' + SCHEME_STYLE.name + '">' + title + '</span>' +
        (line ? '<span class="rb-scheme-line" style="' + SCHEME_STYLE.line + '">' + line + '</span>' : '') +
        (extra || '') + '</div>';
    }

    tab.html = function () {
      var s = tab.scheme;
      var custom = card(' data-scheme-custom="1"', s.name === null || s.modified, CUSTOM_SCHEME,
        s.name !== null && s.modified ? '基于「' + esc(s.name) + '」修改' : '在后面各选项卡里自己勾选');
      var cards = tab.names.map(function (name) {
        var confirming = tab.pendingDelete === name;
        var del = '<button type="button" class="rb-scheme-delete' + (confirming ? ' is-confirm' : '') +
          '" style="' + SCHEME_STYLE.remove + '" data-scheme-delete="' + esc(name) + '" aria-label="删除方案「' + esc(name) + '」">' +
          (confirming ? '确认删除' : '×') + '</button>';
        return card(' data-scheme="' + esc(name) + '" title="' + esc(name) + '"',
          s.name === name && !s.modified, esc(name), '', del);
      }).join('');
      var empty = tab.names.length ? ''
        : '<p class="rb-note" style="' + SCHEME_STYLE.line + ';max-width:220px;margin:0">' +
          '还没有保存的方案。设定好检查项后，在右边起个名字保存。</p>';
      var saveLabel = tab.pendingOverwrite !== null ? '覆盖「' + esc(tab.pendingOverwrite) + '」？' : '保存为方案';
      return '<div class="rb-group rb-schemes"><div class="rb-group-body rb-scheme-cards" style="' +
        SCHEME_STYLE.cards + '">' + custom +
        cards + empty + '</div><div class="rb-caption">已保存方案</div></div>' +
        '<div class="rb-group rb-scheme-save"><div class="rb-group-body" style="' + SCHEME_STYLE.save + '">' +
        '<input type="text" class="rb-field" data-scheme-field="1" placeholder="方案名称，如：天山区" value="' +
        esc(tab.fieldText) + '">' +
        '<button type="button" class="rb-scheme-save-button" data-scheme-save="1">' + saveLabel + '</button>' +
        (tab.hint ? '<div class="rb-scheme-hint" style="' + SCHEME_STYLE.hint + '">请填写方案名称（不能叫「自定义」）</div>' : '') +
        '</div><div class="rb-caption">保存当前设定</div></div>';
    };

    function onSave() {
      var name = tab.fieldText.trim();
      if (tab.pendingOverwrite !== null && tab.pendingOverwrite === name) {
        tab.save(name, true).then(function () {
          tab.pendingOverwrite = null;
          tab.hint = false;
          tab.fieldText = '';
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
          tab.pendingOverwrite = null;
          tab.hint = false;
          tab.fieldText = '';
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

  // ---------------------------------------------------------------------------------------------
  // Rendering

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
    ENGINE_RULE_NAMES: ENGINE_RULE_NAMES,
    EASTASIA_FONTS: EASTASIA_FONTS,
    WESTERN_FONTS: WESTERN_FONTS,
    SIZE_OPTIONS: SIZE_OPTIONS,
    NUMBERING_FORMATS: NUMBERING_FORMATS,
    NUMBERING_MAX_LEVELS: NUMBERING_MAX_LEVELS,
    numberingSummary: numberingSummary,
    numberingLevelValid: numberingLevelValid,
    nextNumberingLevel: nextNumberingLevel,
    convertLegacyLevel: convertLegacyLevel,
    migratePayloadItems: migratePayloadItems,
    esc: esc,
    splitList: splitList,
    iconNames: iconNames
  };
  globalThis.VelqorRibbon = VelqorRibbon;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRibbon;
})();
