// A small catalog and the steps that bring a test from page start to the main
// screen: the update check finds the running version, the overlay closes, and
// the intro's enter button is pressed.
import { expect as baseExpect, type Page } from "@playwright/test";
import type { Banner, CatalogEntry, ContentCatalog, NewsItem } from "../../src/catalog/types";
import { catalogAnswer, installTestBridge, type AnswerTable, type ShellPlatformValues, type TestBridge } from "./support/testBridge";

/** The page's animations are costly in a software-rendered browser on a busy machine: wait longer. */
export const expect = baseExpect.configure({ timeout: 10_000 });

export const PRODUCT_ID = "nexus-guard";

export function product(patch: Partial<CatalogEntry> = {}): CatalogEntry {
  return {
    id: PRODUCT_ID,
    name: "Nexus Guard",
    description: "Защита рабочих станций",
    version: "2.1.0",
    icon: "shield",
    category: "product",
    status: "available",
    accentColor: "accent",
    size: "124 MB",
    downloadUrl: "https://k.example/download/nexus-setup.exe",
    ...patch,
  };
}

export function newsItem(i: number, patch: Partial<NewsItem> = {}): NewsItem {
  return {
    id: `n${i}`,
    title: `Событие ${i}`,
    subtitle: `Подзаголовок ${i}`,
    description: `Описание события номер ${i}.`,
    status: "NEW",
    accentColor: i % 2 ? "accent-2" : "accent-3",
    timestamp: `${i} ч. назад`,
    systemId: `SYS${i}`,
    icon: "globe",
    metaIcon: "tag",
    metaText: `v${i}.0`,
    ...patch,
  };
}

export function catalog(patch: Partial<ContentCatalog> & { product?: CatalogEntry } = {}): ContentCatalog {
  const { product: p, ...rest } = patch;
  return {
    version: 1,
    launcher: { version: "1.0.7", downloadUrl: "https://k.example/download/launcher-setup.exe", changelog: "" },
    products: [p ?? product(), product({ id: "orbit", name: "Orbit Tasks", icon: "tasks", status: "in-dev", downloadUrl: undefined })],
    services: [],
    solutions: [
      { id: "sol-a", name: "Решение А", description: "", version: "1", icon: "globe", category: "solution", status: "available", accentColor: "accent-3" },
      { id: "sol-b", name: "Решение Б", description: "", version: "1", icon: "bot", category: "solution", status: "available", accentColor: "accent-warm" },
    ],
    news: { [PRODUCT_ID]: [newsItem(0), newsItem(1), newsItem(2)] },
    banners: [] as Banner[],
    ...rest,
  };
}

/** Opens the page with the test bridge and the given answers, and enters the main screen. */
export async function openMain(
  page: Page,
  answers: AnswerTable = {},
  doc: ContentCatalog = catalog(),
  platform?: ShellPlatformValues,
): Promise<TestBridge> {
  const bridge = await installTestBridge(page, { answers: { fetch_url: catalogAnswer(doc), ...answers }, platform });
  await page.goto("/");
  await expect(page.getByTestId("update-overlay")).toHaveCount(0, { timeout: 20_000 });
  await page.getByRole("button", { name: "Войти в систему" }).click();
  await expect(page.getByTestId("intro-screen")).toHaveCount(0);
  return bridge;
}
