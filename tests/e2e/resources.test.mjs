// What a page may load: local files only inside the local-file scope, remote images only where
// the content security policy allows.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { Driver, test, waitFor } from "./webdriver.mjs";

// A 1 x 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

const LOAD_IMAGE = `
  return await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('loaded');
    img.onerror = () => resolve('refused');
    img.src = arguments[0];
    setTimeout(() => resolve('timeout'), 5000);
  });`;

await test("local files load only inside the scope; remote images outside the policy do not", async (keep) => {
  const home = process.env.HOME;
  // Loose files in the output root would be sorted away by the start-up output migration.
  const dataDir = path.join(home, ".local", "share", "com.obrelu.zedodavivir");
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, "migration_v2_done"), "");
  const inside = path.join(home, "Videos", "Zedodavivir", "inside.png");
  const outside = path.join(home, "Documents", "outside.png");
  for (const file of [inside, outside]) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, PNG);
  }
  fs.symlinkSync(outside, path.join(home, "Videos", "Zedodavivir", "link-out.png"));

  let remoteRequests = 0;
  const server = http.createServer((req, res) => {
    remoteRequests += 1;
    res.writeHead(200, { "content-type": "image/png" });
    res.end(PNG);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));

  try {
    const driver = keep(await Driver.start());
    await driver.newSession(["--automation"]);
    const main = await waitFor("the main window", () => driver.handleOf("main"));
    await driver.switchTo(main);
    const address = (file) => driver.execute("return window.__TARVONI_SHELL__.localFileAddress(arguments[0]);", [file]);

    assert.deepEqual(await driver.inPage(LOAD_IMAGE, await address(inside)), { ok: true, value: "loaded" });
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, await address(outside)), { ok: true, value: "refused" });
    const escape = path.join(home, "Videos", "Zedodavivir", "..", "..", "Documents", "outside.png");
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, await address(escape)), { ok: true, value: "refused" });
    const link = path.join(home, "Videos", "Zedodavivir", "link-out.png");
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, await address(link)), { ok: true, value: "refused" });

    const { port } = server.address();
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, `http://127.0.0.1:${port}/remote.png`), {
      ok: true,
      value: "refused",
    });
    assert.equal(remoteRequests, 0, "the blocked image was never requested");
  } finally {
    server.close();
  }
});
