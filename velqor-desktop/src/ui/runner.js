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

    function sync() {
      var run = $('run');
      if (state.running) {
        run.disabled = false;
        run.textContent = '取消检查';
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

    function payloadFor(project) {
      var meta = { project: project, source: '客户端设定' };
      return page.ribbon ? page.ribbon.getPayload(meta) : { mode: '暗标', meta: meta, items: {} };
    }

    function finish() {
      state.running = false;
      sync();
      setProgress(null);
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
      }, finish);
    }

    function run() {
      if (state.files.length >= 2) {
        if (state.running) {
          page.call('cancel').catch(function () {});
          return;
        }
        runBatch();
      } else if (state.running) {
        page.call('cancel').catch(function () {});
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
