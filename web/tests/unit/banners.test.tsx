import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BADGE_STYLES, BannerCard, badgeStyleOf, FALLBACK_BADGE } from "../../src/banners/BannerCard";
import type { Banner } from "../../src/catalog/types";
import { answering } from "./shellStandIn";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const banner = (patch: Partial<Banner> = {}): Banner => ({
  id: "banner-2",
  title: "ЗДЕСЬ МОГЛА БЫТЬ ВАША РЕКЛАМА",
  subtitle: "РЕКЛАМНОЕ МЕСТО",
  description: "Разместите рекламу.",
  badge: "FREE",
  badgeType: "pro",
  accentColor: "accent-warm",
  meta: "КОРВЕЛИН",
  action: "СКОРО",
  image: "/banners/banner-2.svg",
  ...patch,
});

describe("banner card", () => {
  it("keeps the fixed badge backgrounds and gives unknown types a neutral look", () => {
    expect(BADGE_STYLES.live).toEqual({ bg: "rgba(0,229,255,0.12)", border: "var(--accent)", color: "var(--accent)" });
    expect(BADGE_STYLES.pro.color).toBe("var(--accent-warm)");
    expect(badgeStyleOf("hot")).toBe(BADGE_STYLES.hot);
    expect(badgeStyleOf("mystery")).toBe(FALLBACK_BADGE);
    expect(badgeStyleOf("toString")).toBe(FALLBACK_BADGE);
  });

  it("without a link shows a disabled СКОРО and the action in place of an empty meta", () => {
    render(<BannerCard banner={banner({ linkUrl: "", meta: "" })} delay={0.3} />);
    const button = screen.getByTestId("banner-button") as HTMLButtonElement;
    expect(button.textContent).toBe("СКОРО");
    expect(button.disabled).toBe(true);
    expect(button.title).toBe("Рекламное место занято — свяжитесь с нами");
    expect(screen.getByTestId("banner-meta").textContent).toBe("СКОРО");
    expect(screen.getByTestId("banner-card").style.animationDelay).toBe("0.3s");
  });

  it("in a plain browser opens the address in a new tab and reports nothing", () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    render(<BannerCard banner={banner({ linkUrl: "https://partner.example/" })} delay={0.1} />);
    const button = screen.getByTestId("banner-button");
    expect(button.textContent).toBe("ПЕРЕЙТИ");
    expect(button.title).toBe("https://partner.example/");
    fireEvent.click(button);
    expect(open).toHaveBeenCalledWith("https://partner.example/", "_blank", "noopener,noreferrer");
  });

  it("inside the launcher reports the press as a banner click and opens through open_url", () => {
    const invoke = answering({ track_click: () => null, open_url: () => null });
    window.korvelinShell = { invoke, registerCallback: () => 1, unregisterCallback: () => {}, platform: { installRoot: "/r", separator: "/" } };
    try {
      render(<BannerCard banner={banner({ id: "banner-1", linkUrl: "https://partner.example/" })} delay={0.1} />);
      fireEvent.click(screen.getByTestId("banner-button"));
      expect(invoke.mock.calls).toEqual([
        ["track_click", { id: "banner-1", kind: "banner" }],
        ["open_url", { url: "https://partner.example/" }],
      ]);
    } finally {
      delete window.korvelinShell;
    }
  });

  it("does not open a link that is not a web address", () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    render(<BannerCard banner={banner({ linkUrl: "javascript:alert(1)" })} delay={0.1} />);
    fireEvent.click(screen.getByTestId("banner-button"));
    expect(open).not.toHaveBeenCalled();
  });
});
