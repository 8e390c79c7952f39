// The small X drag-and-drop sender (xdnd_drop.c), compiled for the test that needs it.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export function buildDropTool(folder) {
  const tool = path.join(folder, "xdnd_drop");
  const built = spawnSync("cc", ["-O1", "-o", tool, path.join(here, "xdnd_drop.c"), "-lX11"], { encoding: "utf8" });
  assert.equal(built.status, 0, `building the drop tool: ${built.stderr}`);
  return tool;
}
