// The page: document choice, check flow, progress and the result pane. Pure helpers sit at the
// top and are exported for the tests; everything that touches the page starts on
// DOMContentLoaded.
(function () {
  'use strict';

  var SEVERITIES = [
    { id: 'blocking', label: '废标风险' }, { id: 'major', label: '严重' },
    { id: 'minor', label: '轻微' }, { id: 'review', label: '需人工复核' }
  ];
  var SEV_RANK = { blocking: 0, major: 1, minor: 2, review: 3 };
  var MAX_VISIBLE_EXAMPLES = 5;
  var LOCAL_NOTE = '本机处理，不联网';
  var DROP_TEXT = '把 .docx 拖到这里，或点击选择';
  var DROP_HINT = '只读取，不修改原文件';
  var NEED_OUTPUT_DIR = 'NEED_OUTPUT_DIR:';

  function ribbonModule() { return globalThis.VelqorRibbon; }
  function esc(value) { return ribbonModule().esc(value); }

  function formatSize(bytes) {
    var n = Number(bytes) || 0;
    if (n >= 1048576) return (n / 1048576).toFixed(1) + ' MB';
    return Math.max(1, Math.round(n / 1024)) + ' KB';
  }

  function splitKeywords(text) {
    return String(text === null || text === undefined ? '' : text)
      .split(/[\s,，、]+/).filter(function (piece) { return piece !== ''; });
  }

  // Plain code-unit order: the host sorts naturally, but the list must not depend on the locale.
  function comparePaths(a, b) { return a.path < b.path ? -1 : a.path > b.path ? 1 : 0; }

  function mergeFiles(current, incoming) {
    var seen = {};
    var merged = [];
    (current || []).concat(incoming || []).forEach(function (entry) {
      if (!entry || typeof entry.path !== 'string' || seen['$' + entry.path]) return;
      seen['$' + entry.path] = true;
      merged.push(entry);
    });
    return merged.sort(comparePaths);
  }

  function progressWidth(fraction) {
    var f = Number(fraction);
    if (!Number.isFinite(f)) f = 0;
    return Math.round(Math.min(1, Math.max(0.03, f)) * 100) + '%';
  }

  function sevLabel(id) {
    for (var i = 0; i < SEVERITIES.length; i++) if (SEVERITIES[i].id === id) return SEVERITIES[i].label;
    return String(id);
  }
  function sevRank(id) {
    return Object.prototype.hasOwnProperty.call(SEV_RANK, id) ? SEV_RANK[id] : 3;
  }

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
    if (where !== '') pieces.push(where);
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
  // The page

  function start() {
    var icon = globalThis.VelqorIcons.icon;
    var $ = function (id) { return document.getElementById(id); };
    var page = { file: null, files: [], result: null, results: [], running: false };
    var undoPayload = null;
    var appInfo = { version: '', os: '' };
    var outputDir = { dir: null, default: '' };
    var ribbon = null;

    function show(el, on) { el.hidden = !on; }

    function showError(text) {
      $('error').textContent = text || '';
      show($('error'), !!text);
    }

    function call(command, payload) {
      return window.velqor.call(command, payload || {}).catch(function (error) {
        showError(error && error.message);
        throw error;
      });
    }
    // Calls whose failure the page ignores on purpose must not reach the error line.
    function quiet(command, payload) { return window.velqor.call(command, payload || {}); }

    function openOverlay(html) {
      var overlay = $('overlay');
      overlay.innerHTML = '<div class="dialog" role="dialog" aria-modal="true">' +
        '<button type="button" class="dialog-close" data-overlay-close aria-label="关闭" title="关闭">' +
        icon('close') + '</button>' + html + '</div>';
      show(overlay, true);
    }
    function closeOverlay() {
      var overlay = $('overlay');
      show(overlay, false);
      overlay.innerHTML = '';
    }

    // --- documents

    function setStatusNote(text) { $('status-note').textContent = text; }

    function drawFileList() {
      var many = page.files.length >= 2;
      show($('file-list-wrap'), many);
      if (!many) {
        $('file-list').innerHTML = '';
        return;
      }
      $('file-count').textContent = '已选 ' + page.files.length + ' 份文档';
      $('file-list').innerHTML = page.files.map(function (f, i) {
        return '<li class="file-row">' + icon('docx') + '<span class="file-name" title="' +
          esc(f.path) + '">' + esc(f.name) + '</span><span class="file-size">' +
          esc(formatSize(f.size)) + '</span><button type="button" class="icon-button" ' +
          'aria-label="' + esc('移除 ' + f.name) + '" title="' + esc('移除 ' + f.name) +
          '" data-index="' + i + '">' + icon('close') + '</button></li>';
      }).join('');
    }

    function drawDrop(iconName, text, hint, filled) {
      $('drop-icon').innerHTML = icon(iconName);
      $('drop-text').textContent = text;
      $('drop-hint').textContent = hint;
      $('drop').classList.toggle('is-filled', filled);
      show($('drop-clear'), filled);
    }

    function syncRun() {
      var run = $('run');
      if (page.running) {
        run.disabled = false;
        run.textContent = '取消检查';
        run.classList.add('is-cancel');
      } else {
        run.textContent = '开始检查';
        run.classList.remove('is-cancel');
        run.disabled = page.files.length === 0;
      }
    }

    function setFile(entry) {
      page.file = entry || null;
      page.files = entry ? [entry] : [];
      if (entry) {
        drawDrop('docx', entry.name, formatSize(entry.size) + ' · 点击更换 · ' + DROP_HINT, true);
      } else {
        drawDrop('folder', DROP_TEXT, DROP_HINT, false);
      }
      drawFileList();
      syncRun();
    }

    function showMany() {
      page.file = null;
      drawDrop('docx', '已选 ' + page.files.length + ' 份文档', '点击更换 · ' + DROP_HINT, true);
      drawFileList();
    }

    function addFiles(entries) {
      var current = page.files.length ? page.files : (page.file ? [page.file] : []);
      var merged = mergeFiles(current, entries);
      if (merged.length === 1) {
        showError('');
        setFile(merged[0]);
        page.results = [];
        renderMany();
        return;
      }
      if (merged.length === 0) return;
      page.files = merged;
      showMany();
      page.result = null;
      page.results = [];
      renderResult();
      renderMany();
      syncRun();
    }

    function clearFile() {
      setFile(null);
      page.result = null;
      page.results = [];
      renderResult();
      renderMany();
      setStatusNote(LOCAL_NOTE);
      showError('');
    }

    function removeAt(index) {
      if (page.files.length <= 1) {
        clearFile();
        return;
      }
      page.files = page.files.filter(function (f, i) { return i !== index; });
      page.result = null;
      page.results = [];
      if (page.files.length === 1) {
        setFile(page.files[0]);
      } else if (page.files.length === 0) {
        clearFile();
        return;
      } else {
        showMany();
      }
      renderResult();
      renderMany();
      syncRun();
    }

    function pickFile() {
      if (page.running) return;
      call('pick_docx').then(function (entry) {
        if (entry) setFile(entry);
      }, function () {});
    }

    function pickMany(command, emptyText) {
      if (page.running) return;
      call(command).then(function (entries) {
        if (!Array.isArray(entries)) return;
        if (entries.length === 0) {
          showError(emptyText);
          return;
        }
        showError('');
        addFiles(entries);
      }, function () {});
    }

    // --- checking

    function setProgress(fraction, text) {
      if (fraction === null || fraction === undefined) {
        show($('progress'), false);
        return;
      }
      show($('progress'), true);
      $('progress-fill').style.width = progressWidth(fraction);
      $('progress-text').textContent = text || '正在检查…';
    }

    function payloadFor(project) {
      var meta = { project: project, source: '客户端设定' };
      return ribbon ? ribbon.getPayload(meta) : { mode: '暗标', meta: meta, items: {} };
    }

    function finishRun() {
      page.running = false;
      syncRun();
      setProgress(null);
    }

    function runSingle() {
      var target = page.file || page.files[0];
      showError('');
      page.result = null;
      renderResult();
      setStatusNote(LOCAL_NOTE);
      page.running = true;
      syncRun();
      setProgress(0.05, '正在读取文档…');
      call('check', {
        path: target.path,
        rules: payloadFor(target.name),
        blacklist: splitKeywords($('blacklist').value)
      }).then(function (answer) {
        finishRun();
        if (page.file !== target) return;
        if (answer && answer.cancelled === true) {
          setStatusNote('已取消');
          return;
        }
        page.result = answer;
        renderResult();
      }, finishRun);
    }

    function runBatch() {
      var targets = page.files.slice();
      var n = targets.length;
      showError('');
      page.result = null;
      page.results = [];
      renderResult();
      renderMany();
      setStatusNote(LOCAL_NOTE);
      page.running = true;
      syncRun();
      setProgress(0.02, '第 1 / ' + n + ' 份 · 正在读取文档…');
      call('check_many', {
        paths: targets.map(function (t) { return t.path; }),
        rules: payloadFor(targets[0].name),
        blacklist: splitKeywords($('blacklist').value)
      }).then(function (answer) {
        finishRun();
        var same = page.files.length === n && page.files.every(function (f, i) {
          return f.path === targets[i].path;
        });
        if (!same) return;
        var rows = (answer && Array.isArray(answer.results)) ? answer.results : [];
        if (answer && answer.cancelled === true) {
          if (rows.length) {
            page.results = rows;
            renderMany();
            setStatusNote('已取消 · 已完成 ' + rows.length + ' / ' + n + ' 份');
          } else {
            setStatusNote('已取消');
          }
          return;
        }
        page.results = rows;
        renderMany();
      }, finishRun);
    }

    function run() {
      if (page.files.length >= 2) {
        if (page.running) {
          call('cancel').catch(function () {});
          return;
        }
        runBatch();
      } else if (page.running) {
        call('cancel').catch(function () {});
      } else if (page.file) {
        runSingle();
      }
    }

    // --- results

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

    function ruleName(id) { return ribbon ? ribbon.ruleName(id) : String(id); }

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

    function groupHtml(group, open) {
      var name = ruleName(group.rule_id);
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

    function groupsHtml(groups, firstOpen) {
      if (!groups || !groups.length) return '<p class="no-findings">未发现问题。</p>';
      return groups.map(function (g, i) { return groupHtml(g, firstOpen && i === 0); }).join('');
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
      if (outputDir.dir) {
        return '<p class="folder-note">保存位置：' + esc(outputDir.dir) + ' ' +
          '<button type="button" class="link-button" data-change-dir="1">更改</button></p>';
      }
      return '<p class="folder-note">检查结果暂存在缓存里，第一次打开时选择保存位置</p>';
    }

    function renderResult() {
      var result = page.result;
      var hasResult = !!result && result.cancelled !== true;
      show($('result-empty'), !hasResult && page.results.length === 0);
      show($('result'), hasResult);
      if (!hasResult) return;
      show($('results'), false);
      $('tiles').innerHTML = tilesHtml(result.counts);
      $('groups').innerHTML = groupsHtml(result.groups, true);
      $('outputs').innerHTML = outputsHtml() + truncNote(result) + folderNoteHtml();
      setStatusNote('已生成：' + (result.docx_name || '') + ' / ' + (result.xlsx_name || ''));
    }

    function renderMany() {
      var rows = page.results;
      var box = $('results');
      var single = !!page.result && page.result.cancelled !== true;
      if (!rows.length) {
        show(box, false);
        box.innerHTML = '';
        show($('result-empty'), !single);
        if (!single) setStatusNote(LOCAL_NOTE);
        return;
      }
      show($('result-empty'), false);
      show($('result'), false);
      show(box, true);
      var html = '';
      if (rows.length >= 2) {
        var summary = batchSummary(rows);
        html += '<div class="batch-summary"><p class="batch-head">' + esc(summary.head) + '</p>' +
          tilesHtml(summary.counts) + '<ul class="rule-lines">' + summary.lines.map(function (line) {
            return '<li>' + chipHtml(line.severity) + '<span class="group-name">' + esc(ruleName(line.rule_id)) +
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
          '</span></summary><div class="card-body">' + tilesHtml(c) + groupsHtml(row.groups, false) +
          outputsHtml(i) + truncNote(row) + '</div></details>';
      }).join('');
      box.innerHTML = html;
      setStatusNote('已完成 ' + rows.length + ' 份' + (fail ? ' · ' + fail + ' 份失败' : ''));
    }

    function redrawResults() {
      if (page.result && page.result.cancelled !== true) renderResult();
      if (page.results.length) renderMany();
    }

    function useFolder(answer) {
      outputDir = {
        dir: answer && answer.dir ? String(answer.dir) : null,
        default: answer && answer.default ? String(answer.default) : ''
      };
    }

    var opener = createResultOpener(function (command, payload) {
      return window.velqor.call(command, payload);
    }, function () { openFolderChooser(); }, showError);
    function openResult(command, payload) { opener.open(command, payload); }
    function retryPending() { opener.retry(); }

    function openFolderChooser() {
      openOverlay('<h2>检查结果保存到哪里？</h2><p>批注版与问题清单会保存到这里，以后都存到这里，可在结果区随时更改</p>' +
        '<p class="folder-default">' + esc(outputDir.default) + '</p>' +
        '<p class="dialog-error" hidden></p><div class="dialog-buttons">' +
        '<button type="button" class="primary" data-dir-default="1">保存到这里</button>' +
        '<button type="button" data-dir-choose="1">选择其他文件夹…</button></div>');
    }

    function chooserFailed(error) {
      var line = document.querySelector('#overlay .dialog-error');
      if (line) {
        line.textContent = (error && error.message) || '';
        show(line, true);
      }
    }

    function chooseFolder(command) {
      window.velqor.call(command, {}).then(function (answer) {
        if (answer === null || answer === undefined) return;
        useFolder(answer);
        closeOverlay();
        redrawResults();
        retryPending();
      }, chooserFailed);
    }

    function changeFolder() {
      call('output_dir_choose').then(function (answer) {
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
          show(note, true);
        } else {
          showError('复制失败，请手动复制定位文字：' + text);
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

    // --- wiring

    function syncClear(info) {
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
      if (!ribbon) return;
      if (undoPayload) {
        var restore = undoPayload;
        undoPayload = null;
        ribbon.setPayload(restore);
        $('clear-rules').textContent = '清除检查规则';
        return;
      }
      var taken = ribbon.clearAll();
      undoPayload = taken;
      $('clear-rules').textContent = '撤销清除';
      $('clear-rules').disabled = false;
    }

    function bind() {
      $('drop').addEventListener('click', pickFile);
      $('drop-clear').addEventListener('click', function (event) {
        event.stopPropagation();
        clearFile();
      });
      $('pick-many').addEventListener('click', function () {
        pickMany('pick_docx_many', '没有找到可检查的 .docx 文件。');
      });
      $('pick-folder').addEventListener('click', function () {
        pickMany('pick_folder', '文件夹里没有找到 .docx 文件。');
      });
      $('file-list').addEventListener('click', function (event) {
        var button = event.target.closest('[data-index]');
        if (button) removeAt(parseInt(button.getAttribute('data-index'), 10));
      });
      $('run').addEventListener('click', run);
      $('clear-rules').addEventListener('click', onClearRules);
      $('anchor-limit').addEventListener('change', function () {
        call('anchor_limit_set', { value: Number($('anchor-limit').value) }).catch(function () {});
      });
      $('result').addEventListener('click', onResultClick);
      $('results').addEventListener('click', onResultClick);

      var overlay = $('overlay');
      overlay.addEventListener('click', function (event) {
        if (event.target === overlay || event.target.closest('[data-overlay-close]')) {
          closeOverlay();
        } else if (event.target.closest('[data-dir-default]')) {
          chooseFolder('output_dir_use_default');
        } else if (event.target.closest('[data-dir-choose]')) {
          chooseFolder('output_dir_choose');
        }
      });

      ['dragenter', 'dragover'].forEach(function (name) {
        window.addEventListener(name, function (event) {
          event.preventDefault();
          $('drop').classList.add('is-over');
        });
      });
      ['dragleave', 'drop'].forEach(function (name) {
        window.addEventListener(name, function (event) {
          event.preventDefault();
          $('drop').classList.remove('is-over');
        });
      });

      window.addEventListener('velqor-progress', function (event) {
        if (!page.running) return;
        var detail = event.detail || {};
        var fraction = detail.fraction === null || detail.fraction === undefined ? 0.5 : detail.fraction;
        // Batch texts already carry the host's "第 i/n 份 · " counter.
        setProgress(fraction, detail.text || '正在检查…');
      });
      window.addEventListener('velqor-drop', function (event) {
        if (!event.detail) return;
        showError('');
        addFiles([event.detail]);
      });
      window.addEventListener('velqor-drop-many', function (event) {
        if (!Array.isArray(event.detail) || event.detail.length === 0) return;
        showError('');
        addFiles(event.detail);
      });
      window.addEventListener('velqor-error', function (event) {
        showError(event.detail ? String(event.detail) : '这个文件用不了');
      });

      document.addEventListener('keydown', function (event) {
        var mod = event.ctrlKey || event.metaKey;
        if (event.key === 'Escape') {
          if (!$('overlay').hidden) {
            closeOverlay();
            event.preventDefault();
          }
        } else if (mod && (event.key === 'o' || event.key === 'O')) {
          event.preventDefault();
          pickFile();
        } else if (mod && event.key === 'Enter') {
          event.preventDefault();
          run();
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
        openOverlay: openOverlay, call: call, appInfo: function () { return appInfo; }
      };
      return [
        { id: 'help', name: '帮助', render: support.helpTabHtml,
          bind: function (body) { support.bindHelpTab(body, supportPage); } },
        { id: 'feedback', name: '反馈', render: support.feedbackTabHtml,
          bind: function (body) { support.bindFeedbackTab(body, supportPage); } }
      ];
    }

    function buildRibbon(catalog) {
      ribbon = globalThis.VelqorRibbon.create({
        tabs: $('rb-tabs'),
        body: $('rb-body'),
        status: $('rb-status'),
        icon: icon,
        catalog: catalog,
        fixedMode: '暗标',
        hiddenItems: ['identity.blacklist'],
        emptyHint: '未设定检查项：将按通用基线规则检查（在上方选项卡里可逐项设定）',
        clearLink: false,
        onChange: syncClear,
        schemes: {
          list: function () { return call('presets_list'); },
          load: function (name) { return call('preset_load', { name: name }); },
          save: function (name, payload) {
            return call('preset_save', { name: name, payload: payload });
          },
          remove: function (name) { return call('preset_delete', { name: name }); }
        },
        extraTabs: supportTabs()
      });
    }

    $('drop-clear').innerHTML = icon('close');
    setFile(null);
    bind();
    call('catalog').then(function (catalog) {
      return quiet('app_info').then(function (info) {
        if (info && info.version) {
          appInfo = { version: String(info.version), os: info.os ? String(info.os) : '' };
        }
      }, function () {}).then(function () {
        return quiet('output_dir_status').then(useFolder, function () {});
      }).then(function () {
        return quiet('anchor_limit_get').then(function (answer) {
          var value = answer && answer.value;
          if (value === 0 || value === 15 || value === 50) $('anchor-limit').value = String(value);
        }, function () {});
      }).then(function () { buildRibbon(catalog); });
    }, function () {});

    globalThis.VelqorPage = {
      showError: showError, call: call, openOverlay: openOverlay, closeOverlay: closeOverlay,
      formatSize: formatSize, appInfo: function () { return appInfo; }
    };
  }

  var VelqorApp = {
    esc: esc,
    formatSize: formatSize,
    splitKeywords: splitKeywords,
    mergeFiles: mergeFiles,
    progressWidth: progressWidth,
    partLabel: partLabel,
    exampleWhere: exampleWhere,
    copyOrGuide: copyOrGuide,
    batchSummary: batchSummary,
    createResultOpener: createResultOpener,
    SEVERITIES: SEVERITIES
  };
  globalThis.VelqorApp = VelqorApp;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorApp;
  if (typeof document !== 'undefined' && typeof window !== 'undefined') {
    document.addEventListener('DOMContentLoaded', start);
  }
})();
