// The result pane: the counts per severity, the findings grouped by rule with examples and
// advice, the batch summary and cards, copying the text that locates a finding, and the buttons
// that open the result files (asking for an output folder the first time).
(function () {
  'use strict';

  function need(name, file) { return globalThis[name] || require('./' + file); }
  var icons = need('VelqorIcons', 'icons.js');
  var pageModule = need('VelqorPage', 'page.js');
  var esc = icons.esc;
  var icon = icons.icon;
  var SEVERITIES = pageModule.SEVERITIES;
  var SEV_RANK = pageModule.SEV_RANK;
  var sevLabel = pageModule.sevLabel;
  var sevRank = pageModule.sevRank;
  var chosenOf = pageModule.chosenOf;
  var pathsWithin = pageModule.pathsWithin;

  var MAX_VISIBLE_EXAMPLES = 5;
  // Each press of "再显示 …" shows at most this many more examples: a group can hold hundreds of
  // thousands, which the workbook lists in full.
  var MORE_STEP = 100;
  var NEED_OUTPUT_DIR = 'NEED_OUTPUT_DIR:';
  // The height an example is taken to have until it is laid out.
  var GUESSED_EXAMPLE_PX = 90;

  function partLabel(part) {
    var p = part === null || part === undefined ? '' : String(part);
    if (p === '') return '';
    if (p === 'document') return '正文';
    if (p === 'docProps') return '文档属性';
    if (p === 'comments') return '批注';
    if (/^header\d*$/.test(p)) return '页眉';
    if (/^footer\d*$/.test(p)) return '页脚';
    if (/^footnotes?\d*$/.test(p)) return '脚注';
    if (/^endnotes?\d*$/.test(p)) return '尾注';
    return p;
  }

  // A paragraph number at the end of a location text: "> 第3段", " 第 12 段".
  var PARA_NUMBER = /\s*>?\s*第\s*(\d+)\s*段\s*$/;

  function exampleWhere(example) {
    var part = example.part ? String(example.part) : '';
    var label = partLabel(part);
    if (label === '页眉' || label === '页脚') {
      // A header or footer by the name the host gives it, as the workbook shows it: its section
      // and kind (首页页脚, 第 2 节偶数页页眉), which Word's many headers are told apart by.
      var sent = String(example.where || '');
      var number = PARA_NUMBER.exec(sent);
      var story = sent.replace(PARA_NUMBER, '').trim();
      return [story || label].concat(number ? ['第 ' + number[1] + ' 段'] : []).join(' · ');
    }
    if (part !== '' && part !== 'document') return label;
    var pieces = [];
    if (label) pieces.push(label);
    var where = String(example.where || '').replace(PARA_NUMBER, '');
    // A paragraph before any heading is placed by its story's name alone, which the label says.
    if (where !== '' && where !== label) pieces.push(where);
    if (Number.isInteger(example.para_index)) pieces.push('第 ' + (example.para_index + 1) + ' 段');
    return pieces.join(' · ');
  }

  // What an example offers the user: a copy button for text that can be searched in Word, or a
  // guide where the text lives outside the body.
  function copyOrGuide(example) {
    var part = String(example.part || '');
    var preview = String(example.preview || '');
    if (part === 'document') {
      return preview !== '' && preview !== String(example.where || '')
        ? { kind: 'copy', text: preview } : { kind: 'none' };
    }
    if (part === 'docProps') {
      return { kind: 'guide', text: '在 Word 里：文件 → 信息 → 检查文档，清除文档属性和个人信息' };
    }
    if (part.indexOf('header') === 0 || part.indexOf('footer') === 0) {
      var area = part.indexOf('header') === 0 ? '页眉' : '页脚';
      return { kind: 'guide', text: '这处在' + area + '里：在 Word 里双击' + area + '区域即可查看和修改' };
    }
    return preview !== '' ? { kind: 'copy', text: preview } : { kind: 'none' };
  }

  // The severities of a group's examples, in the table's order; [] when it has none.
  function exampleSeverities(group) {
    var examples = (group && group.examples) || [];
    var present = [false, false, false, false];
    for (var i = 0; i < examples.length; i++) present[sevRank(examples[i] && examples[i].severity)] = true;
    return SEVERITIES.filter(function (s, rank) { return present[rank]; }).map(function (s) { return s.id; });
  }

  // A group's severity: the most severe of its examples, 需人工复核 when it has none.
  function groupSeverity(group) {
    var present = exampleSeverities(group);
    return present.length ? present[0] : 'review';
  }

  // The groups as shown: by severity, the most severe first, and within one severity in the
  // result's own order. Each entry carries its group, its severity and the severities of its
  // examples.
  function orderGroups(groups) {
    var entries = (groups || []).map(function (group, index) {
      var present = exampleSeverities(group);
      return { group: group, index: index, severity: present.length ? present[0] : 'review', severities: present };
    });
    entries.sort(function (a, b) {
      return (SEV_RANK[a.severity] - SEV_RANK[b.severity]) || (a.index - b.index);
    });
    return entries;
  }

  // How many examples a press of "再显示 …" adds when `shown` of a group's `examples` are shown.
  function moreCount(examples, shown) {
    return Math.max(0, Math.min(MORE_STEP, (Number(examples) || 0) - (Number(shown) || 0)));
  }

  // The label of the button under a group's examples when `shown` of them are shown (the first
  // ones when not given): how many more a press shows, and, when that still leaves findings
  // unshown, where they all are.
  function moreLabel(examples, total, shown) {
    var n = Number(examples) || 0;
    var all = Number(total) || 0;
    var now = shown === undefined ? Math.min(n, MAX_VISIBLE_EXAMPLES) : Number(shown) || 0;
    var more = moreCount(n, now);
    var findings = Math.max(all, n);
    return '再显示 ' + more + ' 条示例' + (findings > now + more ? '（全部 ' + findings + ' 处见问题清单）' : '');
  }

  // What heads the result pane: whose result it shows, and a note when the chosen documents or
  // the check items are no longer the ones it was checked with, so the user knows the next
  // 开始检查 is needed for them. `state` is the page state, `itemsNow` the check items set now
  // (itemsKey; null when not known, which notes nothing).
  function resultHead(state, itemsNow) {
    var single = !!state.result && state.result.cancelled !== true;
    var rows = (state.results || []).length;
    var checked = state.checked || [];
    var files = chosenOf(state);
    var title = '';
    if (single) {
      title = checked.length === 1 ? '「' + checked[0].name + '」的检查结果' : '检查结果';
    } else if (rows) {
      title = rows + ' 份文档的检查结果';
    }
    var note = '';
    if (state.running) {
      if (!pathsWithin(files, state.checking)) {
        note = '检查中加入的文档，等这次检查结束后再点「开始检查」检查。';
      }
    } else if (title) {
      if (files.length && !(files.length === checked.length && pathsWithin(files, checked))) {
        note = '所选文档已更改：点「开始检查」检查' +
          (files.length === 1 ? '「' + files[0].name + '」' : '现在所选的 ' + files.length + ' 份文档') + '。';
      }
      var before = state.checkedItems;
      if (typeof itemsNow === 'string' && typeof before === 'string' && itemsNow !== before) {
        note += '检查项已更改：点「开始检查」按现在的检查项检查。';
      }
    }
    return { title: title, note: note };
  }

  function batchSummary(rows) {
    var counts = { blocking: 0, major: 0, minor: 0, review: 0 };
    var rules = {};
    var ok = 0;
    var fail = 0;
    (rows || []).forEach(function (row) {
      if (!row || row.ok !== true) {
        fail++;
        return;
      }
      ok++;
      SEVERITIES.forEach(function (s) { counts[s.id] += Number((row.counts || {})[s.id]) || 0; });
      var seenHere = {};
      (row.groups || []).forEach(function (group) {
        var id = String(group.rule_id);
        var line = rules['$' + id] || (rules['$' + id] = { rule_id: id, total: 0, docs: 0, rank: 4 });
        line.total += Number(group.total) || 0;
        if (!seenHere[id]) {
          seenHere[id] = true;
          line.docs++;
        }
        (group.examples || []).forEach(function (example) {
          line.rank = Math.min(line.rank, sevRank(example.severity));
        });
      });
    });
    var lines = Object.keys(rules).map(function (k) {
      var line = rules[k];
      if (line.rank > 3) line.rank = 3;
      line.severity = SEVERITIES[line.rank].id;
      return line;
    });
    lines.sort(function (a, b) {
      if (a.rank !== b.rank) return a.rank - b.rank;
      if (a.total !== b.total) return b.total - a.total;
      return a.rule_id < b.rule_id ? -1 : a.rule_id > b.rule_id ? 1 : 0;
    });
    var total = counts.blocking + counts.major + counts.minor + counts.review;
    var head = '共 ' + (rows || []).length + ' 份文档 · ' + ok + ' 份完成' +
      (fail ? ' · ' + fail + ' 份失败' : '') + ' · 合计 ' + total + ' 处问题';
    return { counts: counts, total: total, ok: ok, fail: fail, head: head, lines: lines };
  }

  // Opening a result file may be refused until an output folder is chosen; the refused request
  // is kept and repeated once after the choice, so the user need not click again. `opened`,
  // when given, hears of each request that succeeded.
  function createResultOpener(send, needFolder, showFailure, opened) {
    var pending = null;
    function open(command, payload) {
      return send(command, payload).then(function () {
        if (opened) opened();
      }, function (error) {
        var message = String((error && error.message) || '');
        if (message.indexOf(NEED_OUTPUT_DIR) === 0) {
          pending = { command: command, payload: payload };
          needFolder();
        } else {
          showFailure(message);
        }
      });
    }
    function retry() {
      var request = pending;
      pending = null;
      return request ? open(request.command, request.payload) : Promise.resolve();
    }
    return { open: open, retry: retry };
  }

  // ---------------------------------------------------------------------------------------------

  function createResultView(page) {
    var $ = page.$;
    var state = page.state;
    // The groups drawn in the single result and in the batch cards, by the index their element
    // carries: what each holds and how many of its examples are built.
    var drawn = { single: [], many: [] };

    // With `jump`, the tile of a severity that has findings is a button that leads to its first
    // group.
    function tilesHtml(counts, jump) {
      return '<div class="tiles">' + SEVERITIES.map(function (s) {
        var n = Number((counts || {})[s.id]) || 0;
        var inner = '<div class="tile-num">' + n + '</div><div class="tile-label">' + s.label + '</div>';
        if (jump && n > 0) {
          return '<button type="button" class="tile tile-' + s.id + '" data-jump="' + s.id +
            '" title="' + esc('查看「' + s.label + '」问题') + '">' + inner + '</button>';
        }
        return '<div class="tile tile-' + s.id + '">' + inner + '</div>';
      }).join('') + '</div>';
    }

    function chipHtml(severity) {
      var known = Object.prototype.hasOwnProperty.call(SEV_RANK, severity);
      return '<span class="sev sev-' + (known ? severity : 'review') + '">' +
        esc(sevLabel(severity)) + '</span>';
    }

    function exampleHtml(example) {
      var expected = example.expected === null || example.expected === undefined ? '' : String(example.expected);
      var actual = example.actual === null || example.actual === undefined ? '' : String(example.actual);
      var action = copyOrGuide(example);
      var actionHtml = '';
      if (action.kind === 'copy') {
        actionHtml = '<button type="button" class="copy-button" data-copy="' + esc(action.text) + '">' +
          icon('copy') + '<span>复制定位文字</span></button>';
      } else if (action.kind === 'guide') {
        actionHtml = '<div class="guide">' + esc(action.text) + '</div>';
      }
      var where = exampleWhere(example);
      return '<li class="example"><div class="example-head">' + chipHtml(example.severity) +
        (expected !== '' && actual !== '' ? '<b>' + esc('应为 ' + expected + '，实为 ' + actual) + '</b>。' : '') +
        '<span class="message">' + esc(example.message) + '</span></div>' +
        (where ? '<div class="where">' + esc(where) + '</div>' : '') +
        (example.preview ? '<div class="preview">' + esc(example.preview) + '</div>' : '') +
        actionHtml + '<div class="copy-note" hidden></div></li>';
    }

    // What an opened group shows: the advice, the first examples, and the buttons for the rest.
    function groupBodyHtml(record) {
      var group = record.group;
      var examples = group.examples || [];
      var first = '';
      for (var i = 0; i < examples.length && i < MAX_VISIBLE_EXAMPLES; i++) first += exampleHtml(examples[i]);
      return (group.advice ? '<p class="advice">' + esc(group.advice) + '</p>' : '') +
        '<ul class="examples">' + first + '</ul>' +
        (examples.length > MAX_VISIBLE_EXAMPLES
          ? '<div class="more-row"><button type="button" class="link-button more-button" data-more="1">' +
            esc(moreLabel(examples.length, group.total)) + '</button>' +
            '<button type="button" class="link-button" data-less="1" hidden>收起</button></div>' : '');
    }

    // A group's header; its body is built when it is first opened. `names` gives the display
    // name of each rule id.
    function groupHtml(entry, index, open, names, records) {
      var group = entry.group;
      // shown: how many of its examples are built.
      var record = { group: group, built: open, shown: MAX_VISIBLE_EXAMPLES };
      records.push(record);
      var name = names[String(group.rule_id)];
      return '<details class="group" data-group="' + index + '" data-sev="' + entry.severity +
        '" data-sevs="' + entry.severities.join(' ') + '"' + (open ? ' open' : '') + '><summary>' +
        '<span class="chev">' + icon('chevron') + '</span>' + chipHtml(entry.severity) +
        '<span class="group-name">' + esc(name) + '</span>' +
        (name !== String(group.rule_id) ? '<code class="rule-id">' + esc(group.rule_id) + '</code>' : '') +
        '<span class="group-total">' + esc(group.total) + ' 处</span></summary>' +
        (open ? groupBodyHtml(record) : '') + '</details>';
    }

    function groupsHtml(groups, firstOpen, names, records) {
      if (!groups || !groups.length) return '<p class="no-findings">未发现问题。</p>';
      return orderGroups(groups).map(function (entry, i) {
        return groupHtml(entry, records.length, firstOpen && i === 0, names, records);
      }).join('');
    }

    function recordsOf(element) {
      return element.closest('#results') ? drawn.many : drawn.single;
    }

    function recordOf(details) {
      var index = parseInt(details.getAttribute('data-group'), 10);
      return recordsOf(details)[index] || null;
    }

    function ensureBody(details) {
      var record = recordOf(details);
      if (!record || record.built) return;
      record.built = true;
      details.insertAdjacentHTML('beforeend', groupBodyHtml(record));
    }

    // The buttons under a group's examples, after `record.shown` of them were asked for.
    function syncMore(row, record) {
      var count = (record.group.examples || []).length;
      var more = row.querySelector('[data-more]');
      more.textContent = moreLabel(count, record.group.total, record.shown);
      page.show(more, record.shown < count);
      page.show(row.querySelector('[data-less]'), record.shown > MAX_VISIBLE_EXAMPLES);
    }

    // "再显示 …" adds up to MORE_STEP more examples at once, as a list of their own inside one
    // box; "收起" drops the box. A list is laid out only when it comes near the view, with a
    // height guessed from its length until then, so a group opened far costs little.
    function showMore(button, less) {
      var row = button.closest('.more-row');
      var details = button.closest('.group');
      var record = details && recordOf(details);
      if (!row || !record) return;
      var examples = record.group.examples || [];
      var box = details.querySelector('.examples-more');
      if (less) {
        if (box) box.remove();
        record.shown = MAX_VISIBLE_EXAMPLES;
        syncMore(row, record);
        row.scrollIntoView({ block: 'nearest' });
        row.querySelector('[data-more]').focus({ preventScroll: true });
        return;
      }
      if (!box) {
        box = document.createElement('div');
        box.className = 'examples-more';
        row.parentNode.insertBefore(box, row);
      }
      var from = record.shown;
      var to = from + moreCount(examples.length, from);
      var html = '';
      for (var i = from; i < to; i++) html += exampleHtml(examples[i]);
      box.insertAdjacentHTML('beforeend', '<ul class="examples" style="contain-intrinsic-size: auto ' +
        (to - from) * GUESSED_EXAMPLE_PX + 'px">' + html + '</ul>');
      record.shown = to;
      syncMore(row, record);
      if (to >= examples.length) row.querySelector('[data-less]').focus({ preventScroll: true });
    }

    // A tile leads to the first group of its severity (or the first that holds such a finding),
    // opened and scrolled to the top of the pane.
    function jumpTo(tile) {
      var severity = tile.getAttribute('data-jump');
      var scope = tile.closest('.card-body') || $('result');
      var target = scope.querySelector('.group[data-sev="' + severity + '"]') ||
        scope.querySelector('.group[data-sevs~="' + severity + '"]');
      if (!target) return;
      ensureBody(target);
      target.open = true;
      target.scrollIntoView({ block: 'start' });
      target.querySelector('summary').focus({ preventScroll: true });
    }

    function ruleIds(groups) {
      return (groups || []).map(function (group) { return String(group.rule_id); });
    }

    function outputsHtml(index) {
      var data = index === undefined ? '' : ' data-index="' + index + '"';
      return '<div class="output-buttons">' +
        '<button type="button" class="out-button" data-open="docx"' + data + '>' + icon('word') + '<span>用 Word 打开批注版</span></button>' +
        '<button type="button" class="out-button" data-open="xlsx"' + data + '>' + icon('excel') + '<span>打开问题清单</span></button>' +
        '<button type="button" class="out-button" data-reveal="1"' + data + '>' + icon('reveal') + '<span>打开所在文件夹</span></button></div>';
    }

    function truncNote(result) {
      return Number(result.truncated) > 0
        ? '<p class="trunc-note">部分问题较多，未逐条批注，详见 Word 首条批注与 Excel</p>' : '';
    }

    function folderNoteHtml() {
      if (page.outputDir.dir) {
        return '<p class="folder-note">保存位置：' + esc(page.outputDir.dir) + ' ' +
          '<button type="button" class="link-button" data-change-dir="1">更改</button></p>';
      }
      return '<p class="folder-note">检查结果暂存在缓存里，第一次打开时选择保存位置</p>';
    }

    // The line over the results that says whose they are, with its note.
    function renderHead() {
      var head = resultHead(state, page.itemsNow());
      $('result-title').textContent = head.title;
      page.show($('result-title'), head.title !== '');
      $('result-note').textContent = head.note;
      page.show($('result-note'), head.note !== '');
      page.show($('result-head'), head.title !== '' || head.note !== '');
    }

    function renderResult() {
      var result = state.result;
      var hasResult = !!result && result.cancelled !== true;
      page.show($('result-empty'), !hasResult && state.results.length === 0 && !state.running);
      page.show($('result'), hasResult);
      renderHead();
      // A result that is gone leaves nothing behind: its groups can hold hundreds of thousands of
      // examples, which the page gives back only once nothing refers to them.
      drawn.single = [];
      if (!hasResult) {
        $('tiles').innerHTML = '';
        $('groups').innerHTML = '';
        $('outputs').innerHTML = '';
        return;
      }
      page.show($('results'), false);
      $('tiles').innerHTML = tilesHtml(result.counts, true);
      $('groups').innerHTML = groupsHtml(result.groups, true, page.ruleNames(ruleIds(result.groups)),
        drawn.single);
      $('outputs').innerHTML = outputsHtml() + truncNote(result) + folderNoteHtml();
      page.setStatusNote('已生成：' + (result.docx_name || '') + ' / ' + (result.xlsx_name || ''));
    }

    // Where the shown batch row `i` stood in the host's answer: the host finds its files by that.
    function hostIndex(i) {
      var indexes = state.rowIndexes || [];
      return i < indexes.length ? indexes[i] : i;
    }

    function renderMany() {
      var rows = state.results;
      var box = $('results');
      var single = !!state.result && state.result.cancelled !== true;
      drawn.many = [];
      renderHead();
      if (!rows.length) {
        page.show(box, false);
        box.innerHTML = '';
        page.show($('result-empty'), !single && !state.running);
        if (!single) page.setStatusNote(pageModule.LOCAL_NOTE);
        return;
      }
      page.show($('result-empty'), false);
      page.show($('result'), false);
      page.show(box, true);
      // One set of names for the summary and every card, so a rule reads the same throughout.
      var names = page.ruleNames(rows.reduce(function (ids, row) {
        return row && row.ok === true ? ids.concat(ruleIds(row.groups)) : ids;
      }, []));
      var html = '';
      if (rows.length >= 2) {
        var summary = batchSummary(rows);
        html += '<div class="batch-summary"><p class="batch-head">' + esc(summary.head) + '</p>' +
          tilesHtml(summary.counts) + '<ul class="rule-lines">' + summary.lines.map(function (line) {
            return '<li>' + chipHtml(line.severity) + '<span class="group-name">' + esc(names[line.rule_id]) +
              '</span><span class="group-total">' + line.total + ' 处 · ' + line.docs + ' 份文档</span></li>';
          }).join('') + '</ul></div>';
      }
      html += folderNoteHtml();
      var fail = 0;
      html += rows.map(function (row, i) {
        var open = i === 0 ? ' open' : '';
        if (!row || row.ok !== true) {
          fail++;
          return '<details class="card card-failed"' + open + '><summary><span class="chev">' + icon('chevron') +
            '</span><span class="card-name">' + esc((row && row.name) || '第 ' + (i + 1) + ' 份') +
            '</span><span class="card-sum">检查失败</span></summary><p class="card-error">' +
            esc((row && row.error) || '检查失败') + '</p></details>';
        }
        var c = row.counts || {};
        var total = ['blocking', 'major', 'minor', 'review'].reduce(function (s, k) {
          return s + (Number(c[k]) || 0);
        }, 0);
        return '<details class="card"' + open + '><summary><span class="chev">' + icon('chevron') +
          '</span><span class="card-name">' + esc(row.name) + '</span><span class="card-sum">' +
          total + ' 处 · 废标 ' + (Number(c.blocking) || 0) + ' / 严重 ' + (Number(c.major) || 0) +
          '</span></summary><div class="card-body">' + tilesHtml(c, true) +
          groupsHtml(row.groups, false, names, drawn.many) +
          outputsHtml(hostIndex(i)) + truncNote(row) + '</div></details>';
      }).join('');
      box.innerHTML = html;
      page.setStatusNote('已完成 ' + rows.length + ' 份' + (fail ? ' · ' + fail + ' 份失败' : ''));
    }

    // A new output folder changes only the folder notes: the groups stay as the user left them.
    function redrawResults() {
      document.querySelectorAll('#result .folder-note, #results .folder-note').forEach(function (note) {
        note.outerHTML = folderNoteHtml();
      });
    }

    function useFolder(answer) {
      page.outputDir = {
        dir: answer && answer.dir ? String(answer.dir) : null,
        default: answer && answer.default ? String(answer.default) : ''
      };
    }

    var opener = createResultOpener(function (command, payload) {
      return page.quiet(command, payload);
    }, function () { openFolderChooser(); }, function (message) {
      page.showError(message, 'open');
    }, function () { page.succeeded('open'); });
    function openResult(command, payload) { opener.open(command, payload); }
    function retryPending() { opener.retry(); }

    function openFolderChooser() {
      page.openOverlay('<h2>检查结果保存到哪里？</h2><p>批注版与问题清单会保存到这里，以后都存到这里，可在结果区随时更改</p>' +
        '<p class="folder-default">' + esc(page.outputDir.default) + '</p>' +
        '<p class="dialog-error" hidden></p><div class="dialog-buttons">' +
        '<button type="button" class="primary" data-dir-default="1">保存到这里</button>' +
        '<button type="button" data-dir-choose="1">选择其他文件夹…</button></div>');
    }

    function chooserFailed(error) {
      var line = document.querySelector('#overlay .dialog-error');
      if (line) {
        line.textContent = (error && error.message) || '';
        page.show(line, true);
      }
    }

    function chooseFolder(command) {
      page.quiet(command).then(function (answer) {
        if (answer === null || answer === undefined) return;
        useFolder(answer);
        page.closeOverlay();
        redrawResults();
        retryPending();
      }, chooserFailed);
    }

    function changeFolder() {
      page.call('output_dir_choose').then(function (answer) {
        if (answer === null || answer === undefined) return;
        useFolder(answer);
        redrawResults();
      }, function () {});
    }

    function copyLocateText(button) {
      var text = button.getAttribute('data-copy') || '';
      if (!text) return;
      var note = button.parentNode.querySelector('.copy-note');
      function done() {
        var original = button.innerHTML;
        button.textContent = '已复制';
        setTimeout(function () { button.innerHTML = original; }, 1200);
      }
      function failed() {
        if (note) {
          note.textContent = '复制没成功，请手动选中这段文字复制：' + text;
          page.show(note, true);
        } else {
          page.showError('复制失败，请手动复制定位文字：' + text);
        }
      }
      var area = document.createElement('textarea');
      area.value = text;
      area.readOnly = true;
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.appendChild(area);
      area.select();
      var copied = false;
      try { copied = document.execCommand('copy'); } catch (e) { copied = false; }
      document.body.removeChild(area);
      if (copied) {
        done();
      } else if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(text).then(done, failed);
      } else {
        failed();
      }
    }

    function onResultClick(event) {
      var target = event.target;
      // A group about to open gets its examples before it is drawn open.
      var summary = target.closest('.group > summary');
      if (summary) ensureBody(summary.parentNode);
      var more = target.closest('[data-more], [data-less]');
      if (more) {
        showMore(more, more.hasAttribute('data-less'));
        return;
      }
      var tile = target.closest('[data-jump]');
      if (tile) {
        jumpTo(tile);
        return;
      }
      var copy = target.closest('[data-copy]');
      if (copy) {
        copyLocateText(copy);
        return;
      }
      var index = function (el) {
        if (!el.hasAttribute('data-index')) return undefined;
        var n = parseInt(el.getAttribute('data-index'), 10);
        return Number.isFinite(n) ? n : 0;
      };
      var open = target.closest('[data-open]');
      if (open) {
        var which = open.getAttribute('data-open');
        var i = index(open);
        openResult('open_path', i === undefined ? { which: which } : { which: which, index: i });
        return;
      }
      var reveal = target.closest('[data-reveal]');
      if (reveal) {
        var j = index(reveal);
        openResult('reveal', j === undefined ? {} : { index: j });
        return;
      }
      if (target.closest('[data-change-dir]')) changeFolder();
    }

    // A group's body is built when it opens, whether by a click or by the keyboard; the toggle
    // event does not bubble, so it is taken on its way down.
    function onToggle(event) {
      var details = event.target;
      if (details.classList && details.classList.contains('group') && details.open) ensureBody(details);
    }

    $('result').addEventListener('click', onResultClick);
    $('results').addEventListener('click', onResultClick);
    $('result').addEventListener('toggle', onToggle, true);
    $('results').addEventListener('toggle', onToggle, true);
    $('overlay').addEventListener('click', function (event) {
      if (event.target.closest('[data-dir-default]')) {
        chooseFolder('output_dir_use_default');
      } else if (event.target.closest('[data-dir-choose]')) {
        chooseFolder('output_dir_choose');
      }
    });

    // Where the panes stand one above the other, a result that arrives below the fold is
    // scrolled up to, so the user sees that the check has ended.
    function reveal() {
      var panes = document.querySelector('.panes');
      var pane = document.querySelector('.pane-results');
      if (!panes || !pane) return;
      var top = pane.getBoundingClientRect().top - panes.getBoundingClientRect().top;
      if (top > panes.clientHeight - 40) panes.scrollTop += top;
    }

    return { renderResult: renderResult, renderMany: renderMany, renderHead: renderHead, useFolder: useFolder,
      reveal: reveal };
  }

  var VelqorResultView = {
    partLabel: partLabel,
    exampleWhere: exampleWhere,
    copyOrGuide: copyOrGuide,
    batchSummary: batchSummary,
    groupSeverity: groupSeverity,
    orderGroups: orderGroups,
    MORE_STEP: MORE_STEP,
    moreCount: moreCount,
    moreLabel: moreLabel,
    resultHead: resultHead,
    createResultOpener: createResultOpener,
    createResultView: createResultView
  };
  globalThis.VelqorResultView = VelqorResultView;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorResultView;
})();
