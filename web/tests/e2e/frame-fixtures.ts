// The sample catalog shipped with the page, and the way into the main screen.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { expect, type Page } from "@playwright/test";
import type { ContentCatalog } from "../../src/catalog/types";
import { blockOutsideRequests, catalogAnswer, installTestBridge, type AnswerTable, type TestBridge } from "./support/testBridge";

/** The shipped sample catalog, with the launcher record at the running version so that no update starts. */
export function sampleCatalog(): ContentCatalog {
  const file = fileURLToPath(new URL("../../public/content.json", import.meta.url));
  const doc = JSON.parse(readFileSync(file, "utf8")) as ContentCatalog;
  doc.launcher = { ...doc.launcher!, version: "1.0.7" };
  return doc;
}

export async function enterMain(page: Page): Promise<void> {
  await expect(page.getByTestId("update-overlay")).toHaveCount(0, { timeout: 30_000 });
  await page.getByRole("button", { name: "Войти в систему" }).click();
  await expect(page.getByTestId("intro-screen")).toHaveCount(0);
  await expect(page.getByTestId("frame")).toHaveCSS("opacity", "1");
}

/** The page inside a stand-in launcher that serves the sample catalog through fetch_url. */
export async function openInShell(
  page: Page,
  answers: AnswerTable = {},
  doc: ContentCatalog = sampleCatalog(),
): Promise<TestBridge> {
  await blockOutsideRequests(page);
  const bridge = await installTestBridge(page, { answers: { fetch_url: catalogAnswer(doc), ...answers } });
  await page.goto("/");
  await enterMain(page);
  return bridge;
}
