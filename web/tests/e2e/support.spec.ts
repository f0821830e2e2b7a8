import { test, type Page } from "@playwright/test";
import { catalog, expect, openMain, product } from "./product-fixtures";
import { fail, reply } from "./support/testBridge";

test.describe.configure({ timeout: 120_000 });

const dialog = (page: Page) => page.getByTestId("feedback-dialog");

async function openDialog(page: Page) {
  await page.getByTestId("support-button").click();
  await page.getByTestId("support-feedback").click();
  await expect(dialog(page)).toBeVisible();
}

test("a successful send goes out as typed, closes the dialog and keeps the contact fields", async ({ page }) => {
  const bridge = await openMain(page, { send_feedback: reply({ success: true, message: "Отправлено" }, 6000) });
  await openDialog(page);
  await expect(page.getByTestId("feedback-name")).toBeFocused();
  await page.getByTestId("feedback-name").fill("Ира");
  await page.getByTestId("feedback-contact").fill("ira@k.example");
  await page.getByTestId("feedback-text").fill("  Не запускается  ");
  await expect(page.getByTestId("feedback-counter")).toHaveText("18 / 2000");
  await page.getByTestId("feedback-send").click();
  await expect(page.getByTestId("feedback-send")).toHaveText("ОТПРАВКА...");
  await expect(page.getByTestId("feedback-send")).toBeDisabled();
  // closing does not stop the send in flight; the menu shows its outcome
  await page.keyboard.press("Escape");
  await expect(dialog(page)).toHaveCount(0);
  await page.getByTestId("support-button").click();
  await expect(page.getByTestId("support-feedback")).toContainText(" — отправлено");
  expect((await bridge.calls("send_feedback"))[0].args).toEqual({
    kind: "report",
    version: "1.0.7",
    message: "  Не запускается  ",
    withDiagnostics: true,
    name: "Ира",
    contact: "ira@k.example",
    subject: "launcher",
  });
  await page.getByTestId("support-feedback").click();
  await expect(page.getByTestId("feedback-name")).toHaveValue("Ира");
  await expect(page.getByTestId("feedback-contact")).toHaveValue("ira@k.example");
  await expect(page.getByTestId("feedback-text")).toHaveValue("");
  await expect(page.getByTestId("feedback-counter")).toHaveText("0 / 2000");
});

test("nothing typed while a report is sent is lost when the success clears the text", async ({ page }) => {
  const bridge = await openMain(page, { send_feedback: reply({ success: true, message: "Отправлено" }, 4000) });
  await openDialog(page);
  await page.getByTestId("feedback-name").fill("Ира");
  await page.getByTestId("feedback-text").fill("Первая часть");
  await page.getByTestId("feedback-send").click();
  await expect(page.getByTestId("feedback-send")).toHaveText("ОТПРАВКА...");
  for (const [field, typed] of [["feedback-text", " и вторая"], ["feedback-name", "на"], ["feedback-contact", "ira@k.example"]]) {
    await page.getByTestId(field).focus();
    await page.keyboard.press("End");
    await page.keyboard.type(typed);
  }
  await expect(page.getByTestId("feedback-send")).toHaveText("ОТПРАВКА...");
  await expect(page.getByTestId("feedback-text")).toHaveValue("Первая часть");
  await expect(page.getByTestId("feedback-name")).toHaveValue("Ира");
  await expect(page.getByTestId("feedback-contact")).toHaveValue("");
  await expect(dialog(page)).toHaveCount(0);
  // the dialog has gone with a word beside the button: the host's own
  await expect(page.getByTestId("support-word")).toHaveText("Отправлено");
  expect((await bridge.calls("send_feedback"))[0].args.message).toBe("Первая часть");
  // the fields take text again once the send is over
  await page.getByTestId("support-button").click();
  await page.getByTestId("support-feedback").click();
  await page.getByTestId("feedback-text").fill("Ещё");
  await expect(page.getByTestId("feedback-text")).toHaveValue("Ещё");
});

test("a failed send keeps the dialog open with everything typed and shows the error notice", async ({ page }) => {
  const bridge = await openMain(page, { send_feedback: fail("сеть недоступна") });
  await openDialog(page);
  await page.getByTestId("feedback-report").uncheck();
  await page.getByTestId("feedback-text").fill("не уйдёт");
  await page.getByTestId("feedback-send").click();
  await expect(page.getByTestId("feedback-send")).toHaveText("ОТПРАВИТЬ");
  await expect(dialog(page)).toBeVisible();
  await expect(page.getByTestId("feedback-failure")).toHaveText("Обращение не отправлено: сеть недоступна");
  await expect(page.getByTestId("feedback-text")).toHaveValue("не уйдёт");
  const args = (await bridge.calls("send_feedback"))[0].args;
  expect([args.kind, args.message, args.withDiagnostics]).toEqual(["logs", "", true]);

  await page.keyboard.press("Escape");
  await expect(dialog(page)).toHaveCount(0);
  await page.getByTestId("support-button").click();
  await expect(page.getByTestId("support-feedback")).toContainText(" — ошибка, нет связи");
});

