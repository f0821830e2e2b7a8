// The bridge: window.korvelinShell, put into the top frame of the launcher's own pages before
// any page script (page_scripts.h fills in the names in capitals). The transport's handler is
// there in every frame and its messages do not say which frame sent them: each call carries
// the frame key, which only this script holds, with the transport taken before any page
// script could replace it.
(() => {
  if (window.top !== window || window.korvelinShell) return;
  const post = __POST__;
  const key = __FRAME_KEY__;
  const callbacks = new Map();
  let nextId = 1;
  const errorText = (e) => (e && typeof e === "object" && "message" in e) ? String(e.message) : String(e);
  const shell = {
    invoke(cmd, args) {
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      const message = raw ? { key, cmd: String(cmd), raw: true }
        : { key, cmd: String(cmd), args: args === undefined ? {} : args };
      return post(message).catch((e) => { throw errorText(e); });
    },
    registerCallback(cb) { const id = nextId++; callbacks.set(id, cb); return id; },
    unregisterCallback(id) { callbacks.delete(id); },
    platform: Object.freeze(__PLATFORM__),
  };
  Object.defineProperty(shell, "__deliver", {
    value(batch) {
      for (const e of batch) for (const id of e.ids) {
        const cb = callbacks.get(id);
        if (cb) try { cb({ event: e.event, id, payload: e.payload }); } catch (err) { console.error(err); }
      }
    },
  });
  Object.defineProperty(window, "korvelinShell", { value: Object.freeze(shell), enumerable: false });
})();
