// The command channel from a page: answers, decoding refusals, unknown names, shell operations
// and the window grant.
import assert from "node:assert/strict";
import { openMainWindow, test } from "./webdriver.mjs";

await test("commands from the page answer through the command channel", async (keep) => {
  const { driver } = await openMainWindow(keep);

  const bridge = await driver.execute(
    "const s = window.__TARVONI_SHELL__; return [s.isInsideShell, s.currentWindow.label, typeof s.invoke," +
      " s.localFileAddress('/a b/c.mp4')];",
  );
  assert.deepEqual(bridge.slice(0, 3), [true, "main", "function"]);
  assert.match(bridge[3], /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/%2Fa%20b%2Fc\.mp4$/);

  const folders = await driver.inPage("return shell.invoke('get_output_directories');");
  assert.equal(folders.ok, true, JSON.stringify(folders));
  assert.equal(typeof folders.value, "object");

  assert.deepEqual(await driver.inPage("return shell.invoke('start_jobs', {});"), {
    ok: false,
    error: "Command start_jobs not found",
  });
  // A refusal reaches the page with its code beside its message.
  assert.deepEqual(await driver.inPage("return shell.invoke('start_jobs', {}).catch((refusal) => refusal);"), {
    ok: true,
    value: { message: "Command start_jobs not found", code: "command_not_found" },
  });
  assert.deepEqual(
    await driver.inPage(
      "return shell.invoke('cancel_active_render', {jobId: 'job_gone', kind: 'clip_timing'}).catch((refusal) => refusal);",
    ),
    { ok: true, value: { message: "Render tidak ditemukan atau sudah selesai.", code: "already_finished" } },
  );

  const badArgs = await driver.inPage("return shell.invoke('read_configuration_file', {});");
  assert.equal(badArgs.ok, false);
  assert.match(badArgs.error, /^invalid args `path` for command `read_configuration_file`: /);

  assert.deepEqual(await driver.inPage("return shell.invoke('plugin:app|version');"), { ok: true, value: "2.0.3" });
  const refused = await driver.inPage("return shell.invoke('plugin:window|minimize', {label: 'main'});");
  assert.equal(refused.ok, false, "minimising is not granted");
  assert.equal(typeof refused.error, "string");

  // An event a page emits comes back to its own listener.
  const heard = await driver.inPage(`
    return await new Promise((resolve, reject) => {
      const handler = shell.transformCallback((event) => resolve(event));
      shell.invoke('plugin:event|listen', {event: 'e2e-ping', handler})
        .then(() => shell.invoke('plugin:event|emit', {event: 'e2e-ping', payload: {n: 1}}))
        .catch(reject);
    });`);
  assert.equal(heard.ok, true, JSON.stringify(heard));
  assert.equal(heard.value.event, "e2e-ping");
  assert.deepEqual(heard.value.payload, { n: 1 });
});