test("a product report names the preselected product and needs something to choose", async ({ page }) => {
  const bridge = await openMain(
    page,
    { send_feedback: { success: true, message: "" } },
    catalog({ products: [product({ id: "orbit", name: "Orbit", status: "in-dev" }), product(), product({ id: "atlas", name: "Atlas" })] }),
  );
  await openDialog(page);
  await page.getByTestId("feedback-subject-product").click();
  await expect(page.getByTestId("feedback-report")).toHaveCount(0);
  await expect(page.getByTestId("feedback-product")).toHaveValue("nexus-guard");
  await expect(page.getByTestId("feedback-product").locator("option")).toHaveText(["Nexus Guard", "Atlas"]);
  await page.getByTestId("feedback-product").selectOption("atlas");
  await page.getByTestId("feedback-logs").uncheck();
  await page.getByTestId("feedback-text").fill("   ");
  await page.getByTestId("feedback-send").click();
  await expect(dialog(page)).toHaveCount(0);
  const args = (await bridge.calls("send_feedback"))[0].args;
  expect([args.subject, args.kind, args.message, args.withDiagnostics]).toEqual(["atlas", "logs", "   ", false]);
});

test("the dialog closes on Escape and on the backdrop, not inside the panel; the send needs a box", async ({ page }) => {
  await openMain(page);
  await openDialog(page);
  await dialog(page).click({ position: { x: 10, y: 10 } });
  await expect(dialog(page)).toBeVisible();
  await page.getByTestId("feedback-report").uncheck();
  await page.getByTestId("feedback-logs").uncheck();
  await expect(page.getByTestId("feedback-send")).toBeDisabled();
  await page.getByTestId("feedback-backdrop").click({ position: { x: 5, y: 5 } });
  await expect(dialog(page)).toHaveCount(0);
  await page.getByTestId("support-button").click();
  await page.getByTestId("support-feedback").click();
  await expect(page.getByTestId("feedback-logs")).not.toBeChecked();
  await page.keyboard.press("Escape");
  await expect(dialog(page)).toHaveCount(0);
});

test("the open dialog keeps the keyboard: Tab goes round its own controls, the page beneath is out of reach", async ({ page }) => {
  const bridge = await openMain(page);
  await openDialog(page);
  await expect(page.getByTestId("feedback-name")).toBeFocused();
  const focused = () =>
    page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return "none";
      return document.querySelector('[data-testid="feedback-dialog"]')?.contains(el) ? el.getAttribute("data-testid") : el.outerHTML.slice(0, 80);
    });
  const ring = ["feedback-contact", "feedback-subject-launcher", "feedback-subject-product", "feedback-text", "feedback-report", "feedback-logs", "feedback-cancel", "feedback-send", "feedback-name"];
  const seen: (string | null)[] = [];
  for (let i = 0; i < ring.length + 1; i++) {
    await page.keyboard.press("Tab");
    seen.push(await focused());
  }
  expect(seen).toEqual([...ring, ring[0]]);
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Shift+Tab");
  expect(await focused()).toBe("feedback-send");
  // the title bar's controls under the backdrop take no key and no press
  await expect(page.getByTestId("settings-button")).not.toBeFocused();
  await page.getByTestId("settings-button").focus();
  expect(await focused()).toBe("feedback-send");
  await expect(page.getByTestId("settings-panel")).toHaveCount(0);

  await page.keyboard.press("Escape");
  await expect(dialog(page)).toHaveCount(0);
  await page.getByTestId("settings-button").focus();
  await expect(page.getByTestId("settings-button")).toBeFocused();
  expect(await bridge.calls("open_url")).toHaveLength(0);
});

test("the dialog closes only on a press and a release both on the backdrop", async ({ page }) => {
  await openMain(page);
  await openDialog(page);
  const field = page.getByTestId("feedback-text");
  await field.fill("Не запускается после обновления");
  const box = (await field.boundingBox())!;
  const inField = { x: box.x + 20, y: box.y + box.height / 2 };
  const onBackdrop = { x: 8, y: 8 };
  const drag = async (from: { x: number; y: number }, to: { x: number; y: number }) => {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
  };

  // Selecting text from the field out over the backdrop.
  await drag(inField, onBackdrop);
  await page.waitForTimeout(200);
  await expect(dialog(page)).toBeVisible();
  // Pressed on the backdrop, released in the panel.
  await drag(onBackdrop, inField);
  await page.waitForTimeout(200);
  await expect(dialog(page)).toBeVisible();
  await expect(field).toHaveValue("Не запускается после обновления");

  await drag(onBackdrop, { x: 20, y: 14 });
  await expect(dialog(page)).toHaveCount(0);
});

test("the menu's links open the vendor's pages and a press outside closes it", async ({ page }) => {
  const bridge = await openMain(page);
  await page.getByTestId("support-button").click();
  await page.getByTestId("support-forum").click();
  await page.getByTestId("support-form").click();
  await expect(page.getByTestId("support-panel")).toBeVisible();
  const urls = (await bridge.calls("open_url")).map((c) => String(c.args.url));
  expect(urls).toHaveLength(2);
  expect(urls[0]).toMatch(/\/forum\/index\.php$/);
  expect(urls[1]).toMatch(/\/launcher\/forma\.html$/);
  await page.getByTestId("settings-button").click();
  await expect(page.getByTestId("support-panel")).toHaveCount(0);
});
