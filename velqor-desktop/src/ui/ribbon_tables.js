// The ribbon's fixed tables: the scopes, the field choices, and the layout of its tabs, groups,
// rows and toggles. Data only; the selection model and the view read them.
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

  function has(object, key) { return Object.prototype.hasOwnProperty.call(object, key); }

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

  var NUMBERING_MAX_LEVELS = 6;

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

  var VelqorRibbonTables = {
    SCOPES: SCOPES,
    SCOPE_NAMES: SCOPE_NAMES,
    RETIRED_ITEMS: RETIRED_ITEMS,
    HIDDEN_PARAMS: HIDDEN_PARAMS,
    EXTRA_CHOICE_LABELS: EXTRA_CHOICE_LABELS,
    EASTASIA_FONTS: EASTASIA_FONTS,
    WESTERN_FONTS: WESTERN_FONTS,
    SIZE_OPTIONS: SIZE_OPTIONS,
    CUSTOM_VALUE: CUSTOM_VALUE,
    NUMBERING_FORMATS: NUMBERING_FORMATS,
    NUMBERING_SEPARATORS: NUMBERING_SEPARATORS,
    NUMBERING_MAX_LEVELS: NUMBERING_MAX_LEVELS,
    ALIGN_ICONS: ALIGN_ICONS,
    ALIGNMENT_ITEM: ALIGNMENT_ITEM,
    EXCLUSIONS: EXCLUSIONS,
    TABS: TABS,
    LAYOUT_LABELS: LAYOUT_LABELS,
    PLACED: PLACED,
    row: row,
    has: has,
    iconNames: iconNames
  };
  globalThis.VelqorRibbonTables = VelqorRibbonTables;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRibbonTables;
})();
