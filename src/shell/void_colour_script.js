// Tells the shell the page's void colour whenever the theme on the root element changes, so
// that the next start opens in that colour before the page exists. The transport is the
// bridge's (bridge_script.js); the shell answers nothing on the "message" transport.
(() => {
  const ownPages = __OWN_PAGES__;
  const here = String(document.location.href);
  if (window.top !== window || !ownPages.some((prefix) => here.startsWith(prefix))) return;
  const transport = __TRANSPORT__;
  const key = __FRAME_KEY__;
  const post = (() => {
    const channel = transport.channel;
    const send = channel.postMessage.bind(channel);
    if (transport.kind === "reply") return (message) => send(message).catch(() => {});
    const stringify = JSON.stringify;
    return (message) => send(stringify(message));
  })();
  let last = "";
  const report = () => {
    const colour = getComputedStyle(document.documentElement).getPropertyValue("--bg-void").trim();
    if (!colour || colour === last) return;
    last = colour;
    post({ __proto__: null, key, colour });
  };
  const watch = () => new MutationObserver(report)
    .observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  if (document.documentElement) watch();
  else new MutationObserver((_, seen) => {
    if (!document.documentElement) return;
    seen.disconnect();
    watch();
  }).observe(document, { childList: true });
})();
