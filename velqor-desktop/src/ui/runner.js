// The runner: the run button that turns into cancel, the single and the batch check flows, and the
// progress the host reports while a check runs.
(function () {
  'use strict';

  function need(name, file) { return globalThis[name] || require('./' + file); }
  var pageModule = need('VelqorPage', 'page.js');
  var ribbonModel = need('VelqorRibbonModel', 'ribbon_model.js');

  // Keywords are split like the ribbon's list fields.
  var splitKeywords = ribbonModel.splitList;

  function progressWidth(fraction) {
    var f = Number(fraction);
    if (!Number.isFinite(f)) f = 0;
    return Math.round(Math.min(1, Math.max(0.03, f)) * 100) + '%';
  }

  // `view` draws the results the checks answer with.
  function createRunner(page, view) {
    var $ = page.$;
    var state = page.state;

    // A cancel is acknowledged at once: the button reads that it is cancelling and takes no
    // more clicks until the running check answers, which may be a whole document later.
    var cancelling = false;

    function sync() {
      var run = $('run');
      if (state.running) {
        run.disabled = cancelling;
        run.textContent = cancelling ? '正在取消…' : '取消检查';
        run.classList.add('is-cancel');
      } else {
        run.textContent = '开始检查';
        run.classList.remove('is-cancel');
        run.disabled = state.files.length === 0;
      }
    }

    function setProgress(fraction, text) {
      if (fraction === null || fraction === undefined) {
        page.show($('progress'), false);
        return;
      }
      page.show($('progress'), true);
      $('progress-fill').style.width = progressWidth(fraction);
      $('progress-text').textContent = text || '正在检查…';
    }

    // The page shows it is busy for the whole run, also while the host reports nothing: the bar
    // sweeps and the result pane says what is being checked. The host's fractions and texts are
    // shown as they come.
    function showBusy(what) {
      $('progress').classList.toggle('is-busy', what !== null);
      page.show($('result-running'), what !== null);
      if (what !== null) $('result-running-text').textContent = what;
      var shown = (state.result && state.result.cancelled !== true) || state.results.length > 0;
      page.show($('result-empty'), what === null && !shown);
    }

    function payloadFor(project) {
      var meta = { project: project, source: '客户端设定' };
      return page.ribbon ? page.ribbon.getPayload(meta) : { mode: '暗标', meta: meta, items: {} };
    }

    function finish() {
      state.running = false;
      cancelling = false;
      sync();
      setProgress(null);
      showBusy(null);
    }

    function cancel() {
      if (cancelling) return;
      cancelling = true;
      sync();
      $('result-running-text').textContent = '正在取消…';
      page.call('cancel').catch(function () {
        cancelling = false;
        sync();
      });
    }

    function runSingle() {
      var target = state.file || state.files[0];
      page.showError('');
      state.result = null;
      view.renderResult();
      page.setStatusNote(pageModule.LOCAL_NOTE);
      state.running = true;
      sync();
      setProgress(0.05, '正在读取文档…');
      showBusy('正在检查「' + target.name + '」…');
      page.call('check', {
        path: target.path,
        rules: payloadFor(target.name),
        blacklist: splitKeywords($('blacklist').value)
      }).then(function (answer) {
        finish();
        if (state.file !== target) return;
        if (answer && answer.cancelled === true) {
          page.setStatusNote('已取消');
          return;
        }
        state.result = answer;
        view.renderResult();
        view.reveal();
      }, finish);
    }

    function runBatch() {
      var targets = state.files.slice();
      var n = targets.length;
      page.showError('');
      state.result = null;
      state.results = [];
      view.renderResult();
      view.renderMany();
      page.setStatusNote(pageModule.LOCAL_NOTE);
      state.running = true;
      sync();
      setProgress(0.02, '第 1 / ' + n + ' 份 · 正在读取文档…');
      showBusy('正在检查 ' + n + ' 份文档…');
      page.call('check_many', {
        paths: targets.map(function (t) { return t.path; }),
        rules: payloadFor(targets[0].name),
        blacklist: splitKeywords($('blacklist').value)
      }).then(function (answer) {
        finish();
        var same = state.files.length === n && state.files.every(function (f, i) {
          return f.path === targets[i].path;
        });
        if (!same) return;
        var rows = (answer && Array.isArray(answer.results)) ? answer.results : [];
        if (answer && answer.cancelled === true) {
          if (rows.length) {
            state.results = rows;
            view.renderMany();
            page.setStatusNote('已取消 · 已完成 ' + rows.length + ' / ' + n + ' 份');
          } else {
            page.setStatusNote('已取消');
          }
          return;
        }
        state.results = rows;
        view.renderMany();
        view.reveal();
      }, finish);
    }

    function run() {
      if (state.files.length >= 2) {
        if (state.running) {
          cancel();
          return;
        }
        runBatch();
      } else if (state.running) {
        cancel();
      } else if (state.file) {
        runSingle();
      }
    }

    $('run').addEventListener('click', run);
    window.addEventListener('velqor-progress', function (event) {
      if (!state.running) return;
      var detail = event.detail || {};
      var fraction = detail.fraction === null || detail.fraction === undefined ? 0.5 : detail.fraction;
      // Batch texts already carry the host's "第 i/n 份 · " counter.
      setProgress(fraction, detail.text || '正在检查…');
    });

    return { run: run, sync: sync };
  }

  var VelqorRunner = {
    splitKeywords: splitKeywords,
    progressWidth: progressWidth,
    createRunner: createRunner
  };
  globalThis.VelqorRunner = VelqorRunner;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRunner;
})();
