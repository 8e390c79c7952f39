// The dashboard in Chromium against a scripted host: two sources are added and started, the
// progress follows replayed worker events, and one job is cancelled.
// Run: node e2e-browser/dashboard.spec.mjs (after `npm run build`; needs playwright-core and
// Debian's /usr/bin/chromium).
import assert from "node:assert/strict";
import http from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../dist");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".woff2": "font/woff2" };

function serve() {
  const server = http.createServer(async (request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(dist, name === "/" ? "index.html" : name);
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The stand-in for the program's shell, installed before the page's scripts run.
function fakeShell() {
  const callbacks = new Map();
  const listeners = [];
  const calls = [];
  let nextId = 1;
  let job = 0;
  const emit = (event, payload) => {
    for (const l of listeners) if (l.event === event) callbacks.get(l.handler)?.({ event, id: l.id, payload });
  };
  const answers = {
    get_disk_free_bytes: () => 500 * 1024 ** 3,
    prefetch_source: () => null,
    probe_source_quality: () => null,
    get_cpu_load: () => ({ cpu: 20 }),
    start_job: () => `job_${++job}`,
    cancel_job: ({ jobId }) => {
      setTimeout(() => emit("worker-event", { type: "job_cancelled", job_id: jobId, stage: "cancelled" }), 10);
      return null;
    },
    "plugin:event|listen": ({ event, handler }) => {
      const id = nextId++;
      listeners.push({ event, handler, id });
      return id;
    },
    "plugin:event|unlisten": () => null,
    "plugin:window|get_all_windows": () => ["main"],
    "plugin:app|version": () => "2.0.3",
    "plugin:deep-link|get_current": () => null,
  };
  window.__TARVONI_SHELL__ = {
    invoke: async (command, args = {}) => {
      calls.push({ command, args });
      const answer = answers[command];
      return answer ? answer(args) : null;
    },
    transformCallback: (fn) => {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, value) => callbacks.get(id)?.(value),
    localFileAddress: (p) => `/local/${encodeURIComponent(p)}`,
    currentWindow: { label: "main" },
    isInsideShell: true,
  };
  window.__fake = { emit, calls };
  window.localStorage.setItem("zedodavivir.external-content-acknowledged", "true");
}

const server = await serve();
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });
let failed = false;
try {
  const page = await browser.newPage();
  await page.addInitScript(fakeShell);
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.getByRole("textbox", { name: "URL video" }).fill("https://www.youtube.com/watch?v=one\nhttps://www.youtube.com/watch?v=two");
  await page.getByText("2 tautan siap diproses").waitFor();
  await page.getByRole("button", { name: "Generate" }).click();
  const panel = page.getByRole("region", { name: "Antrean Dashboard" });
  await panel.getByText("0/2 selesai").waitFor();
  await page.waitForFunction(() => window.__fake.calls.some((c) => c.command === "start_job"));

  await page.evaluate(() => {
    window.__fake.emit("worker-event", { type: "source_ready", job_id: "job_1", source_path: "/c/one.mp4", title: "Video Satu" });
    window.__fake.emit("worker-event", { type: "job_progress", job_id: "job_1", stage: "rendering", progress: 64 });
  });
  await panel.getByLabel("Progress render Video Satu").waitFor();
  assert.equal(await panel.getByLabel("Progress render Video Satu").getAttribute("value"), "64");

  await panel.getByRole("button", { name: "Hentikan Job Aktif" }).click();
  await page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === "start_job").length === 2);
  await page.evaluate(() => window.__fake.emit("worker-event", { type: "job_completed", job_id: "job_2", output_dir: "/out/2", metadata_path: "/out/2/metadata.json" }));
  await panel.getByText("1/2 selesai").waitFor();
  await panel.getByText("Dibatalkan", { exact: true }).waitFor();
  console.log("ok - dashboard: two sources, replayed progress, one cancelled");
} catch (error) {
  failed = true;
  console.log(`not ok - dashboard: ${error.stack || error}`);
} finally {
  await browser.close();
  server.close();
}
process.exitCode = failed ? 1 : 0;
