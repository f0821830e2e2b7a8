// The page root: shared state, the stacked layers and the window's frame.

import { lazy, Suspense, useCallback, useEffect, useMemo, useState } from "react";
import { DEFAULT_ENTRY_ID } from "./catalog/defaults";
import { readHiddenSolutions, storeHiddenSolutions, toggleHidden } from "./catalog/hiddenSolutions";
import { useCatalogLists } from "./catalog/useCatalogLists";
import { usePaintedOnce } from "./firstPaint";
import { useFooterClock } from "./frame/useFooterClock";
import { Backdrop } from "./intro/Backdrop";
import { IntroScreen } from "./intro/IntroScreen";
import { getVersion, isInShell } from "./shell/bridge";
import { enableSounds } from "./sounds/useSounds";
import { usePrecheck } from "./status/install";
import { useTheme } from "./theme/useTheme";
import { UpdateOverlay } from "./update/UpdateOverlay";

export const FALLBACK_APP_VERSION = "1.0.1";

const EMPTY: never[] = [];

// Not seen until the intro is left: built once the page has been drawn, from a script of its own.
const FrameContent = lazy(() => import("./frame/FrameContent"));

function useNoContextMenuInShell() {
  useEffect(() => {
    if (!isInShell()) return;
    const cancel = (e: Event) => e.preventDefault();
    document.addEventListener("contextmenu", cancel);
    return () => document.removeEventListener("contextmenu", cancel);
  }, []);
}

export function App() {
  const clock = useFooterClock();
  const { theme, toggleTheme } = useTheme();
  const [screen, setScreen] = useState<"login" | "main">("login");
  const [updateDone, setUpdateDone] = useState(false);
  // The shown update overlay has faded in: what lies under it is not seen until it closes.
  const [overlayOpaque, setOverlayOpaque] = useState(false);
  const [updateKey, setUpdateKey] = useState(0);
  const [activeId, setActiveId] = useState(DEFAULT_ENTRY_ID);
  const [appVersion, setAppVersion] = useState(FALLBACK_APP_VERSION);
  const catalog = useCatalogLists();
  const [hiddenSolutions, setHiddenSolutions] = useState<string[]>(readHiddenSolutions);
  const painted = usePaintedOnce();

  useEffect(() => {
    if (!isInShell()) return;
    getVersion().then(
      (v) => setAppVersion(v),
      () => {},
    );
  }, []);

  useNoContextMenuInShell();

  // Absent until a catalog has come; a list the catalog lacks is handed on as empty.
  const lists = catalog.lists;
  const products = lists && (lists.products ?? EMPTY);
  const services = lists && (lists.services ?? EMPTY);
  const solutions = lists?.solutions;
  const banners = lists && (lists.banners ?? EMPTY);

  usePrecheck(products);

  useEffect(() => {
    if (hiddenSolutions.includes(activeId)) setActiveId(DEFAULT_ENTRY_ID);
  }, [hiddenSolutions, activeId]);

  const onToggleSolution = useCallback((id: string) => {
    setHiddenSolutions((prev) => {
      const next = toggleHidden(prev, id);
      storeHiddenSolutions(next);
      return next;
    });
  }, []);

  const onCheckUpdates = useCallback(() => {
    setUpdateDone(false);
    setOverlayOpaque(false);
    setUpdateKey((k) => k + 1);
  }, []);

  const onEnter = useCallback(() => {
    enableSounds();
    setScreen("main");
  }, []);

  const onComplete = useCallback(() => setUpdateDone(true), []);
  const onOverlayOpaque = useCallback(() => setOverlayOpaque(true), []);
  const underOverlay = !updateDone && overlayOpaque;

  const allSolutions = solutions ?? EMPTY;
  const visibleSolutions = useMemo(
    () => allSolutions.filter((s) => !hiddenSolutions.includes(s.id)),
    [allSolutions, hiddenSolutions],
  );
  const shown = screen === "main";

  return (
    <>
      <Backdrop theme={theme} covered={!shown || underOverlay} />
      <div
        data-testid="frame"
        data-screen={screen}
        // Not drawn under the intro: its endless effects would tick on the page's thread every frame.
        className={shown ? undefined : "endless-at-rest"}
        style={{
          position: "fixed",
          inset: 0,
          zIndex: 10,
          width: "100vw",
          height: "100vh",
          display: "flex",
          flexDirection: "column",
          opacity: shown ? 1 : 0,
          visibility: shown ? "visible" : "hidden",
          transition: "opacity 0.6s ease, visibility 0.6s ease",
        }}
      >
        {painted && (
          <Suspense fallback={null}>
            <FrameContent
              theme={theme}
              toggleTheme={toggleTheme}
              clock={clock}
              appVersion={appVersion}
              catalog={catalog.state}
              activeId={activeId}
              onActiveChange={setActiveId}
              products={products ?? EMPTY}
              services={services ?? EMPTY}
              solutions={allSolutions}
              visibleSolutions={visibleSolutions}
              hiddenSolutions={hiddenSolutions}
              onToggleSolution={onToggleSolution}
              onCheckUpdates={onCheckUpdates}
              banners={banners ?? EMPTY}
            />
          </Suspense>
        )}
      </div>
      {screen === "login" && <IntroScreen onEnter={onEnter} covered={underOverlay} painted={painted} acceptsEnter={updateDone} />}
      {!updateDone && <UpdateOverlay key={updateKey} onComplete={onComplete} onOpaque={onOverlayOpaque} />}
    </>
  );
}
