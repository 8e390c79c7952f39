// Browser test of the English interface in Chromium: every sidebar page (and each configuration
// category) with a history, the GPU tools and the hook queue filled, checked by the language
// check; and the check itself caught once on a text left in Indonesian.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { run, withMainWindow } from "./chromium.mjs";
import { check } from "./checks/language.mjs";

const recorded = (name) =>
  JSON.parse(readFileSync(fileURLToPath(new URL(`../../tests/fixtures/recorded/${name}.json`, import.meta.url)), "utf8"));

// The shell's injected bridge; the host's recorded answers arrive as the test's setup.
function fakeShell(hostCommands) {
  const callbacks = new Map();
  let next = 1;
  const minutesAgo = (minutes) => new Date(Date.now() - minutes * 60_000).toISOString();
  const job = (id, minutes, fields = {}) => ({
    id,
    label: `Podcast ${id}`,
    status: "completed",
    finishedAt: minutesAgo(minutes),
    outputDir: `/home/u/Videos/Zedodavivir/${id}`,
    metadataPath: `/home/u/Videos/Zedodavivir/${id}/metadata.json`,
    source: "url",
    aspect: "9:16",
    kind: "clip",
    ...fields,
  });
  window.localStorage.setItem("zedodavivir.language", '"en"');
  window.localStorage.setItem(
    "zedodavivir.history",
    JSON.stringify([
      job("a", 0.5),
      job("b", 28, { status: "failed", error: "ERROR: unable to write data: [Errno 28] No space left on device" }),
      job("c", 60 * 30),
      job("d", 60 * 24 * 5),
    ]),
  );
  const answers = () => ({
    get_output_directories: { download_dir: "/home/u/Videos/Zedodavivir/Downloads", render_dir: "/home/u/Videos/Zedodavivir" },
    "plugin:app|version": "2.0.3",
    "plugin:deep-link|get_current": null,
    "plugin:event|listen": 1,
    "plugin:event|unlisten": null,
    cleanup_cache: 0,
    shutdown_multistream: null,
    get_disk_free_bytes: 50 * 1024 ** 3,
    check_dependencies: {
      worker: true,
      ffmpeg: true,
      ffprobe: true,
      speech_model: false,
      writable_directories: true,
      development_mode: true,
    },
    get_ai_configuration: { base_url: "", has_api_key: false, audio: false, text_with_timestamp: false },
    get_gpu_tools: window.__TARVONI_TEST_SETUP__.gpuTools,
  });
  window.__TARVONI_SHELL__ = {
    invoke: (command) => {
      const known = answers();
      return command in known && (command.startsWith("plugin:") || hostCommands.includes(command))
        ? Promise.resolve(known[command])
        : Promise.reject(`Command ${command} not found`);
    },
    transformCallback: (fn) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, value) => callbacks.get(id)?.(value),
    localFileAddress: (path) => `http://localfile.localhost/${encodeURIComponent(path)}`,
    currentWindow: { label: "main" },
    isInsideShell: true,
  };
}

const PAGES = ["Dashboard", "Multi-Stream", "Multi-Stream Results", "Upload", "Tutorial & Safety", "History", "Account", "What's New"];

async function main() {
  const setup = { gpuTools: recorded("gpu_tools_without_gpu") };
  await withMainWindow(
    fakeShell,
    async (page, problems) => {
      const nav = page.getByRole("navigation");
      const heading = page.getByRole("heading", { level: 1 });
      await page.getByText("Engine ready").waitFor();

      const found = [];
      const look = async (view) => {
        found.push(...(await check(page, { language: "en", name: view })));
      };
      for (const label of PAGES) {
        await nav.getByRole("button", { name: label, exact: true }).click();
        await heading.filter({ hasText: label }).waitFor();
        if (label === "History") await page.getByText("Podcast a", { exact: true }).waitFor();
        await look(label);
      }
      await nav.getByRole("button", { name: "Configuration", exact: true }).click();
      // (Clicked as events: the sidebar, open under the pointer, may lie over the first tabs.)
      const tabs = page.locator(".configuration-tabs").getByRole("tab");
      for (let index = 0; index < (await tabs.count()); index += 1) {
        await tabs.nth(index).dispatchEvent("click");
        await page.locator('.configuration-tabs [aria-selected="true"]').nth(0).and(tabs.nth(index)).waitFor();
        await look(`Configuration, tab ${(await tabs.nth(index).textContent()).trim()}`);
      }
      assert.deepEqual(found, []);

      // The host's own texts of the GPU tools (recorded from the real host) show in English.
      await tabs.filter({ hasText: "GPU & Performance" }).dispatchEvent("click");
      await page.getByText("CUDA libraries that speed up analysis and rendering on NVIDIA GPUs.").waitFor();
      const shown = await page.locator("main").innerText();
      const hostTexts = new Set();
      const collect = (value, key) => {
        if (typeof value === "string" && ["description", "reason", "message"].includes(key)) hostTexts.add(value);
        else if (value && typeof value === "object") for (const [k, v] of Object.entries(value)) collect(v, k);
      };
      collect(recorded("gpu_tools_without_gpu"));
      assert.deepEqual(
        [...hostTexts].filter((text) => shown.includes(text)),
        [],
      );

      // The check catches a text the translator does not know, and stays quiet in Indonesian.
      // ("menit lalu" alone is a phrase; inside a longer text the translator leaves it, as it should.)
      await page.evaluate(() => {
        const planted = document.createElement("p");
        planted.textContent = "28 menit lalu";
        document.querySelector("main").prepend(planted);
      });
      // A text the tables do not know is still found by its Indonesian words, naming its element;
      // the user's own text (translate="no") and a quoted name are not.
      await page.evaluate(() => {
        const unknown = document.createElement("p");
        unknown.className = "planted-unknown";
        unknown.textContent = "Berkas ini belum siap dipakai";
        const title = document.createElement("strong");
        title.translate = false;
        title.textContent = "Podcast tentang kreator";
        const quoting = document.createElement("p");
        quoting.textContent = 'Cleared "Rapat tim dan kreator" from Podcast tentang kreator.';
        document.querySelector("main").prepend(unknown, title, quoting);
      });
      const planted = await check(page, { language: "en" });
      assert.ok(
        planted.some((line) => line.includes('"28 menit lalu"')),
        planted.join("\n"),
      );
      assert.ok(
        planted.some((line) => line.includes("<p.planted-unknown>") && line.includes('Indonesian word "Berkas"')),
        planted.join("\n"),
      );
      assert.ok(!planted.some((line) => /tentang|Rapat tim/.test(line)), planted.join("\n"));
      // In an Indonesian view the planted Indonesian texts are no fault (the English around them is).
      const asIndonesian = await check(page, { language: "id" });
      assert.ok(!asIndonesian.some((line) => /menit lalu|Berkas|tentang|Rapat tim/.test(line)), asIndonesian.join("\n"));

      assert.deepEqual(problems, []);
      console.log("browser test passed: the English pages hold no Indonesian text of the phrase tables");
    },
    undefined,
    { setup },
  );
}

run(main);
