// End to end through the real program: a multi-stream result's "Edit" on the "Hasil Multi-Stream"
// page opens its Edit Workspace window with the result dialog; a trim changed there reaches the
// main window, whose results page and stored list show the new trim, while the editor stays open.
// e2e-time-limit: 120
import assert from "node:assert/strict";
import { clickButton, openMainWindow, test, waitFor } from "./webdriver.mjs";

// Types into the number field with this label as the user does (React hears the input event).
const setLabelledField = (driver, scope, label, value) =>
  driver.execute(
    "const root = document.querySelector(arguments[0]); if (!root) return false;" +
      "const field = [...root.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === arguments[1])?.querySelector('input');" +
      "if (!field) return false;" +
      "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[2]);" +
      "field.dispatchEvent(new Event('input', { bubbles: true })); return true;",
    [scope, label, value],
  );

const labelledValue = (driver, scope, label) =>
  driver.execute(
    "const root = document.querySelector(arguments[0]);" +
      "return [...(root?.querySelectorAll('label') ?? [])].find((l) => l.querySelector('span')?.textContent === arguments[1])?.querySelector('input')?.value ?? null;",
    [scope, label],
  );

await test("a trim changed in a multi-stream result's editor window shows on the main window's results page", async (keep) => {
  const { driver, main } = await openMainWindow(keep);
  await waitFor("the welcome dialog", () => clickButton(driver, "Lewati Dulu", "[role='dialog']"));
  const record = {
    id: "hook-e2e",
    type: "highlight",
    title: "Highlight Editor E2E",
    path: "/tmp/tidak-ada/hook-e2e.mp4",
    created_at: new Date().toISOString(),
    stream_title: "Stream Uji",
    duration: 12,
    quality: { status: "pass", score: 90, reasons: [] },
  };
  await driver.execute(
    "localStorage.setItem('zedodavivir.multistream-results', JSON.stringify(arguments[0]));" +
      "localStorage.setItem('zedodavivir.tutorial-viewed', 'true'); window.__e2eOldPage = true; location.reload();",
    [[record]],
  );
  await waitFor("the reloaded page", () => driver.execute("return !window.__e2eOldPage && !!document.querySelector('nav');"));
  await waitFor("the results page", () => clickButton(driver, "Hasil Multi-Stream", "nav"));
  const card = '[data-result-id="hook-e2e"]';
  await waitFor("the card", () => driver.execute("return !!document.querySelector(arguments[0]);", [card]));
  assert.equal(await clickButton(driver, "Edit", card), true);

  // The editor window of this result: its id is the one stored for the result.
  const editorId = await waitFor("the stored editor id", () =>
    driver.execute("return localStorage.getItem('zedodavivir.editor-id:multistream:hook-e2e');"),
  );
  const label = `editor-${editorId.replace(/-/g, "")}`;
  const editor = await waitFor("the editor window's handle", () => driver.handleOf(label), { timeout: 30000 });
  await driver.switchTo(editor);
  const dialog = '[data-multistream-editor="hook-e2e"]';
  await waitFor("the result dialog", () => driver.execute("return !!document.querySelector(arguments[0]);", [dialog]), { timeout: 30000 });
  assert.equal(
    await driver.execute("return document.querySelector(arguments[0]).textContent.includes('Highlight Editor E2E');", [dialog]),
    true,
  );
  assert.equal(await setLabelledField(driver, dialog, "Trim akhir (dtk)", "2.5"), true);
  // The dialog shows the kept part at once: 12 s less 2.5 s.
  await waitFor("the kept duration in the dialog", () =>
    driver.execute("return document.querySelector(arguments[0]).textContent.includes('Durasi hasil 0:10');", [dialog]),
  );

  // The main window applied the trim: the card's field, its kept time and the stored record.
  await driver.switchTo(main);
  await waitFor("the card's trim", async () => (await labelledValue(driver, card, "Trim akhir (dtk)")) === "2.5", { timeout: 15000 }).catch(
    async (error) => {
      throw new Error(
        `${error.message}; the card says: ${await driver.execute("return document.querySelector(arguments[0])?.innerHTML.slice(0, 800);", [card])}`,
      );
    },
  );
  assert.equal(await driver.execute("return document.querySelector(arguments[0] + ' .ms-result-kept').textContent;", [card]), "0:10");
  const stored = await waitFor("the stored trim", async () => {
    const list = JSON.parse((await driver.execute("return localStorage.getItem('zedodavivir.multistream-results');")) ?? "[]");
    const entry = list.find((item) => item.id === "hook-e2e");
    return entry?.trim_end === 2.5 && entry;
  });
  assert.equal(stored.quality.status, "pending");
  // A trim does not end the editing: the window and its launch record stay.
  assert.ok((await driver.handles()).includes(editor));
  assert.notEqual(await driver.execute("return localStorage.getItem('zedodavivir.editor-launch:' + arguments[0]);", [editorId]), null);
});
