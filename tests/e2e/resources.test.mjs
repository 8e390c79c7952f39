// What a page may load: local files only inside the local-file scope (through the local-file
// server's addresses that localFileAddress() gives, and through the local-file scheme), remote
// images only where the content security policy allows (another port of 127.0.0.1 included).
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { openMainWindow, scaled, test } from "./webdriver.mjs";

// A 1 x 1 PNG.
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");

const LOAD_IMAGE = `
  return await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('loaded');
    img.onerror = () => resolve('refused');
    img.src = arguments[0];
    setTimeout(() => resolve('timeout'), ${scaled(5000)});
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
    const { driver } = await openMainWindow(keep);
    const address = (file) => driver.execute("return window.__TARVONI_SHELL__.localFileAddress(arguments[0]);", [file]);

    const insideAddress = await address(inside);
    assert.match(insideAddress, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/%2F/, "an address of the local-file server");
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, insideAddress), { ok: true, value: "loaded" });
    const wrongToken = insideAddress.replace(/\/[0-9a-f]{32}\//, `/${"0".repeat(32)}/`);
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, wrongToken), { ok: true, value: "refused" });
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, await address(outside)), { ok: true, value: "refused" });
    // Joined by hand: path.join would resolve the ".." before the shell ever saw them.
    const escape = [home, "Videos", "Zedodavivir", "..", "..", "Documents", "outside.png"].join("/");
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, await address(escape)), { ok: true, value: "refused" });
    const link = path.join(home, "Videos", "Zedodavivir", "link-out.png");
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, await address(link)), { ok: true, value: "refused" });

    // The local-file scheme keeps the same scope.
    const scheme = (file) => `tarvoni-file://localhost/${encodeURIComponent(file)}`;
    assert.deepEqual(await driver.inPage(LOAD_IMAGE, scheme(inside)), { ok: true, value: "loaded" });
    for (const file of [outside, escape, link]) {
      assert.deepEqual(await driver.inPage(LOAD_IMAGE, scheme(file)), { ok: true, value: "refused" }, file);
    }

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
