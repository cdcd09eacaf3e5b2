// The page's half of the bridge, run before the page's own scripts: velqor.call(command, payload)
// posts a request and returns a promise that the host's reply settles; the host's events arrive
// as DOM events on window.
(function () {
  'use strict';
  var pending = new Map();
  var seq = 0;
  window.velqor = {
    call: function (command, payload) {
      seq += 1;
      var id = seq;
      return new Promise(function (resolve, reject) {
        pending.set(id, { resolve: resolve, reject: reject });
        try {
          window.ipc.postMessage(
            JSON.stringify({ id: id, command: command, payload: payload || {} }));
        } catch (error) {
          pending.delete(id);
          throw error;
        }
      });
    },
  };
  window.__velqorReply = function (id, ok, value) {
    var entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (ok) {
      entry.resolve(value);
    } else {
      entry.reject(new Error(String(value)));
    }
  };
  window.__velqorEvent = function (name, detail) {
    window.dispatchEvent(new CustomEvent(name, { detail: detail }));
  };
})();
