// The page state that the documents pane, the runner and the result view share, and the services
// they all use: the error line, the bridge, the overlay and the status note. The severity table
// and the size format sit here too, as both the panes and the result view show them.
(function () {
  'use strict';

  var icons = globalThis.VelqorIcons || require('./icons.js');

  var SEVERITIES = [
    { id: 'blocking', label: '废标风险' }, { id: 'major', label: '严重' },
    { id: 'minor', label: '轻微' }, { id: 'review', label: '需人工复核' }
  ];
  var SEV_RANK = { blocking: 0, major: 1, minor: 2, review: 3 };
  var LOCAL_NOTE = '本机处理，不联网';

  function formatSize(bytes) {
    var n = Number(bytes) || 0;
    if (n >= 1048576) return (n / 1048576).toFixed(1) + ' MB';
    return Math.max(1, Math.round(n / 1024)) + ' KB';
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
      // the last batch; running: a check or a batch is in progress.
      state: { file: null, files: [], result: null, results: [], running: false },
      appInfo: { version: '', os: '' },
      outputDir: { dir: null, default: '' },
      ribbon: null
    };

    page.$ = function (id) { return doc.getElementById(id); };
    page.show = function (el, on) { el.hidden = !on; };

    // The error bar sits under the ribbon, in view whatever the user is looking at; the text
    // stays until the next action clears it or the bar is closed.
    page.showError = function (text) {
      page.$('error').textContent = text || '';
      page.show(page.$('error'), !!text);
      page.show(page.$('error-bar'), !!text);
    };

    page.call = function (command, payload) {
      return bridge.call(command, payload || {}).catch(function (error) {
        page.showError(error && error.message);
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
    formatSize: formatSize,
    sevLabel: sevLabel,
    sevRank: sevRank,
    createPage: createPage
  };
  globalThis.VelqorPage = VelqorPage;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorPage;
})();
