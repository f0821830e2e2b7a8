// The bridge: window.korvelinShell, put into the top document of the launcher's own pages
// before any page script (page_scripts.h fills in the names in capitals). An engine may put
// this script into every document whatever its address, and its transport may be there in
// every frame without saying which frame sent a message: so the script installs the shell only
// in the top document of an address of ours, and each call carries the frame key, which only
// this script holds, with the transport taken before any page script could replace it.
//
// Two transports: "reply", a channel whose postMessage gives a promise of the answer; and
// "message", a channel whose postMessage sends text and whose "message" events bring back
// the answers, matched by id, and the batches of native events.
(() => {
  const ownPages = __OWN_PAGES__;
  const here = String(document.location.href);
  if (window.top !== window || window.korvelinShell) return;
  if (!ownPages.some((prefix) => here.startsWith(prefix))) return;
  const transport = __TRANSPORT__;
  const key = __FRAME_KEY__;
  const callbacks = new Map();
  let nextId = 1;
  const errorText = (e) => (e && typeof e === "object" && "message" in e) ? String(e.message) : String(e);
  const deliver = (batch) => {
    for (const e of batch) for (const id of e.ids) {
      const cb = callbacks.get(id);
      if (cb) try { cb({ event: e.event, id, payload: e.payload }); } catch (err) { console.error(err); }
    }
  };
  const post = (() => {
    const channel = transport.channel;
    const send = channel.postMessage.bind(channel);
    if (transport.kind === "reply") return send;
    // The message goes out as text made here: the key never passes through a page's toJSON.
    const stringify = JSON.stringify;
    const Waiting = Map;
    const PromiseOf = Promise;
    const waiting = new Waiting();
    let nextCall = 1;
    channel.addEventListener("message", (event) => {
      const m = event.data;
      if (!m || typeof m !== "object") return;
      if (Array.isArray(m.events)) { deliver(m.events); return; }
      const call = waiting.get(m.id);
      if (!call) return;
      waiting.delete(m.id);
      if (m.ok) call.resolve(m.value); else call.reject(m.error);
    });
    return (message) => new PromiseOf((resolve, reject) => {
      const id = nextCall++;
      waiting.set(id, { resolve, reject });
      message.id = id;
      send(stringify(message));
    });
  })();
  const shell = {
    invoke(cmd, args) {
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      // No prototype: nothing a page puts on Object.prototype ever sees the call.
      const call = raw ? { __proto__: null, key, cmd: String(cmd), raw: true }
        : { __proto__: null, key, cmd: String(cmd), args: args === undefined ? {} : args };
      return post(call).catch((e) => { throw errorText(e); });
    },
    registerCallback(cb) { const id = nextId++; callbacks.set(id, cb); return id; },
    unregisterCallback(id) { callbacks.delete(id); },
    platform: Object.freeze(__PLATFORM__),
  };
  Object.defineProperty(shell, "__deliver", { value: deliver });
  Object.defineProperty(window, "korvelinShell", { value: Object.freeze(shell), enumerable: false });
})();
