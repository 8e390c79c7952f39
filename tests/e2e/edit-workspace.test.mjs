// Edit Workspace windows in the real program: opened by id from the main window (every spelling
// of one UUID reaches one window), shown with the interface, focused again instead of doubled,
// and closed by id. Also the result commands the dashboard relies on answer from a page.
import assert from "node:assert/strict";
import { openMainWindow, test, waitFor } from "./webdriver.mjs";

const LABEL = "editor-3f2504e04f8911d39a0c0305e82c3301";

await test("an Edit Workspace window opens, is reused and closes by editor id", async (keep) => {
  const { driver, main } = await openMainWindow(keep);

  const opened = await driver.inPage(
    "return shell.invoke('open_edit_workspace_window', {editorId: '3F2504E0-4F89-11D3-9A0C-0305E82C3301'});",
  );
  assert.deepEqual(opened, { ok: true, value: null });
  const editor = await waitFor("the editor window", () => driver.handleOf(LABEL));
  await waitFor("the editor's page", async () =>
    driver.execute("return document.readyState === 'complete' && !!document.querySelector('#root > *');"),
  );
  assert.equal(await driver.execute("return location.href;"), "tarvoni://localhost/index.html");
  assert.match(await driver.execute("return document.body.textContent;"), /Edit Workspace/);
  const size = await driver.rect();
  assert.ok(size.width >= 1100 && size.height >= 700, JSON.stringify(size));
  const handleCount = (await driver.handles()).length;

  // Another spelling of the same id: no second window.
  await driver.switchTo(main);
  assert.deepEqual(
    await driver.inPage("return shell.invoke('open_edit_workspace_window', {editorId: '{3f2504e0-4f89-11d3-9a0c-0305e82c3301}'});"),
    { ok: true, value: null },
  );
  assert.equal((await driver.handles()).length, handleCount);
  assert.deepEqual(await driver.inPage("return shell.invoke('open_edit_workspace_window', {editorId: 'nope'});"), {
    ok: false,
    error: "ID editor tidak valid.",
  });

  assert.deepEqual(
    await driver.inPage("return shell.invoke('close_edit_workspace_window', {editorId: 'urn:uuid:3f2504e0-4f89-11d3-9a0c-0305e82c3301'});"),
    { ok: true, value: null },
  );
  await waitFor("the editor window to close", async () => !(await driver.handles()).includes(editor));
  await driver.switchTo(main);
  // Already closed: still null.
  assert.deepEqual(
    await driver.inPage("return shell.invoke('close_edit_workspace_window', {editorId: '3f2504e04f8911d39a0c0305e82c3301'});"),
    { ok: true, value: null },
  );
});

await test("the dashboard's disk check and folder commands answer from a page", async (keep) => {
  const { driver } = await openMainWindow(keep);
  const free = await driver.inPage("return shell.invoke('get_disk_free_bytes');");
  assert.equal(free.ok, true, JSON.stringify(free));
  assert.ok(Number.isInteger(free.value) && free.value > 0, JSON.stringify(free));

  assert.deepEqual(await driver.inPage("return shell.invoke('open_desktop_path', {path: '/no/such/folder', reveal: false});"), {
    ok: false,
    error: "Lokasi tidak tersedia.",
  });
  const deleted = await driver.inPage(
    "return shell.invoke('delete_job_artifacts', {outputDir: '/usr/share', sourceConfirmed: false, resumeKey: 'k', deleteCache: false});",
  );
  assert.equal(deleted.ok, true, JSON.stringify(deleted));
  assert.deepEqual(deleted.value, {
    output_removed: false,
    source_removed: false,
    cache_removed: false,
    errors: ["Path folder hasil terlalu dangkal untuk dianggap folder output Tarvoni."],
  });
});
