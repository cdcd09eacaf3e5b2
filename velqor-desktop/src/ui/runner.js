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

  // Whether a click on the run button may start a check: not when it was made before the
  // button last turned back into 开始检查. A click made while the page was busy reaches it late,
  // and was meant for the cancel button the user saw. `eventTime` is the click's timeStamp and
  // `idleSince` the time of that change, both on the page's clock (performance.now()).
  function clickMayStart(eventTime, idleSince) {
    var t = Number(eventTime);
    return !(Number.isFinite(t) && t > 0 && t < idleSince);
  }

  // How long the button waits for the drawn result in a window that draws no frames (minimised).
  var DRAWN_WAIT_MS = 250;

  function pageNow() {
    return globalThis.performance ? globalThis.performance.now() : Date.now();
  }

  // `view` draws the results the checks answer with.
  function createRunner(page, view) {
    var $ = page.$;
    var state = page.state;

    // A cancel is acknowledged at once: the button reads that it is cancelling and takes no
    // more clicks until the running check answers, which may be a whole document later.
    var cancelling = false;
    // The answer is in and being drawn: the button keeps its cancel look and takes no click,
    // so a click meant to cancel cannot become the start of the same check again.
    var drawing = false;
    // When the button last turned back into 开始检查.
    var idleSince = -Infinity;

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
      state.checking = [];
      cancelling = false;
      drawing = false;
      idleSince = pageNow();
      sync();
      setProgress(null);
      showBusy(null);
      view.renderHead();
    }

    // A check's answer is shown unless a document it checked was removed while it ran. Documents
    // added meanwhile change nothing: the result is headed with the documents it belongs to, and
    // the new ones wait for the next 开始检查.
    function stillChosen(targets) {
      return pageModule.pathsWithin(targets, pageModule.chosenOf(state));
    }

    // The state of a check about to start on `targets`: no result, the busy look.
    function start(targets, fraction, text, busy) {
      page.showError('');
      state.result = null;
      state.results = [];
      state.checked = [];
      state.checking = targets;
      state.running = true;
      view.renderResult();
      view.renderMany();
      page.setStatusNote(pageModule.LOCAL_NOTE);
      sync();
      setProgress(fraction, text);
      showBusy(busy);
      view.renderHead();
    }

    // The answer is drawn while the button still reads 取消检查; it turns back once the result
    // is on screen. Unless `reveal` is false, the pane is scrolled to the result then, when the
    // page is laid out anyway.
    function drawThenFinish(draw, reveal) {
      drawing = true;
      setProgress(null);
      showBusy(null);
      draw();
      pageModule.afterNextFrame(function () {
        if (reveal !== false) view.reveal();
        finish();
      }, DRAWN_WAIT_MS);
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
      var targets = [target];
      start(targets, 0.05, '正在读取文档…', '正在检查「' + target.name + '」…');
      page.call('check', {
        path: target.path,
        rules: payloadFor(target.name),
        blacklist: splitKeywords($('blacklist').value)
      }).then(function (answer) {
        var chosen = stillChosen(targets);
        if (!chosen || (answer && answer.cancelled === true)) {
          finish();
          if (chosen) page.setStatusNote('已取消');
          return;
        }
        drawThenFinish(function () {
          state.result = answer;
          state.checked = targets;
          view.renderResult();
        });
      }, finish);
    }

    function runBatch() {
      var targets = state.files.slice();
      var n = targets.length;
      start(targets, 0.02, '第 1 / ' + n + ' 份 · 正在读取文档…', '正在检查 ' + n + ' 份文档…');
      page.call('check_many', {
        paths: targets.map(function (t) { return t.path; }),
        rules: payloadFor(targets[0].name),
        blacklist: splitKeywords($('blacklist').value)
      }).then(function (answer) {
        if (!stillChosen(targets)) {
          finish();
          return;
        }
        var rows = (answer && Array.isArray(answer.results)) ? answer.results : [];
        var cancelled = !!answer && answer.cancelled === true;
        if (cancelled && !rows.length) {
          finish();
          page.setStatusNote('已取消');
          return;
        }
        drawThenFinish(function () {
          state.results = rows;
          state.checked = targets;
          view.renderMany();
          if (cancelled) page.setStatusNote('已取消 · 已完成 ' + rows.length + ' / ' + n + ' 份');
        }, !cancelled);
      }, finish);
    }

    // `event` is the click or key that asked; one made before the button last turned back into
    // 开始检查 starts nothing.
    function run(event) {
      if (drawing) return;
      if (state.running) {
        cancel();
        return;
      }
      if (event && !clickMayStart(event.timeStamp, idleSince)) return;
      if (state.files.length >= 2) {
        runBatch();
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
    clickMayStart: clickMayStart,
    createRunner: createRunner
  };
  globalThis.VelqorRunner = VelqorRunner;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRunner;
})();
