// The page state that the documents pane, the runner and the result view share, and the services
// they all use: the error line, the bridge, the overlay and the status note. The severity table,
// the size format and the wait for the next drawn frame sit here too, as several of them use
// them.
(function () {
  'use strict';

  var icons = globalThis.VelqorIcons || require('./icons.js');

  var SEVERITIES = [
    { id: 'blocking', label: '废标风险' }, { id: 'major', label: '严重' },
    { id: 'minor', label: '轻微' }, { id: 'review', label: '需人工复核' }
  ];
  var SEV_RANK = { blocking: 0, major: 1, minor: 2, review: 3 };
  var LOCAL_NOTE = '本机处理，不联网';

  // The kind of action each command's failure belongs to. The error line is cleared by the next
  // success of the same kind, so an error does not stay once its cause is gone; a success of
  // another kind leaves it for the user to read.
  var ACTION_KINDS = {
    preset_save: 'scheme', preset_load: 'scheme', preset_delete: 'scheme',
    check: 'check', check_many: 'check',
    pick_docx: 'pick', pick_docx_many: 'pick', pick_folder: 'pick',
    open_path: 'open', reveal: 'open', output_dir_choose: 'open', output_dir_use_default: 'open'
  };
  // Dialogs answer null when the user closed them: that is no success.
  var DIALOGS = { pick_docx: true, pick_docx_many: true, pick_folder: true, output_dir_choose: true };

  // The kind of action `command` is, null for a command that is no action of the user's.
  function actionKind(command) {
    return Object.prototype.hasOwnProperty.call(ACTION_KINDS, command) ? ACTION_KINDS[command] : null;
  }

  // An empty file reads 0 KB; any other below half a KB reads 1 KB, so it does not look empty.
  function formatSize(bytes) {
    var n = Number(bytes) || 0;
    if (n >= 1048576) return (n / 1048576).toFixed(1) + ' MB';
    if (n <= 0) return '0 KB';
    return Math.max(1, Math.round(n / 1024)) + ' KB';
  }

  // Runs `fn` once the page has drawn what was just changed: after the next frame, or after
  // `waitMs` in a window that draws no frames (a minimised one), whichever comes first.
  function afterNextFrame(fn, waitMs) {
    var done = false;
    function once() {
      if (done) return;
      done = true;
      fn();
    }
    if (typeof requestAnimationFrame === 'function') {
      requestAnimationFrame(function () { setTimeout(once, 0); });
    }
    setTimeout(once, waitMs);
  }

  // The chosen documents of the page state `state`: the list, or the single document.
  function chosenOf(state) {
    if (state.files && state.files.length) return state.files;
    return state.file ? [state.file] : [];
  }

  // Whether every entry of `some` has its path among the entries of `all`.
  function pathsWithin(some, all) {
    var seen = {};
    (all || []).forEach(function (entry) { seen['$' + entry.path] = true; });
    return (some || []).every(function (entry) { return seen['$' + entry.path] === true; });
  }

  // The result of a batch as the page keeps it: `docs` the documents it checked, in order; `rows`
  // their rows, row i belonging to docs[i] (a cancelled batch has rows for its first documents
  // only); `indexes` where each row stands in the host's answer, which the host's result files
  // are numbered by. Returns the part that belongs to the documents `keep` accepts, in the same
  // form: {checked, results, rowIndexes}.
  function keepRows(docs, rows, indexes, keep) {
    var kept = { checked: [], results: [], rowIndexes: [] };
    (docs || []).forEach(function (doc, i) {
      if (!keep(doc)) return;
      kept.checked.push(doc);
      if (i < (rows || []).length) {
        kept.results.push(rows[i]);
        kept.rowIndexes.push(indexes && i < indexes.length ? indexes[i] : i);
      }
    });
    return kept;
  }

  // Takes the documents `removed` out of the shown result of the page state `state`: a single
  // result goes with its document, a batch's row with its own, and the rest stays. Documents the
  // result does not belong to change nothing. Returns whether the result changed.
  function dropFromResult(state, removed) {
    var gone = {};
    (removed || []).forEach(function (entry) { gone['$' + entry.path] = true; });
    var kept = function (entry) { return gone['$' + entry.path] !== true; };
    if ((state.checked || []).every(kept)) return false;
    if (state.result) {
      state.result = null;
      state.checked = [];
      state.checkedItems = null;
      return true;
    }
    if (!state.results || !state.results.length) return false;
    var rest = keepRows(state.checked, state.results, state.rowIndexes, kept);
    state.results = rest.results;
    state.rowIndexes = rest.rowIndexes;
    state.checked = rest.results.length ? rest.checked : [];
    if (!rest.results.length) state.checkedItems = null;
    return true;
  }

  // A text that stands for the check items of a ribbon payload, the same for the same items
  // whatever order they were set in; null without a payload.
  function itemsKey(payload) {
    if (!payload) return null;
    function canonical(value) {
      if (Array.isArray(value)) return '[' + value.map(canonical).join(',') + ']';
      if (value && typeof value === 'object') {
        return '{' + Object.keys(value).sort().map(function (key) {
          return JSON.stringify(key) + ':' + canonical(value[key]);
        }).join(',') + '}';
      }
      return JSON.stringify(value === undefined ? null : value);
    }
    return canonical({ mode: payload.mode, items: payload.items || {} });
  }

  function sevLabel(id) {
    for (var i = 0; i < SEVERITIES.length; i++) if (SEVERITIES[i].id === id) return SEVERITIES[i].label;
    return String(id);
  }
  function sevRank(id) {
    return Object.prototype.hasOwnProperty.call(SEV_RANK, id) ? SEV_RANK[id] : 3;
  }

  // `doc` is the page's document, `bridge` the host's window.velqor.
  function createPage(doc, bridge) {
    var page = {
      // file: the single chosen document (files[0] when exactly one is chosen); files: the
      // documents to check, sorted by path; result: the last single check; results: the rows of
      // the last batch still shown, with rowIndexes: where each stood in the host's answer;
      // running: a check or a batch is in progress; checking: the documents the running check was
      // given; checked: the documents the shown result belongs to, which documents chosen since
      // do not change (for a batch, row i belongs to checked[i]); checkingItems, checkedItems:
      // the check items (itemsKey) the running check and the shown result were checked with.
      state: { file: null, files: [], result: null, results: [], rowIndexes: [], running: false,
        checking: [], checked: [], checkingItems: null, checkedItems: null },
      appInfo: { version: '', os: '' },
      outputDir: { dir: null, default: '' },
      ribbon: null
    };

    page.$ = function (id) { return doc.getElementById(id); };
    page.show = function (el, on) { el.hidden = !on; };

    // The kind of action whose failure the error line shows, null when no such action.
    var errorKind = null;

    // The error bar sits under the ribbon, in view whatever the user is looking at; the text
    // stays until the next action clears it, a success of its `kind` of action (actionKind)
    // clears it, or the bar is closed.
    page.showError = function (text, kind) {
      errorKind = text && kind ? kind : null;
      page.$('error').textContent = text || '';
      page.show(page.$('error'), !!text);
      page.show(page.$('error-bar'), !!text);
    };

    // The action of `kind` succeeded: an error it left is no longer true.
    page.succeeded = function (kind) {
      if (kind && errorKind === kind) page.showError('');
    };

    // `whenArriving` as for window.velqor.call.
    page.call = function (command, payload, whenArriving) {
      var kind = actionKind(command);
      return bridge.call(command, payload || {}, whenArriving).then(function (answer) {
        var closed = DIALOGS[command] === true && (answer === null || answer === undefined);
        if (!closed) page.succeeded(kind);
        return answer;
      }, function (error) {
        page.showError(error && error.message, kind);
        throw error;
      });
    };
    // Calls whose failure the page ignores on purpose must not reach the error line.
    page.quiet = function (command, payload) { return bridge.call(command, payload || {}); };

    page.openOverlay = function (html) {
      var overlay = page.$('overlay');
      overlay.innerHTML = '<div class="dialog" role="dialog" aria-modal="true">' +
        '<button type="button" class="dialog-close" data-overlay-close aria-label="关闭" title="关闭">' +
        icons.icon('close') + '</button>' + html + '</div>';
      page.show(overlay, true);
    };
    page.closeOverlay = function () {
      var overlay = page.$('overlay');
      page.show(overlay, false);
      overlay.innerHTML = '';
    };

    page.setStatusNote = function (text) { page.$('status-note').textContent = text; };

    // The check items set now (itemsKey), null before the ribbon is built.
    page.itemsNow = function () {
      return page.ribbon ? itemsKey(page.ribbon.getPayload()) : null;
    };

    // Display names of the rule ids shown together, as an object id → name.
    page.ruleNames = function (ids) {
      if (page.ribbon) return page.ribbon.ruleNames(ids);
      var names = {};
      ids.forEach(function (id) { names[id] = id; });
      return names;
    };

    page.$('error-close').innerHTML = icons.icon('close');
    page.$('error-close').addEventListener('click', function () { page.showError(''); });
    return page;
  }

  var VelqorPage = {
    SEVERITIES: SEVERITIES,
    SEV_RANK: SEV_RANK,
    LOCAL_NOTE: LOCAL_NOTE,
    actionKind: actionKind,
    formatSize: formatSize,
    afterNextFrame: afterNextFrame,
    chosenOf: chosenOf,
    pathsWithin: pathsWithin,
    keepRows: keepRows,
    dropFromResult: dropFromResult,
    itemsKey: itemsKey,
    sevLabel: sevLabel,
    sevRank: sevRank,
    createPage: createPage
  };
  globalThis.VelqorPage = VelqorPage;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorPage;
})();
