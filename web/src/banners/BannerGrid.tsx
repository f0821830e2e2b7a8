// The row of partner banners under "От партнёров": four columns in a band 130 px high.

import type { CSSProperties } from "react";
import type { Banner } from "../catalog/types";
import { BannerCard } from "./BannerCard";

export const BANNER_COLUMNS = 4;
export const BANNER_ROW_HEIGHT = 130;

/**
 * Up to four banners fill the band as one row. More start further rows of the same height
 * inside the band, which then scrolls a row at a time (its thin scroll bar says there is more):
 * the band keeps its height, so no banner ever lies over the news below it.
 */
export function BannerGrid({ banners }: { banners: Banner[] }) {
  const more = banners.length > BANNER_COLUMNS;
  const rows: CSSProperties = more
    ? { gridAutoRows: BANNER_ROW_HEIGHT, overflowY: "auto", overscrollBehavior: "contain", scrollSnapType: "y mandatory" }
    : {};
  return (
    <div
      data-testid="banner-grid"
      style={{
        display: "grid",
        gridTemplateColumns: `repeat(${BANNER_COLUMNS}, 1fr)`,
        gap: 12,
        height: BANNER_ROW_HEIGHT,
        flexShrink: 0,
        ...rows,
      }}
    >
      {banners.map((b, k) =>
        more ? (
          <div key={b.id} style={{ minWidth: 0, scrollSnapAlign: "start" }}>
            <BannerCard banner={b} delay={0.1 + 0.1 * k} />
          </div>
        ) : (
          <BannerCard key={b.id} banner={b} delay={0.1 + 0.1 * k} />
        ),
      )}
    </div>
  );
}
