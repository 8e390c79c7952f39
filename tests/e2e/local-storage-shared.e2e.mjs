// Local storage is shared by every window of the program: a launch record written by "main"
// is read by the Edit Workspace window that "main" opens (that is how the editor gets it).
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { Driver, test, waitFor } from "./webdriver.mjs";

await test("local storage written in main is read in another window", async (keep) => {
  const driver = keep(await Driver.start());
  await driver.newSession(["--automation"]);
  const main = await waitFor("the main window", () => driver.handleOf("main"));
  await driver.switchTo(main);

  const editorId = randomUUID();
  const key = `zedodavivir.editor-launch:${editorId}`;
  const record = { kind: "clip", clipKey: "job_e2e:1", createdAt: Date.now() };
  await driver.execute("window.localStorage.setItem(arguments[0], arguments[1]);", [key, JSON.stringify(record)]);
  await driver.execute("window.localStorage.setItem('zedodavivir.language', '\"en\"');");

  const opened = await driver.inPage("return shell.invoke('open_edit_workspace_window', {editorId: args[0]});", editorId);
  assert.equal(opened.ok, true, `opening the Edit Workspace window: ${JSON.stringify(opened)}`);

  const label = `editor-${editorId.replace(/-/g, "")}`;
  const editor = await waitFor(`the window ${label}`, () => driver.handleOf(label));
  await driver.switchTo(editor);
  await waitFor("the editor page", async () => (await driver.execute("return document.readyState;")) === "complete");

  const seen = await driver.execute(
    "return [window.localStorage.getItem(arguments[0]), window.localStorage.getItem('zedodavivir.language'), document.documentElement.lang];",
    [key],
  );
  assert.deepEqual(JSON.parse(seen[0]), record);
  assert.equal(seen[1], '"en"');
  assert.equal(seen[2], "en", "the editor window starts in the language main stored");

  // And back: what the editor writes, main reads.
  await driver.execute("window.localStorage.setItem('zedodavivir.e2e-from-editor', '\"yes\"');");
  await driver.switchTo(main);
  assert.equal(await driver.execute("return window.localStorage.getItem('zedodavivir.e2e-from-editor');"), '"yes"');
});
