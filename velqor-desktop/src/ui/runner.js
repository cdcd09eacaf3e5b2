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

  // A second press this soon after the one that started a check is the same wish repeated (a
  // double click, Ctrl+Enter pressed twice), not a cancel. One this soon after the button turned
  // back into 开始检查 was aimed at 取消检查: made while the window was busy, it reached the page
  // only after the check had answered.
  var REPEAT_MS = 600;

  // Whether a press that reached the page at `eventTime` (pressTime) may start a check, the
  // button having turned back into 开始检查 at `idleSince`: not when it came before that, nor
  // within REPEAT_MS after. Both on the page's clock (performance.now()). A press without a time
  // of its own may.
  function clickMayStart(eventTime, idleSince) {
    var t = Number(eventTime);
    return !(Number.isFinite(t) && t > 0 && t - idleSince < REPEAT_MS);
  }

  // Whether a press that reached the page at `eventTime` (pressTime) may cancel the check started
  // at `startedAt` (both on the page's clock). A press without a time of its own may.
  function pressMayCancel(eventTime, startedAt) {
    var t = Number(eventTime);
    return !(Number.isFinite(t) && t > 0 && t - startedAt < REPEAT_MS);
  }

  // When `event` reached the page, on its clock at `now`: the time WebKit gave it, which a press
  // the X server or a busy window held up carries late already, and which stays as it was however
  // long the page then takes to run its handler; but never later than now, as the time of a
  // press taken from the X server's clock reads up to some tens of milliseconds ahead of the
  // page's. 0 for an event without a time of its own.
  function pressTime(event, now) {
    var t = Number(event.timeStamp);
    return Number.isFinite(t) && t > 0 ? Math.min(t, now) : 0;
  }

  // While a check runs the spinners turn a quarter every half second, a step the page draws
  // twice a second. An endless animation had the window drawn every frame for the whole check,
  // which on a machine without a graphics processor kept the X server and the web process so busy
  // that a press on 取消检查 reached the page only after the check had ended.
  var BUSY_STEP_MS = 500;
  var BUSY_STEPS = 4;

  // How long the button waits for the drawn result in a window that draws no frames (minimised).
  var DRAWN_WAIT_MS = 250;
  var SHOWING_TEXT = '正在显示结果…';
  var CANCELLED_NOTE = '已取消';

  function pageNow() {
    return globalThis.performance ? globalThis.performance.now() : Date.now();
  }

  function hasPath(list, entry) {
    return pageModule.pathsWithin([entry], list);
  }

  // `view` draws the results the checks answer with.
  function createRunner(page, view) {
    var $ = page.$;
    var state = page.state;

    // A cancel is acknowledged at once: the button reads that it is cancelling and takes no
    // more clicks until the running check answers, which may be a whole document later.
    var cancelling = false;
    // The answer is in, or arriving in pieces, and being shown: the check's work is done, so the
    // button is not offered, and a click meant to cancel cannot become the start of the same
    // check again.
    var drawing = false;
    // When the button last turned back into 开始检查, and when the running check started.
    var idleSince = -Infinity;
    var startedAt = -Infinity;
    // The status note a removal of the running check's documents left, kept once it ends.
    var removalNote = null;
    // The documents taken out of the running batch: the host skips them, or stops the one it is
    // checking, and writes nothing of them; put back on the list, they wait for the next check.
    var dropped = [];

    function sync() {
      var run = $('run');
      if (state.running) {
        run.disabled = cancelling || drawing;
        run.textContent = cancelling && !drawing ? '正在取消…' : '取消检查';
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

    // The step the spinners show, and the timer that moves them on while a check runs.
    var busyStep = 0;
    var busyTimer = null;

    function setBusyStep(step) {
      ['progress', 'result-running'].forEach(function (id) {
        var classes = $(id).classList;
        if (busyStep > 0) classes.remove('busy-step-' + busyStep);
        if (step > 0) classes.add('busy-step-' + step);
      });
      busyStep = step;
    }

    function busyTick() {
      busyTimer = setTimeout(busyTick, BUSY_STEP_MS);
      setBusyStep((busyStep + 1) % BUSY_STEPS);
    }

    function keepStepping(on) {
      if (on && busyTimer === null) {
        busyTimer = setTimeout(busyTick, BUSY_STEP_MS);
      } else if (!on && busyTimer !== null) {
        clearTimeout(busyTimer);
        busyTimer = null;
        setBusyStep(0);
      }
    }

    // The page shows it is busy for the whole run, also while the host reports nothing: the
    // spinners step on and the result pane says what is being checked. The host's fractions and
    // texts are shown as they come, and nothing else moves.
    function showBusy(what) {
      $('progress').classList.toggle('is-busy', what !== null);
      keepStepping(what !== null);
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
      state.checkingItems = null;
      cancelling = false;
      drawing = false;
      idleSince = pageNow();
      sync();
      setProgress(null);
      showBusy(null);
      view.renderHead();
      if (removalNote !== null) page.setStatusNote(removalNote);
      removalNote = null;
    }

    // Whether a document the running check was given is still chosen.
    function chosen(entry) {
      return hasPath(pageModule.chosenOf(state), entry);
    }

    // Whether a document the running check was given is still in it: chosen, and not taken out.
    function stillChecked(entry) {
      return chosen(entry) && !hasPath(dropped, entry);
    }

    // The state of a check about to start on `targets`: no result, the busy look.
    function start(targets, payload, fraction, text, busy) {
      page.showError('');
      state.result = null;
      state.results = [];
      state.rowIndexes = [];
      state.checked = [];
      state.checkedItems = null;
      state.checking = targets;
      state.checkingItems = pageModule.itemsKey(payload);
      state.running = true;
      startedAt = pageNow();
      removalNote = null;
      dropped = [];
      view.renderResult();
      view.renderMany();
      page.setStatusNote(pageModule.LOCAL_NOTE);
      sync();
      setProgress(fraction, text);
      showBusy(busy);
      view.renderHead();
    }

    // The check's work is done and its answer is arriving in pieces, which the page reads for a
    // while: the line says so, and a cancel is no longer offered.
    function showing() {
      if (!state.running || drawing) return;
      drawing = true;
      sync();
      setProgress(1, SHOWING_TEXT);
      $('result-running-text').textContent = SHOWING_TEXT;
    }

    // The answer is drawn while the button is not offered; it turns back into 开始检查 once the
    // result is on screen. Unless `reveal` is false, the pane is scrolled to the result then,
    // when the page is laid out anyway.
    function drawThenFinish(draw, reveal) {
      drawing = true;
      sync();
      setProgress(null);
      showBusy(null);
      draw();
      pageModule.afterNextFrame(function () {
        if (reveal !== false) view.reveal();
        finish();
      }, DRAWN_WAIT_MS);
    }

    function cancel() {
      if (cancelling || drawing) return;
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
      var payload = payloadFor(target.name);
      start([target], payload, 0.05, '正在读取文档…', '正在检查「' + target.name + '」…');
      page.call('check', {
        path: target.path,
        rules: payload,
        blacklist: splitKeywords($('blacklist').value)
      }, showing).then(function (answer) {
        var kept = chosen(target);
        if (!kept || (answer && answer.cancelled === true)) {
          finish();
          if (kept) page.setStatusNote(CANCELLED_NOTE);
          return;
        }
        var items = state.checkingItems;
        drawThenFinish(function () {
          state.result = answer;
          state.checked = [target];
          state.checkedItems = items;
          view.renderResult();
        });
      }, finish);
    }

    function runBatch() {
      var targets = state.files.slice();
      var payload = payloadFor(targets[0].name);
      start(targets, payload, 0.02, '第 1 / ' + targets.length + ' 份 · 正在读取文档…',
        '正在检查 ' + targets.length + ' 份文档…');
      page.call('check_many', {
        paths: targets.map(function (t) { return t.path; }),
        rules: payload,
        blacklist: splitKeywords($('blacklist').value)
      }, showing).then(function (answer) {
        var rows = (answer && Array.isArray(answer.results)) ? answer.results : [];
        var cancelled = !!answer && answer.cancelled === true;
        // The rows of documents removed while the check ran are not shown; the others are.
        var gone = {};
        dropped.forEach(function (entry) { gone['$' + entry.path] = true; });
        var kept = pageModule.keepRows(targets, rows, rows.map(function (row, i) { return i; }), function (doc) {
          return gone['$' + doc.path] !== true && chosen(doc);
        });
        if (!kept.results.length) {
          finish();
          if (cancelled && kept.checked.length) page.setStatusNote(CANCELLED_NOTE);
          return;
        }
        var items = state.checkingItems;
        drawThenFinish(function () {
          state.results = kept.results;
          state.rowIndexes = kept.rowIndexes;
          state.checked = kept.checked;
          state.checkedItems = items;
          view.renderMany();
          if (cancelled) {
            page.setStatusNote(CANCELLED_NOTE + ' · 已完成 ' + kept.results.length + ' / ' + kept.checked.length + ' 份');
          }
        }, !cancelled);
      }, finish);
    }

    // `event` is the click or key that asked; one that reached the page before the button last
    // turned back into 开始检查 or just after starts nothing, and one that reached it just after
    // the check started cancels nothing. Keys held down repeat once the keyboard's repeat delay
    // has passed, some half a second: the repeats of Ctrl+Enter are the press that started or
    // cancelled the check, not new ones, and neither start nor cancel one however long the keys
    // are held. The next press, after they were let go, asks again.
    function run(event) {
      if (drawing || (event && event.repeat === true)) return;
      var reached = event ? pressTime(event, pageNow()) : 0;
      if (state.running) {
        if (!pressMayCancel(reached, startedAt)) return;
        cancel();
        return;
      }
      if (!clickMayStart(reached, idleSince)) return;
      if (state.files.length >= 2) {
        runBatch();
      } else if (state.file) {
        runSingle();
      }
    }

    // Takes the documents `entries` of the running batch out of it, each once: the host skips
    // them, stops the one it is checking and takes away the files of those it finished. Once the
    // answer is arriving the host has done its work, and nothing is taken out.
    function takeOut(entries) {
      if (drawing || state.checking.length < 2) return;
      entries.forEach(function (entry) {
        if (hasPath(dropped, entry)) return;
        dropped.push(entry);
        page.call('cancel', { path: entry.path }).catch(function () {});
      });
    }

    // The documents `removed` were taken off the list. When the running check was given some of
    // them, they are taken out of it, and it goes on for the others, whose results are shown and
    // counted without the removed ones; when none of its documents is left, it is cancelled. The
    // status note says which.
    function documentsRemoved(removed) {
      if (!state.running) return;
      var fromCheck = (removed || []).filter(function (entry) { return hasPath(state.checking, entry); });
      if (!fromCheck.length) return;
      takeOut(fromCheck);
      var left = state.checking.filter(stillChecked);
      if (left.length) {
        if (!cancelling && !drawing) $('result-running-text').textContent = '正在检查 ' + left.length + ' 份文档…';
        removalNote = null;
        page.setStatusNote(fromCheck.length === 1
          ? '已移除「' + fromCheck[0].name + '」：检查照常进行，结果里不显示它'
          : '已移除 ' + fromCheck.length + ' 份文档：检查照常进行，结果里不显示它们');
        return;
      }
      removalNote = drawing ? '正在检查的文档已移除，不显示它的结果' : '正在检查的文档已移除，检查已取消';
      page.setStatusNote(removalNote);
      cancel();
    }

    $('run').addEventListener('click', run);
    window.addEventListener('velqor-progress', function (event) {
      if (!state.running || drawing) return;
      var detail = event.detail || {};
      var fraction = detail.fraction === null || detail.fraction === undefined ? 0.5 : detail.fraction;
      // Batch texts already carry the host's "第 i/n 份 · " counter.
      setProgress(fraction, detail.text || '正在检查…');
    });

    return { run: run, sync: sync, documentsRemoved: documentsRemoved };
  }

  var VelqorRunner = {
    splitKeywords: splitKeywords,
    progressWidth: progressWidth,
    clickMayStart: clickMayStart,
    pressMayCancel: pressMayCancel,
    pressTime: pressTime,
    createRunner: createRunner
  };
  globalThis.VelqorRunner = VelqorRunner;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorRunner;
})();
