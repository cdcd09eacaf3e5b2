// The documents pane: the drop zone, the pick buttons, the list of chosen documents and the
// dropped files the host reports. It changes the shared page state's documents. Documents added
// or picked, also while a check runs, leave the result on screen, headed with the documents it
// belongs to, and a running check goes on; removing a document takes away its own result only.
(function () {
  'use strict';

  function need(name, file) { return globalThis[name] || require('./' + file); }
  var icons = need('VelqorIcons', 'icons.js');
  var pageModule = need('VelqorPage', 'page.js');
  var esc = icons.esc;
  var icon = icons.icon;
  var formatSize = pageModule.formatSize;

  var DROP_TEXT = '把 .docx 拖到这里，或点击选择';
  var DROP_HINT = '只读取，不修改原文件';

  // Plain code-unit order: the host sorts naturally, but the list must not depend on the locale.
  function comparePaths(a, b) { return a.path < b.path ? -1 : a.path > b.path ? 1 : 0; }

  // One row of the list of chosen documents. The host sends each name as its owner wrote it
  // (`name`, `display_path`); `path` is only for sending back, and is shown where the host sent
  // no display form.
  function fileRowHtml(entry, index) {
    var shownPath = typeof entry.display_path === 'string' ? entry.display_path : entry.path;
    return '<li class="file-row">' + icon('docx') + '<span class="file-name" title="' +
      esc(shownPath) + '">' + esc(entry.name) + '</span><span class="file-size">' +
      esc(formatSize(entry.size)) + '</span><button type="button" class="icon-button" ' +
      'aria-label="' + esc('移除 ' + entry.name) + '" title="' + esc('移除 ' + entry.name) +
      '" data-index="' + index + '">' + icon('close') + '</button></li>';
  }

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

  // `view` redraws the results, `runner` keeps the run button in step with the documents.
  function createDocumentsPane(page, view, runner) {
    var $ = page.$;
    var state = page.state;

    function drawFileList() {
      var many = state.files.length >= 2;
      page.show($('file-list-wrap'), many);
      if (!many) {
        $('file-list').innerHTML = '';
        return;
      }
      $('file-count').textContent = '已选 ' + state.files.length + ' 份文档';
      $('file-list').innerHTML = state.files.map(fileRowHtml).join('');
    }

    function drawDrop(iconName, text, hint, filled) {
      $('drop-icon').innerHTML = icon(iconName);
      $('drop-text').textContent = text;
      $('drop-hint').textContent = hint;
      $('drop').classList.toggle('is-filled', filled);
      page.show($('drop-clear'), filled);
    }

    function setFile(entry) {
      state.file = entry || null;
      state.files = entry ? [entry] : [];
      if (entry) {
        drawDrop('docx', entry.name, formatSize(entry.size) + ' · 点击更换 · ' + DROP_HINT, true);
      } else {
        drawDrop('folder', DROP_TEXT, DROP_HINT, false);
      }
      drawFileList();
      runner.sync();
      view.renderHead();
    }

    function showMany() {
      state.file = null;
      drawDrop('docx', '已选 ' + state.files.length + ' 份文档', '点击更换 · ' + DROP_HINT, true);
      drawFileList();
    }

    function addFiles(entries) {
      var merged = mergeFiles(pageModule.chosenOf(state), entries);
      if (merged.length === 1) {
        page.showError('');
        setFile(merged[0]);
        return;
      }
      if (merged.length === 0) return;
      state.files = merged;
      showMany();
      runner.sync();
      view.renderHead();
    }

    function clearResults() {
      state.result = null;
      state.results = [];
      state.rowIndexes = [];
      state.checked = [];
      state.checkedItems = null;
    }

    // Removes every document, and every result with them.
    function clearFile() {
      var removed = pageModule.chosenOf(state);
      setFile(null);
      clearResults();
      view.renderResult();
      view.renderMany();
      page.setStatusNote(pageModule.LOCAL_NOTE);
      page.showError('');
      runner.documentsRemoved(removed);
    }

    function removeAt(index) {
      if (state.files.length <= 1) {
        clearFile();
        return;
      }
      var removed = state.files.filter(function (f, i) { return i === index; });
      state.files = state.files.filter(function (f, i) { return i !== index; });
      var changed = pageModule.dropFromResult(state, removed);
      if (state.files.length === 1) {
        setFile(state.files[0]);
      } else {
        showMany();
      }
      // A result the removal leaves as it was stays as the user left it, its groups open or not.
      if (changed) {
        view.renderResult();
        view.renderMany();
      } else {
        view.renderHead();
      }
      runner.sync();
      runner.documentsRemoved(removed);
    }

    // The dialogs work while a check runs as a drop does: what is picked joins the chosen
    // documents and waits for the next 开始检查.
    function pickFile() {
      page.call('pick_docx').then(function (entry) {
        if (!entry) return;
        // The document picked replaces those an error may be about. A check started while the
        // dialog was open goes on: the document joins those chosen, and its result stays.
        page.showError('');
        if (state.running) {
          addFiles([entry]);
        } else {
          setFile(entry);
        }
      }, function () {});
    }

    function pickMany(command, emptyText) {
      page.call(command).then(function (entries) {
        if (!Array.isArray(entries)) return;
        if (entries.length === 0) {
          page.showError(emptyText);
          return;
        }
        page.showError('');
        addFiles(entries);
      }, function () {});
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
      window.addEventListener('velqor-drop', function (event) {
        if (!event.detail) return;
        page.showError('');
        addFiles([event.detail]);
      });
      window.addEventListener('velqor-drop-many', function (event) {
        if (!Array.isArray(event.detail) || event.detail.length === 0) return;
        page.showError('');
        addFiles(event.detail);
      });
      window.addEventListener('velqor-error', function (event) {
        page.showError(event.detail ? String(event.detail) : '这个文件用不了');
      });
    }

    $('drop-clear').innerHTML = icon('close');
    setFile(null);
    bind();
    return { pickFile: pickFile, setFile: setFile, addFiles: addFiles, clearFile: clearFile };
  }

  var VelqorDocuments = {
    fileRowHtml: fileRowHtml,
    mergeFiles: mergeFiles,
    createDocumentsPane: createDocumentsPane
  };
  globalThis.VelqorDocuments = VelqorDocuments;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorDocuments;
})();
