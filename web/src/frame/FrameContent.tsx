// What the window's frame holds: the title bar, the sidebar and the main area, the footer.
// A script of its own, loaded once the intro has painted: the first screen never waits for it.

import type { Banner, CatalogEntry } from "../catalog/types";
import type { CatalogState } from "../catalog/useCatalogLists";
import type { Theme } from "../theme/themes";
import { Footer } from "./Footer";
import { FrameBoundary } from "./FrameBoundary";
import { MainArea } from "./MainArea";
import { Sidebar } from "./Sidebar";
import { Header } from "./TitleBar";
import type { FooterClock } from "./useFooterClock";

export interface FrameContentProps {
  theme: Theme;
  toggleTheme: () => void;
  clock: FooterClock;
  appVersion: string;
  /** Whether the catalog has come, or could not be had so far. */
  catalog: CatalogState;
  activeId: string;
  onActiveChange: (id: string) => void;
  products: CatalogEntry[];
  services: CatalogEntry[];
  /** Every solution, hidden ones included. */
  solutions: CatalogEntry[];
  visibleSolutions: CatalogEntry[];
  hiddenSolutions: string[];
  onToggleSolution: (id: string) => void;
  onCheckUpdates: () => void;
  banners: Banner[];
}

export default function FrameContent(p: FrameContentProps) {
  return (
    <>
      <Header
        theme={p.theme}
        toggleTheme={p.toggleTheme}
        solutions={p.solutions}
        hiddenSolutions={p.hiddenSolutions}
        onToggleSolution={p.onToggleSolution}
        onCheckUpdates={p.onCheckUpdates}
        products={p.products}
      />
      <FrameBoundary>
        {/* The row keeps its children's stacking levels to itself, under the title bar's menus. */}
        <div style={{ flex: 1, display: "flex", overflow: "hidden", minHeight: 0, isolation: "isolate" }}>
          <Sidebar
            activeId={p.activeId}
            onActiveChange={p.onActiveChange}
            theme={p.theme}
            products={p.products}
            services={p.services}
            solutions={p.visibleSolutions}
          />
          <MainArea
            activeProductId={p.activeId}
            catalog={p.catalog}
            theme={p.theme}
            banners={p.banners}
            products={p.products}
            services={p.services}
            solutions={p.solutions}
          />
        </div>
        <Footer clock={p.clock} appVersion={p.appVersion} theme={p.theme} />
      </FrameBoundary>
    </>
  );
}
