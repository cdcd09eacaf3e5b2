// Display names of rule ids: what the result view shows for `font.size.body` or
// `structure.toc.forbidden`, from the ribbon's layout labels, the catalog's names and a table of
// the ids that only results carry.
(function () {
  'use strict';

  var tables = globalThis.VelqorRibbonTables || require('./ribbon_tables.js');
  var has = tables.has;
  var LAYOUT_LABELS = tables.LAYOUT_LABELS;
  var SCOPE_NAMES = tables.SCOPE_NAMES;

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
    'identity.drawing_text.unread': '图形文字未检查',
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
    'font.shading': '字符底纹',
    // Results of the identity patterns; only the postcode had a name of its own.
    'identity.pattern.credit_code': '统一社会信用代码',
    'identity.pattern.mobile': '手机号码',
    'identity.pattern.landline': '座机号码',
    'identity.pattern.email': '邮箱地址',
    'identity.pattern.url': '网址',
    'identity.pattern.id_card': '身份证号',
    'identity.pattern.enterprise_standard': '企业标准号',
    'identity.pattern.patent': '专利号',
    'identity.pattern.construction_method': '工法编号'
  };
  // These rule ids are also catalog items, but a finding reads better by what went wrong than by
  // the ribbon's wording of the requirement.
  var ENGINE_LABEL_OVERRIDES = ['punctuation.no_spaces', 'layout.page_background',
    'layout.figure_alignment', 'layout.shape_border', 'structure.attachment_new_page'];

  // The part that tells apart ids whose display names are alike when they are shown together:
  // the side of a margin, the document property, what went wrong with the cross-check file, a
  // picture whose metadata was left unread.
  var QUALIFIERS = {
    'page.margin.top': '上',
    'page.margin.bottom': '下',
    'page.margin.left': '左',
    'page.margin.right': '右',
    'identity.property.title': '标题',
    'identity.property.subject': '主题',
    'identity.property.creator': '作者',
    'identity.property.keywords': '关键词',
    'identity.property.category': '类别',
    'identity.property.description': '备注',
    'identity.property.lastModifiedBy': '最后修改者',
    'identity.property.Company': '公司',
    'identity.property.Manager': '管理者',
    'identity.property.Template': '模板',
    'identity.image_exif.unread': '元数据未读取',
    'identity.cross_check.missing_file': '对照文件不存在',
    'identity.cross_check.unreadable': '对照文件无法读取'
  };

  // The check groups by the first segment of their rule ids: alike names of two groups are told
  // apart by the group.
  var GROUP_NAMES = {
    font: '字体', identity: '身份痕迹', layout: '版面', page: '页面', paragraph: '段落',
    punctuation: '标点与空白', sealing: '签章', structure: '结构', table: '表格'
  };

  // `items` is the catalog's item map (id → item).
  function ruleName(value, items) {
    var text = String(value);
    var at = text.indexOf('@');
    var base = at < 0 ? text : text.slice(0, at);
    var scope = at < 0 ? '' : text.slice(at + 1);
    function named(id) { return has(items, id) || has(ENGINE_RULE_NAMES, id); }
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
    } else if (has(items, base)) {
      label = items[base].name;
    }
    if (label === null) return text;
    if (scope) return label + '·' + (has(SCOPE_NAMES, scope) ? SCOPE_NAMES[scope] : scope);
    return label;
  }

  // The segment of a rule id that ruleName leaves out of the name (the side in
  // page.margin.left), or '' when the whole id is named.
  function droppedSegment(text, items) {
    if (text.indexOf('@') >= 0 || has(items, text) || has(ENGINE_RULE_NAMES, text)) return '';
    var cut = text.lastIndexOf('.');
    var tail = text.slice(cut + 1);
    return cut > 0 && !has(SCOPE_NAMES, tail) ? tail : '';
  }

  // The names of rule ids shown together (the groups of one result, or all rows of a batch), as
  // an object id → name. An id keeps its ruleName unless another id of the list reads the same;
  // then each of them gets its distinguishing part in brackets (页边距（上）, 文档属性（作者）), so
  // two rows never show one name for different ids.
  function distinctNames(ids, items) {
    var names = {};
    var byName = {};
    (ids || []).forEach(function (value) {
      var id = String(value);
      if (has(names, id)) return;
      names[id] = ruleName(id, items);
      (byName[names[id]] = byName[names[id]] || []).push(id);
    });
    Object.keys(byName).forEach(function (name) {
      var alike = byName[name];
      if (alike.length < 2) return;
      var groups = {};
      alike.forEach(function (id) { groups[id.split('.')[0]] = true; });
      var manyGroups = Object.keys(groups).length > 1;
      var parts = {};
      alike.forEach(function (id) {
        var group = id.split('.')[0];
        var part = has(QUALIFIERS, id) ? QUALIFIERS[id] : droppedSegment(id, items);
        if (part === '' && manyGroups && has(GROUP_NAMES, group)) part = GROUP_NAMES[group];
        parts[id] = part;
      });
      // An id named whole (identity.cross_check beside identity.cross_check.missing_file) keeps
      // the plain name when it is the only one without a part of its own.
      var plain = alike.filter(function (id) { return parts[id] === ''; });
      alike.forEach(function (id) {
        if (parts[id] === '' && plain.length === 1) return;
        names[id] = name + '（' + (parts[id] === '' ? id : parts[id]) + '）';
      });
    });
    // Two ids that still read alike (a qualifier shared by chance) show their ids.
    var seen = {};
    Object.keys(names).forEach(function (id) { (seen[names[id]] = seen[names[id]] || []).push(id); });
    Object.keys(seen).forEach(function (name) {
      if (seen[name].length > 1) seen[name].forEach(function (id) { names[id] = name + '（' + id + '）'; });
    });
    return names;
  }

  var VelqorRuleNames = {
    ENGINE_RULE_NAMES: ENGINE_RULE_NAMES,
    ENGINE_LABEL_OVERRIDES: ENGINE_LABEL_OVERRIDES,
    QUALIFIERS: QUALIFIERS,
    ruleName: ruleName,
    distinctNames: distinctNames
  };
  globalThis.VelqorRuleNames = VelqorRuleNames;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRuleNames;
})();
