// The page's half of the bridge, run before the page's own scripts: velqor.call(command, payload)
// posts a request and returns a promise that the host's reply settles; the host's events arrive
// as DOM events on window.
(function () {
  'use strict';
  // Commands that wait on the user (a dialog) or on a check, however long: never timed out.
  var UNTIMED = { pick_docx: true, pick_docx_many: true, pick_folder: true, output_dir_choose: true,
    check: true, check_many: true };
  var CHECKS = { check: true, check_many: true };
  // Every other command is answered at once; one that has not been answered this long makes the
  // page ask whether the host is still there.
  var REPLY_LIMIT_MS = 60000;
  // A check the user cancelled ends at its next step, which can be a large document's worth of
  // work away; this long after the cancel without its answer, the page asks the same.
  var CANCEL_GRACE_MS = 10000;
  // What the page asks the host to learn that it is there: a command answered at once on a
  // thread of its own, whatever else runs. A host that does not answer it this long is gone, and
  // every request waiting on it is given up.
  var PROBE_COMMAND = 'app_info';
  var PROBE_LIMIT_MS = 10000;
  var LOST_REPLY = '程序没有回应，已停止等待';
  var BROKEN_REPLY = '程序的回应不完整，请再试一次';

  // A lone half of a surrogate pair (half an emoji), raw or as a JSON escape, and the pieces that
  // must be stepped over whole to find one: a full pair, and any other escape.
  var SURROGATES = new RegExp('[\\uD800-\\uDBFF][\\uDC00-\\uDFFF]|[\\uD800-\\uDFFF]|' +
    '\\\\(?:u[dD][89abAB][0-9a-fA-F]{2}\\\\u[dD][c-fC-F][0-9a-fA-F]{2}|' +
    'u[dD][89a-fA-F][0-9a-fA-F]{2}|[^])', 'g');

  // The JSON text with every lone surrogate replaced by U+FFFD: the host reads UTF-8, in which a
  // lone surrogate has no form.
  function wellFormedJson(text) {
    return text.replace(SURROGATES, function (piece) {
      if (piece.length === 1) return '\ufffd';
      if (piece.length === 6) return '\\ufffd';
      return piece;
    });
  }

  var pending = new Map();
  var seq = 0;

  function settle(id, ok, value) {
    var entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (entry.timer !== undefined) window.clearTimeout(entry.timer);
    if (ok) {
      entry.resolve(value);
    } else {
      entry.reject(new Error(String(value)));
    }
  }

  function post(id, command, payload) {
    window.ipc.postMessage(wellFormedJson(JSON.stringify({ id: id, command: command, payload: payload })));
  }

  // The requests waiting to hear whether the host is there, while a probe is out; null when none
  // is out.
  var probing = null;

  function probeAnswered(gone) {
    var waiting = probing;
    probing = null;
    waiting.forEach(function (id) {
      var entry = pending.get(id);
      if (!entry) return;
      if (gone) {
        settle(id, false, LOST_REPLY);
      } else {
        waitAgain(id, entry.wait);
      }
    });
  }

  // Asks the host whether it is there on behalf of request `id`; one probe serves every request
  // that asks while it is out. Any answer, an error included, says the host is there.
  function askHost(id) {
    if (probing) {
      probing.push(id);
      return;
    }
    probing = [id];
    seq += 1;
    var probeId = seq;
    pending.set(probeId, {
      command: PROBE_COMMAND,
      resolve: function () { probeAnswered(false); },
      reject: function () { probeAnswered(false); },
      timer: window.setTimeout(function () {
        pending.delete(probeId);
        probeAnswered(true);
      }, PROBE_LIMIT_MS)
    });
    try {
      post(probeId, PROBE_COMMAND, {});
    } catch (error) {
      window.clearTimeout(pending.get(probeId).timer);
      pending.delete(probeId);
      probeAnswered(true);
    }
  }

  // Request `id` waits `ms` more for its answer; then the page asks whether the host is there, and
  // while it is, the request waits as long again.
  function waitAgain(id, ms) {
    var entry = pending.get(id);
    if (!entry) return;
    if (entry.timer !== undefined) window.clearTimeout(entry.timer);
    entry.wait = ms;
    entry.timer = window.setTimeout(function () {
      entry.timer = undefined;
      askHost(id);
    }, ms);
  }

  window.velqor = {
    // `whenArriving`, when given, is told when a long answer starts arriving in pieces: the
    // command has done its work, and what is left is the page's reading of the answer.
    call: function (command, payload, whenArriving) {
      seq += 1;
      var id = seq;
      return new Promise(function (resolve, reject) {
        pending.set(id, { command: command, resolve: resolve, reject: reject, timer: undefined,
          wait: undefined, whenArriving: typeof whenArriving === 'function' ? whenArriving : null });
        try {
          post(id, command, payload || {});
        } catch (error) {
          pending.delete(id);
          throw error;
        }
        if (!Object.prototype.hasOwnProperty.call(UNTIMED, command)) waitAgain(id, REPLY_LIMIT_MS);
        // A cancel with a path takes one document out of a batch, which goes on.
        if (command === 'cancel' && !(payload && payload.path !== undefined)) {
          pending.forEach(function (entry, other) {
            if (Object.prototype.hasOwnProperty.call(CHECKS, entry.command)) {
              waitAgain(other, CANCEL_GRACE_MS);
            }
          });
        }
      });
    },
  };
  // A long reply comes in pieces: first the value with its long arrays emptied, the number of
  // pieces and the reply's own number (the host's, which the page sends back with each piece
  // request: ids start again at 1 on every load), then each piece (elements to append to one of those arrays) when the page asks
  // for it. PIECES_ASKED_AHEAD pieces are on their way at a time, so reading a result of many
  // thousand findings never holds the page for more than that many pieces, and the next piece
  // is already coming while one is read.
  var PIECES_ASKED_AHEAD = 2;
  var arriving = new Map();

  function askForPiece(id, parts, index) {
    waitAgain(id, REPLY_LIMIT_MS);
    post(id, 'reply_piece', { index: index, reply: parts.reply });
  }

  function arrayAt(value, path) {
    var target = value;
    for (var i = 0; i < path.length; i++) target = target[path[i]];
    if (!Array.isArray(target)) throw new Error('no array at the piece\'s path');
    return target;
  }

  function broken(id) {
    arriving.delete(id);
    settle(id, false, BROKEN_REPLY);
  }

  window.__velqorReply = settle;
  window.__velqorReplyStart = function (id, count, text, reply) {
    if (!pending.has(id)) return;
    var value;
    try {
      value = JSON.parse(text);
    } catch (error) {
      broken(id);
      return;
    }
    if (!(count > 0)) {
      settle(id, true, value);
      return;
    }
    var parts = { value: value, count: count, next: 0, reply: reply };
    arriving.set(id, parts);
    for (var k = 0; k < PIECES_ASKED_AHEAD && k < count; k++) askForPiece(id, parts, k);
    var told = pending.get(id).whenArriving;
    if (told) told(count);
  };
  window.__velqorReplyPiece = function (id, index, path, text) {
    var parts = arriving.get(id);
    if (!parts || index !== parts.next) return;
    if (!pending.has(id)) {
      arriving.delete(id);
      return;
    }
    try {
      var items = JSON.parse(text);
      var target = arrayAt(parts.value, path);
      for (var i = 0; i < items.length; i++) target.push(items[i]);
    } catch (error) {
      broken(id);
      return;
    }
    parts.next += 1;
    if (parts.next < parts.count) {
      if (parts.next + PIECES_ASKED_AHEAD - 1 < parts.count) {
        askForPiece(id, parts, parts.next + PIECES_ASKED_AHEAD - 1);
      }
    } else {
      // The page takes the value in a turn of its own, apart from the reading of the last piece.
      arriving.delete(id);
      window.setTimeout(function () { settle(id, true, parts.value); }, 0);
    }
  };
  window.__velqorEvent = function (name, detail) {
    window.dispatchEvent(new CustomEvent(name, { detail: detail }));
  };
})();
