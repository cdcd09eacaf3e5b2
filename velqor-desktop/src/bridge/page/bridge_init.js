// The page's half of the bridge, run before the page's own scripts: velqor.call(command, payload)
// posts a request and returns a promise that the host's reply settles; the host's events arrive
// as DOM events on window.
(function () {
  'use strict';
  // Commands that wait on the user (a dialog) or on a check, however long: never timed out.
  var UNTIMED = { pick_docx: true, pick_docx_many: true, pick_folder: true, output_dir_choose: true,
    check: true, check_many: true };
  var CHECKS = { check: true, check_many: true };
  // Every other command is answered at once; a reply this late is taken as lost.
  var REPLY_LIMIT_MS = 60000;
  // A check the user cancelled ends at its next step; one that has not answered this long after
  // the cancel is taken as lost, so that the page is free again.
  var CANCEL_GRACE_MS = 10000;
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

  function giveUpAfter(id, ms) {
    var entry = pending.get(id);
    if (!entry) return;
    if (entry.timer !== undefined) window.clearTimeout(entry.timer);
    entry.timer = window.setTimeout(function () { settle(id, false, LOST_REPLY); }, ms);
  }

  window.velqor = {
    call: function (command, payload) {
      seq += 1;
      var id = seq;
      return new Promise(function (resolve, reject) {
        pending.set(id, { command: command, resolve: resolve, reject: reject, timer: undefined });
        try {
          window.ipc.postMessage(wellFormedJson(
            JSON.stringify({ id: id, command: command, payload: payload || {} })));
        } catch (error) {
          pending.delete(id);
          throw error;
        }
        if (!Object.prototype.hasOwnProperty.call(UNTIMED, command)) giveUpAfter(id, REPLY_LIMIT_MS);
        if (command === 'cancel') {
          pending.forEach(function (entry, other) {
            if (Object.prototype.hasOwnProperty.call(CHECKS, entry.command)) {
              giveUpAfter(other, CANCEL_GRACE_MS);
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
    giveUpAfter(id, REPLY_LIMIT_MS);
    window.ipc.postMessage(JSON.stringify({ id: id, command: 'reply_piece',
      payload: { index: index, reply: parts.reply } }));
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
