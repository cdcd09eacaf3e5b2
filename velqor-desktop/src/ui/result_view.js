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

  var MAX_VISIBLE_EXAMPLES = 5;
  var NEED_OUTPUT_DIR = 'NEED_OUTPUT_DIR:';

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

  function exampleWhere(example) {
    var part = example.part ? String(example.part) : '';
    if (part !== '' && part !== 'document') return partLabel(part);
    var pieces = [];
    var label = partLabel(part);
    if (label) pieces.push(label);
    var where = String(example.where || '').replace(/\s*>?\s*第\s*\d+\s*段\s*$/, '');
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
  // is kept and repeated once after the choice, so the user need not click again.
  function createResultOpener(send, needFolder, showFailure) {
    var pending = null;
    function open(command, payload) {
      return send(command, payload).then(function () {}, function (error) {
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

    function tilesHtml(counts) {
      return '<div class="tiles">' + SEVERITIES.map(function (s) {
        return '<div class="tile tile-' + s.id + '"><div class="tile-num">' +
          (Number((counts || {})[s.id]) || 0) + '</div><div class="tile-label">' + s.label + '</div></div>';
      }).join('') + '</div>';
    }

    function chipHtml(severity) {
      var known = Object.prototype.hasOwnProperty.call(SEV_RANK, severity);
      return '<span class="sev sev-' + (known ? severity : 'review') + '">' +
        esc(sevLabel(severity)) + '</span>';
    }

    function exampleHtml(example, hidden) {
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
      return '<li class="example"' + (hidden ? ' hidden data-extra="1"' : '') + '>' +
        '<div class="example-head">' + chipHtml(example.severity) +
        (expected !== '' && actual !== '' ? '<b>' + esc('应为 ' + expected + '，实为 ' + actual) + '</b>。' : '') +
        '<span class="message">' + esc(example.message) + '</span></div>' +
        (where ? '<div class="where">' + esc(where) + '</div>' : '') +
        (example.preview ? '<div class="preview">' + esc(example.preview) + '</div>' : '') +
        actionHtml + '<div class="copy-note" hidden></div></li>';
    }

    // `names` gives the display name of each rule id shown beside this group.
    function groupHtml(group, open, names) {
      var name = names[String(group.rule_id)];
      var examples = group.examples || [];
      var more = examples.length > MAX_VISIBLE_EXAMPLES;
      return '<details class="group"' + (open ? ' open' : '') + '><summary>' +
        '<span class="chev">' + icon('chevron') + '</span><span class="group-name">' + esc(name) +
        '</span>' + (name !== String(group.rule_id) ? '<code class="rule-id">' + esc(group.rule_id) + '</code>' : '') +
        '<span class="group-total">' + esc(group.total) + ' 处</span></summary>' +
        (group.advice ? '<p class="advice">' + esc(group.advice) + '</p>' : '') +
        '<ul class="examples">' + examples.map(function (e, i) {
          return exampleHtml(e, i >= MAX_VISIBLE_EXAMPLES);
        }).join('') + '</ul>' +
        (more ? '<button type="button" class="link-button" data-expand="' + examples.length + '">展开全部 ' +
          examples.length + ' 条</button>' : '') + '</details>';
    }

    function groupsHtml(groups, firstOpen, names) {
      if (!groups || !groups.length) return '<p class="no-findings">未发现问题。</p>';
      return groups.map(function (g, i) { return groupHtml(g, firstOpen && i === 0, names); }).join('');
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

    function renderResult() {
      var result = state.result;
      var hasResult = !!result && result.cancelled !== true;
      page.show($('result-empty'), !hasResult && state.results.length === 0 && !state.running);
      page.show($('result'), hasResult);
      if (!hasResult) return;
      page.show($('results'), false);
      $('tiles').innerHTML = tilesHtml(result.counts);
      $('groups').innerHTML = groupsHtml(result.groups, true, page.ruleNames(ruleIds(result.groups)));
      $('outputs').innerHTML = outputsHtml() + truncNote(result) + folderNoteHtml();
      page.setStatusNote('已生成：' + (result.docx_name || '') + ' / ' + (result.xlsx_name || ''));
    }

    function renderMany() {
      var rows = state.results;
      var box = $('results');
      var single = !!state.result && state.result.cancelled !== true;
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
          '</span></summary><div class="card-body">' + tilesHtml(c) + groupsHtml(row.groups, false, names) +
          outputsHtml(i) + truncNote(row) + '</div></details>';
      }).join('');
      box.innerHTML = html;
      page.setStatusNote('已完成 ' + rows.length + ' 份' + (fail ? ' · ' + fail + ' 份失败' : ''));
    }

    function redrawResults() {
      if (state.result && state.result.cancelled !== true) renderResult();
      if (state.results.length) renderMany();
    }

    function useFolder(answer) {
      page.outputDir = {
        dir: answer && answer.dir ? String(answer.dir) : null,
        default: answer && answer.default ? String(answer.default) : ''
      };
    }

    var opener = createResultOpener(function (command, payload) {
      return page.quiet(command, payload);
    }, function () { openFolderChooser(); }, page.showError);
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
      var expand = target.closest('[data-expand]');
      if (expand) {
        var group = expand.closest('.group');
        var extras = group.querySelectorAll('[data-extra]');
        var opening = expand.textContent === '收起' ? false : true;
        extras.forEach(function (el) { el.hidden = !opening; });
        expand.textContent = opening ? '收起' : '展开全部 ' + expand.getAttribute('data-expand') + ' 条';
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

    $('result').addEventListener('click', onResultClick);
    $('results').addEventListener('click', onResultClick);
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

    return { renderResult: renderResult, renderMany: renderMany, useFolder: useFolder, reveal: reveal };
  }

  var VelqorResultView = {
    partLabel: partLabel,
    exampleWhere: exampleWhere,
    copyOrGuide: copyOrGuide,
    batchSummary: batchSummary,
    createResultOpener: createResultOpener,
    createResultView: createResultView
  };
  globalThis.VelqorResultView = VelqorResultView;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorResultView;
})();
