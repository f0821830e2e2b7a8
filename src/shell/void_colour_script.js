// Tells the shell the page's void colour whenever the theme on the root element changes, so
// that the next start opens in that colour before the page exists.
(() => {
  if (window.top !== window) return;
  const post = __POST__;
  const key = __FRAME_KEY__;
  let last = "";
  const report = () => {
    const colour = getComputedStyle(document.documentElement).getPropertyValue("--bg-void").trim();
    if (!colour || colour === last) return;
    last = colour;
    post({ key, colour }).catch(() => {});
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
